/*
 * Keeps the downloaded BLOB in a per-user cache and reads the files the BLOB and its roots come
 * from. CachePath picks the location from the environment. ReadFileBounded reads in 64 KiB chunks
 * up to a cap. WriteOwnerOnly creates the directory chain through MakeDirectories, writes a new
 * temporary file, syncs it and renames it over the target. LoadRoots reads a root file and
 * extracts its certificates.
 */
#include "metadata/mds_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/file_system.h"
#include "base/unique_fd.h"
#include "crypto/x509_chain.h"

namespace tolvane::metadata {

namespace {

// Reads errno at the moment it is called, so it must run before any other call can change errno.
std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The position of the first path separator at or after `from`, or npos.
size_t FindSeparator(const std::string& path, size_t from) {
  for (size_t i = from; i < path.size(); ++i) {
    if (base::IsPathSeparator(path[i])) return i;
  }
  return std::string::npos;
}

// mkdir -p, owner-only for what it creates; an existing component must be a directory.
bool MakeDirectories(const std::string& dir, std::string* why) {
  if (dir.empty()) return true;
  // Starting at 1 keeps a leading separator from splitting off an empty part. Example: "/a/b"
  // makes "/a" (separator at 2), then "/a/b" (no separator after 3).
  size_t at = 1;
  while (at <= dir.size()) {
    const size_t slash = FindSeparator(dir, at);
    const std::string part = dir.substr(0, slash);
    // "C:" is a drive, not a directory to make.
    const bool drive = part.size() == 2 && part[1] == ':';
    // An existing component is tolerated through EEXIST. The final IsDirectory check refuses a
    // path that ends in something other than a directory.
    if (!part.empty() && !drive && !base::MakePrivateDirectory(part) && errno != EEXIST) {
      *why = ErrnoText("cannot create " + part);
      return false;
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  if (!base::IsDirectory(dir)) {
    *why = dir + " is not a directory";
    return false;
  }
  return true;
}

}  // namespace

std::string CachePath() {
#ifdef _WIN32
  // The per-user, per-machine application data; a relative value is not trusted.
  const char* local = std::getenv("LOCALAPPDATA");
  // Requires a drive-letter form. The test for a non-empty first character also guarantees that
  // local[1] lies within the string.
  if (local != nullptr && local[0] != '\0' && local[1] == ':') {
    return std::string(local) + "\\tolvane\\mds.jwt";
  }
  return {};
#else
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tolvane/mds.jwt";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/tolvane/mds.jwt";
  return {};
#endif
}

bool ReadFileBounded(const std::string& path, size_t maxBytes, bool noFollow, std::string* out,
                     std::string* why) {
  base::UniqueFd fd(base::OpenFileForReading(path, noFollow, why));
  if (fd.get() < 0) return false;
  out->clear();
  char buffer[65536];
  for (;;) {
    const long n = base::ReadSome(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      *why = ErrnoText("cannot read " + path);
      return false;
    }
    if (n == 0) break;
    // Checked before appending, so a file of exactly maxBytes is accepted and a larger one is
    // refused.
    if (out->size() + static_cast<size_t>(n) > maxBytes) {
      *why = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool WriteOwnerOnly(const std::string& path, const std::string& data, std::string* why) {
  size_t slash = std::string::npos;
  // Scans backwards for the last separator. An empty path leaves npos.
  for (size_t i = path.size(); i-- > 0;) {
    if (base::IsPathSeparator(path[i])) {
      slash = i;
      break;
    }
  }
  // A bare name gives an empty directory, which MakeDirectories accepts.
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  if (!MakeDirectories(dir, why)) return false;
  // A fresh name beside the file, created owner-only and exclusively, so nothing planted there
  // is opened; a name taken is tried again.
  std::random_device random;
  std::string temporary;
  int raw = -1;
  // At most 16 random names are tried. Any error other than the name being taken stops the loop at
  // once.
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temporary = path + "." + std::to_string(random());
    raw = base::CreateNewFile(temporary);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) {
    *why = ErrnoText("cannot create a file beside " + path);
    return false;
  }
  base::UniqueFd fd(raw);
  // The data is synced and the close is checked before the rename. Any failure removes the
  // temporary file and leaves `path` untouched.
  if (!base::WriteAll(fd.get(), data) || !base::SyncFile(fd.get()) || !fd.Close()) {
    *why = ErrnoText("cannot write " + temporary);
    base::RemoveFile(temporary);
    return false;
  }
  if (!base::RenameReplacing(temporary, path)) {
    *why = ErrnoText("cannot replace " + path);
    base::RemoveFile(temporary);
    return false;
  }
  return true;
}

bool LoadRoots(const std::string& path, std::vector<std::vector<uint8_t>>* roots,
               std::string* why) {
  std::string bytes;
  // Symbolic links are followed for root files.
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
