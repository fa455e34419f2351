// Plug and unplug: the window registers once for USB device interface notifications, hands
// each WM_DEVICECHANGE to the logic's duplicate rule, and surveys one second after an arrival
// or removal, on a timer, so the window never sleeps.

#include <span>
#include <string>

#include "base/wide_text.h"
#include "ui/win32/device_broadcast.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {
namespace {

// GUID_DEVINTERFACE_USB_DEVICE.
constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The pause between a device event and its survey, so the key has settled.
constexpr UINT kSurveyDelayMs = 1000;

// The interface name an arrival or removal carries; empty for any other record.
std::string InterfaceName(LPARAM lParam) {
  if (lParam == 0) return {};
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  const size_t size = BoundedBroadcastSize(header->dbch_size);
  const std::u16string name =
      DeviceInterfaceName(std::span(reinterpret_cast<const uint8_t*>(header), size));
  return base::WideToUtf8(std::wstring(name.begin(), name.end()));
}

}  // namespace

void MainWindow::RegisterDeviceEvents() {
  // Once, for the life of the window: every registration delivers each event once more.
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kUsbDeviceInterface;
  deviceNotify_ = RegisterDeviceNotificationW(hwnd_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void MainWindow::UnregisterDeviceEvents() {
  if (deviceNotify_ != nullptr) UnregisterDeviceNotification(deviceNotify_);
  deviceNotify_ = nullptr;
}

void MainWindow::OnDeviceChange(WPARAM eventType, LPARAM record) {
  if (shutDown_) return;
  const auto type = static_cast<uint32_t>(eventType);
  if (!logic_.OnDeviceChange(type, static_cast<uint64_t>(record))) return;
  if (type != kDeviceArrival && type != kDeviceRemoveComplete) return;
  const DeviceEventTarget target = WindowLogic::ParseDeviceEvent(type, InterfaceName(record));
  if (!target.survey) return;
  const UINT_PTR id = nextTimerId_++;
  if (SetTimer(hwnd_, id, kSurveyDelayMs, nullptr) == 0) return;
  pendingEvents_[id] = target;
  timersWaiting_ = static_cast<int>(pendingEvents_.size());
}

void MainWindow::OnTimer(UINT_PTR id) {
  KillTimer(hwnd_, id);
  const auto found = pendingEvents_.find(id);
  if (found == pendingEvents_.end()) return;
  const DeviceEventTarget target = found->second;
  pendingEvents_.erase(found);
  QueueSurvey(target);
  timersWaiting_ = static_cast<int>(pendingEvents_.size());
}

}  // namespace tolvane::ui::win32
