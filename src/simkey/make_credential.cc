/*
 * Answers authenticatorMakeCredential. ParseRequest checks the request and pulls out the members
 * the key needs. CheckUserVerification decides whether pinUvAuthParam verified the user.
 * MakeCredential then makes a fresh P-256 key pair and a random credential ID, builds
 * authenticator data and, unless the format is none, signs it together with the client data hash.
 * AttestationAnswer wraps the status byte and the attestation object. Each refusal returns only
 * the status byte with needsTouch false.
 */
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

// Authenticator data flag bits: user present, user verified, and attested credential data
// included.
constexpr uint8_t kFlagUserPresent = 0x01;
constexpr uint8_t kFlagUserVerified = 0x04;
constexpr uint8_t kFlagAttestedData = 0x40;
// Credential IDs are 48 random bytes, carried with a two-byte length in authData.
constexpr size_t kCredentialIdLength = 48;

MakeCredentialResult Refusal(uint8_t status) {
  return {{status}, false};
}

// Major type 5 is a CBOR map; an empty view is never taken for one.
bool IsMap(CborView view) {
  return !view.empty() && cbor::DecodeHeader(view).majorType == 5;
}

// True when some entry of pubKeyCredParams asks for ES256.
bool OffersEs256(CborView params) {
  // At most 64 entries are examined. ES256 is COSE -7, which CBOR stores as major type 1 with
  // argument 6, because a negative value is -1 minus the argument.
  const uint32_t count = cbor::GetCount(params);
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const CborView alg = cbor::FindByTextKey(cbor::ElementAt(params, i), "alg");
    const cbor::CborHeader head = cbor::DecodeHeader(alg);
    if (!alg.empty() && head.majorType == 1 && head.argument == 6) return true;
  }
  return false;
}

// The members of a request this key reads, or the status that refuses it.
struct ParsedRequest {
  // Points into the request bytes, so it is valid only while `request` lives.
  std::span<const uint8_t> clientDataHash;
  std::string rpId;
  CborView pinAuth;  // member 8; empty when the request carries none
  CborView pinUvAuthProtocol;
};

uint8_t ParseRequest(std::span<const uint8_t> request, ParsedRequest* parsed) {
  const CborView map(request);
  if (!IsMap(map)) return protocol::kCtap2ErrInvalidCbor;
  const uint8_t* clientDataHash = nullptr;
  uint32_t hashLength = 0;
  const CborView rp = cbor::FindByIntKey(map, 2);
  // Members 1 to 4 (clientDataHash, rp with an id, user map, pubKeyCredParams) are checked for
  // presence first. Only then are the hash length and the algorithm checked, so a request that
  // lacks members reports them as missing even when its hash is also short.
  if (!cbor::GetByteString(cbor::FindByIntKey(map, 1), &clientDataHash, &hashLength) ||
      !IsMap(rp) || !cbor::GetTextString(cbor::FindByTextKey(rp, "id"), &parsed->rpId) ||
      !IsMap(cbor::FindByIntKey(map, 3)) || cbor::FindByIntKey(map, 4).empty()) {
    return protocol::kCtap2ErrMissingParameter;
  }
  if (hashLength != 32) return protocol::kCtap2ErrInvalidLength;
  if (!OffersEs256(cbor::FindByIntKey(map, 4))) return protocol::kCtap2ErrUnsupportedAlgorithm;
  parsed->clientDataHash = std::span(clientDataHash, hashLength);
  // Members 8 and 9 are optional and stay empty views when absent.
  parsed->pinAuth = cbor::FindByIntKey(map, 8);
  parsed->pinUvAuthProtocol = cbor::FindByIntKey(map, 9);
  return protocol::kCtap2Ok;
}

// Checks pinUvAuthParam when the request has one; a key with a PIN refuses a request without.
// `verified` says whether the user was verified by it.
uint8_t CheckUserVerification(const SimKeyConfig& config, const ParsedRequest& request,
                              const ClientPin& pin, bool* verified) {
  *verified = false;
  // Without pinUvAuthParam the request goes on unverified, unless the key has a PIN.
  if (request.pinAuth.empty()) {
    return config.pinSet ? protocol::kCtap2ErrPinRequired : protocol::kCtap2Ok;
  }
  const uint8_t* pinAuth = nullptr;
  uint32_t pinAuthLength = 0;
  uint32_t pinUvAuthProtocol = 0;
  if (!cbor::GetByteString(request.pinAuth, &pinAuth, &pinAuthLength)) {
    return protocol::kCtap2ErrCborUnexpectedType;
  }
  // A pinUvAuthParam without a numeric protocol number counts as a missing parameter.
  if (!cbor::GetUnsigned(request.pinUvAuthProtocol, &pinUvAuthProtocol)) {
    return protocol::kCtap2ErrMissingParameter;
  }
  const auto& offered = config.pinUvAuthProtocols;
  // The protocol must be one the profile lists; e.g. protocol 1 under ProtocolTwoOnlyProfile fails
  // here before any PIN state is looked at.
  if (std::find(offered.begin(), offered.end(), pinUvAuthProtocol) == offered.end()) {
    return protocol::kCtap2ErrInvalidParameter;
  }
  // A fingerprint alone is enough to go on to VerifyPinUvAuthParam.
  if (!config.pinSet && !config.fingerprint) return protocol::kCtap2ErrPinNotSet;
  const uint8_t refusal = pin.VerifyPinUvAuthParam(pinUvAuthProtocol, request.clientDataHash,
                                                   std::span(pinAuth, pinAuthLength), request.rpId);
  *verified = refusal == protocol::kCtap2Ok;
  return refusal;
}

