/*
 * The Windows side of the file operations. A Directory holds no handle here: `fd_` stays -1 and
 * `prefix_` holds the checked path ending in a separator, so each member joins `prefix_` with the
 * name and calls the whole-path function below. New files and folders get their owner-only access
 * from PrivateSecurity. Windows errors become errno through ErrnoFromLastError, so callers word
 * them with std::strerror as on POSIX. Handles opened here are turned into CRT descriptors by
 * DescriptorOf, which then own them.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/file_system.h"
#include "base/private_security_win.h"
#include "base/wide_text.h"

namespace tolvane::base {

namespace {

// A CRT descriptor over `handle` (which it then owns), or -1 with errno set.
int DescriptorOf(HANDLE handle, int flags) {
  // The last error is read before any other call can replace it.
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoFromLastError();
    return -1;
  }
  // _O_BINARY is always added, so the CRT translates no line endings; when no descriptor takes the
  // handle over, it is closed here so it does not leak.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// Sets errno only on failure, leaving it untouched on success.
bool Succeeded(BOOL done) {
  if (!done) errno = ErrnoFromLastError();
  return done != FALSE;
}

}  // namespace

// No descriptor is held, so the defaulted destructor has nothing to close.
Directory::Directory() : fd_(-1) {}

Directory::~Directory() = default;

bool Directory::Open(const std::string& path, bool noFollow) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    errno = ErrnoFromLastError();
    return false;
  }
  // A plain file and, with `noFollow`, a link or junction in the directory's place both give
  // ENOTDIR.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (noFollow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    errno = ENOTDIR;
    return false;
  }
  prefix_ = path;
  // "C:\out" becomes "C:\out\" while "C:\out/" is kept; an empty path leaves `prefix_` empty, so
  // names resolve against the current directory.
  if (!prefix_.empty() && !IsPathSeparator(prefix_.back())) prefix_ += '\\';
  return true;
}

bool Directory::OpenForOutput(const std::string& path, std::string* why) {
  const std::string what = "cannot open directory " + path + ": ";
  const std::wstring wide = Utf8ToWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *why = what + std::strerror(ErrnoFromLastError());
    return false;
  }
  // The attributes describe the link itself; CreateFileW without FILE_FLAG_OPEN_REPARSE_POINT
  // follows it to its target, FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened, and READ_CONTROL
  // is what the owner check needs.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link or junction: followed to a folder of the user's own only.
    const HANDLE folder =
        CreateFileW(wide.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    // Any target that cannot be opened is reported as a link to nothing.
    if (folder == INVALID_HANDLE_VALUE) {
      *why = what + "a symbolic link to nothing";
      return false;
    }
    const bool isFolder = GetFileInformationByHandle(folder, &info) &&
                          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Ownership is asked only of a folder, and the handle is closed before either refusal is
    // returned.
    const bool own = isFolder && IsOwnedByCurrentUser(folder);
    CloseHandle(folder);
    if (!isFolder) {
      *why = what + "a symbolic link to something that is not a directory";
      return false;
    }
    if (!own) {
      *why = what + "a symbolic link to a directory owned by another user";
      return false;
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *why = what + std::strerror(ENOTDIR);
    return false;
  }
  prefix_ = path;
  if (!prefix_.empty() && !IsPathSeparator(prefix_.back())) prefix_ += '\\';
  return true;
}

// The child path is looked up afresh from the parent's prefix, and a link in its place is refused.
bool Directory::OpenChild(const Directory& parent, const std::string& name) {
  return Open(parent.prefix_ + name, true);
}

// Delegates so the owner-only, inheritable security of the whole-path function applies.
bool Directory::MakePrivateDirectory(const std::string& name) const {
  return base::MakePrivateDirectory(prefix_ + name);
}

bool Directory::RemoveEmptyDirectory(const std::string& name) const {
  return Succeeded(RemoveDirectoryW(Utf8ToWide(prefix_ + name).c_str()));
}

int Directory::CreateNewFile(const std::string& name) const {
  return base::CreateNewFile(prefix_ + name);
}

bool Directory::Remove(const std::string& name) const {
  return RemoveFile(prefix_ + name);
}

// Only "not found" means absent; any other error, such as access denied, counts as something being
// there.
bool Directory::Has(const std::string& name) const {
  if (GetFileAttributesW(Utf8ToWide(prefix_ + name).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool Directory::Rename(const std::string& from, const std::string& to) const {
  return RenameReplacing(prefix_ + from, prefix_ + to);
}

const Directory& CurrentDirectory() {
  static const Directory current;
  return current;
}

bool MakePrivateDirectory(const std::string& path) {
  // The directory form adds inheritable entries, so what is created inside also gets owner-only
  // access.
  PrivateSecurity security(true);
  // Without the user's SID nothing is created, rather than created with the default, wider access.
  if (security.get() == nullptr) {
    errno = EACCES;
    return false;
  }
  return Succeeded(CreateDirectoryW(Utf8ToWide(path).c_str(), security.get()));
}

// A reparse point is excluded, so a link to a folder gives false.
bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

int CreateNewFile(const std::string& path) {
  // The file form carries no inheritance flags.
  PrivateSecurity security(false);
  if (security.get() == nullptr) {
    errno = EACCES;
    return -1;
  }
  // CREATE_NEW fails on any existing entry; with FILE_FLAG_OPEN_REPARSE_POINT a link (dangling or
  // not) counts as one instead of being followed.
  const HANDLE handle =
      CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, security.get(),
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return DescriptorOf(handle, _O_WRONLY);
}

namespace {

// A file on a disk, not a pipe, console, device or directory.
bool IsRegularFile(HANDLE handle) {
  // FILE_TYPE_DISK rules out pipes, consoles and character devices; the attributes rule out
  // folders and, when `noFollow` opened a link itself, the link.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

int OpenFileForReading(const std::string& path, bool noFollow, std::string* why) {
  // Opening a pipe's client end or a console here does not wait, so the type is checked on what
  // was opened, before anything is read from it.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *why = "cannot open " + path + ": " + std::strerror(ErrnoFromLastError());
    return -1;
  }
  if (!IsRegularFile(handle)) {
    CloseHandle(handle);
    *why = path + " is not a regular file";
    return -1;
  }
  // The descriptor now owns the handle; on failure DescriptorOf has already closed it.
  const int fd = DescriptorOf(handle, _O_RDONLY);
  if (fd < 0) *why = "cannot open " + path + ": " + std::strerror(errno);
  return fd;
}

long ReadSome(int fd, void* buffer, size_t size) {
  // _read takes an unsigned count and returns an int, so a 3 GiB request is cut to INT_MAX bytes
  // and the caller sees a short read.
  const auto count = static_cast<unsigned>(size > INT_MAX ? INT_MAX : size);
  return _read(fd, buffer, count);
}

bool SyncFile(int fd) {
  // _commit flushes the file's buffers to the disk before the rename.
  return _commit(fd) == 0;
}

bool RemoveFile(const std::string& path) {
  return Succeeded(DeleteFileW(Utf8ToWide(path).c_str()));
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed to disk.
  return Succeeded(MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace tolvane::base
