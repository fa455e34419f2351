#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvane::attestation {

// Writes `der` to a new file "f1d0<unique>.cer" in the temporary directory ($TMPDIR, else /tmp)
// and records its path in `pathMember`. The file is created exclusively with owner-only
// permissions, so an existing file or symbolic link is never followed. Failures show nothing;
// false when no file was made (the member then keeps its text).
bool WriteTempCertFile(std::span<const uint8_t> der, std::string& pathMember);

// Deletes the file named by `pathMember` when it is not empty; the member keeps its text and a
// missing file is not an error.
void DeleteTempCertFile(const std::string& pathMember);

}  // namespace tolvane::attestation
