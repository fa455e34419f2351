#include "metadata/mds_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/unique_fd.h"
#include "crypto/x509_chain.h"

namespace tolvane::metadata {

namespace {

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// mkdir -p with mode 0700 for what it creates; an existing component must be a directory.
bool MakeDirectories(const std::string& dir, std::string* why) {
  if (dir.empty()) return true;
  size_t at = 1;
  while (at <= dir.size()) {
    const size_t slash = dir.find('/', at);
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = ErrnoText("cannot create " + part);
      return false;
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *why = dir + " is not a directory";
    return false;
  }
  return true;
}

}  // namespace

std::string CachePath() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tolvane/mds.jwt";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/tolvane/mds.jwt";
  return {};
}

bool ReadFileBounded(const std::string& path, size_t maxBytes, bool noFollow, std::string* out,
                     std::string* why) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0)));
  if (fd.get() < 0) {
    *why = ErrnoText("cannot open " + path);
    return false;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = path + " is not a regular file";
    return false;
  }
  out->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = ErrnoText("cannot read " + path);
      return false;
    }
    if (n == 0) break;
    if (out->size() + static_cast<size_t>(n) > maxBytes) {
      *why = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool WriteOwnerOnly(const std::string& path, const std::string& data, std::string* why) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  if (!MakeDirectories(dir, why)) return false;
  std::string temporary = path + ".XXXXXX";
  // mkstemp creates the file 0600 with O_EXCL, so nothing planted there is opened.
  const int raw = ::mkstemp(temporary.data());
  if (raw < 0) {
    *why = ErrnoText("cannot create a file beside " + path);
    return false;
  }
  base::UniqueFd fd(raw);
  if (!base::WriteAll(fd.get(), data) || ::fsync(fd.get()) != 0 || !fd.Close()) {
    *why = ErrnoText("cannot write " + temporary);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    *why = ErrnoText("cannot replace " + path);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool LoadRoots(const std::string& path, std::vector<std::vector<uint8_t>>* roots,
               std::string* why) {
  std::string bytes;
  if (!ReadFileBounded(path, kMaxRootFileSize, false, &bytes, why)) return false;
  *roots = crypto::ReadCertificates(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (roots->empty()) {
    *why = "no certificate in " + path;
    return false;
  }
  return true;
}

}  // namespace tolvane::metadata
