/*
 * Answers EnvironmentProbe's questions from a POSIX system: uname for the kernel, a bounded read
 * for text files, a directory scan for regular files and the group database for names. Each answer
 * is capped by maxBytes, kMaxFiles or kMaxGroups, and a failure gives an empty or fallback answer
 * rather than an error.
 */
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_system.h"
#include "base/unique_fd.h"
#include "environment_probe.h"

namespace tolvane::app {

namespace {

// Bounds on what a directory or the group database can make us hold.
constexpr size_t kMaxFiles = 1000;
constexpr int kMaxGroups = 256;

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  // A gid with no entry, or with an entry too large for the 16384-byte buffer, is shown as its
  // number.
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->gr_name != nullptr) {
    return found->gr_name;
  }
  return std::to_string(gid);
}

}  // namespace

std::string SystemEnvironmentProbe::KernelText() {
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

std::optional<std::string> SystemEnvironmentProbe::ReadTextFile(const std::string& path,
                                                                size_t maxBytes) {
  std::string why;
  base::UniqueFd fd(base::OpenFileForReading(path, false, &why));
  if (fd.get() < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (text.size() < maxBytes) {
    const long n =
        base::ReadSome(fd.get(), buffer, std::min(sizeof buffer, maxBytes - text.size()));
    // End of file and a read error both end the loop, and the text read so far is kept.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::vector<std::string> SystemEnvironmentProbe::ListFiles(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    // Only the regular files kept count toward the cap; skipped entries do not.
    if (names.size() >= kMaxFiles) break;
    struct stat status {};
    // fstatat with flags 0 follows links, so a link to a regular file is listed; "." and ".." are
    // directories and are dropped.
    if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SystemEnvironmentProbe::GroupNames() {
  std::vector<std::string> names{GroupName(::getgid())};
  gid_t groups[kMaxGroups];
  // getgroups fails with -1 when the user has more than kMaxGroups groups, and the loop then adds
  // nothing, so only the primary group is listed.
  const int count = ::getgroups(kMaxGroups, groups);
  for (int i = 0; i < count; ++i) {
    // The primary group was already put first, so it is not repeated here.
    if (groups[i] == ::getgid()) continue;
    names.push_back(GroupName(groups[i]));
  }
  return names;
}

}  // namespace tolvane::app
