/*
 * Turns udev's USB device notifications into the window's device-change events. Start opens a
 * netlink monitor filtered to USB devices and watches its descriptor with a QSocketNotifier. Each
 * time that descriptor is readable, OnReadable receives one device, maps its action to an event
 * type and builds a name of the form "USB#VID_vvvv&PID_pppp#" followed by the sysfs path. The IDs
 * come from ID_VENDOR_ID and ID_MODEL_ID, or from the PRODUCT property when either is missing. The
 * destructor releases the notifier, the monitor and the udev context.
 */
#include "ui/qt/udev_monitor.h"

#include <libudev.h>

#include <QSocketNotifier>
#include <cstdio>

#include "ui/window_logic.h"

namespace tolvane::ui::qt {
namespace {

// "1050" or "0x1050" style hex text to four upper-case digits; empty when it is not hex or
// does not fit 16 bits.
std::string FourHexDigits(std::string_view text) {
  // Four characters at most, so the value never exceeds 0xFFFF and "%04X" always prints exactly
  // four digits. For example, "4f" becomes "004F".
  if (text.empty() || text.size() > 4) return {};
  unsigned value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return {};
    }
    value = value * 16 + digit;
  }
  char out[8];
  std::snprintf(out, sizeof out, "%04X", value);
  return out;
}

}  // namespace

// "add" and "remove" are mapped; any other action, including an empty one, becomes a general
// nodes-changed event.
uint32_t EventTypeForAction(std::string_view action) {
  if (action == "add") return kDeviceArrival;
  if (action == "remove") return kDeviceRemoveComplete;
  return kDevNodesChanged;
}

std::string BuildInterfaceName(const char* vendorIdProperty, const char* modelIdProperty,
                               const char* productProperty, const char* sysPath) {
  std::string vendor = vendorIdProperty ? FourHexDigits(vendorIdProperty) : std::string();
  std::string product = modelIdProperty ? FourHexDigits(modelIdProperty) : std::string();
  // PRODUCT is read as vendor/product/more in unpadded hex. "1050/407/526" gives first=4 and
  // second=8, so vendor becomes "1050" and product becomes "0407". Without a second slash, the
  // earlier values stay.
  if ((vendor.empty() || product.empty()) && productProperty != nullptr) {
    const std::string_view text(productProperty);
    const size_t first = text.find('/');
    const size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    if (second != std::string_view::npos) {
      vendor = FourHexDigits(text.substr(0, first));
      product = FourHexDigits(text.substr(first + 1, second - first - 1));
    }
  }
  std::string name = "USB#";
  // Without both IDs the name is just "USB#" followed by the sysfs path.
  if (!vendor.empty() && !product.empty()) name += "VID_" + vendor + "&PID_" + product + "#";
  name += sysPath ? sysPath : "";
  return name;
}

UdevMonitor::UdevMonitor(QObject* parent) : DeviceEventSource(parent) {}

UdevMonitor::~UdevMonitor() {
  delete notifier_;
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

bool UdevMonitor::Start() {
  // A second call keeps the running monitor.
  if (monitor_) return true;
  udev_ = udev_new();
  if (!udev_) return false;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!monitor_ ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    // Both handles are released and nulled on any failure, so the destructor frees nothing twice
    // and Start can be called again.
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    udev_unref(udev_);
    udev_ = nullptr;
    return false;
  }
  // The notifier has no parent; the destructor deletes it.
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
  connect(notifier_, &QSocketNotifier::activated, this, &UdevMonitor::OnReadable);
  return true;
}

void UdevMonitor::OnReadable() {
  // Null when no device could be read; the event is dropped.
  udev_device* device = udev_monitor_receive_device(monitor_);
  if (!device) return;
  const char* action = udev_device_get_action(device);
  const uint32_t type = EventTypeForAction(action ? action : "");
  const std::string name = BuildInterfaceName(
      udev_device_get_property_value(device, "ID_VENDOR_ID"),
      udev_device_get_property_value(device, "ID_MODEL_ID"),
      udev_device_get_property_value(device, "PRODUCT"), udev_device_get_syspath(device));
  // The property strings belong to the device, so the name is built before the unref.
  udev_device_unref(device);
  emit deviceChanged(type, QString::fromStdString(name));
}

}  // namespace tolvane::ui::qt
