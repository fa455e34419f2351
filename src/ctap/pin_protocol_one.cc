#include "ctap/pin_protocol_one.h"

#include <algorithm>

#include "cbor/cbor_reader.h"
#include "crypto/aes_cbc.h"
#include "crypto/digest.h"
#include "crypto/drbg.h"
#include "crypto/p256.h"
#include "protocol/ctap2.h"

namespace tolvane::ctap {

namespace {

constexpr size_t kCoordinateSize = crypto::kP256CoordinateSize;
constexpr size_t kAesBlock = crypto::kAesBlockSize;
constexpr size_t kMaxTokenSize = 64;
constexpr size_t kPinAuthSize = 16;

// Four letters and a zero byte: personalises our CTR-DRBG instances.
constexpr unsigned char kDrbgPersonalisation[5] = {'t', 'l', 'v', 'n', '\0'};

// The content of byte string member -2 or -3 of the COSE_Key at response member 1; false when
// any step is missing or of the wrong type.
bool FindCoordinate(cbor::CborView response, int32_t coordinateKey, const uint8_t** bytes,
                    uint32_t* length) {
  const cbor::CborView coseKey = cbor::FindByIntKey(response, 1);
  const cbor::CborView item = cbor::FindByIntKey(coseKey, coordinateKey);
  if (cbor::DecodeHeader(item).majorType != 2) return false;
  return cbor::GetByteString(item, bytes, length);
}

}  // namespace

int PinProtocolOne::DeriveSharedSecret(std::span<const uint8_t> response,
                                       PinKeyMaterial* material) const {
  if (material == nullptr) return -1;
  const cbor::CborView view(response);
  const uint8_t* x = nullptr;
  const uint8_t* y = nullptr;
  uint32_t xLength = 0;
  uint32_t yLength = 0;
  // Shorter coordinates cannot be a P-256 point as COSE writes it; longer ones give their first
  // 32 bytes.
  if (!FindCoordinate(view, -2, &x, &xLength) || xLength < kCoordinateSize) {
    return protocol::kCtap2ErrInvalidCbor;
  }
  if (!FindCoordinate(view, -3, &y, &yLength) || yLength < kCoordinateSize) {
    return protocol::kCtap2ErrInvalidCbor;
  }

  crypto::Drbg random(kDrbgPersonalisation);
  if (!random.ok()) return protocol::kCtap2ErrInvalidCbor;

  crypto::EcKeyPair platformKey;
  int ret = crypto::GenerateKeyPair(random, &platformKey);
  if (ret != 0) return ret;
  const std::span<const uint8_t> point(platformKey.publicKey);
  std::copy_n(point.begin() + 1, kCoordinateSize, material->platformX.begin());
  std::copy_n(point.begin() + 1 + kCoordinateSize, kCoordinateSize, material->platformY.begin());

  // The key's point, z = 1; the ECDH step checks that it lies on the curve.
  base::SecureBuffer sharedX;
  ret = crypto::EcdhSharedX(platformKey, {x, kCoordinateSize}, {y, kCoordinateSize}, random,
                            &sharedX);
  if (ret != 0) return ret;

  // Exactly 32 bytes, leading zeros kept, go into the hash.
  material->sharedSecret.Reset(crypto::kSha256Size);
  crypto::Sha256(sharedX.span(), material->sharedSecret.span());
  return 0;
}

int PinProtocolOne::EncryptPinHash(const base::SecureBuffer& sharedSecret,
                                   const base::SecureBuffer& pinHash,
                                   base::SecureBuffer* pinHashEnc) const {
  if (pinHash.size() < kAesBlock) return -1;
  pinHashEnc->Reset(kAesBlock);
  return crypto::AesCbcEncrypt(sharedSecret.span(), pinHash.span().first(kAesBlock),
                               pinHashEnc->span());
}

int PinProtocolOne::DecryptToken(const base::SecureBuffer& sharedSecret,
                                 std::span<const uint8_t> encrypted,
                                 base::SecureBuffer* token) const {
  token->Wipe();
  if (encrypted.empty() || encrypted.size() % kAesBlock != 0 || encrypted.size() > kMaxTokenSize) {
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
