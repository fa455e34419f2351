/*
 * Implements PIN/UV auth protocol two. DeriveSharedSecret shares the ECDH step with protocol one
 * but feeds the x-coordinate through Kdf, which fills a 64-byte secret from two HKDF runs. The
 * first half is the HMAC key used by Authenticate, and the second half is the AES key that AesKey
 * picks out. EncryptPinHash draws a fresh IV from a personalised DRBG and hands it to
 * EncryptWithIv, which writes the IV followed by the ciphertext. DecryptToken reads that same
 * layout back. Kdf and EncryptWithIv are static, so they can run on given inputs without a key
 * agreement.
 */
#include "ctap/pin_protocol_two.h"

#include <algorithm>
#include <array>

#include "crypto/aes_cbc.h"
#include "crypto/digest.h"
#include "crypto/drbg.h"
#include "crypto/hkdf.h"
#include "ctap/failure_text.h"
#include "ctap/pin_key_agreement.h"

namespace tolvane::ctap {

namespace {

// 32: the split point between the HMAC key and the AES key in the 64-byte secret.
constexpr size_t kHalf = PinProtocolTwo::kSharedSecretSize / 2;

// CTAP 2.1 fixes the KDF's salt at 32 zero bytes.
constexpr std::array<uint8_t, 32> kSalt{};
constexpr char kHmacKeyInfo[] = "CTAP2 HMAC key";
constexpr char kAesKeyInfo[] = "CTAP2 AES key";

// Sets the IVs apart from the key-agreement generator's output.
constexpr unsigned char kIvPersonalisation[8] = {'t', 'l', 'v', 'n', '-', 'i', 'v', '\0'};

// Bytes 32 to 63 of the secret. Every caller here checks that the size is kSharedSecretSize first,
// because subspan on a shorter buffer would run out of range.
std::span<const uint8_t> AesKey(const base::SecureBuffer& sharedSecret) {
  return sharedSecret.span().subspan(kHalf, kHalf);
}

}  // namespace

// Both HKDF runs share the salt and the input key material and differ only in the info string,
// which is what yields two different keys.
int PinProtocolTwo::Kdf(std::span<const uint8_t> sharedX, base::SecureBuffer* sharedSecret) {
  sharedSecret->Reset(kSharedSecretSize);
  int ret = crypto::HkdfSha256(kSalt, sharedX, kHmacKeyInfo, sharedSecret->span().first(kHalf));
  if (ret == 0) {
    // Runs only if the first half succeeded, so ret holds the first failing code.
    ret = crypto::HkdfSha256(kSalt, sharedX, kAesKeyInfo, sharedSecret->span().subspan(kHalf));
  }
  // On failure the half-filled secret is wiped, so no partial key reaches a caller.
  if (ret != 0) sharedSecret->Wipe();
  return ret;
}

int PinProtocolTwo::EncryptWithIv(const base::SecureBuffer& sharedSecret,
                                  std::span<const uint8_t> iv, std::span<const uint8_t> plaintext,
                                  base::SecureBuffer* out) {
  // Emptied first, so out is empty on every error return, the size checks included.
  out->Wipe();
  if (sharedSecret.size() != kSharedSecretSize || iv.size() != crypto::kAesBlockSize) return -1;
  // 16 bytes of IV plus the ciphertext; a one-block PIN hash gives 16 + 16 = 32 bytes.
  base::SecureBuffer result(crypto::kAesBlockSize + plaintext.size());
  // The IV travels in the clear in the first block because the receiver needs it to decrypt.
  std::copy(iv.begin(), iv.end(), result.data());
  const int ret = crypto::AesCbcEncryptWithIv(AesKey(sharedSecret), iv, plaintext,
                                              result.span().subspan(crypto::kAesBlockSize));
  // On failure the local result is dropped and out stays empty; out is assigned only after
  // success.
  if (ret != 0) return ret;
  *out = std::move(result);
  return 0;
}

base::Status PinProtocolTwo::DeriveSharedSecret(std::span<const uint8_t> response,
                                                PinKeyMaterial* material) const {
  if (material == nullptr) return base::MakeFailure(base::FailureKind::kUsage);
  base::SecureBuffer sharedX;
  if (base::Status agreed = AgreeSharedX(response, material, &sharedX); !agreed) return agreed;
  // Kdf wipes the secret itself on failure, so nothing partial is left in material.
  const int ret = Kdf(sharedX.span(), &material->sharedSecret);
  if (ret != 0) return CryptoFailure(ret);
  return base::Status::Ok();
}

base::Status PinProtocolTwo::EncryptPinHash(const base::SecureBuffer& sharedSecret,
                                            const base::SecureBuffer& pinHash,
                                            base::SecureBuffer* pinHashEnc) const {
  pinHashEnc->Wipe();
  // A short hash or a secret that is not 64 bytes is a caller error, refused before any randomness
  // is drawn.
  if (pinHash.size() < crypto::kAesBlockSize || sharedSecret.size() != kSharedSecretSize) {
    return base::MakeFailure(base::FailureKind::kUsage);
  }
  // A fresh IV for every encryption: the same PIN must not look the same twice on the wire.
  crypto::Drbg random(kIvPersonalisation);
  std::array<uint8_t, crypto::kAesBlockSize> iv{};
  // When the generator fails, the zero-filled iv is never used; the call fails instead.
  if (!random.Fill(iv)) return CryptoFailure(kEntropySourceFailed);
  const int ret =
      EncryptWithIv(sharedSecret, iv, pinHash.span().first(crypto::kAesBlockSize), pinHashEnc);
  if (ret != 0) return CryptoFailure(ret);
  return base::Status::Ok();
}

base::Status PinProtocolTwo::DecryptToken(const base::SecureBuffer& sharedSecret,
                                          std::span<const uint8_t> encrypted,
                                          base::SecureBuffer* token) const {
  token->Wipe();
  // One failure value serves every shape check, so each unreadable input reports the same text.
  const base::Failure unreadable =
      base::MakeFailure(base::FailureKind::kMalformed, 0, kPinTokenUnreadableText);
  // An IV plus at least one block is needed; exactly 16 bytes would leave no ciphertext.
  if (sharedSecret.size() != kSharedSecretSize || encrypted.size() <= crypto::kAesBlockSize)
    return unreadable;
  const std::span<const uint8_t> iv = encrypted.first(crypto::kAesBlockSize);
  const std::span<const uint8_t> ciphertext = encrypted.subspan(crypto::kAesBlockSize);
  // For example, 48 bytes leave 32 of ciphertext and give a 32-byte token; 40 bytes leave 24,
  // which is not whole blocks, and are refused.
  if (ciphertext.size() % crypto::kAesBlockSize != 0 || ciphertext.size() > kMaxEncryptedTokenSize)
    return unreadable;
  token->Reset(ciphertext.size());
  const int ret = crypto::AesCbcDecryptWithIv(AesKey(sharedSecret), iv, ciphertext, token->span());
  if (ret == 0) return base::Status::Ok();
  // A failed decryption may have written part of the buffer, so it is wiped again.
  token->Wipe();
  return CryptoFailure(ret);
}

// The min keeps first() in range, so a token shorter than 32 bytes is used whole as the key.
std::vector<uint8_t> PinProtocolTwo::Authenticate(const base::SecureBuffer& token,
                                                  std::span<const uint8_t> message) const {
  // A longer key (the shared secret, for setPIN) authenticates with its first 32 bytes, the HMAC
  // key.
  const std::span<const uint8_t> key = token.span().first(std::min(token.size(), kHalf));
  base::SecureBuffer mac(crypto::kSha256Size);
  crypto::HmacSha256(key, message, mac.span());
  // Unlike protocol one, the whole 32-byte MAC is returned.
  return std::vector<uint8_t>(mac.data(), mac.data() + mac.size());
}

}  // namespace tolvane::ctap
