/*
 * Drives the main window through a scripted run that ends in a set of PNG pictures. Start sizes
 * the window, connects the worker's idle signal to OnIdle and arms a one-shot watchdog. Each idle
 * advances `step_`: first a FIDO2 fetch, then a U2F fetch, then SaveAndQuit. AutoPrompts answers
 * every question with yes and the demo PIN, and remembers whether an error box came up; NoShell
 * only logs. SaveAndQuit grows the window until no list scrolls, grabs one picture per tab plus
 * the extra shots, and ends the event loop with the exit code; a watchdog timeout takes the same
 * path with code 1.
 */
#include "ui/qt/screenshot_session.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <span>

#include "ui/qt/report_view.h"
#include "ui/qt/row_detail_dialog.h"
#include "ui/qt/tolvane_dlg.h"
#include "ui/row_detail.h"

namespace tolvane::ui::qt {
namespace {

constexpr char kDemoPin[] = "123456";
// Long enough for two fetches with the demo key's touch delay, short enough not to hang CI.
constexpr int kWatchdogMs = 120000;

constexpr struct {
  const char* file;
} kShots[] = {{"1-hardware-info.png"},
              {"2-fido2-certification.png"},
              {"3-u2f-certification.png"},
              {"4-security-key-info.png"}};

}  // namespace

// Called from the worker thread.
class ScreenshotSession::AutoPrompts : public model::Prompts {
 public:
  void ShowError(const std::string& text) override {
    errors_ = true;
    std::fprintf(stderr, "screenshots: error box: %s\n", text.c_str());
  }
  void ShowWarning(const std::string& text) override {
    std::fprintf(stderr, "screenshots: warning box: %s\n", text.c_str());
  }
  bool AskOkCancel(const std::string&) override { return true; }
  bool AskPin(base::SecureBuffer* pin) override {
    // The PIN is the string without its terminating NUL: sizeof gives 7, so 6 bytes are assigned.
    pin->Assign(std::span(reinterpret_cast<const uint8_t*>(kDemoPin), sizeof kDemoPin - 1));
    return true;
  }
  bool errors() const { return errors_; }

 private:
  // Atomic because it is written on the worker thread and read by OnIdle on the window's thread.
  std::atomic<bool> errors_{false};
};

class ScreenshotSession::NoShell : public model::Shell {
 public:
  bool Open(const std::string& target) override {
    // Reports success whenever the log line was written; nothing is ever opened.
    return std::fprintf(stderr, "screenshots: not opening %s\n", target.c_str()) > 0;
  }
};

ScreenshotSession::ScreenshotSession(std::string directory)
    : directory_(std::move(directory)),
      prompts_(std::make_unique<AutoPrompts>()),
      shell_(std::make_unique<NoShell>()) {}

ScreenshotSession::~ScreenshotSession() = default;

model::Prompts& ScreenshotSession::prompts() {
  return *prompts_;
}
model::Shell& ScreenshotSession::shell() {
  return *shell_;
}

void ScreenshotSession::Start(CTolvaneDlg* window) {
  window_ = window;
  // Offscreen screens are small; the pictures show the window at the size it opens with on a
  // real desktop.
  window_->resize(window_->PreferredSize());
  // The start-up survey's idle is the first one, so step 0 runs once that survey has finished.
  connect(&window_->worker(), &DeviceWorker::idle, this, &ScreenshotSession::OnIdle);
  watchdog_.setSingleShot(true);
  connect(&watchdog_, &QTimer::timeout, this, [this] {
    std::fputs("screenshots: the fetches did not finish in time\n", stderr);
    SaveAndQuit(1);
  });
  watchdog_.start(kWatchdogMs);
}

void ScreenshotSession::OnIdle() {
  // Post-increment, so each idle runs one step. The survey's idle starts the FIDO2 fetch, that
  // fetch's idle starts the U2F fetch, and the third idle saves. Any later idle falls to default
  // and does nothing.
  switch (step_++) {
    case 0: Fetch(model::kFido2ListId); break;
    case 1: Fetch(model::kU2fListId); break;
    case 2: SaveAndQuit(prompts_->errors() ? 3 : 0); break;
    default: break;
  }
}

void ScreenshotSession::Fetch(int listId) {
  window_->FetchFromMenu(listId);
  // A fetch that does not start leaves no idle signal to wait for.
  if (!window_->worker().Busy()) {
    std::fprintf(stderr, "screenshots: list %d offers no fetch\n", listId);
    // Calls OnIdle directly so the sequence still moves on: a FIDO2 list without a fetch goes
    // straight to the U2F step.
    OnIdle();
  }
}

void ScreenshotSession::SaveAndQuit(int code) {
  watchdog_.stop();
  const QDir dir(QString::fromStdString(directory_));
  // mkpath also succeeds when the directory already exists.
  if (!QDir().mkpath(dir.path())) {
    std::fprintf(stderr, "screenshots: cannot create %s\n", directory_.c_str());
    QApplication::exit(1);
    return;
  }
  QTabWidget* tabs = window_->tabs();
  // Tall enough that every list shows all its rows: the pictures should not end mid-list.
  for (int pass = 0; pass < 3; ++pass) {
    int missing = 0;
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      // Lets the shown tab lay out before its scroll bar is read.
      QApplication::processEvents();
      if (auto* view = qobject_cast<ReportView*>(tabs->widget(i))) {
        missing = std::max(missing, view->verticalScrollBar()->maximum());
      }
    }
    if (missing == 0) break;
    window_->resize(window_->width(), window_->height() + missing + 2);
    QApplication::processEvents();
  }
  // Stops at whichever is smaller, the tab count or the four file names.
  for (int i = 0; i < tabs->count() && i < static_cast<int>(std::size(kShots)); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    const QString path = dir.filePath(QString::fromUtf8(kShots[i].file));
    if (!window_->grab().save(path, "PNG")) {
      std::fprintf(stderr, "screenshots: cannot write %s\n", path.toLocal8Bit().constData());
      code = 1;
    }
  }
  // The extra pictures are taken even when a tab's picture failed; either failure makes the code
  // 1.
  if (!SaveExtraShots(dir)) code = 1;
  tabs->setCurrentIndex(0);
  QApplication::exit(code);
}

