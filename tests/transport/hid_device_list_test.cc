/*
 * Drives HidDeviceList through EnumerateDevices, SelectDevice, CopySelectedDevice and
 * CloseAllDevices on a FakeHidPort. Enumeration does nothing until SetTransportReady(true). It
 * then lists one InterfaceState for each FIDO interface (usage page 0xF1D0, as MakeInterface makes
 * by default), opens read and write handles, and keeps a DeviceRecord only where both opens
 * succeed and the vendor is accepted. A recurring check is that the port's open handles are
 * exactly the records' handles, each closed no more than once. Selection then picks among the
 * records by ids or by a chosen path and leaves a channel to allocate. Enumerating again,
 * CloseAllDevices and a OneKeyOf list each follow their own rule about which handles they close.
 */
#include "transport/hid_device_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "transport/fake_hid_port.h"

namespace tolvane::transport::testing {
namespace {

// SetUp makes A and B the accepted vendors. kKeyboard is used as a usage page, so an interface
// made with it is not a FIDO interface and MakeInterface gives it usage 6.
constexpr uint16_t kVendorA = 0xAAAA;
constexpr uint16_t kVendorB = 0xBBBB;
constexpr uint16_t kKeyboard = 0x0001;

class DeviceListTest : public ::testing::Test {
 protected:
  // Each test gets a new port shared with the list. Replacing the accepted vendors drops the
  // built-in ones (see BuildsVendorIdsInUntilReplaced).
  void SetUp() override {
    port = std::make_shared<FakeHidPort>();
    list().SetPort(port);
    list().SetAcceptedVendorIds(kVendorA, kVendorB);
  }

  HidDeviceList& list() { return session_; }
  const HidDeviceList& list() const { return session_; }
  HidDeviceList session_;

  // Readiness has to be set before enumerating. Without it, EnumerateDevices leaves the list empty
  // (see NothingHappensBeforeTransportIsReady).
  void Survey() {
    list().SetTransportReady(true);
    EnumerateDevices(list());
  }

  std::vector<std::string> RecordPaths() const {
    std::vector<std::string> paths;
    for (const DeviceRecord& r : list().records()) paths.push_back(r.path);
    return paths;
  }

  // Every record's two handles, which must be exactly the handles open on the port.
  void ExpectOpenHandlesAreTheRecords() const {
    // If an interface that was refused or opened only one way kept a handle, that handle would
    // appear on the port but not in this set. doubleCloses counts closes of handles that were not
    // open.
    std::set<HidHandle> kept;
    for (const DeviceRecord& r : list().records()) {
      kept.insert(r.readHandle);
      kept.insert(r.writeHandle);
    }
    EXPECT_EQ(port->openHandles(), kept);
    EXPECT_EQ(port->doubleCloses(), 0);
  }

