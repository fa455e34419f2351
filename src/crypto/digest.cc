#include "crypto/digest.h"

#include <mbedtls/md.h>

namespace tolvane::crypto {

namespace {

const mbedtls_md_info_t* Sha256Info() {
  return mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
}

}  // namespace

int Sha256(std::span<const uint8_t> data, std::span<uint8_t> digest) {
  if (digest.size() != kSha256Size) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  return mbedtls_md(Sha256Info(), data.data(), data.size(), digest.data());
}

std::array<uint8_t, kSha256Size> Sha256(std::span<const uint8_t> data) {
  std::array<uint8_t, kSha256Size> digest{};
  Sha256(data, digest);
  return digest;
}

int HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data,
               std::span<uint8_t> mac) {
  if (mac.size() != kSha256Size) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  return mbedtls_md_hmac(Sha256Info(), key.data(), key.size(), data.data(), data.size(),
                         mac.data());
}

std::array<uint8_t, kSha256Size> HmacSha256(std::span<const uint8_t> key,
                                            std::span<const uint8_t> data) {
  std::array<uint8_t, kSha256Size> mac{};
  HmacSha256(key, data, mac);
  return mac;
}

}  // namespace tolvane::crypto
