// The window on the demo key, offscreen, timed from launch to the first paint of the hardware
// list after the first survey has filled it; then its memory. One line on standard output:
//
//   first_paint_ms MS main_ms MS rss_kb KB peak_rss_kb KB
//
// first_paint_ms counts from SPAWN_NS, the CLOCK_MONOTONIC time in nanoseconds at which the
// parent started this process (window_first_paint.py passes it), so exec and the dynamic loading
// of Qt are in; main_ms counts from main(). The window is the real one (CTolvaneDlg and its
// worker) without the udev monitor, the dialogs' prompts and the desktop shell.
//
//   window_first_paint [SPAWN_NS]

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "bench_ports.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/hid_device_list.h"
#include "ui/qt/report_view.h"
#include "ui/qt/tolvane_dlg.h"
#include "ui/window_logic.h"

namespace {

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(now.tv_nsec);
}

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"); 0 when absent.
long StatusKb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return 0;
}

// Calls `done` once a paint of the watched widget has finished after `armed` was set.
class PaintWatcher : public QObject {
 public:
  explicit PaintWatcher(std::function<void()> done) : done_(std::move(done)) {}
  bool armed = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (armed && !fired_ && event->type() == QEvent::Paint) {
      fired_ = true;
      // Queued: it runs once this paint has been delivered.
      QTimer::singleShot(0, this, [this] { done_(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> done_;
  bool fired_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mainNs = MonotonicNs();
  const uint64_t spawnNs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : mainNs;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  using namespace tolvane;
  transport::HidDeviceList session(
      std::make_shared<simkey::SimulatedKey>(simkey::InteractiveDemoProfile()));
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  bench::SilentPrompts prompts;
  bench::NullShell shell;
  model::SystemClock clock;
  ui::WindowLogic logic(session, prompts, shell, clock);
  ui::qt::CTolvaneDlg window(logic, nullptr);
  QWidget* viewport = window.ListView(model::kHardwareListId)->viewport();

  int status = 1;
  PaintWatcher watcher([&] {
    const uint64_t now = MonotonicNs();
    std::printf("first_paint_ms %.2f main_ms %.2f rss_kb %ld peak_rss_kb %ld rows %d\n",
                static_cast<double>(now - spawnNs) / 1e6, static_cast<double>(now - mainNs) / 1e6,
                StatusKb("VmRSS"), StatusKb("VmHWM"), logic.state().hardwareList.RowCount());
    status = 0;
    QApplication::quit();
  });
  viewport->installEventFilter(&watcher);
  // The first survey is the first job; when the worker is idle its rows are all in the list.
  QObject::connect(&window.worker(), &ui::qt::DeviceWorker::idle, &watcher, [&] {
    watcher.armed = true;
    viewport->update();
  });
  window.show();
  QApplication::exec();
  window.Shutdown();
  return status;
}