  std::shared_ptr<FakeHidPort> port;
};

// The interface is acceptable, but without readiness nothing is opened, no record is made and
// selection finds nothing.
TEST_F(DeviceListTest, NothingHappensBeforeTransportIsReady) {
  port->AddInterface(MakeInterface("a", kVendorA, 0x0001));
  EnumerateDevices(list());
  EXPECT_TRUE(list().records().empty());
  EXPECT_TRUE(port->openHandles().empty());
  EXPECT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kNone);
}

struct AcceptCase {
  uint16_t vendorId;
  uint16_t productId;
  bool kept;
};

class AcceptanceTest : public DeviceListTest, public ::testing::WithParamInterface<AcceptCase> {};

// Whether the interface is kept or refused, no handle may stay open outside a record.
TEST_P(AcceptanceTest, KeepsOnlyAcceptedVendorsAndClosesTheRest) {
  port->AddInterface(MakeInterface("dev", GetParam().vendorId, GetParam().productId));
  Survey();
  EXPECT_EQ(list().records().size(), GetParam().kept ? 1u : 0u);
  ExpectOpenHandlesAreTheRecords();
}

// Both accepted vendors are kept with any product id. Vendor 0x1915 is kept only with product
// 0x521F, even though SetUp accepted only A and B. Product 0x5220 of that vendor, or 0x521F of
// another vendor, is refused.
INSTANTIATE_TEST_SUITE_P(
    Vendors, AcceptanceTest,
    ::testing::Values(AcceptCase{kVendorA, 0x0001, true}, AcceptCase{kVendorB, 0xFFFF, true},
                      AcceptCase{0x1915, 0x521F, true}, AcceptCase{0x1915, 0x5220, false},
                      AcceptCase{0x1234, 0x521F, false}, AcceptCase{0x1234, 0x0001, false}));

// A new list accepts the two built-in vendor ids. SetAcceptedVendorIds replaces both rather than
// adding to them.
TEST(DeviceListVendorIds, BuildsVendorIdsInUntilReplaced) {
  HidDeviceList fresh;
  EXPECT_TRUE(fresh.IsAccepted(TOLVANE_VENDOR_ID_1, 0x1234));
  EXPECT_TRUE(fresh.IsAccepted(TOLVANE_VENDOR_ID_2, 0x1234));
  EXPECT_FALSE(fresh.IsAccepted(kVendorA, 0x1234));
  fresh.SetAcceptedVendorIds(kVendorA, kVendorB);
  EXPECT_FALSE(fresh.IsAccepted(TOLVANE_VENDOR_ID_1, 0x1234));
  EXPECT_TRUE(fresh.IsAccepted(kVendorA, 0x1234));
}

// One accepted key, one of another maker, one the system refuses, beside a keyboard of each
// vendor: every FIDO interface gets a state, and --any-vendor changes only the other maker's.
struct InterfaceStateCase {
  const char* name;
  bool anyVendor;
  // The status expected for "theirs", the interface of another maker, and the only one that
  // --any-vendor changes.
  InterfaceStatus otherMaker;
  std::vector<std::string> records;
};

class InterfaceStateTest : public DeviceListTest,
                           public ::testing::WithParamInterface<InterfaceStateCase> {};

// Five interfaces go onto the port, but the two keyboards get no state. So interfaces() holds the
// three FIDO ones, in the port's order.
TEST_P(InterfaceStateTest, EveryFidoInterfaceGetsItsState) {
  port->AddInterface(MakeInterface("ours", kVendorA, 0x0001, 0xF1D0, "Our Key"));
  port->AddInterface(MakeInterface("theirs", 0x1234, 0x5678, 0xF1D0, "Their Key"));
  port->AddRefusingInterface(MakeInterface("refused", kVendorB, 0x0002), EACCES);
  port->AddInterface(MakeInterface("our-keyboard", kVendorA, 0x0001, kKeyboard));
  port->AddInterface(MakeInterface("their-keyboard", 0x1234, 0x5678, kKeyboard));
  list().SetAcceptAnyVendor(GetParam().anyVendor);
  Survey();

  ASSERT_EQ(list().interfaces().size(), 3u);
  const InterfaceState& ours = list().interfaces()[0];
  const InterfaceState& theirs = list().interfaces()[1];
  const InterfaceState& refused = list().interfaces()[2];
  EXPECT_EQ(ours.path, "ours");
  EXPECT_EQ(ours.status, InterfaceStatus::kAccepted);
  EXPECT_TRUE(ours.makersKey);
  EXPECT_EQ(ours.error, 0);

  EXPECT_EQ(theirs.path, "theirs");
  EXPECT_EQ(theirs.vendorId, 0x1234);
  EXPECT_EQ(theirs.productId, 0x5678);
  EXPECT_EQ(theirs.productName, "Their Key");
  EXPECT_EQ(theirs.status, GetParam().otherMaker);
  EXPECT_FALSE(theirs.makersKey);

  EXPECT_EQ(refused.path, "refused");
  // "refused" is of an accepted vendor, so makersKey stays true, and the errno from the failed
  // open is kept.
  EXPECT_EQ(refused.status, InterfaceStatus::kCannotOpen);
  EXPECT_EQ(refused.error, EACCES);
  EXPECT_TRUE(refused.makersKey);

  EXPECT_EQ(RecordPaths(), GetParam().records);
  ExpectOpenHandlesAreTheRecords();
  // No keyboard is opened, the maker's own beside its key included, with or without
  // --any-vendor: only a FIDO interface can be selected.
  for (const char* keyboard : {"our-keyboard", "their-keyboard"}) {
    // opened() logs every Open call, failed ones included, so a count of zero shows a keyboard was
    // never even tried.
    EXPECT_EQ(std::count(port->opened().begin(), port->opened().end(), keyboard), 0) << keyboard;
  }

  // A selection without ids still takes the maker's key first.
  ASSERT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kSelected);
  // With --any-vendor, "theirs" is also a record, yet "ours" still wins.
  EXPECT_EQ(list().selected().path, "ours");
}

