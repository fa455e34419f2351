// Plug and unplug: the window registers once for USB device interface notifications and hands
// each WM_DEVICECHANGE to the model, which surveys after a pause on this window's timers, so
// the window never sleeps.

#include <functional>
#include <span>
#include <string>
#include <utility>

#include "base/wide_text.h"
#include "ui/win32/device_broadcast.h"
#include "ui/win32/main_window.h"
#include "ui/win32/win32_api.h"

namespace tolvane::ui::win32 {
namespace {

// GUID_DEVINTERFACE_USB_DEVICE.
constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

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
  model_.OnDeviceChange(static_cast<uint32_t>(eventType), static_cast<uint64_t>(record),
                        [record] { return InterfaceName(record); });
}

bool MainWindow::RunLater(int delayMs, std::function<void()> call) {
  const UINT_PTR id = nextTimerId_++;
  if (SetTimer(hwnd_, id, static_cast<UINT>(delayMs), nullptr) == 0) return false;
  timers_[id] = std::move(call);
  return true;
}

void MainWindow::OnTimer(UINT_PTR id) {
  KillTimer(hwnd_, id);
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  const std::function<void()> call = std::move(found->second);
  timers_.erase(found);
  call();
}

}  // namespace tolvane::ui::win32
