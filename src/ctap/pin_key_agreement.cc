#include "ctap/pin_key_agreement.h"

#include <algorithm>

#include "cbor/cbor_reader.h"
#include "crypto/drbg.h"
#include "crypto/p256.h"
#include "ctap/failure_text.h"
#include "ctap/status_text.h"
#include "protocol/ctap2.h"

namespace tolvane::ctap {

namespace {

using base::FailureKind;

constexpr size_t kCoordinateSize = crypto::kP256CoordinateSize;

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

base::Failure CryptoFailure(int code) {
  return base::MakeFailure(FailureKind::kCrypto, code, kKeyAgreementFailedText);
}

base::Status AgreeSharedX(std::span<const uint8_t> response, PinKeyMaterial* material,
                          base::SecureBuffer* sharedX) {
  if (material == nullptr || sharedX == nullptr) return base::MakeFailure(FailureKind::kUsage);
  sharedX->Wipe();
  const cbor::CborView view(response);
  const uint8_t* x = nullptr;
  const uint8_t* y = nullptr;
  uint32_t xLength = 0;
  uint32_t yLength = 0;
  // Shorter coordinates cannot be a P-256 point as COSE writes it; longer ones give their first
  // 32 bytes.
  if (!FindCoordinate(view, -2, &x, &xLength) || xLength < kCoordinateSize ||
      !FindCoordinate(view, -3, &y, &yLength) || yLength < kCoordinateSize) {
    return base::MakeFailure(FailureKind::kMalformed, protocol::kCtap2ErrInvalidCbor,
                             GetStatusText(protocol::kCtap2ErrInvalidCbor));
  }

  crypto::Drbg random(kDrbgPersonalisation);
  if (!random.ok()) return CryptoFailure(kEntropySourceFailed);

  crypto::EcKeyPair platformKey;
  int ret = crypto::GenerateKeyPair(random, &platformKey);
  if (ret != 0) return CryptoFailure(ret);
  const std::span<const uint8_t> point(platformKey.publicKey);
  std::copy_n(point.begin() + 1, kCoordinateSize, material->platformX.begin());
  std::copy_n(point.begin() + 1 + kCoordinateSize, kCoordinateSize, material->platformY.begin());

  // The key's point, z = 1; the ECDH step checks that it lies on the curve.
  ret =
      crypto::EcdhSharedX(platformKey, {x, kCoordinateSize}, {y, kCoordinateSize}, random, sharedX);
  if (ret != 0) return CryptoFailure(ret);
  return base::Status::Ok();
}

}  // namespace tolvane::ctap