// Without --any-vendor, the other maker's key only gets the kOtherMaker state. With it, that key
// becomes accepted and gets a record after "ours".
INSTANTIATE_TEST_SUITE_P(
    AnyVendor, InterfaceStateTest,
    ::testing::Values(
        InterfaceStateCase{"MakersOnly", false, InterfaceStatus::kOtherMaker, {"ours"}},
        InterfaceStateCase{"EveryMaker", true, InterfaceStatus::kAccepted, {"ours", "theirs"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The write handle opened before the read failed must be closed again, as the handle check
// confirms.
TEST_F(DeviceListTest, InterfaceThatOpensOnlyForWritingCannotBeOpened) {
  port->AddInterface(MakeInterface("half", kVendorA, 1), false, true);
  Survey();
  ASSERT_EQ(list().interfaces().size(), 1u);
  EXPECT_EQ(list().interfaces()[0].status, InterfaceStatus::kCannotOpen);
  ExpectOpenHandlesAreTheRecords();
}

// Giving the list a new port discards the states from the old one.
TEST_F(DeviceListTest, StatesGoWithThePort) {
  port->AddInterface(MakeInterface("a", kVendorA, 1));
  Survey();
  ASSERT_EQ(list().interfaces().size(), 1u);
  list().SetPort(std::make_shared<FakeHidPort>());
  EXPECT_TRUE(list().interfaces().empty());
}

TEST_F(DeviceListTest, RecordCarriesTheInterfacesIdentity) {
  port->AddInterface(
      MakeInterface("/dev/hidraw3", kVendorA, 0x0407, 0xF1D0, "Tolvane Key", 0x0A1B));
  Survey();
  ASSERT_EQ(list().records().size(), 1u);
  const DeviceRecord& r = list().records()[0];
  EXPECT_EQ(r.vendorId, kVendorA);
  EXPECT_EQ(r.productId, 0x0407u);
  EXPECT_EQ(r.productName, "Tolvane Key");
  // The release 0x0A1B becomes four uppercase hex digits. The usage 1 comes from MakeInterface for
  // the FIDO page.
  EXPECT_EQ(r.versionText, "0A1B");
  EXPECT_EQ(r.usagePage, 0xF1D0);
  EXPECT_EQ(r.usage, 1);
  EXPECT_EQ(r.path, "/dev/hidraw3");
  EXPECT_EQ(port->ModeOf(r.readHandle), OpenMode::kRead);
  EXPECT_EQ(port->ModeOf(r.writeHandle), OpenMode::kWrite);
  EXPECT_TRUE(r.IsComplete());
}

TEST_F(DeviceListTest, LongProductNameIsCut) {
  port->AddInterface(MakeInterface("a", kVendorA, 1, 0xF1D0, std::string(80, 'k')));
  Survey();
  ASSERT_EQ(list().records().size(), 1u);
  // An 80-character name is kept to its first 63 characters.
  EXPECT_EQ(list().records()[0].productName, std::string(63, 'k'));
}

// Both one-way failures are skipped in either order of failure, and only "fine" becomes a record.
TEST_F(DeviceListTest, InterfaceThatOpensOnlyOneWayIsSkippedAndClosed) {
  port->AddInterface(MakeInterface("read-fails", kVendorA, 1), false, true);
  port->AddInterface(MakeInterface("write-fails", kVendorA, 2), true, false);
  port->AddInterface(MakeInterface("fine", kVendorA, 3));
  Survey();
  EXPECT_EQ(RecordPaths(), std::vector<std::string>{"fine"});
  ExpectOpenHandlesAreTheRecords();
}

// "b" is a keyboard, so only "a" is opened: two handles, one read and one write. The second
// EnumerateDevices runs without Survey because readiness is still set.
TEST_F(DeviceListTest, EnumeratingAgainClosesTheFirstRunsHandles) {
  port->AddInterface(MakeInterface("a", kVendorA, 1));
  port->AddInterface(MakeInterface("b", kVendorB, 2, kKeyboard));
  Survey();
  ASSERT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kSelected);
  const std::set<HidHandle> first = port->openHandles();
  ASSERT_EQ(first.size(), 2u);

  EnumerateDevices(list());
  // The port numbers new handles upward, so none of the first run's handles may still be open.
  for (HidHandle h : first) EXPECT_EQ(port->openHandles().count(h), 0u) << h;
  ExpectOpenHandlesAreTheRecords();
  EXPECT_EQ(list().records().size(), 1u);
  EXPECT_FALSE(list().selected().IsComplete()) << "enumeration empties the selection";
}

// A selection is made first, and closing everything must still close each handle exactly once. It
// must also empty the records and leave the selection with kInvalidHandle.
TEST_F(DeviceListTest, CloseAllDevicesClosesEveryHandleOnce) {
  port->AddInterface(MakeInterface("a", kVendorA, 1));
  port->AddInterface(MakeInterface("b", kVendorA, 1, kKeyboard));
  Survey();
  ASSERT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kSelected);
  CloseAllDevices(list());
  EXPECT_TRUE(port->openHandles().empty());
  EXPECT_EQ(port->doubleCloses(), 0);
  EXPECT_TRUE(list().records().empty());
  EXPECT_EQ(list().selected().readHandle, kInvalidHandle);
}

// --- selection ---

struct SelectCase {
  std::string name;
  std::vector<HidInterfaceInfo> interfaces;
  uint32_t vendorId;
  uint32_t productId;
  Selection result;
  // Compared with CopySelectedDevice's path. The copy is complete exactly when this is non-empty.
  std::string selectedPath;  // empty: nothing selected
};

class SelectionTest : public DeviceListTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectionTest, ChoosesAFidoInterface) {
  const SelectCase& c = GetParam();
  for (const HidInterfaceInfo& info : c.interfaces) port->AddInterface(info);
  Survey();
  // kSeveral still selects a device, and like kSelected it leaves a channel to allocate.
  EXPECT_EQ(SelectDevice(list(), c.vendorId, c.productId), c.result);
  const DeviceRecord copy = CopySelectedDevice(list());
  EXPECT_EQ(copy.path, c.selectedPath);
  EXPECT_EQ(copy.IsComplete(), !c.selectedPath.empty());
  // Any selection, also one of several matches, has to allocate its own channel.
  EXPECT_EQ(list().session().ChannelPending(), c.result != Selection::kNone);
}

// A keyboard interface is never selected, even with its own ids. A vendor id with product 0 counts
// as no ids, so the first FIDO record is taken. Ids matching two records give kSeveral and keep
// the last of them, "f2".
INSTANTIATE_TEST_SUITE_P(
    Rules, SelectionTest,
    ::testing::Values(
        SelectCase{"NoAcceptedDevice", {MakeInterface("x", 0x1234, 1)}, 0, 0, Selection::kNone, ""},
        SelectCase{"OnlyAKeyboardInterface",
                   {MakeInterface("kbd", kVendorA, 7, kKeyboard)},
                   0,
                   0,
                   Selection::kNone,
                   ""},
        SelectCase{"KeyboardInterfaceWithItsIds",
                   {MakeInterface("kbd", kVendorA, 7, kKeyboard)},
                   kVendorA,
                   7,
                   Selection::kNone,
                   ""},
        SelectCase{"FirstFidoInterfaceWithoutIds",
                   {MakeInterface("kbd", kVendorA, 7, kKeyboard), MakeInterface("f1", kVendorA, 7),
                    MakeInterface("f2", kVendorB, 8)},
                   0,
                   0,
                   Selection::kSelected,
                   "f1"},
        SelectCase{"VendorIdAloneIsNoIds",
                   {MakeInterface("f1", kVendorA, 7), MakeInterface("f2", kVendorB, 8)},
                   kVendorB,
                   0,
                   Selection::kSelected,
                   "f1"},
        SelectCase{"IdsPickTheFidoInterfaceOfTheKey",
                   {MakeInterface("f1", kVendorA, 7), MakeInterface("kbd", kVendorB, 8, kKeyboard),
                    MakeInterface("f2", kVendorB, 8)},
                   kVendorB,
                   8,
                   Selection::kSelected,
                   "f2"},
        SelectCase{"IdsThatMatchNothing",
                   {MakeInterface("f1", kVendorA, 7)},
                   kVendorA,
                   9,
                   Selection::kNone,
                   ""},
        SelectCase{"SeveralMatchesKeepTheLast",
                   {MakeInterface("f1", kVendorA, 7), MakeInterface("f2", kVendorA, 7)},
                   kVendorA,
                   7,
                   Selection::kSeveral,
                   "f2"}),
    [](const auto& tc) { return tc.param.name; });

// Readiness alone, without an enumeration, leaves no record to select and no channel pending.
TEST_F(DeviceListTest, SelectionNeedsRecords) {
  list().SetTransportReady(true);
  EXPECT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kNone);
  EXPECT_FALSE(list().session().ChannelPending());
}

}  // namespace
}  // namespace tolvane::transport::testing

