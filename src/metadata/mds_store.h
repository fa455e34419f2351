#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::metadata {

// Where Debian's ca-certificates keeps the root that signs the FIDO Metadata Service's chain.
inline constexpr char kDefaultRootPath[] =
    "/usr/share/ca-certificates/mozilla/GlobalSign_Root_CA_-_R3.crt";
// Root files are a few kilobytes; a bundle is under a megabyte.
inline constexpr size_t kMaxRootFileSize = 1024 * 1024;
// A CRL file (--mds-crl): the metadata signer's issuer lists few certificates.
inline constexpr size_t kMaxCrlFileSize = 4 * 1024 * 1024;

// $XDG_CACHE_HOME/tolvane/mds.jwt, or $HOME/.cache/tolvane/mds.jwt when XDG_CACHE_HOME is unset
// or not absolute (XDG Base Directory); empty when neither gives an absolute directory. On
// Windows %LOCALAPPDATA%\tolvane\mds.jwt.
std::string CachePath();

// Reads at most `maxBytes` of a regular file. `noFollow` refuses a symbolic link as the last
// component. False with the reason in `why`.
bool ReadFileBounded(const std::string& path, size_t maxBytes, bool noFollow, std::string* out,
                     std::string* why);

// Writes `data` to `path` for its owner only: the directory is created 0700 when missing, the
// data goes to a new file beside it and is renamed over `path`, so a reader never sees half a
// file and a symbolic link planted at `path` is replaced, not followed. False with the reason.
bool WriteOwnerOnly(const std::string& path, const std::string& data, std::string* why);

// The certificates of a root file, PEM or DER. False with the reason when there are none.
bool LoadRoots(const std::string& path, std::vector<std::vector<uint8_t>>* roots, std::string* why);

}  // namespace tolvane::metadata
