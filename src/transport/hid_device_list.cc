/*
 * Keeps the list of accepted HID interfaces a port offers and attaches the list's session to one
 * of them. EnumerateDevices first closes what the list held, then opens each FIDO interface for
 * writing and then for reading, noting every FIDO interface's outcome in interfaces_. It keeps the
 * opened, accepted ones as DeviceRecords that own both handles. SelectDevice then picks a record
 * by its ids or by the chosen path and attaches the session to it. Lists made by OneKeyOf share
 * the enumerating list's handles, so they never close them or enumerate again.
 */
#include "transport/hid_device_list.h"

#include <utility>

#include "base/text.h"
#include "base/trace.h"
#include "transport/product_name.h"

#ifndef TOLVANE_VENDOR_ID_1
#error "TOLVANE_VENDOR_ID_1 must be defined by the build"
#endif
#ifndef TOLVANE_VENDOR_ID_2
#error "TOLVANE_VENDOR_ID_2 must be defined by the build"
#endif

namespace tolvane::transport {

namespace {

// Accepted whatever the build's vendor ids are.
constexpr uint32_t kExtraVendorId = 0x1915;
constexpr uint32_t kExtraProductId = 0x521F;

// Skips invalid handles, so it can be given whatever pair it is passed.
void CloseHandles(HidPort& port, HidHandle readHandle, HidHandle writeHandle) {
  if (readHandle != kInvalidHandle) port.Close(readHandle);
  if (writeHandle != kInvalidHandle) port.Close(writeHandle);
}

}  // namespace

HidDeviceList::HidDeviceList()
    : acceptedVendor1_(TOLVANE_VENDOR_ID_1), acceptedVendor2_(TOLVANE_VENDOR_ID_2) {
  // The session reads this list's transportReady_ through the pointer, so the same flag gates
  // exchanges as well as enumeration.
  session_.SetReadyGate(&transportReady_);
}

HidDeviceList::HidDeviceList(std::shared_ptr<HidPort> port) : HidDeviceList() {
  port_ = std::move(port);
}

HidDeviceList::~HidDeviceList() {
  CloseAll();
}

void HidDeviceList::SetPort(std::shared_ptr<HidPort> port) {
  CloseAll();
  port_ = std::move(port);
}

void HidDeviceList::SetAcceptedVendorIds(uint32_t first, uint32_t second) {
  acceptedVendor1_ = first;
  acceptedVendor2_ = second;
}

bool HidDeviceList::IsAccepted(uint32_t vendorId, uint32_t productId) const {
  if (vendorId == acceptedVendor1_ || vendorId == acceptedVendor2_) return true;
  return vendorId == kExtraVendorId && productId == kExtraProductId;
}

std::unique_ptr<HidDeviceList> HidDeviceList::OneKeyOf(const HidDeviceList& enumerated,
                                                       size_t index) {
  auto list = std::make_unique<HidDeviceList>(enumerated.port_);
  list->acceptedVendor1_ = enumerated.acceptedVendor1_;
  list->acceptedVendor2_ = enumerated.acceptedVendor2_;
  list->acceptAnyVendor_ = enumerated.acceptAnyVendor_;
  // This marks the handles as borrowed, so CloseAll on this list never closes them; they stay
  // owned by enumerated.
  list->borrowsKeys_ = true;
  list->SetLimits(enumerated.limits());
  // Only the flag's present value is copied; later changes to enumerated's flag do not reach this
  // list.
  list->transportReady_ = enumerated.transportReady_.load();
  if (index < enumerated.records_.size()) {
    const DeviceRecord& record = enumerated.records_[index];
    list->records_.push_back(record);
    // Every InterfaceState with the record's path is copied, so the one-key list reports only that
    // key's interfaces.
    for (const InterfaceState& state : enumerated.interfaces_) {
      if (state.path == record.path) list->interfaces_.push_back(state);
    }
  }
  return list;
}

void HidDeviceList::CloseAll() {
  // Detaching first means the session never holds the handles closed below.
  session_.Detach();
  if (port_ && !borrowsKeys_) {
    for (const DeviceRecord& record : records_) {
      CloseHandles(*port_, record.readHandle, record.writeHandle);
    }
  }
  records_.clear();
  records_.shrink_to_fit();
  interfaces_.clear();
}

void EnumerateDevices(HidDeviceList& list) {
  if (!list.transportReady()) return;
  // Another list's enumeration found this list's key and holds its handles.
  if (list.borrowsKeys()) {
    list.session().Detach();
    return;
  }
  // Closing before enumerating releases the old handles and empties the selection; a borrowing
  // list has already returned and keeps its record.
  list.CloseAll();
  HidPort* port = list.port();
  if (port == nullptr) return;

  for (const HidInterfaceInfo& info : port->Enumerate()) {
    const bool fido = info.usagePage == protocol::kFidoUsagePage;
    const bool makersKey = list.IsAccepted(info.vendorId, info.productId);
    // For example, another vendor's FIDO key counts as accepted only with acceptAnyVendor set,
    // while the maker's own is accepted by its ids alone.
    const bool accepted = makersKey || (fido && list.acceptAnyVendor());
    // Only a FIDO interface can be selected, so no other is opened, whoever made it: the
    // keyboard (OTP) or smart-card interface beside a key's FIDO interface is the user's
    // keyboard, and holding it open would only cost a handle (and, where the system refuses
    // it, a permission the user does not need to give).
    if (!fido) continue;

    // Every FIDO interface is opened, whoever made it, so that the user learns which ones the
    // system refuses and why, not only which ones we would not take.
    int error = 0;
    HidHandle readHandle = kInvalidHandle;
    // The write handle is opened before the read handle. If the read open fails, the write handle
    // is closed so a refused interface holds nothing, and error keeps the reason the failing open
    // gave.
    const HidHandle writeHandle = port->Open(info.path, OpenMode::kWrite);
    if (writeHandle == kInvalidHandle) {
      error = port->LastOpenError();
    } else {
      readHandle = port->Open(info.path, OpenMode::kRead);
      if (readHandle == kInvalidHandle) {
        error = port->LastOpenError();
        port->Close(writeHandle);
      }
    }
    const bool opened = readHandle != kInvalidHandle;
    const std::string productName = NormalizeProductName(info.productName);
    if (fido) {
      InterfaceState state;
      state.path = info.path;
      state.vendorId = info.vendorId;
      state.productId = info.productId;
      state.productName = productName;
      state.serial = base::SanitizeUntrustedText(info.serial);
      state.vendorAccepted = accepted;
      state.makersKey = makersKey;
      // A failed open outranks the vendor rule: a refused interface is kCannotOpen even when it
      // would have been accepted.
      state.status = !opened    ? InterfaceStatus::kCannotOpen
                     : accepted ? InterfaceStatus::kAccepted
                                : InterfaceStatus::kOtherMaker;
      state.error = opened ? 0 : error;
      list.interfaces_.push_back(std::move(state));
    }
    if (!opened) continue;
    // An opened interface of another maker was opened only to learn whether the system allows it,
    // so it is closed at once.
    if (!accepted) {
      CloseHandles(*port, readHandle, writeHandle);
      continue;
    }
    DeviceRecord record;
    record.vendorId = info.vendorId;
    record.productId = info.productId;
    record.productName = productName;
    record.serial = base::SanitizeUntrustedText(info.serial);
    // The release number as four uppercase hex digits, so 0x0512 gives "0512".
    record.versionText = base::Format("%04X", info.release);
    record.usagePage = info.usagePage;
    record.usage = info.usage;
    record.readHandle = readHandle;
    record.writeHandle = writeHandle;
    record.path = info.path;
    list.records_.push_back(std::move(record));
  }
  base::Trace(base::Format("EnumerateDevices: %zu accepted interface(s), %zu FIDO interface(s)",
                           list.records_.size(), list.interfaces_.size()));
}

Selection SelectDevice(HidDeviceList& list, uint32_t vendorId, uint32_t productId) {
  if (!list.transportReady() || list.records().empty()) return Selection::kNone;
  KeySession& session = list.session();
  // With a zero id and a chosen path, only the record with that path is taken. If that record is
  // gone, nothing is selected rather than falling back to the first key.
  if ((vendorId == 0 || productId == 0) && !list.chosenKey().empty()) {
    for (const DeviceRecord& record : list.records()) {
      if (record.path == list.chosenKey() && record.usagePage == protocol::kFidoUsagePage) {
        session.Attach(list.port(), record);
        return Selection::kSelected;
      }
    }
    return Selection::kNone;
  }
  const DeviceRecord* chosen = nullptr;
  int matches = 0;
  for (const DeviceRecord& record : list.records()) {
    if (record.productId == productId && record.vendorId == vendorId) {
      if (record.usagePage == protocol::kFidoUsagePage) {
        chosen = &record;
        ++matches;
      }
    } else if ((vendorId == 0 || productId == 0) && record.usagePage == protocol::kFidoUsagePage) {
      session.Attach(list.port(), record);
      return Selection::kSelected;
    }
  }
  if (matches == 0) return Selection::kNone;
  // Several matches keep the last one.
  session.Attach(list.port(), *chosen);
  // For example, two FIDO records with the same ids leave chosen at the second and return
  // kSeveral.
  return matches == 1 ? Selection::kSelected : Selection::kSeveral;
}

DeviceRecord CopySelectedDevice(const HidDeviceList& list) {
  // Returns by value, so the copy stays valid after the session is detached or reselected.
  return list.selected();
}

void CloseAllDevices(HidDeviceList& list) {
  list.CloseAll();
}

}  // namespace tolvane::transport
