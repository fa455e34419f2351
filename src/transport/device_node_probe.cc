/*
 * Gathers a Linux device node's owner, group, mode and raw access ACL, along with the identity and
 * groups of the user we run as, and decodes that ACL's byte form into entries. Probe fills
 * DeviceNodeFacts step by step and stops with found still false when stat fails. The name lookups
 * leave an empty string when an id has no name. DecodePosixAcl works on the raw attribute that
 * Probe stores: it checks the version header and that the rest is whole 8-byte entries.
 */
#include "transport/device_node_probe.h"

#ifdef __linux__
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>

namespace tolvane::transport {

namespace {

constexpr uint32_t kAclVersion = 2;
constexpr size_t kAclHeaderSize = 4;
constexpr size_t kAclEntrySize = 8;
// A node's ACL holds a handful of entries; anything larger is not read.
constexpr size_t kMaxAclSize = kAclHeaderSize + 64 * kAclEntrySize;

// The least significant byte comes first, so 02 00 00 00 gives 2, the version the header must
// carry.
uint32_t LittleEndian32(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t LittleEndian16(std::span<const uint8_t> bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

#ifdef __linux__
std::string UserNameOf(uid_t uid) {
  // This fixed buffer is the scratch space for the entry's strings; if the entry needs more,
  // getpwuid_r fails and the name comes back empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return {};
  }
  return found->pw_name != nullptr ? found->pw_name : "";
}

std::string GroupNameOf(gid_t gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return {};
  }
  return found->gr_name != nullptr ? found->gr_name : "";
}

bool InGroup(gid_t gid) {
  // The effective group is checked on its own because getgroups need not include it.
  if (getegid() == gid) return true;
  // The first call, with 0, only asks for the count, and the second fills the vector. The second
  // can return fewer groups, so the vector is trimmed to what it got.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  if (got <= 0) return false;
  groups.resize(static_cast<size_t>(got));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::optional<std::vector<uint8_t>> AclOf(const std::string& path) {
  std::vector<uint8_t> value(kMaxAclSize);
  const ssize_t size =
      getxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size());
  if (size < 0) {
    // Larger than any ACL a device node gets: kept as unreadable rather than as absent.
    if (errno == ERANGE) return std::vector<uint8_t>{};
    return std::nullopt;  // ENODATA: the node has no ACL
  }
  value.resize(static_cast<size_t>(size));
  return value;
}
#endif

}  // namespace

DeviceNodeFacts SystemDeviceNodeProbe::Probe(const std::string& path) {
  DeviceNodeFacts facts;
#ifdef __linux__
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return facts;
  facts.found = true;
  facts.ownerUid = status.st_uid;
  facts.groupGid = status.st_gid;
  // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file type bits.
  facts.mode = status.st_mode & 07777;
  facts.ownerName = UserNameOf(status.st_uid);
  facts.groupName = GroupNameOf(status.st_gid);
  facts.userUid = geteuid();
  facts.userName = UserNameOf(geteuid());
  facts.userInGroup = InGroup(status.st_gid);
  facts.acl = AclOf(path);
#else
  (void)path;
#endif
  return facts;
}

std::optional<std::vector<AclEntry>> DecodePosixAcl(std::span<const uint8_t> value) {
  // For example, a 28-byte value is a 4-byte header and three entries, while 27 bytes is rejected.
  if (value.size() < kAclHeaderSize || (value.size() - kAclHeaderSize) % kAclEntrySize != 0) {
    return std::nullopt;
  }
  if (LittleEndian32(value.first(kAclHeaderSize)) != kAclVersion) return std::nullopt;
  std::vector<AclEntry> entries;
  for (size_t at = kAclHeaderSize; at < value.size(); at += kAclEntrySize) {
    const std::span<const uint8_t> entry = value.subspan(at, kAclEntrySize);
    entries.push_back({LittleEndian16(entry.subspan(0, 2)), LittleEndian16(entry.subspan(2, 2)),
                       LittleEndian32(entry.subspan(4, 4))});
  }
  return entries;
}

}  // namespace tolvane::transport
