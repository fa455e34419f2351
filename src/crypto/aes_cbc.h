#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::crypto {

inline constexpr size_t kAesBlockSize = 16;
inline constexpr size_t kAes256KeySize = 32;

// AES-256-CBC with an all-zero IV and no padding, over whole blocks, as PIN protocol one uses it.
// `out` takes in.size() bytes and may be longer. 0, or the negative mbedTLS code:
// MBEDTLS_ERR_AES_INVALID_KEY_LENGTH for a key that is not 32 bytes,
// MBEDTLS_ERR_AES_INVALID_INPUT_LENGTH for a partial block or an output that is too short.
int AesCbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> in,
                  std::span<uint8_t> out);
int AesCbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> in,
                  std::span<uint8_t> out);

// The same with the given 16-byte IV (PIN protocol two sends a random one before the
// ciphertext). MBEDTLS_ERR_AES_INVALID_INPUT_LENGTH also for an IV of another size.
int AesCbcEncryptWithIv(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                        std::span<const uint8_t> in, std::span<uint8_t> out);
int AesCbcDecryptWithIv(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                        std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace tolvane::crypto
