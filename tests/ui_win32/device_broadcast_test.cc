#include "ui/win32/device_broadcast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tolvane::ui::win32 {
namespace {

// A DEV_BROADCAST_DEVICEINTERFACE_W as Windows lays it out: dbcc_size, dbcc_devicetype,
// dbcc_reserved, the class GUID, then the name's UTF-16 units. `claimed` overrides dbcc_size.
std::vector<uint8_t> Record(uint32_t deviceType, const std::u16string& name, bool terminated,
                            int64_t claimed = -1) {
  std::vector<uint8_t> bytes(kInterfaceNameOffset, 0);
  for (char16_t unit : name) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  const uint32_t size =
      claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(bytes.size());
  std::memcpy(bytes.data(), &size, 4);
  std::memcpy(bytes.data() + 4, &deviceType, 4);
  // The USB device interface class, so the record looks like the one the window registers for.
  const uint8_t guid[16] = {0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11,
                            0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};
  std::memcpy(bytes.data() + 12, guid, sizeof guid);
  return bytes;
}

const std::u16string kPath = u"\\\\?\\USB#VID_1209&PID_0002#5&1a2b3c4d&0&1#{a5dcbf10-6530}";

TEST(DeviceBroadcastTest, InterfaceNameWithinTheRecord) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    std::u16string expected;
  };
  const Case cases[] = {
      {"arrival record", Record(5, kPath, true), kPath},
      {"non-ASCII units pass through", Record(5, u"USB#VID_1915\u00e9\U0001F511", true),
       u"USB#VID_1915\u00e9\U0001F511"},
      {"ends at the first NUL", Record(5, std::u16string(u"USB#A\0B", 7), true), u"USB#A"},
      // No terminator: the name ends with the record.
      {"unterminated", Record(5, kPath, false), kPath},
      // The record claims less than it holds: only the claimed bytes are read.
      {"claims less", Record(5, kPath, false, kInterfaceNameOffset + 8), kPath.substr(0, 4)},
      // An odd claimed size leaves half a unit, which is not read.
      {"odd size", Record(5, kPath, false, kInterfaceNameOffset + 5), kPath.substr(0, 2)},
      {"header only", Record(5, u"", false, kInterfaceNameOffset), u""},
      {"volume record", Record(2, kPath, true), u""},
      {"port record", Record(3, kPath, true), u""},
      {"claims less than a header", Record(5, kPath, true, 8), u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceInterfaceName(c.record), c.expected) << c.name;
  }
}

TEST(DeviceBroadcastTest, ClaimsBeyondTheBytesGivenAreNotRead) {
  // The record claims 64 KiB but only its real bytes are handed over: reading stops there (the
  // sanitizers catch a read past the vector).
  const std::vector<uint8_t> record = Record(5, kPath, false, 65536);
  EXPECT_EQ(DeviceInterfaceName(record), kPath);
  for (size_t cut = 0; cut < 16; ++cut) {
    const std::vector<uint8_t> shorter(record.begin(), record.begin() + cut);
    EXPECT_EQ(DeviceInterfaceName(shorter), u"") << cut;
  }
}

TEST(DeviceBroadcastTest, BoundedSizeOfAClaimedRecord) {
  EXPECT_EQ(BoundedBroadcastSize(0), 0u);
  EXPECT_EQ(BoundedBroadcastSize(11), 0u);
  EXPECT_EQ(BoundedBroadcastSize(12), 12u);
  EXPECT_EQ(BoundedBroadcastSize(300), 300u);
  EXPECT_EQ(BoundedBroadcastSize(0xFFFFFFFFu), kMaxBroadcastRecordSize);
  // A name that fills the bound is read up to the bound and no further.
  const std::u16string longName(6000, u'x');
  const std::vector<uint8_t> record = Record(5, longName, true);
  const size_t bounded = BoundedBroadcastSize(static_cast<uint32_t>(record.size()));
  const std::u16string name = DeviceInterfaceName(std::span(record.data(), bounded));
  EXPECT_EQ(name.size(), (kMaxBroadcastRecordSize - kInterfaceNameOffset) / 2);
}

}  // namespace
}  // namespace tolvane::ui::win32
