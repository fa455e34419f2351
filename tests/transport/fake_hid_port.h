#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "transport/hid_port.h"

namespace tolvane::transport::testing {

using Report = std::vector<uint8_t>;

// A HidPort whose interfaces, open failures and input reports the test scripts, and which keeps
// every report written and every handle still open.
class FakeHidPort : public HidPort {
 public:
  struct Interface {
    HidInterfaceInfo info;
    bool failWriteOpen = false;
    bool failReadOpen = false;
    int openError = 0;  // what LastOpenError says after a refused open
  };
  struct Written {
    HidHandle handle;
    Report report;
  };

  void AddInterface(const HidInterfaceInfo& info, bool failWriteOpen = false,
                    bool failReadOpen = false) {
    interfaces_.push_back({info, failWriteOpen, failReadOpen});
  }

  // An interface that refuses both opens with the errno `error`.
  void AddRefusingInterface(const HidInterfaceInfo& info, int error) {
    interfaces_.push_back({info, true, true, error});
  }

  // Queues a report for the read handles of `path` (report id at offset 0).
  void QueueInput(const std::string& path, Report report) {
    input_[path].push_back(std::move(report));
  }

  // Called after every successful write, with the path and the report; usually a simulated
  // key that queues its answer.
  std::function<void(const std::string& path, const Report& report)> onWrite;
  // Called when a read finds no report waiting, before it reports the empty wait.
  std::function<void(const std::string& path)> onIdle;

  // The key disappears: every later write and read fails.
  void Remove() { removed_ = true; }
  // Writes after this many more succeed fail (-1), or write one byte short. -1 lifts it.
  void FailWritesAfter(int count, bool shortInstead = false) {
    writesLeft_ = count;
    shortWrites_ = shortInstead;
  }
  void SetReportLengths(size_t input, size_t output) {
    inputLength_ = input, outputLength_ = output;
  }

  const std::vector<Written>& writes() const { return writes_; }
  const std::set<HidHandle>& openHandles() const { return open_; }
  int doubleCloses() const { return doubleCloses_; }
  int flushes() const { return flushes_; }
  std::string PathOf(HidHandle handle) const {
    auto it = paths_.find(handle);
    return it == paths_.end() ? std::string() : it->second;
  }
  OpenMode ModeOf(HidHandle handle) const { return modes_.at(handle); }
  // The paths Open was called with, in order.
  const std::vector<std::string>& opened() const { return opened_; }

  std::vector<HidInterfaceInfo> Enumerate() override {
    std::vector<HidInterfaceInfo> list;
    for (const Interface& i : interfaces_) list.push_back(i.info);
    return list;
  }

  HidHandle Open(const std::string& path, OpenMode mode) override {
    opened_.push_back(path);
    for (const Interface& i : interfaces_) {
      if (i.info.path != path) continue;
      if ((mode == OpenMode::kWrite && i.failWriteOpen) ||
          (mode == OpenMode::kRead && i.failReadOpen)) {
        lastOpenError_ = i.openError;
        return kInvalidHandle;
      }
      const HidHandle handle = nextHandle_++;
      open_.insert(handle);
      paths_[handle] = path;
      modes_[handle] = mode;
      return handle;
    }
    return kInvalidHandle;
  }

  int LastOpenError() const override { return lastOpenError_; }

  void Close(HidHandle handle) override {
    if (open_.erase(handle) == 0) ++doubleCloses_;
  }

  bool GetReportLengths(HidHandle handle, size_t* inputLength, size_t* outputLength) override {
    if (open_.count(handle) == 0) return false;
    *inputLength = inputLength_;
    *outputLength = outputLength_;
    return true;
  }

  void Flush(HidHandle handle) override {
    ++flushes_;
    if (open_.count(handle) != 0) input_[paths_[handle]].clear();
  }

  int Write(HidHandle handle, std::span<const uint8_t> report) override {
    if (removed_ || open_.count(handle) == 0 || modes_[handle] != OpenMode::kWrite) return -1;
    if (writesLeft_ == 0) return shortWrites_ ? static_cast<int>(report.size()) - 1 : -1;
    if (writesLeft_ > 0) --writesLeft_;
    writes_.push_back({handle, Report(report.begin(), report.end())});
    if (onWrite) onWrite(paths_[handle], writes_.back().report);
    return static_cast<int>(report.size());
  }

  int Read(HidHandle handle, std::span<uint8_t> report, int /*timeoutMs*/) override {
    if (removed_ || open_.count(handle) == 0 || modes_[handle] != OpenMode::kRead) return -1;
    auto& queue = input_[paths_[handle]];
    if (queue.empty() && onIdle) onIdle(paths_[handle]);
    if (removed_) return -1;
    if (queue.empty()) {
      // Stands for the wait; keeps a silence test from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    }
    const Report next = std::move(queue.front());
    queue.pop_front();
    const size_t count = std::min(next.size(), report.size());
    std::copy_n(next.begin(), count, report.begin());
    return static_cast<int>(count);
  }

 private:
  std::vector<Interface> interfaces_;
  std::map<std::string, std::deque<Report>> input_;
  std::vector<Written> writes_;
  std::vector<std::string> opened_;
  int lastOpenError_ = 0;
  std::set<HidHandle> open_;
  std::map<HidHandle, std::string> paths_;
  std::map<HidHandle, OpenMode> modes_;
  HidHandle nextHandle_ = 100;
  int writesLeft_ = -1;
  int doubleCloses_ = 0;
  int flushes_ = 0;
  size_t inputLength_ = 65;
  size_t outputLength_ = 65;
  bool removed_ = false;
  bool shortWrites_ = false;
};

// An interface as the port enumerates it.
inline HidInterfaceInfo MakeInterface(std::string path, uint16_t vendorId, uint16_t productId,
                                      uint16_t usagePage = 0xF1D0, std::string name = "Key",
                                      uint16_t release = 0x0102) {
  HidInterfaceInfo info;
  info.path = std::move(path);
  info.vendorId = vendorId;
  info.productId = productId;
  info.release = release;
  info.productName = std::move(name);
  info.usagePage = usagePage;
  info.usage = usagePage == 0xF1D0 ? 1 : 6;
  return info;
}

}  // namespace tolvane::transport::testing
