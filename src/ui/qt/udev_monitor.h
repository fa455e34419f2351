#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/qt/device_event_source.h"

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace tolvane::ui::qt {

// Event type for a udev action: "add" is an arrival, "remove" a removal; the other actions
// (bind, unbind, change) stand for the generic "device nodes changed" event, which the window
// passes through its duplicate rule and otherwise ignores.
uint32_t EventTypeForAction(std::string_view action);
inline constexpr uint32_t kDevNodesChanged = 0x0007;

// The interface name the window's parser expects: "USB#VID_vvvv&PID_pppp#" and the sysfs path,
// the ids as four upper-case hex digits. They come from ID_VENDOR_ID and ID_MODEL_ID, or from
// PRODUCT ("v/p/r", hex without leading zeros) when those are missing, as on some removals.
// Without either, the name carries the path alone and the survey takes the first key.
std::string BuildInterfaceName(const char* vendorIdProperty, const char* modelIdProperty,
                               const char* productProperty, const char* sysPath);

// USB devices coming and going, from udev's netlink monitor (subsystem usb, device type
// usb_device). Where udev is missing, as in a container without udevd, Start() fails and the
// window simply runs without hot-plug.
class UdevMonitor : public DeviceEventSource {
  Q_OBJECT

 public:
  explicit UdevMonitor(QObject* parent = nullptr);
  ~UdevMonitor() override;

  bool Start();

 private:
  void OnReadable();

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tolvane::ui::qt
