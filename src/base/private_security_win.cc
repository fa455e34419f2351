/*
 * Derives owner-only Windows security from the process token's user SID, checks the owner of an
 * opened object against that SID, and maps Windows error codes to errno values. PrivateSecurity
 * and IsOwnedByCurrentUser each read the user afresh through CurrentUser. When the user cannot be
 * read, the ownership check answers false and PrivateSecurity stays unready, so callers refuse
 * rather than go ahead.
 */
#include "base/private_security_win.h"

#include <aclapi.h>

#include <cerrno>

namespace tolvane::base {

namespace {

// The TOKEN_USER of this process (the SID inside points into the same buffer); empty when unread.
std::vector<unsigned char> CurrentUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  // The first call only asks for the size and is expected to fail; a size of zero means the token
  // could not be read.
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
  CloseHandle(token);
  return user;
}

}  // namespace

bool IsOwnedByCurrentUser(HANDLE handle) {
  const std::vector<unsigned char> user = CurrentUser();
  // An empty or short buffer means the user is unknown, which counts as not owned.
  if (user.size() < sizeof(TOKEN_USER)) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // `owner` points into `descriptor`, so the comparison is done before the descriptor is freed.
  const bool own = owner != nullptr && IsValidSid(owner) &&
                   EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
  LocalFree(descriptor);
  return own;
}

PrivateSecurity::PrivateSecurity(bool forDirectory) : user_(CurrentUser()) {
  if (user_.size() < sizeof(TOKEN_USER)) return;
  PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
  if (!IsValidSid(sid)) return;
  // Room for the ACL header and one allowed entry carrying the user's SID, the only entry added.
  acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
  auto* acl = reinterpret_cast<ACL*>(acl_.data());
  // For a folder the entry passes to both files and subfolders created inside it.
  const DWORD inherit = forDirectory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
  if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, GENERIC_ALL, sid) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      // Protected: the parent's inheritable entries do not widen it.
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    // Any step failing leaves `ready_` false, so get() returns null.
    return;
  }
  attributes_.nLength = sizeof(attributes_);
  attributes_.lpSecurityDescriptor = &descriptor_;
  // Handles are not inherited by the window program or any other child.
  attributes_.bInheritHandle = FALSE;
  ready_ = true;
}

int ErrnoFromLastError() {
  // Unlisted codes become EIO; several are merged, e.g. a sharing or lock violation reads as
  // EACCES.
  switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

}  // namespace tolvane::base
