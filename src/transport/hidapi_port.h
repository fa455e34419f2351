#pragma once

#include <map>
#include <mutex>
#include <string>

#include "transport/hid_port.h"

struct hid_device_;

namespace tolvane::transport {

// Real keys through hidapi (the hidraw backend on Linux). Every open path is a hid_device of its
// own, so one interface opened for reading and for writing holds two.
class HidapiPort : public HidPort {
 public:
  HidapiPort();
  ~HidapiPort() override;
  HidapiPort(const HidapiPort&) = delete;
  HidapiPort& operator=(const HidapiPort&) = delete;

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenMode mode) override;
  int LastOpenError() const override;
  void Close(HidHandle handle) override;
  bool GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) override;
  void Flush(HidHandle handle) override;
  int Write(HidHandle handle, std::span<const uint8_t> report) override;
  int Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

 private:
  hid_device_* Find(HidHandle handle);

  mutable std::mutex mutex_;
  std::map<HidHandle, hid_device_*> devices_;
  int lastOpenError_ = 0;
  HidHandle nextHandle_ = 1;
};

// hidapi's product strings are wchar_t (UTF-32 here, UTF-16 on Windows). Invalid code points and
// lone surrogates become U+FFFD. A null pointer gives "".
std::string WideToUtf8(const wchar_t* text);

}  // namespace tolvane::transport
