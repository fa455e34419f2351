#include "simkey/make_credential.h"

#include <algorithm>
#include <string>

#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "protocol/ctap2.h"
#include "simkey/attestation_ca.h"
#include "simkey/cose_key.h"

namespace tolvane::simkey {
namespace {

using cbor::CborView;
using cbor::CborWriter;

constexpr uint8_t kFlagUserPresent = 0x01;
constexpr uint8_t kFlagUserVerified = 0x04;
constexpr uint8_t kFlagAttestedData = 0x40;
constexpr size_t kCredentialIdLength = 48;

MakeCredentialResult Refusal(uint8_t status) {
  return {{status}, false};
}

bool IsMap(CborView view) {
  return !view.empty() && cbor::DecodeHeader(view).majorType == 5;
}

// True when some entry of pubKeyCredParams asks for ES256.
bool OffersEs256(CborView params) {
  const uint32_t count = cbor::GetCount(params);
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const CborView alg = cbor::FindByTextKey(cbor::ElementAt(params, i), "alg");
    const cbor::CborHeader head = cbor::DecodeHeader(alg);
    if (!alg.empty() && head.majorType == 1 && head.argument == 6) return true;
  }
  return false;
}

}  // namespace

MakeCredentialResult MakeCredential(const SimKeyConfig& config, std::span<const uint8_t> request,
                                    const ClientPin& pin, Drbg& rng, uint32_t* signCount) {
  const CborView map(request);
  if (!IsMap(map)) return Refusal(protocol::kCtap2ErrInvalidCbor);

  const uint8_t* clientDataHash = nullptr;
  uint32_t hashLength = 0;
  const CborView rp = cbor::FindByIntKey(map, 2);
  std::string rpId;
  if (!cbor::GetByteString(cbor::FindByIntKey(map, 1), &clientDataHash, &hashLength) ||
      !IsMap(rp) || !cbor::GetTextString(cbor::FindByTextKey(rp, "id"), &rpId) ||
      !IsMap(cbor::FindByIntKey(map, 3)) || cbor::FindByIntKey(map, 4).empty()) {
    return Refusal(protocol::kCtap2ErrMissingParameter);
  }
  if (hashLength != 32) return Refusal(protocol::kCtap2ErrInvalidLength);
  if (!OffersEs256(cbor::FindByIntKey(map, 4))) {
    return Refusal(protocol::kCtap2ErrUnsupportedAlgorithm);
  }
  const std::span<const uint8_t> hash(clientDataHash, hashLength);

  const CborView pinAuthItem = cbor::FindByIntKey(map, 8);
  bool verified = false;
  if (!pinAuthItem.empty()) {
    const uint8_t* pinAuth = nullptr;
    uint32_t pinAuthLength = 0;
    uint32_t pinUvAuthProtocol = 0;
    if (!cbor::GetByteString(pinAuthItem, &pinAuth, &pinAuthLength)) {
      return Refusal(protocol::kCtap2ErrCborUnexpectedType);
    }
    if (!cbor::GetUnsigned(cbor::FindByIntKey(map, 9), &pinUvAuthProtocol)) {
      return Refusal(protocol::kCtap2ErrMissingParameter);
    }
    const auto& offered = config.pinUvAuthProtocols;
    if (std::find(offered.begin(), offered.end(), pinUvAuthProtocol) == offered.end()) {
      return Refusal(protocol::kCtap2ErrInvalidParameter);
    }
    if (!config.pinSet && !config.fingerprint) return Refusal(protocol::kCtap2ErrPinNotSet);
    const uint8_t refusal =
        pin.VerifyPinUvAuthParam(pinUvAuthProtocol, hash, std::span(pinAuth, pinAuthLength), rpId);
    if (refusal != protocol::kCtap2Ok) return Refusal(refusal);
    verified = true;
  } else if (config.pinSet) {
    return Refusal(protocol::kCtap2ErrPinRequired);
  }

  const std::array<uint8_t, 16> certAaguid = config.certificateAaguid.value_or(config.aaguid);
  const std::shared_ptr<const AttestationChain> chain = GetAttestationChain(certAaguid);
  EcKeyPair credential;
  std::vector<uint8_t> credentialId(kCredentialIdLength);
  if (chain == nullptr || GenerateKeyPair(rng, &credential) != 0 || !rng.Fill(credentialId)) {
    return Refusal(protocol::kCtap2ErrOther);
  }

  // authData: rpIdHash, flags, signCount, then the attested credential data.
  std::vector<uint8_t> authData;
  const std::array<uint8_t, 32> rpIdHash =
      Sha256(std::span(reinterpret_cast<const uint8_t*>(rpId.data()), rpId.size()));
  authData.insert(authData.end(), rpIdHash.begin(), rpIdHash.end());
  authData.push_back(static_cast<uint8_t>(kFlagUserPresent | kFlagAttestedData |
                                          (verified ? kFlagUserVerified : 0)));
  const uint32_t counter = ++*signCount;
  for (int shift = 24; shift >= 0; shift -= 8)
    authData.push_back(static_cast<uint8_t>(counter >> shift));
  authData.insert(authData.end(), config.aaguid.begin(), config.aaguid.end());
  authData.push_back(static_cast<uint8_t>(credentialId.size() >> 8));
  authData.push_back(static_cast<uint8_t>(credentialId.size()));
  authData.insert(authData.end(), credentialId.begin(), credentialId.end());
  std::vector<uint8_t> coseKey(128);
  CborWriter keyWriter(coseKey);
  WriteCoseKey(keyWriter, credential, kCoseEs256);
  authData.insert(authData.end(), coseKey.begin(), coseKey.begin() + keyWriter.used());

  std::vector<uint8_t> signedData = authData;
  signedData.insert(signedData.end(), hash.begin(), hash.end());
  std::vector<uint8_t> signature;
  if (config.attestation != AttestationFormat::kNone) {
    const EcKeyPair& signer =
        config.attestation == AttestationFormat::kSelf ? credential : chain->attestationKey;
    if (SignEcdsaDer(signer, signedData, rng, &signature) != 0) {
      return Refusal(protocol::kCtap2ErrOther);
    }
  }

  std::vector<std::vector<uint8_t>> x5c;
  if (config.attestation == AttestationFormat::kPacked) {
    x5c = config.x5c.value_or(std::vector<std::vector<uint8_t>>{chain->certificateDer});
  }
  size_t certificateBytes = 0;
  for (const auto& certificate : x5c) certificateBytes += certificate.size() + 8;

  std::vector<uint8_t> buffer(1 + authData.size() + signature.size() + certificateBytes + 64);
  buffer[0] = protocol::kCtap2Ok;
  CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
  w.WriteMapHeader(3);
  w.WriteUnsigned(1);
  w.WriteTextString(config.attestation == AttestationFormat::kNone ? "none" : "packed");
  w.WriteUnsigned(2);
  w.WriteByteString(authData);
  w.WriteUnsigned(3);
  if (config.attestation == AttestationFormat::kNone) {
    w.WriteMapHeader(0);
  } else {
    w.WriteMapHeader(x5c.empty() ? 2 : 3);
    w.WriteTextString("alg");
    w.WriteNegative(-7);
    w.WriteTextString("sig");
    w.WriteByteString(signature);
    if (!x5c.empty()) {
      w.WriteTextString("x5c");
      w.WriteArrayHeader(static_cast<uint32_t>(x5c.size()));
      for (const auto& certificate : x5c) w.WriteByteString(certificate);
    }
  }
  buffer.resize(1 + w.used());
  return {std::move(buffer), true};
}

}  // namespace tolvane::simkey
