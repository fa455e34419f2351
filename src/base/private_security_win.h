#pragma once

#include <windows.h>

#include <vector>

namespace tolvane::base {

// SECURITY_ATTRIBUTES whose DACL grants the current user, and nobody else, full access, and
// inherits nothing from the parent: what mode 0600 or 0700 is on POSIX. For a directory the
// entry is inherited by what is created inside it. `get()` is null when the user's SID could not
// be read; the caller then refuses to create anything rather than create it readable by others.
class PrivateSecurity {
 public:
  explicit PrivateSecurity(bool forDirectory);
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  SECURITY_ATTRIBUTES* get() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> user_;  // TOKEN_USER with the SID it points into
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// True when the object behind `handle` (opened with READ_CONTROL) is owned by the current user.
bool IsOwnedByCurrentUser(HANDLE handle);

// errno for the thread's last Windows error, so callers word failures the same way everywhere.
int ErrnoFromLastError();

}  // namespace tolvane::base
