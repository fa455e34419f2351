/*
 * Implements PIN/UV auth protocol one. DeriveSharedSecret runs the ECDH step through AgreeSharedX
 * and hashes the x-coordinate into material->sharedSecret. The caller then passes that secret to
 * EncryptPinHash and DecryptToken as the AES key, and the decrypted token becomes the HMAC key for
 * Authenticate. The free DeriveSharedSecret runs protocol one's derivation without the caller
 * holding an instance.
 */
#include "ctap/pin_protocol_one.h"

#include <algorithm>

#include "crypto/aes_cbc.h"
#include "crypto/digest.h"
#include "ctap/failure_text.h"
#include "ctap/pin_key_agreement.h"

namespace tolvane::ctap {

namespace {

constexpr size_t kPinAuthSize = 16;

}  // namespace

base::Status PinProtocolOne::DeriveSharedSecret(std::span<const uint8_t> response,
                                                PinKeyMaterial* material) const {
  // A null material is a caller error (kUsage), refused before any key pair is made.
  if (material == nullptr) return base::MakeFailure(base::FailureKind::kUsage);
  base::SecureBuffer sharedX;
  // Whatever status AgreeSharedX returns on failure is passed on as it is.
  if (base::Status agreed = AgreeSharedX(response, material, &sharedX); !agreed) return agreed;

  // Exactly 32 bytes, leading zeros kept, go into the hash.
  material->sharedSecret.Reset(crypto::kSha256Size);
  const int ret = crypto::Sha256(sharedX.span(), material->sharedSecret.span());
  // A nonzero library code becomes a kCrypto failure that carries that code.
  if (ret != 0) return CryptoFailure(ret);
  return base::Status::Ok();
}

base::Status PinProtocolOne::EncryptPinHash(const base::SecureBuffer& sharedSecret,
                                            const base::SecureBuffer& pinHash,
                                            base::SecureBuffer* pinHashEnc) const {
  // Only the first block of the digest is encrypted, so a hash shorter than 16 bytes is refused; a
  // 32-byte SHA-256 digest gives its leading half.
  if (pinHash.size() < crypto::kAesBlockSize) return base::MakeFailure(base::FailureKind::kUsage);
  // The output is exactly one AES block, whatever pinHash's length.
  pinHashEnc->Reset(crypto::kAesBlockSize);
  const int ret = crypto::AesCbcEncrypt(
      sharedSecret.span(), pinHash.span().first(crypto::kAesBlockSize), pinHashEnc->span());
  if (ret != 0) return CryptoFailure(ret);
  return base::Status::Ok();
}

base::Status PinProtocolOne::DecryptToken(const base::SecureBuffer& sharedSecret,
                                          std::span<const uint8_t> encrypted,
                                          base::SecureBuffer* token) const {
  // Wiped before the size checks, so the token is empty on every failure, including a refused
  // size.
  token->Wipe();
  // CBC here has no padding, so only whole blocks decrypt: 16 or 32 bytes pass, while 0 or 24
  // bytes are refused.
  if (encrypted.empty() || encrypted.size() % crypto::kAesBlockSize != 0 ||
      encrypted.size() > kMaxEncryptedTokenSize) {
    return base::MakeFailure(base::FailureKind::kMalformed, 0, kPinTokenUnreadableText);
  }
  token->Reset(encrypted.size());
  const int ret = crypto::AesCbcDecrypt(sharedSecret.span(), encrypted, token->span());
  if (ret == 0) return base::Status::Ok();
  // A failed decryption may have written part of the buffer, so it is wiped again.
  token->Wipe();
  return CryptoFailure(ret);
}

std::vector<uint8_t> PinProtocolOne::Authenticate(const base::SecureBuffer& token,
                                                  std::span<const uint8_t> message) const {
  base::SecureBuffer mac(crypto::kSha256Size);
  crypto::HmacSha256(token.span(), message, mac.span());
  // Keeps the first 16 of the 32 MAC bytes (kPinAuthSize) as the pinUvAuthParam.
  return std::vector<uint8_t>(mac.data(), mac.data() + kPinAuthSize);
}

// The protocol object holds no state, so a temporary one is enough.
base::Status DeriveSharedSecret(std::span<const uint8_t> response, PinKeyMaterial* material) {
  return PinProtocolOne().DeriveSharedSecret(response, material);
}

}  // namespace tolvane::ctap
