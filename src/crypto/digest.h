#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::crypto {

inline constexpr size_t kSha256Size = 32;

// SHA-256 of `data` into `digest`, which must be exactly 32 bytes (a secret's digest goes straight
// into its base::SecureBuffer). 0, or the mbedTLS error code; MBEDTLS_ERR_MD_BAD_INPUT_DATA for an
// output of another size.
int Sha256(std::span<const uint8_t> data, std::span<uint8_t> digest);
// The same for data whose digest is no secret.
std::array<uint8_t, kSha256Size> Sha256(std::span<const uint8_t> data);

// HMAC-SHA-256 of `data` under `key` into `mac`, which must be exactly 32 bytes. 0, or the
// mbedTLS error code as for Sha256.
int HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data, std::span<uint8_t> mac);
// The same for a MAC that is no secret.
std::array<uint8_t, kSha256Size> HmacSha256(std::span<const uint8_t> key,
                                            std::span<const uint8_t> data);

}  // namespace tolvane::crypto
