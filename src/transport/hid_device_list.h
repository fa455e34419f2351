#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/ctaphid.h"
#include "transport/hid_port.h"
#include "transport/key_session.h"

namespace tolvane::transport {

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
  std::string serial;       // as the port reports it; empty when it reports none
  InterfaceStatus status = InterfaceStatus::kCannotOpen;
  // Whether the vendor rule (with --any-vendor: any vendor) takes it, apart from the open.
  bool vendorAccepted = false;
  // Whether it is a key of this tool's maker (the accepted vendor ids), whatever --any-vendor.
  bool makersKey = false;
  int error = 0;  // errno of the failed open when kCannotOpen; 0 when the port cannot tell
};

// The accepted HID interfaces of one port, as one enumeration found them, and the session of
// the selected one. Every transport call takes the list (or the session) it works on, so a
// process may hold as many as it needs (the window and the command line make one; tests make one
// per case; `report --each-key` makes one per key with OneKeyOf()).
class HidDeviceList {
 public:
  // No port yet; the build's accepted vendor ids, the default limits.
  HidDeviceList();
  explicit HidDeviceList(std::shared_ptr<HidPort> port);
  // Closes every handle this list opened.
  ~HidDeviceList();
  HidDeviceList(const HidDeviceList&) = delete;
  HidDeviceList& operator=(const HidDeviceList&) = delete;

  // A list holding only `records[index]` of `enumerated`, for a thread of its own: its session
  // talks to that key alone. It never enumerates: EnumerateDevices() keeps its one record, whose
  // handles stay `enumerated`'s (which must outlive it and not enumerate meanwhile).
  static std::unique_ptr<HidDeviceList> OneKeyOf(const HidDeviceList& enumerated, size_t index);

  // The port all devices come from. Replacing it closes every record first and empties the
  // selection.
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

  // The key a selection without ids takes: the record with this path. Empty (the default): the
  // first FIDO interface. A chosen key that is not there selects nothing.
  void ChooseKey(std::string path) { chosenPath_ = std::move(path); }
  const std::string& chosenKey() const { return chosenPath_; }

  // The session of the selected key. Its settings (limits, keepalive observer, cancel) outlive
  // selections; its key and channel change with each.
  KeySession& session() { return session_; }
  const KeySession& session() const { return session_; }
  // The selected key; an empty record when none is.
  const DeviceRecord& selected() const { return session_.key(); }

  // Shorthands for the selected key's session.
  void SetLimits(const ExchangeLimits& limits) { session_.SetLimits(limits); }
  const ExchangeLimits& limits() const { return session_.limits(); }
  void SetKeepaliveObserver(std::function<void(uint8_t status)> observer) {
    session_.SetKeepaliveObserver(std::move(observer));
  }
  void RequestCancel() { session_.RequestCancel(); }
  bool JobCancelled() const { return session_.JobCancelled(); }
  const KeyResponse& keyResponse() const { return session_.response(); }
  void StartJob() { session_.StartJob(); }

  // Set by the survey (or the command line) before its first call into the transport. While it
  // is clear, enumeration and selection do nothing and every exchange fails with kNoKey.
  bool transportReady() const { return transportReady_.load(); }
  void SetTransportReady(bool ready) { transportReady_ = ready; }

  // The accepted interfaces of the last enumeration, each with its opened handles. Only the
  // transport (EnumerateDevices, OneKeyOf, CloseAll) changes them.
  const std::vector<DeviceRecord>& records() const { return records_; }
  // Every FIDO interface of the last enumeration with what became of it, in enumeration order.
  const std::vector<InterfaceState>& interfaces() const { return interfaces_; }

  // Whether this list holds another list's key (OneKeyOf) rather than enumerating its own.
  bool borrowsKeys() const { return borrowsKeys_; }

  // Closes every record's handles (unless they are borrowed), empties `records` and detaches the
  // session, whose handles would otherwise dangle (at exit, and before re-enumeration).
  void CloseAll();

 private:
  friend void EnumerateDevices(HidDeviceList& list);

  std::atomic<bool> transportReady_{false};
  std::vector<DeviceRecord> records_;
  std::vector<InterfaceState> interfaces_;
  std::shared_ptr<HidPort> port_;
  uint32_t acceptedVendor1_;
  uint32_t acceptedVendor2_;
  bool acceptAnyVendor_ = false;
  bool borrowsKeys_ = false;
  std::string chosenPath_;
  KeySession session_;
};

// Rebuilds `records` and `interfaces` from the list's port and empties the selection (a list of
// OneKeyOf keeps its one record). Only FIDO
// interfaces are opened: a key's keyboard (OTP) or smart-card interface never is.
void EnumerateDevices(HidDeviceList& list);
// What a selection came to.
enum class Selection {
  kNone,      // nothing selected
  kSelected,  // one record selected
  kSeveral,   // several records match both ids: the last of them is selected
};
// Ids 0 and 0 choose the chosen key (HidDeviceList::ChooseKey), else the first FIDO interface.
// kSelected and kSeveral both make the next exchange allocate a channel and start the key's
// response afresh.
Selection SelectDevice(HidDeviceList& list, uint32_t vendorId, uint32_t productId);
// A copy of the selected record; an empty one when nothing is selected.
DeviceRecord CopySelectedDevice(const HidDeviceList& list);
void CloseAllDevices(HidDeviceList& list);

}  // namespace tolvane::transport
