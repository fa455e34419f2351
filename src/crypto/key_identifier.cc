/*
 * Computes a 20-byte key identifier as the SHA-1 of the given public key bits, calling the
 * one-shot SHA-1 function under the name each mbedTLS major version gives it.
 */
#include "crypto/key_identifier.h"

#include <mbedtls/sha1.h>
#include <mbedtls/version.h>

namespace tolvane::crypto {

std::array<uint8_t, kKeyIdentifierSize> KeyIdentifier(std::span<const uint8_t> publicKeyBits) {
  std::array<uint8_t, kKeyIdentifierSize> id{};
#if MBEDTLS_VERSION_MAJOR >= 3
  mbedtls_sha1(publicKeyBits.data(), publicKeyBits.size(), id.data());
#else
  mbedtls_sha1_ret(publicKeyBits.data(), publicKeyBits.size(), id.data());
#endif
  return id;
}

}  // namespace tolvane::crypto
