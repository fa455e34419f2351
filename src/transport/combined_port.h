#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transport/hid_port.h"

namespace tolvane::transport {

// Several ports as one: their interfaces enumerate in the order of the ports, and each handle
// goes to the port that opened it. Used for several software authenticators at once (one UDP
// port per endpoint). An interface whose path an earlier port already has is left out, so a path
// always names one interface. Calls on handles of different ports may run at once from several
// threads; each port beneath must allow that for its own handles.
class CombinedPort : public HidPort {
 public:
  explicit CombinedPort(std::vector<std::shared_ptr<HidPort>> ports);

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenMode mode) override;
  int LastOpenError() const override;
  void Close(HidHandle handle) override;
  bool GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) override;
  void Flush(HidHandle handle) override;
  int Write(HidHandle handle, std::span<const uint8_t> report) override;
  int Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

 private:
  // The port and its own handle behind one of ours; a null port for an unknown handle.
  std::pair<HidPort*, HidHandle> Find(HidHandle handle) const;

  const std::vector<std::shared_ptr<HidPort>> ports_;
  mutable std::mutex mutex_;
  std::map<std::string, size_t> portOfPath_;
  std::map<HidHandle, std::pair<size_t, HidHandle>> handles_;
  HidHandle nextHandle_ = 1;
  int lastOpenError_ = 0;
};

}  // namespace tolvane::transport
