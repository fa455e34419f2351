#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvane::transport {

// One HID interface as a port enumerates it.
struct HidInterfaceInfo {
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t release = 0;     // the USB device release (bcdDevice)
  std::string productName;  // UTF-8, may be empty
  std::string serial;       // UTF-8, empty when the device reports no serial number
  uint16_t usagePage = 0;   // 0 when unknown
  uint16_t usage = 0;
};

using HidHandle = int;
inline constexpr HidHandle kInvalidHandle = -1;

enum class OpenMode { kRead, kWrite };

// The few HID operations the transport needs. Ports: hidapi (real keys), UDP (software
// authenticators), and the in-process simulated key. Reports carry the report-id byte first.
class HidPort {
 public:
  virtual ~HidPort() = default;

  virtual std::vector<HidInterfaceInfo> Enumerate() = 0;
  // A handle for one direction of the interface, or kInvalidHandle.
  virtual HidHandle Open(const std::string& path, OpenMode mode) = 0;
  // Why the last Open that returned kInvalidHandle failed, as an errno value (EACCES, EBUSY,
  // ENOENT...), or 0 when the port cannot tell. Ports with no operating-system node behind them
  // keep the default.
  virtual int LastOpenError() const { return 0; }
  virtual void Close(HidHandle handle) = 0;
  // Input and output report lengths including the report-id byte (65 on a FIDO key).
  virtual bool GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) = 0;
  // Drops input reports that are waiting on the handle.
  virtual void Flush(HidHandle handle) = 0;
  // Writes one report; returns the bytes written, or -1.
  virtual int Write(HidHandle handle, std::span<const uint8_t> report) = 0;
  // Reads one report into `report`, waiting up to `timeoutMs`; returns the bytes read, 0 when
  // the time ran out, or -1 on failure (for example a removed device).
  virtual int Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) = 0;
};

}  // namespace tolvane::transport
