#pragma once

#include <cstddef>
#include <string>

namespace tolvane::base {

// The few file operations the program needs, the same on every system: exclusive, owner-only
// creation (no existing file or link is ever written through), binary I/O on descriptors, and
// replacing a file by renaming a finished one over it. Paths are UTF-8. Failures return false or
// -1 with errno set, so callers word them with std::strerror as anywhere else.

// A directory that new files are created in. On POSIX it is held open, so every file lands in the
// directory that was checked whatever happens to its path meanwhile; Windows has no *at calls,
// and there it is the directory's path.
class Directory {
 public:
  // The current directory.
  Directory();
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Opens `path`; with `noFollow` a symbolic link in its place is refused.
  bool Open(const std::string& path, bool noFollow);
  // Opens `path` as a folder that output goes into, by the one rule of every command: a folder,
  // or a symbolic link to a folder of the user's own, which is followed (a folder kept elsewhere
  // may be named through a link). A link to someone else's folder, to nothing or to a file is
  // refused. The files are then made with CreateNewFile, which follows no link. False with `why`
  // naming what is wrong ("cannot open directory PATH: ...").
  bool OpenForOutput(const std::string& path, std::string* why);
  // Opens the folder `name` inside `parent`; a link in its place is refused.
  bool OpenChild(const Directory& parent, const std::string& name);
  // Creates the folder `name` in the directory, usable by its owner only; EEXIST when
  // something, a link included, is there.
  bool MakePrivateDirectory(const std::string& name) const;
  // Removes the empty folder `name`.
  bool RemoveEmptyDirectory(const std::string& name) const;
  // Creates the file `name` in the directory for writing: exclusively (an existing file or
  // link, dangling or not, gives EEXIST), owner-only and in binary mode. A descriptor or -1.
  int CreateNewFile(const std::string& name) const;
  bool Remove(const std::string& name) const;
  // True when something is there under `name`: a file, a directory, a link (dangling or not), or
  // an entry that cannot be looked at. Nothing is opened, so a FIFO cannot block the caller.
  bool Has(const std::string& name) const;
  // Renames `from` to `to`, replacing `to` (a link there is replaced itself, never followed).
  bool Rename(const std::string& from, const std::string& to) const;

 private:
  int fd_;
  std::string prefix_;  // Windows: "" or the path with its separator
};

// The current directory, for files named relative to it.
const Directory& CurrentDirectory();

// Creates the directory `path`, usable by its owner only; EEXIST when something is there.
bool MakePrivateDirectory(const std::string& path);
// True when `path` is a directory itself, not a link to one.
bool IsDirectory(const std::string& path);
// Directory::CreateNewFile for a whole path.
int CreateNewFile(const std::string& path);
// Opens the regular file `path` for binary reading; with `noFollow` a link is refused. Nothing
// else is ever read: a FIFO, a device or a directory is refused before the first read, and the
// open itself does not wait (a FIFO with no writer would block it for ever). A descriptor, or -1
// with `why` saying "cannot open PATH: reason" or "PATH is not a regular file".
int OpenFileForReading(const std::string& path, bool noFollow, std::string* why);
// Reads at most `size` bytes, again after an interruption: the count, 0 at the end, or -1.
long ReadSome(int fd, void* buffer, size_t size);
// Makes what was written durable before the file is renamed into place.
bool SyncFile(int fd);
bool RemoveFile(const std::string& path);
// Renames `from` to `to`, replacing an existing `to`.
bool RenameReplacing(const std::string& from, const std::string& to);
// The separator this system's paths are joined with.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif
// True for '/' and, on Windows, '\\'.
bool IsPathSeparator(char c);
// `directory` and `name` with the system's separator between them (none added when `directory`
// ends with one); `name` alone when `directory` is empty.
inline std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  std::string path = directory;
  if (!IsPathSeparator(path.back())) path += kPathSeparator;
  return path + name;
}

}  // namespace tolvane::base
