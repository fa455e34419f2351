/*
 * Derives key material with HKDF-SHA-256 through a single mbedtls_hkdf call, which does both
 * extract and expand. An empty output is refused here, before mbedTLS sees it.
 */
#include "crypto/hkdf.h"

#include <mbedtls/hkdf.h>
#include <mbedtls/md.h>

namespace tolvane::crypto {

int HkdfSha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm, std::string_view info,
               std::span<uint8_t> out) {
  if (out.empty()) return MBEDTLS_ERR_HKDF_BAD_INPUT_DATA;
  return mbedtls_hkdf(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), salt.data(), salt.size(),
                      ikm.data(), ikm.size(), reinterpret_cast<const unsigned char*>(info.data()),
                      info.size(), out.data(), out.size());
}

}  // namespace tolvane::crypto
