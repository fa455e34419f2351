/*
 * Builds the bytes a test key answers with: CTAP2 makeCredential responses, U2F registration data
 * and non-DER re-encodings of DER signatures. It also provides predicates that sort the requests
 * the simulated key recorded. Every signature uses the demo attestation chain, fetched once for
 * kDemoAaguid and kept for the program's life, and one shared generator. CBOR is written through
 * Encoder, which sizes its buffer up front and trims it to what the writer used.
 */
#include "hostile/hostile_answers.h"

#include <algorithm>

#include "attestation/fetch_constants.h"
#include "cbor/cbor_writer.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"
#include "simkey/attestation_ca.h"
#include "simkey/demo_profile.h"
#include "simkey/sim_crypto.h"

namespace tolvane::hostile {

namespace {

// The function-local static holds the chain after the first call, so every caller shares one
// certificate and one attestation key.
const simkey::AttestationChain& DemoChain() {
  static const std::shared_ptr<const simkey::AttestationChain> chain =
      simkey::GetAttestationChain(simkey::kDemoAaguid);
  return *chain;
}

// One generator instance serves every signature and key pair made in this file.
simkey::Drbg& Rng() {
  static simkey::Drbg rng;
  return rng;
}

// A CBOR writer over a growing vector.
class Encoder {
 public:
  // The vector is sized once and never grows, so capacity must cover everything written through
  // writer_.
  explicit Encoder(size_t capacity) : bytes_(capacity) {}
  cbor::CborWriter& writer() { return writer_; }
  // Shrinks the buffer to the bytes the writer produced and hands it over by move.
  Bytes Take() {
    bytes_.resize(writer_.used());
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  // This member must stay declared after bytes_: members are initialized in declaration order, and
  // this initializer reads bytes_.data() and bytes_.size().
  cbor::CborWriter writer_{bytes_.data(), static_cast<uint32_t>(bytes_.size())};
};

// An APDU carried in a CTAPHID MSG: CLA 0x00, INS at byte 1, and at least the four header bytes
// CLA INS P1 P2.
bool IsApdu(const simkey::SimRequest& request, uint8_t ins) {
  return request.command == protocol::kCtapHidMsg && request.payload.size() >= 4 &&
         request.payload[0] == 0x00 && request.payload[1] == ins;
}

}  // namespace

const Bytes& DemoCertificate() {
  return DemoChain().certificateDer;
}

Bytes TestAuthData() {
  // The layout is a 32-byte rpIdHash, flags, a big-endian counter of 7, the 16-byte AAGUID, a
  // length of 0x0010 = 16, the id, then a COSE map. The flags byte 0x41 is UP (0x01) | AT (0x40),
  // giving 74 bytes in all.
  Bytes authData(32, 0xA5);  // rpIdHash
  authData.push_back(0x41);  // UP | AT
  authData.insert(authData.end(), {0x00, 0x00, 0x00, 0x07});
  authData.insert(authData.end(), simkey::kDemoAaguid.begin(), simkey::kDemoAaguid.end());
  authData.insert(authData.end(), {0x00, 0x10});
  authData.insert(authData.end(), 16, 0x3C);  // credential id
  // A one-pair CBOR map {1: 2}.
  const uint8_t coseKey[] = {0xA1, 0x01, 0x02};
  authData.insert(authData.end(), std::begin(coseKey), std::end(coseKey));
  return authData;
}

Bytes SignWithAttestationKey(std::span<const uint8_t> data) {
  Bytes der;
  // If signing fails the output is cleared, so callers see an empty signature rather than partial
  // bytes.
  if (simkey::SignEcdsaDer(DemoChain().attestationKey, data, Rng(), &der) != 0) der.clear();
  return der;
}

Bytes GoodFido2Signature(std::span<const uint8_t> authData) {
  Bytes signedData(authData.begin(), authData.end());
  signedData.insert(signedData.end(), attestation::TestClientDataHash.begin(),
                    attestation::TestClientDataHash.end());
  return SignWithAttestationKey(signedData);
}

Bytes MakeCredentialAnswer(std::span<const uint8_t> authData, std::span<const uint8_t> sig,
                           const std::optional<Bytes>& x5cItem) {
  // The extra 64 bytes cover headers, keys and "packed". Only the part up to the "x5c" key goes
  // through the encoder; the x5c value is appended afterwards and need not fit.
  Encoder head(authData.size() + sig.size() + 64);
  cbor::CborWriter& w = head.writer();
  w.WriteMapHeader(3);
  w.WriteUnsigned(1);
  w.WriteTextString("packed");
  w.WriteUnsigned(2);
  w.WriteByteString(authData);
  w.WriteUnsigned(3);
  // With x5cItem the map declares three pairs, and the third value is whatever raw bytes the
  // caller appended. Those bytes can be malformed CBOR.
  w.WriteMapHeader(x5cItem ? 3 : 2);
  w.WriteTextString("alg");
  w.WriteNegative(-7);
  w.WriteTextString("sig");
  w.WriteByteString(sig);
  if (x5cItem) w.WriteTextString("x5c");
  // The CTAP status byte 0x00 goes in front of the CBOR.
  Bytes answer{0x00};
  const Bytes encoded = head.Take();
  answer.insert(answer.end(), encoded.begin(), encoded.end());
  if (x5cItem) answer.insert(answer.end(), x5cItem->begin(), x5cItem->end());
  return answer;
}

Bytes ByteStringArray(const std::vector<Bytes>& elements) {
  // Allows 8 bytes for the array header and for each element's header, more than a CBOR header for
  // a 32-bit length needs (5 bytes).
  size_t size = 8;
  for (const Bytes& element : elements) size += element.size() + 8;
  Encoder array(size);
  array.writer().WriteArrayHeader(static_cast<uint32_t>(elements.size()));
  for (const Bytes& element : elements) array.writer().WriteByteString(element);
  return array.Take();
}

Bytes GoodU2fSignature(std::span<const uint8_t> keyHandle, std::span<const uint8_t> userKey) {
  // The U2F signed data is the reserved byte 0x00, then the application, the challenge, the key
  // handle and the user key.
  Bytes signedData{0x00};
  signedData.insert(signedData.end(), attestation::U2fTestApplication.begin(),
                    attestation::U2fTestApplication.end());
  signedData.insert(signedData.end(), attestation::U2fTestChallenge.begin(),
                    attestation::U2fTestChallenge.end());
  signedData.insert(signedData.end(), keyHandle.begin(), keyHandle.end());
  signedData.insert(signedData.end(), userKey.begin(), userKey.end());
  return SignWithAttestationKey(signedData);
}

U2fParts GoodU2fParts() {
  U2fParts parts;
  simkey::EcKeyPair user;
  // If key generation fails, userKey stays empty and the signature is made without it.
  if (simkey::GenerateKeyPair(Rng(), &user) == 0) {
    parts.userKey.assign(user.publicKey.begin(), user.publicKey.end());
  }
  // The length byte matches the 64-byte handle; a hostile variant can change keyHandleLengthByte
  // alone.
  parts.keyHandle.assign(64, 0x6B);
  parts.keyHandleLengthByte = 64;
  parts.certificate = DemoCertificate();
  parts.signature = GoodU2fSignature(parts.keyHandle, parts.userKey);
  return parts;
}

Bytes U2fRegistrationData(const U2fParts& parts) {
  // Starts with the reserved byte 0x05 and carries no status word; WithStatus appends one.
  Bytes data{0x05};
  data.insert(data.end(), parts.userKey.begin(), parts.userKey.end());
  data.push_back(parts.keyHandleLengthByte);
  data.insert(data.end(), parts.keyHandle.begin(), parts.keyHandle.end());
  data.insert(data.end(), parts.certificate.begin(), parts.certificate.end());
  data.insert(data.end(), parts.signature.begin(), parts.signature.end());
  return data;
}

Bytes WithLongFormLength(const Bytes& der) {
  // 30 46 .. becomes 30 81 46 ..: one long-form length octet. This needs der[1] under 128.
  Bytes ber{der[0], 0x81};
  ber.insert(ber.end(), der.begin() + 1, der.end());
  return ber;
}

Bytes WithPaddedR(const Bytes& der) {
  // 30 L 02 rl r.. 02 sl s..
  Bytes ber{der[0], static_cast<uint8_t>(der[1] + 1), 0x02, static_cast<uint8_t>(der[3] + 1), 0x00};
  ber.insert(ber.end(), der.begin() + 4, der.end());
  return ber;
}

Bytes WithNegativeR(const Bytes& der) {
  // 30 46 02 21 00 8f.. becomes 30 45 02 20 8f..: the zero is dropped and both lengths shrink by
  // one.
  if (der.size() < 5 || der[3] != 33 || der[4] != 0x00) return {};
  Bytes ber{der[0], static_cast<uint8_t>(der[1] - 1), 0x02, 32};
  ber.insert(ber.end(), der.begin() + 5, der.end());
  return ber;
}

Bytes WithStatus(Bytes data, uint16_t status) {
  // The status word is appended big-endian, so 0x9000 adds 90 00.
  data.push_back(static_cast<uint8_t>(status >> 8));
  data.push_back(static_cast<uint8_t>(status));
  return data;
}

bool IsGetInfo(const simkey::SimRequest& request) {
  // GetInfo is the command byte alone, with no parameters.
  return request.command == protocol::kCtapHidCbor && request.payload.size() == 1 &&
         request.payload[0] == protocol::kCtap2GetInfo;
}

bool IsMakeCredential(const simkey::SimRequest& request) {
  return request.command == protocol::kCtapHidCbor && !request.payload.empty() &&
         request.payload[0] == protocol::kCtap2MakeCredential;
}

bool IsClientPin(const simkey::SimRequest& request, uint8_t subCommand) {
  // 06 A2|A4 01 01 02 <subCommand>: the map's second pair carries the subcommand.
  return request.command == protocol::kCtapHidCbor && request.payload.size() >= 6 &&
         request.payload[0] == protocol::kCtap2ClientPin && request.payload[4] == 0x02 &&
         request.payload[5] == subCommand;
}

bool IsU2fRegister(const simkey::SimRequest& request) {
  return IsApdu(request, protocol::kInsU2fRegister);
}

bool IsGetResponse(const simkey::SimRequest& request) {
  return IsApdu(request, protocol::kInsGetResponse);
}

}  // namespace tolvane::hostile
