/*
 * Times HID traffic to a key as a polled USB bus would. Each Write waits for the next free OUT
 * slot on a grid of pollMs steps that starts at construction. Each Read takes the key's answer at
 * once but holds it until its IN slot is due. nextOutUs_, nextInUs_ and lastOutUs_ carry the slot
 * bookkeeping between calls, and held_ keeps an early answer across a Read that times out. The
 * report counters feed FloorUs.
 */
#include "simkey/usb_bus_model.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tolvane::simkey {

uint64_t SteadyBusClock::NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SteadyBusClock::SleepUntilUs(uint64_t us) {
  const uint64_t now = NowUs();
  if (us > now) std::this_thread::sleep_for(std::chrono::microseconds(us - now));
}

// A pollMs of 0 is raised to 1, so periodUs_ is never zero and SlotAtOrAfter never divides by
// zero.
UsbBusModel::UsbBusModel(std::shared_ptr<transport::HidPort> key, uint32_t pollMs, BusClock& clock)
    : key_(std::move(key)),
      periodUs_(uint64_t{std::max<uint32_t>(pollMs, 1)} * 1000),
      clock_(clock),
      originUs_(clock.NowUs()) {}

uint64_t UsbBusModel::SlotAtOrAfter(uint64_t us) const {
  if (us <= originUs_) return originUs_;
  // Rounds up to the grid. With an origin of 1000 and a period of 1000, us 2500 gives 2 slots and
  // so 3000, while us 3000 gives 3000 itself.
  const uint64_t slots = (us - originUs_ + periodUs_ - 1) / periodUs_;
  return originUs_ + slots * periodUs_;
}

std::vector<transport::HidInterfaceInfo> UsbBusModel::Enumerate() {
  return key_->Enumerate();
}

transport::HidHandle UsbBusModel::Open(const std::string& path, transport::OpenMode mode) {
  return key_->Open(path, mode);
}

void UsbBusModel::Close(transport::HidHandle handle) {
  key_->Close(handle);
}

bool UsbBusModel::GetReportLengths(transport::HidHandle handle, size_t* inputLength,
                                   size_t* outputLength) {
  return key_->GetReportLengths(handle, inputLength, outputLength);
}

void UsbBusModel::Flush(transport::HidHandle handle) {
  // Dropping held_ discards an answer already taken from the key, so a later Read does not serve
  // it after the flush.
  held_.clear();
  key_->Flush(handle);
}

int UsbBusModel::Write(transport::HidHandle handle, std::span<const uint8_t> report) {
  // The host hands the report over now; the next poll of the endpoint carries it.
  const uint64_t slot = std::max(nextOutUs_, SlotAtOrAfter(clock_.NowUs() + 1));
  // The +1 puts the report in a slot strictly after now, and nextOutUs_ keeps two reports from
  // sharing one slot.
  clock_.SleepUntilUs(slot);
  const int written = key_->Write(handle, report);
  if (written > 0) {
    ++reportsOut_;
    lastOutUs_ = slot;
    nextOutUs_ = slot + periodUs_;
  }
  return written;
}

int UsbBusModel::Read(transport::HidHandle handle, std::span<uint8_t> report, int timeoutMs) {
  const uint64_t deadline =
      clock_.NowUs() + uint64_t{static_cast<uint32_t>(std::max(timeoutMs, 0))} * 1000;
  if (held_.empty()) {
    std::vector<uint8_t> next(report.size());
    // The key is read only when nothing is held. An answer kept by a timed-out call is served by
    // the next Read without asking the key again.
    const int n = key_->Read(handle, next, timeoutMs);
    if (n <= 0) return n;
    next.resize(static_cast<size_t>(n));
    held_ = std::move(next);
    // The key answers in the slot after the request's last report, and no sooner than it has
    // the answer ready.
    heldDueUs_ = std::max({nextInUs_, lastOutUs_ + periodUs_, SlotAtOrAfter(clock_.NowUs())});
  }
  // When the due slot lies past this call's timeout, the call sleeps to the deadline and returns
  // 0, but keeps the report for the next Read.
  if (heldDueUs_ > deadline) {
    clock_.SleepUntilUs(deadline);
    return 0;
  }
  clock_.SleepUntilUs(heldDueUs_);
  const size_t n = std::min(held_.size(), report.size());
  std::copy_n(held_.begin(), n, report.begin());
  held_.clear();
  nextInUs_ = heldDueUs_ + periodUs_;
  ++reportsIn_;
  return static_cast<int>(n);
}

}  // namespace tolvane::simkey
