#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvane::transport {

// What the system says about who may open a device node, gathered when the node refused us.
struct DeviceNodeFacts {
  bool found = false;  // the node could be looked at (stat)
  uint32_t ownerUid = 0;
  uint32_t groupGid = 0;
  uint32_t mode = 0;      // the permission bits, 07777
  std::string ownerName;  // empty when the id has no name
  std::string groupName;
  uint32_t userUid = 0;  // the user we run as
  std::string userName;
  bool userInGroup = false;  // the node's group is our primary or a supplementary group
  // The raw system.posix_acl_access attribute; none when the node has no ACL.
  std::optional<std::vector<uint8_t>> acl;
};

// Looks at device nodes for the explanation of a refused open; tests feed their own facts.
class DeviceNodeProbe {
 public:
  virtual ~DeviceNodeProbe() = default;
  virtual DeviceNodeFacts Probe(const std::string& path) = 0;
};

// stat, the user and group databases, getgroups and getxattr. On systems without them it
// reports the node as not found.
class SystemDeviceNodeProbe : public DeviceNodeProbe {
 public:
  DeviceNodeFacts Probe(const std::string& path) override;
};

// One entry of a POSIX access ACL as Linux stores it in system.posix_acl_access.
struct AclEntry {
  uint16_t tag = 0;          // one of the kAcl* tags
  uint16_t permissions = 0;  // rwx as 4, 2, 1
  uint32_t id = 0;           // the uid or gid of kAclUser and kAclGroup entries
};

inline constexpr uint16_t kAclUserObject = 0x01;
inline constexpr uint16_t kAclUser = 0x02;
inline constexpr uint16_t kAclGroupObject = 0x04;
inline constexpr uint16_t kAclGroup = 0x08;
inline constexpr uint16_t kAclMask = 0x10;
inline constexpr uint16_t kAclOther = 0x20;

// The entries of the attribute's value: a little-endian 32-bit version 2, then 8-byte entries
// (tag, permissions, id). None when the version is another or the length no whole number of
// entries.
std::optional<std::vector<AclEntry>> DecodePosixAcl(std::span<const uint8_t> value);

}  // namespace tolvane::transport
