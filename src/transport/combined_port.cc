/*
 * Presents several HidPorts as one by routing each call to the port that owns a path or handle.
 * Enumerate records, for each path, the index of the first port that listed it; Open only finds
 * paths in the latest Enumerate, so Enumerate must come first. Open hands out its own handle
 * numbers, each mapped to a port index and that port's handle, and the other handle calls resolve
 * through Find. The mutex guards the maps and last error, while calls into the ports run outside
 * it.
 */
#include "transport/combined_port.h"

namespace tolvane::transport {

CombinedPort::CombinedPort(std::vector<std::shared_ptr<HidPort>> ports)
    : ports_(std::move(ports)) {}

std::vector<HidInterfaceInfo> CombinedPort::Enumerate() {
  std::vector<HidInterfaceInfo> interfaces;
  std::map<std::string, size_t> portOfPath;
  for (size_t i = 0; i < ports_.size(); ++i) {
    for (HidInterfaceInfo& info : ports_[i]->Enumerate()) {
      // A path already seen keeps the earlier port's interface; later duplicates are dropped.
      if (!portOfPath.emplace(info.path, i).second) continue;
      interfaces.push_back(std::move(info));
    }
  }
  // The map is built unlocked and swapped in whole, so Open never sees a half-built enumeration.
  std::lock_guard lock(mutex_);
  portOfPath_ = std::move(portOfPath);
  return interfaces;
}

HidHandle CombinedPort::Open(const std::string& path, OpenMode mode) {
  size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = portOfPath_.find(path);
    if (it == portOfPath_.end()) {
      // A path unknown to the last enumeration has no system error, so 0 is reported.
      lastOpenError_ = 0;
      return kInvalidHandle;
    }
    index = it->second;
  }
  HidPort& port = *ports_[index];
  // The port's own open runs unlocked so a slow open does not stall calls on other handles.
  const HidHandle inner = port.Open(path, mode);
  std::lock_guard lock(mutex_);
  if (inner == kInvalidHandle) {
    lastOpenError_ = port.LastOpenError();
    return kInvalidHandle;
  }
  const HidHandle handle = nextHandle_++;
  handles_[handle] = {index, inner};
  return handle;
}

int CombinedPort::LastOpenError() const {
  std::lock_guard lock(mutex_);
  return lastOpenError_;
}

std::pair<HidPort*, HidHandle> CombinedPort::Find(HidHandle handle) const {
  std::lock_guard lock(mutex_);
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return {nullptr, kInvalidHandle};
  return {ports_[it->second.first].get(), it->second.second};
}

void CombinedPort::Close(HidHandle handle) {
  std::pair<size_t, HidHandle> inner;
  {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    inner = it->second;
    handles_.erase(it);
  }
  // The entry is erased first, so calls on this handle fail at once even while the port closes it.
  ports_[inner.first]->Close(inner.second);
}

bool CombinedPort::GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) {
  const auto [port, inner] = Find(handle);
  return port != nullptr && port->GetReportLengths(inner, inputLength, outputLength);
}

void CombinedPort::Flush(HidHandle handle) {
  const auto [port, inner] = Find(handle);
  if (port != nullptr) port->Flush(inner);
}

int CombinedPort::Write(HidHandle handle, std::span<const uint8_t> report) {
  const auto [port, inner] = Find(handle);
  return port == nullptr ? -1 : port->Write(inner, report);
}

int CombinedPort::Read(HidHandle handle, std::span<uint8_t> report, int timeoutMs) {
  const auto [port, inner] = Find(handle);
  return port == nullptr ? -1 : port->Read(inner, report, timeoutMs);
}

}  // namespace tolvane::transport
