#include "transport/device_node_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tolvane::transport {
namespace {

// The attribute of `setfacl -m u:1000:rw` on a 0660 node: version 2, then user::rw-,
// user:1000:rw-, group::rw-, mask::rw-, other::---.
const std::vector<uint8_t> kUaccessAcl = {
    0x02, 0x00, 0x00, 0x00,                          // version 2
    0x01, 0x00, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // user object, rw-
    0x02, 0x00, 0x06, 0x00, 0xE8, 0x03, 0x00, 0x00,  // user 1000, rw-
    0x04, 0x00, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // group object, rw-
    0x10, 0x00, 0x06, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // mask, rw-
    0x20, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // other, ---
};

TEST(PosixAclTest, DecodesEveryEntry) {
  const auto entries = DecodePosixAcl(kUaccessAcl);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 5u);
  EXPECT_EQ((*entries)[1].tag, kAclUser);
  EXPECT_EQ((*entries)[1].permissions, 6);
  EXPECT_EQ((*entries)[1].id, 1000u);
  EXPECT_EQ((*entries)[3].tag, kAclMask);
  EXPECT_EQ((*entries)[4].tag, kAclOther);
  EXPECT_EQ((*entries)[4].permissions, 0);
}

struct BadAclCase {
  const char* name;
  std::vector<uint8_t> value;
};

class BadAclTest : public ::testing::TestWithParam<BadAclCase> {};

TEST_P(BadAclTest, IsRefusedWhole) {
  EXPECT_FALSE(DecodePosixAcl(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadAclTest,
    ::testing::Values(BadAclCase{"Empty", {}}, BadAclCase{"ShortHeader", {0x02, 0x00, 0x00}},
                      BadAclCase{"OtherVersion", {0x01, 0x00, 0x00, 0x00}},
                      // Half an entry after the header: the length is no whole number of entries.
                      BadAclCase{"CutEntry", {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(PosixAclTest, HeaderAloneHasNoEntries) {
  const auto entries = DecodePosixAcl(std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00});
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST(SystemDeviceNodeProbeTest, ReadsAFilesOwnerAndModeAndTheUser) {
  char path[] = "/tmp/tolvane-node-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  SystemDeviceNodeProbe probe;
  const DeviceNodeFacts facts = probe.Probe(path);
  unlink(path);
  ASSERT_TRUE(facts.found);
  EXPECT_EQ(facts.ownerUid, geteuid());
  EXPECT_EQ(facts.mode, 0600u);  // mkstemp's
  EXPECT_EQ(facts.userUid, geteuid());
  EXPECT_TRUE(facts.userInGroup);  // a new file takes our group
  EXPECT_FALSE(probe.Probe(path).found);
}

}  // namespace
}  // namespace tolvane::transport
