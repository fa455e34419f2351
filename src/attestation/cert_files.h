#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvane::attestation {

// The start of the warning a caller shows when a certificate file could not be written.
inline constexpr char kCertFileNotWrittenText[] = "The certificate file could not be written";

// Writes `der` to a new file "f1d0<unique>.cer" in the temporary directory ($TMPDIR, else /tmp)
// and records its path in `pathMember`. The file is created exclusively with owner-only
// permissions, so an existing file or symbolic link is never followed. True only when every
// byte reached the file. Otherwise a file that was begun is removed, the member keeps its text,
// nothing is shown, and `why` (when given) says what the system reported.
bool WriteTempCertFile(std::span<const uint8_t> der, std::string& pathMember,
                       std::string* why = nullptr);

// kCertFileNotWrittenText followed by the reason WriteTempCertFile gave.
std::string CertFileNotWrittenText(const std::string& why);

// Deletes the file named by `pathMember` when it is not empty; the member keeps its text and a
// missing file is not an error.
void DeleteTempCertFile(const std::string& pathMember);

}  // namespace tolvane::attestation
