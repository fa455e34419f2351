#include "ui/qt/app_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "qt/qt_test_support.h"

namespace tolvane::ui::qt {
namespace {

QImage Normalised(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The icon is drawn only when asked for, but answers as an icon holding every drawn size would:
// the same sizes, the same pixels at each of them and at a device pixel ratio of two. A size
// larger than the largest drawn one is drawn at that size, not scaled up.
TEST(AppIcon, AnswersAsTheDrawnSizes) {
  qt_test::App();
  const QIcon icon = AppIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> expected = {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
  EXPECT_EQ(icon.availableSizes(), expected);
  EXPECT_TRUE(icon.availableSizes(QIcon::Disabled).isEmpty());

  struct Case {
    QSize asked;
    qreal ratio;
    int drawn;  // the DrawAppIcon size whose pixels come back
  };
  for (const Case& c : {Case{{48, 48}, 1.0, 48}, Case{{16, 16}, 1.0, 16}, Case{{32, 32}, 2.0, 64},
                        Case{{96, 96}, 1.0, 96}, Case{{128, 128}, 2.0, 256}}) {
    SCOPED_TRACE(c.asked.width() * c.ratio);
    const QPixmap pixmap = icon.pixmap(c.asked, c.ratio);
    EXPECT_EQ(pixmap.size(), QSize(c.drawn, c.drawn));
    EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
    EXPECT_EQ(Normalised(pixmap), DrawAppIcon(c.drawn));
  }
  // Asked for a size between two drawn ones, the larger is scaled down.
  EXPECT_EQ(icon.actualSize(QSize(40, 40)), QSize(40, 40));
  EXPECT_EQ(icon.pixmap(QSize(40, 40), 1.0).size(), QSize(40, 40));
}

// The disabled look is Qt's, made from the drawn pixmap; a copy of the icon draws the same.
TEST(AppIcon, DisabledLookAndCopiesComeFromTheDrawing) {
  qt_test::App();
  QIcon icon = AppIcon();
  const QImage normal = Normalised(icon.pixmap(QSize(48, 48), 1.0));
  const QImage disabled = Normalised(icon.pixmap(QSize(48, 48), 1.0, QIcon::Disabled));
  EXPECT_EQ(disabled.size(), QSize(48, 48));
  EXPECT_NE(disabled, normal);

  QIcon copy = icon;
  copy.addPixmap(QPixmap::fromImage(DrawAppIcon(20)));  // detaches: the copy's engine is cloned
  EXPECT_EQ(Normalised(copy.pixmap(QSize(48, 48), 1.0)), normal);
  EXPECT_EQ(Normalised(copy.pixmap(QSize(20, 20), 1.0)), DrawAppIcon(20));
  EXPECT_EQ(icon.availableSizes().size(), 5);

  // Painted into a rectangle as a pixmap of that size would be.
  QImage painted(48, 48, QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::transparent);
  {
    QPainter painter(&painted);
    icon.paint(&painter, QRect(0, 0, 48, 48));
  }
  EXPECT_EQ(painted, normal);
}

// The window shows without an icon and takes the application's once it has been exposed, both
// when it is exposed later and when it already was.
TEST(AppIcon, BecomesTheWindowsIconAfterItsFirstExpose) {
  qt_test::App();
  for (const bool exposedFirst : {false, true}) {
    SCOPED_TRACE(exposedFirst);
    QApplication::setWindowIcon(QIcon());
    QWidget window;
    window.show();
    if (exposedFirst) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    SetAppIconAfterFirstFrame(&window);
    ASSERT_TRUE(qt_test::WaitFor([] { return !QApplication::windowIcon().isNull(); }));
    EXPECT_EQ(window.windowIcon().availableSizes(), AppIcon().availableSizes());
  }
}

}  // namespace
}  // namespace tolvane::ui::qt
