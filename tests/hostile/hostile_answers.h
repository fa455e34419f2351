#pragma once

// Answers a misbehaving key gives, built byte by byte: CTAP2 makeCredential responses with a
// chosen attestation statement and U2F registration responses with chosen lengths. Each builder
// can also make the well-formed answer, signed with the simulated key's attestation key, so that
// every hostile variant has a positive twin that is known to verify.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "simkey/sim_key_config.h"

namespace tolvane::hostile {

using Bytes = std::vector<uint8_t>;

// The simulated demo key's attestation certificate (DER).
const Bytes& DemoCertificate();

// Authenticator data for the test relying party: rpIdHash, flags UP|AT, counter, the demo
// AAGUID, a 16-byte credential id and a small COSE key. Its content is never parsed by the fetch,
// only signed.
Bytes TestAuthData();

// DER ECDSA signature of `data` by the demo attestation key.
Bytes SignWithAttestationKey(std::span<const uint8_t> data);

// The signature a well-behaved key would send with TestAuthData(): over authData followed by the
// test clientDataHash.
Bytes GoodFido2Signature(std::span<const uint8_t> authData);

// Status 00 and the map {1: "packed", 2: authData, 3: {"alg": -7, "sig": sig, "x5c": x5c}}.
// `x5cItem` is the raw CBOR of the x5c value; none leaves "x5c" out.
Bytes MakeCredentialAnswer(std::span<const uint8_t> authData, std::span<const uint8_t> sig,
                           const std::optional<Bytes>& x5cItem);

// CBOR array of byte strings.
Bytes ByteStringArray(const std::vector<Bytes>& elements);

// A U2F registration response without its status word: 05, the user key, the key handle length
// byte, the key handle, the certificate, the signature.
struct U2fParts {
  Bytes userKey;  // 65 bytes
  uint8_t keyHandleLengthByte = 0;
  Bytes keyHandle;
  Bytes certificate;
  Bytes signature;
};
// Parts that verify: a fresh user key, a 64-byte key handle, the demo certificate and a
// signature over 00 || application || challenge || key handle || user key.
U2fParts GoodU2fParts();
Bytes U2fRegistrationData(const U2fParts& parts);
// The signature GoodU2fParts would carry for these key handle and user key bytes.
Bytes GoodU2fSignature(std::span<const uint8_t> keyHandle, std::span<const uint8_t> userKey);

// BER re-encodings of a DER signature SEQUENCE { INTEGER r, INTEGER s } of under 128 bytes that
// carry the same r and s but are not DER: the SEQUENCE length in long form (30 81 ..), and r with
// a superfluous leading zero byte.
Bytes WithLongFormLength(const Bytes& der);
Bytes WithPaddedR(const Bytes& der);
// When r took 33 bytes (a zero byte, then a top bit set): r without its zero byte, which DER
// reads as a negative number; empty for any other signature.
Bytes WithNegativeR(const Bytes& der);

// data || status word.
Bytes WithStatus(Bytes data, uint16_t status);

// What the key received, by kind.
bool IsGetInfo(const simkey::SimRequest& request);
bool IsMakeCredential(const simkey::SimRequest& request);
bool IsClientPin(const simkey::SimRequest& request, uint8_t subCommand);
bool IsU2fRegister(const simkey::SimRequest& request);
bool IsGetResponse(const simkey::SimRequest& request);

}  // namespace tolvane::hostile