namespace tolvane::transport::testing {
namespace {

// A chosen path overrides the usual first-record rule when no ids are given.
TEST_F(DeviceListTest, ChosenKeyIsSelectedWithoutIds) {
  for (const char* path : {"first", "second"}) port->AddInterface(MakeInterface(path, kVendorA, 1));
  Survey();
  list().ChooseKey("second");
  ASSERT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kSelected);
  EXPECT_EQ(list().selected().path, "second");
  EXPECT_TRUE(list().session().ChannelPending());

  // A chosen key that went away is not replaced by another.
  list().ChooseKey("gone");
  // With "gone" chosen, selection falls back to no other key and returns kNone.
  EXPECT_EQ(SelectDevice(list(), 0, 0), transport::Selection::kNone);
}

TEST_F(DeviceListTest, OneKeyListBorrowsTheEnumeratedHandles) {
  for (const char* path : {"first", "second"}) port->AddInterface(MakeInterface(path, kVendorA, 1));
  Survey();
  {
    // A list holding only the second record. It shares that record's handles rather than opening
    // its own.
    auto one = HidDeviceList::OneKeyOf(list(), 1);
    // Its survey enumerates again: it keeps the key it was given and opens nothing.
    EnumerateDevices(*one);
    ASSERT_EQ(SelectDevice(*one, 0, 0), transport::Selection::kSelected);
    EXPECT_EQ(one->selected().path, "second");
    EXPECT_EQ(one->selected().readHandle, list().records()[1].readHandle);
    ASSERT_EQ(one->interfaces().size(), 1u);
    EXPECT_EQ(one->interfaces()[0].path, "second");
  }
  // Gone, it closed none of them: they are the enumeration's.
  ExpectOpenHandlesAreTheRecords();
  // Two records with a read and a write handle each make four, all still open after the one-key
  // list is destroyed.
  EXPECT_EQ(port->openHandles().size(), 4u);
}

}  // namespace
}  // namespace tolvane::transport::testing
