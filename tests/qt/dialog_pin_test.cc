#include "ui/qt/dialog_pin.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>

#include "qt/qt_test_support.h"

namespace tolvane::ui::qt {
namespace {

std::string AsString(const base::SecureBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

class DialogPinTest : public ::testing::Test {
 protected:
  void SetUp() override { qt_test::App(); }

  // Shows the dialog modally, lets `act` work on it from inside the modal loop, and returns
  // what exec() returned.
  int RunModal(CDialogPIN& dialog, const std::function<void(CDialogPIN&)>& act) {
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_TRUE(qt_test::WaitFor([&] { return dialog.isVisible(); }));
      act(dialog);
    });
    return dialog.exec();
  }
};

TEST_F(DialogPinTest, LayoutAndMasking) {
  CDialogPIN dialog;
  EXPECT_TRUE(dialog.windowTitle().isEmpty());
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(dialog.PinEdit()->echoMode(), QLineEdit::Password);
  auto* ok = dialog.findChild<QPushButton*>("okButton");
  auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(cancel->text(), "Cancel");

  dialog.show();
  QTest::keyClicks(dialog.PinEdit(), "4711");
  EXPECT_EQ(dialog.PinEdit()->text(), "4711");
  // What is drawn is the mask, never a digit of the PIN.
  const QString shown = dialog.PinEdit()->displayText();
  EXPECT_EQ(shown.size(), 4);
  for (QChar c : QStringLiteral("4711")) EXPECT_FALSE(shown.contains(c)) << shown.toStdString();
}

struct CloseCase {
  const char* name;
  QString typed;
  std::function<void(CDialogPIN&)> close;
  int expectedResult;
  std::string expectedPin;
};

class DialogPinCloseTest : public DialogPinTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(DialogPinCloseTest, ResultPinAndFieldAfterClosing) {
  const CloseCase& c = GetParam();
  CDialogPIN dialog;
  const int result = RunModal(dialog, [&](CDialogPIN& d) {
    // QTest types ASCII only; other text arrives as an input method would commit it.
    bool ascii = true;
    for (QChar ch : c.typed) ascii = ascii && ch.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(d.PinEdit(), c.typed);
    } else {
      d.PinEdit()->insert(c.typed);
    }
    c.close(d);
  });
  EXPECT_EQ(result, c.expectedResult);
  EXPECT_EQ(AsString(dialog.PinText()), c.expectedPin);
  // The PIN has left the widget either way.
  EXPECT_TRUE(dialog.PinEdit()->text().isEmpty());
}

void ClickButton(CDialogPIN& d, const char* name) {
  QTest::mouseClick(d.findChild<QPushButton*>(name), Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, DialogPinCloseTest,
    ::testing::Values(
        CloseCase{"OkButton", "123456", [](CDialogPIN& d) { ClickButton(d, "okButton"); },
                  QDialog::Accepted, "123456"},
        CloseCase{"EnterKey", "2468",
                  [](CDialogPIN& d) { QTest::keyClick(d.PinEdit(), Qt::Key_Return); },
                  QDialog::Accepted, "2468"},
        // The dialog does not judge the PIN: an empty one is confirmed as such.
        CloseCase{"OkWithEmptyField", "", [](CDialogPIN& d) { ClickButton(d, "okButton"); },
                  QDialog::Accepted, ""},
        // Non-ASCII characters leave as UTF-8.
        CloseCase{"NonAscii", QString::fromUtf8("p\xC3\xAFn\xE2\x82\xAC"),
                  [](CDialogPIN& d) { ClickButton(d, "okButton"); }, QDialog::Accepted,
                  "p\xC3\xAFn\xE2\x82\xAC"},
        CloseCase{"CancelButton", "123456", [](CDialogPIN& d) { ClickButton(d, "cancelButton"); },
                  QDialog::Rejected, ""},
        CloseCase{"EscapeKey", "123456",
                  [](CDialogPIN& d) { QTest::keyClick(d.PinEdit(), Qt::Key_Escape); },
                  QDialog::Rejected, ""}),
    [](const ::testing::TestParamInfo<CloseCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tolvane::ui::qt
