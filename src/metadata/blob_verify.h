#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/x509_parse.h"
#include "model/metadata_values.h"

namespace tolvane::metadata {

// Verifies a FIDO metadata BLOB as MDS3 §3.2 prescribes: the JWS header's x5c chain up to one of
// `roots` (DER) at `now`, then the JWS signature with the chain's first certificate over the
// first two parts, and only then reads the payload. Nullopt with the reason in `why` when any
// step fails: such a BLOB is never used. `nextUpdatePassed` is set when `now` is past the
// BLOB's nextUpdate date.
std::optional<model::MetadataBlob> VerifyBlob(std::string_view text,
                                              const std::vector<std::vector<uint8_t>>& roots,
                                              const crypto::CertificateTime& now, std::string* why);

// "YYYY-MM-DD" of a time.
std::string DateText(const crypto::CertificateTime& time);

}  // namespace tolvane::metadata
