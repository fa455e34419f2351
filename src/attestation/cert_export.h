#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/ports.h"

namespace tolvane::attestation {

// The row whose value holds a whole certificate in Base64.
inline constexpr char kBase64RowItem[] = "Base64 encode";

enum class ExportOutcome {
  kOpened,
  kNotWritten,  // the warning has said why
  kNotOpened,   // the file is there, the desktop could not open it
};

// Writes `der` to a new temporary file named in `pathMember` and asks the shell to open it. A
// file that could not be written in full is neither recorded nor opened; a warning says why.
ExportOutcome ExportCertificate(std::span<const uint8_t> der, std::string& pathMember,
                                model::Shell& shell, model::Prompts& prompts);

}  // namespace tolvane::attestation
