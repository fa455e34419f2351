#include "simkey/client_pin.h"

#include <algorithm>

#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "crypto/aes_cbc.h"
#include "protocol/ctap2.h"
#include "simkey/cose_key.h"

namespace tolvane::simkey {
namespace {

using cbor::CborView;
using cbor::CborWriter;

std::vector<uint8_t> Status(uint8_t status) {
  return {status};
}

std::vector<uint8_t> Finish(std::vector<uint8_t>& buffer, const CborWriter& w) {
  buffer.resize(1 + w.used());
  return buffer;
}

// A byte string's content; empty when the item is absent or of another type.
std::span<const uint8_t> Bytes(CborView view) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!cbor::GetByteString(view, &bytes, &length)) return {};
  return {bytes, length};
}

// SHA-256 of a secret, kept as one.
base::SecureBuffer Sha256Secret(std::span<const uint8_t> data) {
  base::SecureBuffer secret(crypto::kSha256Size);
  Sha256(data, secret.span());
  return secret;
}

}  // namespace

const EcKeyPair* ClientPin::KeyAgreementKey() {
  if (!haveKeyAgreement_) {
    if (GenerateKeyPair(rng_, &keyAgreement_) != 0) return nullptr;
    haveKeyAgreement_ = true;
  }
  return &keyAgreement_;
}

std::vector<uint8_t> ClientPin::Handle(SimKeyConfig& config, std::span<const uint8_t> request) {
  const CborView map(request);
  if (cbor::DecodeHeader(map).majorType != 5) return Status(protocol::kCtap2ErrInvalidCbor);
  uint32_t pinUvAuthProtocol = 0;
  uint32_t subCommand = 0;
  if (!cbor::GetUnsigned(cbor::FindByIntKey(map, 1), &pinUvAuthProtocol) ||
      !cbor::GetUnsigned(cbor::FindByIntKey(map, 2), &subCommand)) {
    return Status(protocol::kCtap2ErrMissingParameter);
  }
  if (pinUvAuthProtocol != protocol::kPinUvAuthProtocolOne) {
    return Status(protocol::kCtap2ErrInvalidParameter);
  }

  switch (subCommand) {
    case protocol::kClientPinGetPinRetries: {
      std::vector<uint8_t> buffer(16, protocol::kCtap2Ok);
      CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
      w.WriteMapHeader(1);
      w.WriteUnsigned(3);
      w.WriteUnsigned(static_cast<uint32_t>(std::max(0, config.pinRetries)));
      return Finish(buffer, w);
    }
    case protocol::kClientPinGetKeyAgreement: return GetKeyAgreement();
    case protocol::kClientPinGetPinToken: return GetPinToken(config, request);
    default: return Status(protocol::kCtap2ErrInvalidSubcommand);
  }
}

std::vector<uint8_t> ClientPin::GetKeyAgreement() {
  const EcKeyPair* key = KeyAgreementKey();
  if (key == nullptr) return Status(protocol::kCtap2ErrOther);
  std::vector<uint8_t> buffer(128, protocol::kCtap2Ok);
  CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
  w.WriteMapHeader(1);
  w.WriteUnsigned(1);
  WriteCoseKey(w, *key, kCoseEcdhEsHkdf256);
  return Finish(buffer, w);
}

std::vector<uint8_t> ClientPin::GetPinToken(SimKeyConfig& config,
                                            std::span<const uint8_t> request) {
  if (!config.pinSet) return Status(protocol::kCtap2ErrPinNotSet);
  const CborView map(request);
  const CborView platformKey = cbor::FindByIntKey(map, 3);
  const std::span<const uint8_t> x = Bytes(cbor::FindByIntKey(platformKey, -2));
  const std::span<const uint8_t> y = Bytes(cbor::FindByIntKey(platformKey, -3));
  const std::span<const uint8_t> pinHashEnc = Bytes(cbor::FindByIntKey(map, 6));
  if (platformKey.empty() || pinHashEnc.empty()) return Status(protocol::kCtap2ErrMissingParameter);
  if (x.size() != 32 || y.size() != 32 || pinHashEnc.size() != 16) {
    return Status(protocol::kCtap2ErrInvalidParameter);
  }
  if (config.pinRetries <= 0) return Status(protocol::kCtap2ErrPinBlocked);

  const EcKeyPair* key = KeyAgreementKey();
  if (key == nullptr) return Status(protocol::kCtap2ErrOther);
  base::SecureBuffer sharedX;
  if (EcdhSharedX(*key, x, y, rng_, &sharedX) != 0) {
    return Status(protocol::kCtap2ErrInvalidParameter);
  }
  base::SecureBuffer sharedSecret = Sha256Secret(sharedX.span());

  base::SecureBuffer pinHashLeft(16);
  crypto::AesCbcDecrypt(sharedSecret.span(), pinHashEnc, pinHashLeft.span());
  const std::string& pin = config.pin;
  const base::SecureBuffer expected =
      Sha256Secret(std::span(reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));
  const bool match =
      std::equal(pinHashLeft.span().begin(), pinHashLeft.span().end(), expected.span().begin());
  if (!match) {
    // A wrong PIN costs a retry and, as CTAP requires, a new key agreement key.
    --config.pinRetries;
    haveKeyAgreement_ = false;
    return Status(config.pinRetries <= 0 ? protocol::kCtap2ErrPinBlocked
                                         : protocol::kCtap2ErrPinInvalid);
  }
  config.pinRetries = config.maxPinRetries;

  const size_t tokenLength = config.pinTokenLength == 16 ? 16 : 32;
  token_.Reset(tokenLength);
  if (!rng_.Fill(token_.span())) return Status(protocol::kCtap2ErrOther);
  std::vector<uint8_t> encrypted(tokenLength);
  crypto::AesCbcEncrypt(sharedSecret.span(), token_.span(), encrypted);

  std::vector<uint8_t> buffer(64, protocol::kCtap2Ok);
  CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
  w.WriteMapHeader(1);
  w.WriteUnsigned(2);
  w.WriteByteString(encrypted);
  return Finish(buffer, w);
}

bool ClientPin::VerifyPinAuth(std::span<const uint8_t> clientDataHash,
                              std::span<const uint8_t> pinAuth) const {
  if (token_.empty() || pinAuth.size() != 16) return false;
  const std::array<uint8_t, 32> mac = HmacSha256(token_.span(), clientDataHash);
  return std::equal(pinAuth.begin(), pinAuth.end(), mac.begin());
}

}  // namespace tolvane::simkey
