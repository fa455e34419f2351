#include "transport/hidapi_port.h"

#include <hidapi/hidapi.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "base/text.h"
#include "base/trace.h"
#include "protocol/ctaphid.h"
#include "transport/ctaphid_packet.h"

namespace tolvane::transport {

namespace {

// Flush drains at most this many waiting reports, so a chattering device cannot hold us.
constexpr int kMaxFlushReports = 256;

std::mutex gLibraryMutex;
int gLibraryUsers = 0;

#ifdef _WIN32
// Why `path` cannot be opened for reading and writing, as an errno value; 0 when it can.
// Windows 10 1903 and later let only an elevated process open a FIDO interface that way, and
// hidapi, refused, falls back to a handle without read or write access: the open "succeeds" and
// every report then fails. So the access is checked first, and a refusal is a refusal.
int ReadWriteOpenError(const std::string& path) {
  std::wstring wide(path.begin(), path.end());  // device interface paths are ASCII
  const HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return 0;
  }
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED: return ENODEV;
    default: return EIO;
  }
}
#endif

// hidapi says only that an open failed. On Linux its path is the hidraw node, so opening the node
// ourselves, the same way, gives the system's reason (EACCES, EBUSY, ENOENT...); on Windows the
// device interface path is opened the same way. Elsewhere the reason stays unknown.
int OpenErrorOf(const std::string& path) {
#ifdef _WIN32
  const int error = ReadWriteOpenError(path);
  return error != 0 ? error : EAGAIN;
#elif defined(__linux__)
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  ::close(fd);
  // It opens now: it was refused a moment ago for a reason that has passed.
  return EAGAIN;
#else
  (void)path;
  return 0;
#endif
}

}  // namespace

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    auto cp = static_cast<uint32_t>(*p);
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
        ++p;
      }
    }
    base::AppendUtf8(out, cp);
  }
  return out;
}

// hid_init and hid_exit are process-wide: the last port alive releases the library.
HidapiPort::HidapiPort() {
  std::lock_guard lock(gLibraryMutex);
  if (gLibraryUsers++ == 0) hid_init();
}

HidapiPort::~HidapiPort() {
  for (auto& [handle, device] : devices_) hid_close(device);
  devices_.clear();
  std::lock_guard lock(gLibraryMutex);
  if (--gLibraryUsers == 0) hid_exit();
}

std::vector<HidInterfaceInfo> HidapiPort::Enumerate() {
  std::vector<HidInterfaceInfo> interfaces;
  hid_device_info* list = hid_enumerate(0, 0);
  for (const hid_device_info* info = list; info != nullptr; info = info->next) {
    if (info->path == nullptr) continue;
    HidInterfaceInfo entry;
    entry.path = info->path;
    entry.vendorId = info->vendor_id;
    entry.productId = info->product_id;
    entry.release = info->release_number;
    entry.productName = WideToUtf8(info->product_string);
    // A USB string descriptor bounds it: at most 126 UTF-16 code units.
    entry.serial = WideToUtf8(info->serial_number);
    entry.usagePage = info->usage_page;
    entry.usage = info->usage;
    interfaces.push_back(std::move(entry));
  }
  hid_free_enumeration(list);
  return interfaces;
}

HidHandle HidapiPort::Open(const std::string& path, OpenMode /*mode*/) {
  // hidraw opens read-write whatever we ask for; the mode only names the handle's use.
#ifdef _WIN32
  if (const int refused = ReadWriteOpenError(path); refused != 0) {
    std::lock_guard lock(mutex_);
    lastOpenError_ = refused;
    return kInvalidHandle;
  }
#endif
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) {
    const int error = OpenErrorOf(path);
    std::lock_guard lock(mutex_);
    lastOpenError_ = error;
    return kInvalidHandle;
  }
  std::lock_guard lock(mutex_);
  const HidHandle handle = nextHandle_++;
  devices_[handle] = device;
  return handle;
}

int HidapiPort::LastOpenError() const {
  std::lock_guard lock(mutex_);
  return lastOpenError_;
}

void HidapiPort::Close(HidHandle handle) {
  hid_device* device = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return;
    device = it->second;
    devices_.erase(it);
  }
  hid_close(device);
}

hid_device* HidapiPort::Find(HidHandle handle) {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : it->second;
}

bool HidapiPort::GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) {
  if (Find(handle) == nullptr || inputLength == nullptr || outputLength == nullptr) return false;
  // hidapi 0.13 gives no report descriptor lengths; every FIDO key uses 64-byte reports.
  *inputLength = kReportSize;
  *outputLength = kReportSize;
  return true;
}

void HidapiPort::Flush(HidHandle handle) {
  hid_device* device = Find(handle);
  if (device == nullptr) return;
  std::array<uint8_t, kReportSize> scratch{};
  for (int i = 0; i < kMaxFlushReports; ++i) {
    if (hid_read_timeout(device, scratch.data(), scratch.size(), 0) <= 0) break;
  }
}

int HidapiPort::Write(HidHandle handle, std::span<const uint8_t> report) {
  hid_device* device = Find(handle);
  if (device == nullptr || report.empty()) return -1;
  return hid_write(device, report.data(), report.size());
}

int HidapiPort::Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) {
  hid_device* device = Find(handle);
  if (device == nullptr || report.size() < kReportSize) return -1;
  using Clock = std::chrono::steady_clock;
  const bool forever = timeoutMs < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds{std::max(timeoutMs, 0)};
  // hidapi hands back the report without its id. One byte of room beyond a packet shows a
  // report longer than the FIDO report size, which hidraw would otherwise cut silently.
  std::array<uint8_t, kReportSize> packet{};
  for (;;) {
    int wait = -1;
    if (!forever) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    errno = 0;
    const int read = hid_read_timeout(device, packet.data(), packet.size(), wait);
    // A signal that landed in the wait (Ctrl+C during a touch wait, which asks for a cancel)
    // ends this slice only; the caller reads again.
    if (read < 0) return errno == EINTR ? 0 : -1;
    if (read == 0) return 0;
    if (static_cast<size_t>(read) == protocol::kCtapHidPacketSize) {
      // The id byte at offset 0, like the writes.
      report[0] = 0;
      std::copy_n(packet.begin(), protocol::kCtapHidPacketSize, report.begin() + 1);
      return static_cast<int>(kReportSize);
    }
    // A report of another size is no CTAPHID packet; padding or cutting it would make one up.
    base::Trace(base::Format("HidapiPort: dropped a report of %d bytes, not %zu", read,
                             protocol::kCtapHidPacketSize));
    if (!forever && Clock::now() >= deadline) return 0;
  }
}

}  // namespace tolvane::transport