// authData: rpIdHash, flags, signCount, then the attested credential data.
std::vector<uint8_t> AuthenticatorData(const SimKeyConfig& config, const std::string& rpId,
                                       bool verified, uint32_t counter,
                                       std::span<const uint8_t> credentialId,
                                       const EcKeyPair& credential) {
  std::vector<uint8_t> authData;
  // rpIdHash is the SHA-256 of the rp id's bytes as given, with no terminator.
  const std::array<uint8_t, 32> rpIdHash =
      Sha256(std::span(reinterpret_cast<const uint8_t*>(rpId.data()), rpId.size()));
  authData.insert(authData.end(), rpIdHash.begin(), rpIdHash.end());
  authData.push_back(static_cast<uint8_t>(kFlagUserPresent | kFlagAttestedData |
                                          (verified ? kFlagUserVerified : 0)));
  // signCount is written big-endian in four bytes, e.g. 1 gives 00 00 00 01.
  for (int shift = 24; shift >= 0; shift -= 8)
    authData.push_back(static_cast<uint8_t>(counter >> shift));
  authData.insert(authData.end(), config.aaguid.begin(), config.aaguid.end());
  // Two-byte big-endian ID length: 48 gives 00 30.
  authData.push_back(static_cast<uint8_t>(credentialId.size() >> 8));
  authData.push_back(static_cast<uint8_t>(credentialId.size()));
  authData.insert(authData.end(), credentialId.begin(), credentialId.end());
  // 128 bytes hold the COSE key. The map header, three small entries and two 32-byte coordinates
  // with their labels come to 77 bytes, so authData ends up 180 bytes long.
  std::vector<uint8_t> coseKey(128);
  CborWriter keyWriter(coseKey);
  WriteCoseKey(keyWriter, credential, kCoseEs256);
  authData.insert(authData.end(), coseKey.begin(), coseKey.begin() + keyWriter.used());
  return authData;
}

// The status byte and the attestation object: fmt, authData and the statement of `config`'s
// format.
std::vector<uint8_t> AttestationAnswer(const SimKeyConfig& config,
                                       std::span<const uint8_t> authData,
                                       std::span<const uint8_t> signature,
                                       const std::vector<std::vector<uint8_t>>& x5c) {
  size_t certificateBytes = 0;
  for (const auto& certificate : x5c) certificateBytes += certificate.size() + 8;
  // Room for the status byte, authData, the signature, each certificate plus 8 bytes of header,
  // and 64 bytes for the map keys, the format name and small headers.
  std::vector<uint8_t> buffer(1 + authData.size() + signature.size() + certificateBytes + 64);
  buffer[0] = protocol::kCtap2Ok;
  // The writer starts after the status byte at index 0.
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
    // Self attestation has no x5c, so its statement holds only alg and sig.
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
  // Cuts the slack so the answer ends at the last CBOR byte.
  buffer.resize(1 + w.used());
  return buffer;
}

}  // namespace

MakeCredentialResult MakeCredential(const SimKeyConfig& config, std::span<const uint8_t> request,
                                    const ClientPin& pin, Drbg& rng, uint32_t* signCount) {
  ParsedRequest parsed;
  if (const uint8_t refusal = ParseRequest(request, &parsed); refusal != protocol::kCtap2Ok) {
    return Refusal(refusal);
  }
  bool verified = false;
  if (const uint8_t refusal = CheckUserVerification(config, parsed, pin, &verified);
      refusal != protocol::kCtap2Ok) {
    return Refusal(refusal);
  }

  // certificateAaguid, when set, picks the attestation chain in place of the AAGUID written in
  // authData.
  const std::array<uint8_t, 16> certAaguid = config.certificateAaguid.value_or(config.aaguid);
  const std::shared_ptr<const AttestationChain> chain = GetAttestationChain(certAaguid);
  EcKeyPair credential;
  std::vector<uint8_t> credentialId(kCredentialIdLength);
  // A missing chain, a failed key generation or a failed random fill each refuse with the generic
  // error.
  if (chain == nullptr || GenerateKeyPair(rng, &credential) != 0 || !rng.Fill(credentialId)) {
    return Refusal(protocol::kCtap2ErrOther);
  }
  // The counter is raised before use, so the first credential carries 1 when signCount starts at
  // 0.
  const std::vector<uint8_t> authData =
      AuthenticatorData(config, parsed.rpId, verified, ++*signCount, credentialId, credential);

  // The signature covers authData followed by the 32-byte client data hash.
  std::vector<uint8_t> signedData = authData;
  signedData.insert(signedData.end(), parsed.clientDataHash.begin(), parsed.clientDataHash.end());
  std::vector<uint8_t> signature;
  if (config.attestation != AttestationFormat::kNone) {
    // Self attestation signs with the new credential's own key; packed attestation uses the
    // chain's attestation key.
    const EcKeyPair& signer =
        config.attestation == AttestationFormat::kSelf ? credential : chain->attestationKey;
    if (SignEcdsaDer(signer, signedData, rng, &signature) != 0) {
      return Refusal(protocol::kCtap2ErrOther);
    }
  }
  std::vector<std::vector<uint8_t>> x5c;
  if (config.attestation == AttestationFormat::kPacked) {
    // config.x5c, when set, replaces the chain's single certificate.
    x5c = config.x5c.value_or(std::vector<std::vector<uint8_t>>{chain->certificateDer});
  }
  return {AttestationAnswer(config, authData, signature, x5c), true};
}

}  // namespace tolvane::simkey
