#include "ctap/pin_protocol_one.h"

#include <algorithm>

#include "crypto/aes_cbc.h"
#include "crypto/digest.h"
#include "ctap/pin_key_agreement.h"

namespace tolvane::ctap {

namespace {

constexpr size_t kPinAuthSize = 16;

}  // namespace

int PinProtocolOne::DeriveSharedSecret(std::span<const uint8_t> response,
                                       PinKeyMaterial* material) const {
  if (material == nullptr) return -1;
  base::SecureBuffer sharedX;
  const int ret = AgreeSharedX(response, material, &sharedX);
  if (ret != 0) return ret;

  // Exactly 32 bytes, leading zeros kept, go into the hash.
  material->sharedSecret.Reset(crypto::kSha256Size);
  return crypto::Sha256(sharedX.span(), material->sharedSecret.span());
}

int PinProtocolOne::EncryptPinHash(const base::SecureBuffer& sharedSecret,
                                   const base::SecureBuffer& pinHash,
                                   base::SecureBuffer* pinHashEnc) const {
  if (pinHash.size() < crypto::kAesBlockSize) return -1;
  pinHashEnc->Reset(crypto::kAesBlockSize);
  return crypto::AesCbcEncrypt(sharedSecret.span(), pinHash.span().first(crypto::kAesBlockSize),
                               pinHashEnc->span());
}

int PinProtocolOne::DecryptToken(const base::SecureBuffer& sharedSecret,
                                 std::span<const uint8_t> encrypted,
                                 base::SecureBuffer* token) const {
  token->Wipe();
  if (encrypted.empty() || encrypted.size() % crypto::kAesBlockSize != 0 ||
      encrypted.size() > kMaxEncryptedTokenSize) {
    return -1;
  }
  token->Reset(encrypted.size());
  const int ret = crypto::AesCbcDecrypt(sharedSecret.span(), encrypted, token->span());
  if (ret != 0) token->Wipe();
  return ret;
}

std::vector<uint8_t> PinProtocolOne::Authenticate(const base::SecureBuffer& token,
                                                  std::span<const uint8_t> message) const {
  base::SecureBuffer mac(crypto::kSha256Size);
  crypto::HmacSha256(token.span(), message, mac.span());
  return std::vector<uint8_t>(mac.data(), mac.data() + kPinAuthSize);
}

int DeriveSharedSecret(std::span<const uint8_t> response, PinKeyMaterial* material) {
  return PinProtocolOne().DeriveSharedSecret(response, material);
}

}  // namespace tolvane::ctap
