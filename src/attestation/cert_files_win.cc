#include <windows.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "attestation/cert_files.h"
#include "base/file_system.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "base/wide_text.h"
#include "crypto/drbg.h"

namespace tolvane::attestation {

namespace {

// A name taken (by chance or planted) is tried again under another; this many misses in a row
// mean something else is wrong.
constexpr int kNameAttempts = 16;
constexpr size_t kRandomDigits = 10;

// GetTempPathW's directory, with its trailing backslash; empty when there is none.
std::string TempDirectory() {
  std::array<wchar_t, MAX_PATH + 1> path{};
  const DWORD length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  if (length == 0 || length >= path.size()) return {};
  return base::WideToUtf8(std::wstring_view(path.data(), length));
}

// "f1d0" and ten hexadecimal digits from the DRBG, as the POSIX build's mkstemps name has six
// random letters.
bool RandomName(crypto::Drbg& drbg, std::string* name) {
  std::array<uint8_t, kRandomDigits / 2> random{};
  if (!drbg.Fill(random)) return false;
  *name = "f1d0" + base::HexUpper(random) + ".cer";
  return true;
}

bool Fail(int error, std::string* why) {
  if (why != nullptr) *why = std::error_code(error, std::generic_category()).message();
  return false;
}

}  // namespace

bool WriteTempCertFile(std::span<const uint8_t> der, std::string& pathMember, std::string* why) {
  const std::string directory = TempDirectory();
  if (directory.empty()) return Fail(ENOENT, why);
  static constexpr std::string_view kOwner = "tolvane temporary certificate file";
  crypto::Drbg drbg(std::span(reinterpret_cast<const uint8_t*>(kOwner.data()), kOwner.size()));
  std::string path;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    std::string name;
    if (!RandomName(drbg, &name)) return Fail(EIO, why);
    path = directory + name;
    // CREATE_NEW with a DACL for this user only: an existing file or link is never opened.
    fd = base::CreateNewFile(path);
    if (fd < 0 && errno != EEXIST) return Fail(errno, why);
  }
  if (fd < 0) return Fail(EEXIST, why);
  base::UniqueFd file(fd);
  const std::string_view bytes(reinterpret_cast<const char*>(der.data()), der.size());
  errno = 0;
  const bool written = base::WriteAll(file.get(), bytes);
  int error = written ? 0 : (errno != 0 ? errno : ENOSPC);
  if (!file.Close() && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) {
    // A short certificate file would open in the viewer as a broken certificate.
    base::RemoveFile(path);
    return Fail(error, why);
  }
  pathMember = path;
  return true;
}

void DeleteTempCertFile(const std::string& pathMember) {
  if (pathMember.empty()) return;
  base::RemoveFile(pathMember);
}

}  // namespace tolvane::attestation
