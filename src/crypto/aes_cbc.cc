/*
 * Wraps mbedTLS AES-256-CBC for whole-block data without padding. All four public functions go
 * through AesCbc, which checks the key, IV and output sizes, sets up the key schedule for the
 * chosen direction, and runs CBC over the input with a local copy of the IV. The zero-IV variants
 * all pass one shared all-zero IV. Results are mbedTLS return codes, with 0 for success.
 */
#include "crypto/aes_cbc.h"

#include <mbedtls/aes.h>

#include <algorithm>

#include "crypto/mbedtls_scoped.h"

namespace tolvane::crypto {

namespace {

using AesContext = MbedtlsScoped<mbedtls_aes_context, mbedtls_aes_init, mbedtls_aes_free>;

// Shared by the zero-IV variants; it is never written, because mbedTLS advances only the local
// copy.
constexpr unsigned char kZeroIv[kAesBlockSize] = {};

int AesCbc(int mode, std::span<const uint8_t> key, std::span<const uint8_t> givenIv,
           std::span<const uint8_t> in, std::span<uint8_t> out) {
  if (key.size() != kAes256KeySize) return MBEDTLS_ERR_AES_INVALID_KEY_LENGTH;
  // The input length is not checked here; mbedtls_aes_crypt_cbc refuses an input that is not a
  // whole number of blocks.
  if (out.size() < in.size() || givenIv.size() != kAesBlockSize) {
    return MBEDTLS_ERR_AES_INVALID_INPUT_LENGTH;
  }
  AesContext context;
  const unsigned int keyBits = kAes256KeySize * 8;
  // CBC decryption runs the block cipher backwards, so it needs the decryption key schedule; the
  // encryption schedule would give wrong plaintext with no error.
  const int ret = mode == MBEDTLS_AES_ENCRYPT
                      ? mbedtls_aes_setkey_enc(context.get(), key.data(), keyBits)
                      : mbedtls_aes_setkey_dec(context.get(), key.data(), keyBits);
  if (ret != 0) return ret;
  // mbedTLS advances the IV it is given; ours stays as the caller passed it.
  unsigned char iv[kAesBlockSize];
  std::copy(givenIv.begin(), givenIv.end(), iv);
  // Writes in.size() bytes to out, so any longer tail of out is left as it was.
  return mbedtls_aes_crypt_cbc(context.get(), mode, in.size(), iv, in.data(), out.data());
}

}  // namespace

int AesCbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> in,
                  std::span<uint8_t> out) {
  return AesCbc(MBEDTLS_AES_ENCRYPT, key, kZeroIv, in, out);
}

int AesCbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> in,
                  std::span<uint8_t> out) {
  return AesCbc(MBEDTLS_AES_DECRYPT, key, kZeroIv, in, out);
}

int AesCbcEncryptWithIv(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                        std::span<const uint8_t> in, std::span<uint8_t> out) {
  return AesCbc(MBEDTLS_AES_ENCRYPT, key, iv, in, out);
}

int AesCbcDecryptWithIv(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                        std::span<const uint8_t> in, std::span<uint8_t> out) {
  return AesCbc(MBEDTLS_AES_DECRYPT, key, iv, in, out);
}

}  // namespace tolvane::crypto