bool ScreenshotSession::SaveExtraShots(const QDir& dir) {
  bool saved = true;
  const auto save = [&](QWidget* widget, const char* file) {
    const QString path = dir.filePath(QString::fromUtf8(file));
    if (!widget->grab().save(path, "PNG")) {
      std::fprintf(stderr, "screenshots: cannot write %s\n", path.toLocal8Bit().constData());
      saved = false;
    }
  };
  QTabWidget* tabs = window_->tabs();
  ReportView* hardware = window_->ListView(model::kHardwareListId);

  // The rows of one tab narrowed by Ctrl+F.
  tabs->setCurrentWidget(hardware);
  window_->OpenFilter();
  window_->filterEdit()->setText(QStringLiteral("version"));
  QApplication::processEvents();
  save(window_, "window-filter.png");
  window_->CloseFilter();

  // A certificate's Base64, cut off in its list, in full.
  ReportView* fido2 = window_->ListView(model::kFido2ListId);
  tabs->setCurrentWidget(fido2);
  // Only the first Base64 certificate row is shown. With no such row, no picture is taken and
  // `saved` is unchanged.
  for (int row = 0; row < fido2->model()->rowCount(); ++row) {
    if (fido2->list().TagAt(row).role != model::RowRole::kCertificateBase64) continue;
    RowDetailDialog dialog(QString::fromStdString(fido2->list().GetCellText(row, 0)),
                           QString::fromStdString(RowDetailText(
                               {"Item", "Value"}, {fido2->list().GetCellText(row, 0),
                                                   fido2->list().GetCellText(row, 1)})),
                           window_);
    dialog.show();
    QApplication::processEvents();
    save(&dialog, "window-show-value.png");
    dialog.close();
    break;
  }

  // The dark theme, on the first tab.
  tabs->setCurrentIndex(0);
  window_->ShowTheme(ThemeChoice::kDark);
  QApplication::processEvents();
  save(window_, "window-dark.png");
  // ShowTheme does not keep the choice, so switching back to the system theme leaves no trace.
  window_->ShowTheme(ThemeChoice::kSystem);
  return saved;
}

}  // namespace tolvane::ui::qt
