#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane::crypto {

// HKDF-SHA-256 (RFC 5869), extract then expand: `out.size()` bytes (at most 255 * 32) of key
// material from `ikm` under `salt` and `info`. 0, or the mbedTLS error code
// (MBEDTLS_ERR_HKDF_BAD_INPUT_DATA for an output that is empty or too long).
int HkdfSha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm, std::string_view info,
               std::span<uint8_t> out);

}  // namespace tolvane::crypto
