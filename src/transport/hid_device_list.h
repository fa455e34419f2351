#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/ctaphid.h"
#include "transport/hid_port.h"

namespace tolvane::transport {

// One kept HID interface. A plain value: copies share the handles, and only the list closes them.
struct DeviceRecord {
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  std::string productName;  // UTF-8, at most 63 UTF-16 code units' worth
  std::string versionText;  // "%04X" of the device release
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  HidHandle readHandle = kInvalidHandle;
  HidHandle writeHandle = kInvalidHandle;
  std::string path;  // the interface's path, for `tolvane devices`

  // Both ids nonzero and both handles valid.
  bool IsComplete() const;
};

// What enumeration made of one FIDO interface (usage page 0xF1D0), kept or not.
enum class InterfaceStatus {
  kAccepted,    // opened both ways and kept in `records`
  kOtherMaker,  // opened, but its vendor id is not accepted: closed again
  kCannotOpen,  // the system refused to open it; `error` says why
};

struct InterfaceState {
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string productName;  // cut and normalised like DeviceRecord::productName
  InterfaceStatus status = InterfaceStatus::kCannotOpen;
  // Whether the vendor rule (with --any-vendor: any vendor) takes it, apart from the open.
  bool vendorAccepted = false;
  // Whether it is a key of this tool's maker (the accepted vendor ids), whatever --any-vendor.
  bool makersKey = false;
  int error = 0;  // errno of the failed open when kCannotOpen; 0 when the port cannot tell
};

// Bounds of one exchange. The defaults are the tool's; tests shorten them.
struct ExchangeLimits {
  int silenceTimeoutMs = 10000;    // no report on our channel for this long ends the exchange
  int keepaliveBudgetMs = 120000;  // keepalives for longer than this in total end it
};

// What the user is told when a job ended because the key was pulled out (KeyResponse::removed).
inline constexpr char kKeyRemovedText[] = "The key was removed.";

// What the selected key has done in the current job (one survey, or one fetch). The exchange
// keeps it; a new selection or HidDeviceList::StartJob() starts it afresh.
struct KeyResponse {
  // An exchange got the answer to its own command. A CTAPHID error frame does not count: it
  // shows that something is there, not that it served the request.
  bool answered = false;
  // An exchange gave up on the key: it stayed silent, sent nothing but keepalives past the
  // budget, or failed the INIT. Every later exchange of the job fails at once and sends it
  // nothing, so a dead key costs one silence bound rather than one per request.
  bool unresponsive = false;
  // A read or write on the key's handle failed: the key was pulled out (hidraw fails every call
  // on a device that is gone) or its connection broke. Every later exchange of the job fails at
  // once, and what the job wrote so far is not passed off as a whole answer.
  bool removed = false;
};

// One key session: the accepted HID interfaces of one port, the selected one and its CTAPHID
// channel. Every transport call takes the list it works on, so a process may hold as many as it
// needs (the window and the command line make one; tests make one per case).
class HidDeviceList {
 public:
  // No port yet; the build's accepted vendor ids, the default limits.
  HidDeviceList();
  explicit HidDeviceList(std::shared_ptr<HidPort> port);
  // Closes every handle.
  ~HidDeviceList();
  HidDeviceList(const HidDeviceList&) = delete;
  HidDeviceList& operator=(const HidDeviceList&) = delete;

  // The port all devices come from. Replacing it closes every record first and empties
  // `selected`.
  void SetPort(std::shared_ptr<HidPort> port);
  HidPort* port() const { return port_.get(); }

  // The two accepted vendor ids (0x1915/0x521F is accepted besides). They start as the build's
  // TOLVANE_VENDOR_ID_1 and TOLVANE_VENDOR_ID_2.
  void SetAcceptedVendorIds(uint32_t first, uint32_t second);
  // The maker's keys: the two vendor ids and the extra pair.
  bool IsAccepted(uint32_t vendorId, uint32_t productId) const;
  // Also keeps the FIDO interfaces (usage page 0xF1D0) of every other vendor. Interfaces of
  // other usage pages are never opened or kept, the maker's own included.
  void SetAcceptAnyVendor(bool any) { acceptAnyVendor_ = any; }
  bool acceptAnyVendor() const { return acceptAnyVendor_; }

  void SetLimits(const ExchangeLimits& limits) { limits_ = limits; }
  const ExchangeLimits& limits() const { return limits_; }

  // Called with the status byte of every keepalive report (from the thread of the exchange);
  // protocol::kKeepaliveUserPresenceNeeded is the cue for a touch prompt.
  void SetKeepaliveObserver(std::function<void(uint8_t status)> observer);
  void NotifyKeepalive(uint8_t status);

  // Asks the running exchange (from any thread) to send CTAPHID CANCEL on its channel. A request
  // made while no exchange waits for a response is dropped when the next exchange starts.
  // The job itself stays marked as cancelled until the next StartJob(), for loops that ask the
  // key again and again (U2F REGISTER) and would otherwise miss a cancel made between two asks.
  void RequestCancel() {
    jobCancelled_ = true;
    cancelRequested_ = true;
  }
  bool TakeCancelRequest() { return cancelRequested_.exchange(false); }
  bool JobCancelled() const { return jobCancelled_; }

  // Set by the survey before its first call into the transport; never cleared. While it is
  // clear, enumeration and selection do nothing and the gateway fails.
  std::atomic<bool> TransportReady{false};

  std::vector<DeviceRecord> records;
  // Every FIDO interface of the last enumeration with what became of it, in enumeration order.
  std::vector<InterfaceState> interfaces;
  DeviceRecord selected;
  std::array<uint8_t, 4> channelId{};
  bool channelInitPending = false;
  KeyResponse keyResponse;

  // Called before a survey or a fetch: the key gets a fresh chance whatever the last job found.
  void StartJob() {
    keyResponse = KeyResponse{};
    jobCancelled_ = false;
  }

  // Closes every record's handles, empties `records` and empties `selected`, whose handles would
  // otherwise dangle (at exit, and before re-enumeration).
  void CloseAll();

 private:
  std::shared_ptr<HidPort> port_;
  uint32_t acceptedVendor1_;
  uint32_t acceptedVendor2_;
  bool acceptAnyVendor_ = false;
  ExchangeLimits limits_;
  std::mutex observerMutex_;
  std::function<void(uint8_t)> keepaliveObserver_;
  std::atomic<bool> cancelRequested_{false};
  std::atomic<bool> jobCancelled_{false};
};

// Rebuilds `records` and `interfaces` from the list's port and empties `selected`. Only FIDO
// interfaces are opened: a key's keyboard (OTP) or smart-card interface never is.
void EnumerateDevices(HidDeviceList& list);
// 0: nothing selected, 1: selected, 2: several records match both ids.
// Ids 0 and 0 choose the first FIDO interface. Results 1 and 2 both make the next exchange
// allocate a channel and start the key's response afresh.
int SelectDevice(HidDeviceList& list, uint32_t vendorId, uint32_t productId);
// 1 when no destination is given, else copies `selected` and returns 0.
int CopySelectedDevice(const HidDeviceList& list, DeviceRecord* destination);
void CloseAllDevices(HidDeviceList& list);

}  // namespace tolvane::transport
