#include "crypto/digest.h"

#include <mbedtls/md.h>

#include <algorithm>

#include "crypto/sha256_accelerated.h"

namespace tolvane::crypto {

namespace {

const mbedtls_md_info_t* Sha256Info() {
  return mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
}

// From this size on the processor's SHA instructions are used where there are any: only bulk,
// public data is that large (a metadata BLOB's text), while secrets, which are short, stay with
// mbedTLS, which wipes its state.
constexpr size_t kAcceleratedFrom = 64 * 1024;

}  // namespace

int Sha256(std::span<const uint8_t> data, std::span<uint8_t> digest) {
  if (digest.size() != kSha256Size) return MBEDTLS_ERR_MD_BAD_INPUT_DATA;
  if (data.size() >= kAcceleratedFrom) {
    if (const auto fast = Sha256Accelerated(data)) {
      std::copy(fast->begin(), fast->end(), digest.begin());
      return 0;
    }
  }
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
