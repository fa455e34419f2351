#include "ctap/pin_protocol.h"

#include <algorithm>

#include "base/trace.h"
#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "crypto/aes_cbc.h"
#include "crypto/digest.h"
#include "crypto/drbg.h"
#include "crypto/p256.h"
#include "protocol/ctap2.h"
#include "transport/gateway.h"

namespace tolvane::ctap {

namespace {

constexpr size_t kRequestCapacity = 1024;
constexpr size_t kResponseCapacity = 1024;
constexpr size_t kCoordinateSize = crypto::kP256CoordinateSize;
constexpr size_t kAesBlock = crypto::kAesBlockSize;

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

int DeriveSharedSecret(std::span<const uint8_t> response, PinKeyMaterial* material) {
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

int GetPinToken(transport::HidDeviceList& list, const base::SecureBuffer& pinUtf8,
                base::SecureBuffer* token) {
  if (token == nullptr) return -1;
  token->Wipe();
  if (pinUtf8.empty()) return -1;

  // They carry pinHashEnc and the encrypted token, and wipe themselves.
  base::SecureBuffer request(kRequestCapacity);
  base::SecureBuffer response(kResponseCapacity);

  // getKeyAgreement: 06 A2 01 01 02 02.
  request.data()[0] = protocol::kCtap2ClientPin;
  cbor::CborWriter keyAgreement(request.data() + 1, static_cast<uint32_t>(request.size() - 1));
  keyAgreement.WriteMapHeader(2);
  keyAgreement.WriteUnsigned(1);
  keyAgreement.WriteUnsigned(protocol::kPinUvAuthProtocolOne);
  keyAgreement.WriteUnsigned(2);
  keyAgreement.WriteUnsigned(protocol::kClientPinGetKeyAgreement);
  size_t responseLength = response.size();
  int ret = transport::SendCborCommand(list, {request.data(), 1 + keyAgreement.used()},
                                       response.data(), &responseLength);
  if (ret != protocol::kCtap2Ok) return ret;
  if (responseLength > response.size()) return -1;

  PinKeyMaterial material;
  ret = DeriveSharedSecret({response.data(), responseLength}, &material);
  if (ret != 0) return ret;

  // The PIN hash, and of it the first block encrypted under the shared secret.
  base::SecureBuffer pinHash(crypto::kSha256Size);
  ret = crypto::Sha256(pinUtf8.span(), pinHash.span());
  if (ret != 0) return ret;
  uint8_t pinHashEnc[kAesBlock];
  ret = crypto::AesCbcEncrypt(material.sharedSecret.span(), pinHash.span().first(kAesBlock),
                              pinHashEnc);
  pinHash.Wipe();
  if (ret != 0) return ret;

  // getPINToken: 103 bytes, entries in this order.
  cbor::CborWriter writer(request.data() + 1, static_cast<uint32_t>(request.size() - 1));
  writer.WriteMapHeader(4);
  writer.WriteUnsigned(1);
  writer.WriteUnsigned(protocol::kPinUvAuthProtocolOne);
  writer.WriteUnsigned(2);
  writer.WriteUnsigned(protocol::kClientPinGetPinToken);
  writer.WriteUnsigned(3);
  writer.WriteMapHeader(5);
  writer.WriteUnsigned(1);    // kty
  writer.WriteUnsigned(2);    // EC2
  writer.WriteUnsigned(3);    // alg
  writer.WriteNegative(-25);  // ECDH-ES+HKDF-256
  writer.WriteNegative(-1);   // crv
  writer.WriteUnsigned(1);    // P-256
  writer.WriteNegative(-2);
  writer.WriteByteString(material.platformX);
  writer.WriteNegative(-3);
  writer.WriteByteString(material.platformY);
  writer.WriteUnsigned(6);
  writer.WriteByteString(pinHashEnc);
  base::SecureWipe(pinHashEnc, sizeof pinHashEnc);

  responseLength = response.size();
  ret = transport::SendCborCommand(list, {request.data(), 1 + writer.used()}, response.data(),
                                   &responseLength);
  if (ret != protocol::kCtap2Ok) return ret;
  if (responseLength > response.size()) return -1;

  const cbor::CborView item =
      cbor::FindByIntKey(cbor::CborView(response.data(), static_cast<uint32_t>(responseLength)), 2);
  const uint8_t* encrypted = nullptr;
  uint32_t encryptedLength = 0;
  if (cbor::DecodeHeader(item).majorType != 2 ||
      !cbor::GetByteString(item, &encrypted, &encryptedLength)) {
    return -1;
  }
  // CTAP 2.0 keys return 16 bytes, CTAP 2.1 keys 32; anything that is not whole blocks up to 64
  // bytes is no token.
  if (encryptedLength == 0 || encryptedLength % kAesBlock != 0 || encryptedLength > 64) return -1;

  token->Reset(encryptedLength);
  ret = crypto::AesCbcDecrypt(material.sharedSecret.span(), {encrypted, encryptedLength},
                              token->span());
  if (ret != 0) {
    token->Wipe();
    return ret;
  }
  base::Trace("GetPinToken: token received");
  return 0;
}

std::array<uint8_t, 16> ComputePinAuth(const base::SecureBuffer& token,
                                       std::span<const uint8_t> clientDataHash) {
  base::SecureBuffer mac(crypto::kSha256Size);
  crypto::HmacSha256(token.span(), clientDataHash, mac.span());
  std::array<uint8_t, 16> pinAuth{};
  std::copy_n(mac.data(), pinAuth.size(), pinAuth.begin());
  return pinAuth;
}

}  // namespace tolvane::ctap
