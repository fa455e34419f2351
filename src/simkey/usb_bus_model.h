#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transport/hid_port.h"

namespace tolvane::simkey {

// The time the bus model reads and waits on: real in a benchmark, a counter in tests.
class BusClock {
 public:
  virtual ~BusClock() = default;
  virtual uint64_t NowUs() = 0;
  // Returns at or after `us`.
  virtual void SleepUntilUs(uint64_t us) = 0;
};

class SteadyBusClock : public BusClock {
 public:
  uint64_t NowUs() override;
  void SleepUntilUs(uint64_t us) override;
};

// A full-speed USB bus in front of a key: the host polls the interrupt OUT and IN endpoints every
// `pollMs` milliseconds, on one grid. Each report takes the next free poll slot of its
// direction; the key's answer goes out in the slot after the last report of the request, its
// further reports one slot each. Whatever the host does between reports costs nothing until it
// misses a slot. The floor is the time the reports need at one slot each.
class UsbBusModel : public transport::HidPort {
 public:
  UsbBusModel(std::shared_ptr<transport::HidPort> key, uint32_t pollMs, BusClock& clock);

  std::vector<transport::HidInterfaceInfo> Enumerate() override;
  transport::HidHandle Open(const std::string& path, transport::OpenMode mode) override;
  void Close(transport::HidHandle handle) override;
  bool GetReportLengths(transport::HidHandle handle, size_t* inputLength,
                        size_t* outputLength) override;
  void Flush(transport::HidHandle handle) override;
  int Write(transport::HidHandle handle, std::span<const uint8_t> report) override;
  int Read(transport::HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

  uint32_t reportsOut() const { return reportsOut_; }
  uint32_t reportsIn() const { return reportsIn_; }
  // One poll interval per report carried, both directions.
  uint64_t FloorUs() const { return uint64_t{reportsOut_ + reportsIn_} * periodUs_; }

 private:
  // The first slot of the grid at or after `us`.
  uint64_t SlotAtOrAfter(uint64_t us) const;

  std::shared_ptr<transport::HidPort> key_;
  const uint64_t periodUs_;
  BusClock& clock_;
  const uint64_t originUs_;
  uint64_t nextOutUs_ = 0;     // the first OUT slot still free
  uint64_t nextInUs_ = 0;      // the first IN slot still free
  uint64_t lastOutUs_ = 0;     // the slot of the last report written
  std::vector<uint8_t> held_;  // a report read from the key, not yet due
  uint64_t heldDueUs_ = 0;
  uint32_t reportsOut_ = 0;
  uint32_t reportsIn_ = 0;
};

}  // namespace tolvane::simkey
