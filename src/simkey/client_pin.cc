/*
 * Implements authenticatorClientPIN. Handle reads the protocol and subcommand from the CBOR map,
 * rejects protocols outside one, two and the configured list, and dispatches. Getting a token
 * first derives a shared secret from the lazily made key agreement key and the platform's COSE key
 * in member 3. It then checks the PIN hash or the fingerprint setting, and IssueToken stores a
 * fresh random token with its permissions and relying party before returning it encrypted under
 * that secret. VerifyPinUvAuthParam later checks makeCredential MACs against that stored token, so
 * it fails until a token has been issued. The retry counter lives in the config and is changed
 * here.
 */
#include "simkey/client_pin.h"

#include <algorithm>
#include <array>

#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "crypto/aes_cbc.h"
#include "crypto/hkdf.h"
#include "protocol/ctap2.h"
#include "simkey/cose_key.h"

namespace tolvane::simkey {
namespace {

using cbor::CborView;
using cbor::CborWriter;

constexpr size_t kBlock = crypto::kAesBlockSize;
// getPINToken gives tokens that may make credentials and get assertions (CTAP 2.1 §6.5.5.7).
constexpr uint8_t kPermissionMakeCredential = 0x01;
constexpr uint8_t kPermissionGetAssertion = 0x02;

std::vector<uint8_t> Status(uint8_t status) {
  return {status};
}

// Trims the buffer to the status byte plus the bytes the writer used; the writer must have been
// built on buffer.data() + 1.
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

// The AES key of a protocol's shared secret: the whole of protocol one's, the second half of
// protocol two's (HMAC key, then AES key).
std::span<const uint8_t> AesKey(uint32_t protocol, const base::SecureBuffer& secret) {
  // Protocol two's secret is 64 bytes, so its AES key is bytes 32 to 63; for protocol one the
  // whole 32-byte hash is the key.
  return protocol == protocol::kPinUvAuthProtocolTwo ? secret.span().subspan(32) : secret.span();
}

// decrypt() of either protocol: protocol two takes its IV from the first block.
bool Decrypt(uint32_t protocol, const base::SecureBuffer& secret, std::span<const uint8_t> in,
             base::SecureBuffer* out) {
  static constexpr std::array<uint8_t, kBlock> kZeroIv{};
  std::span<const uint8_t> iv = kZeroIv;
  // Protocol two splits a 32-byte input into a 16-byte IV and one 16-byte block. Protocol one uses
  // a zero IV and decrypts all of a 16-byte input.
  if (protocol == protocol::kPinUvAuthProtocolTwo) {
    if (in.size() < kBlock) return false;
    iv = in.first(kBlock);
    in = in.subspan(kBlock);
  }
  // The ciphertext must be whole AES blocks and not empty. The output is sized to the ciphertext,
  // and the 16-byte check in TokenUsingPin relies on that.
  if (in.empty() || in.size() % kBlock != 0) return false;
  out->Reset(in.size());
  return crypto::AesCbcDecryptWithIv(AesKey(protocol, secret), iv, in, out->span()) == 0;
}

}  // namespace

const EcKeyPair* ClientPin::KeyAgreementKey() {
  // The key is made on first use and again after each wrong PIN, which clears haveKeyAgreement_. A
  // failed generation leaves the flag clear and returns null.
  if (!haveKeyAgreement_) {
    if (GenerateKeyPair(rng_, &keyAgreement_) != 0) return nullptr;
    haveKeyAgreement_ = true;
  }
  return &keyAgreement_;
}

ClientPinAnswer ClientPin::Handle(SimKeyConfig& config, std::span<const uint8_t> request) {
  const CborView map(request);
  // Major type 5 is a CBOR map; anything else is rejected before any member is read.
  if (cbor::DecodeHeader(map).majorType != 5) return {Status(protocol::kCtap2ErrInvalidCbor)};
  uint32_t pinUvAuthProtocol = 0;
  uint32_t subCommand = 0;
  if (!cbor::GetUnsigned(cbor::FindByIntKey(map, 1), &pinUvAuthProtocol) ||
      !cbor::GetUnsigned(cbor::FindByIntKey(map, 2), &subCommand)) {
    return {Status(protocol::kCtap2ErrMissingParameter)};
  }
  const auto& offered = config.pinUvAuthProtocols;
  if ((pinUvAuthProtocol != protocol::kPinUvAuthProtocolOne &&
       pinUvAuthProtocol != protocol::kPinUvAuthProtocolTwo) ||
      std::find(offered.begin(), offered.end(), pinUvAuthProtocol) == offered.end()) {
    return {Status(protocol::kCtap2ErrInvalidParameter)};
  }

  switch (subCommand) {
    case protocol::kClientPinGetPinRetries: {
      std::vector<uint8_t> buffer(16, protocol::kCtap2Ok);
      CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
      w.WriteMapHeader(1);
      w.WriteUnsigned(3);
      // A negative counter is reported as 0.
      w.WriteUnsigned(static_cast<uint32_t>(std::max(0, config.pinRetries)));
      return {Finish(buffer, w)};
    }
    case protocol::kClientPinGetKeyAgreement: return {GetKeyAgreement()};
    case protocol::kClientPinGetPinToken:
      return {TokenUsingPin(config, pinUvAuthProtocol, subCommand, request)};
    case protocol::kClientPinGetPinUvAuthTokenUsingPinWithPermissions:
      // With the option off, the permission subcommands fall through to INVALID_SUBCOMMAND.
      if (!config.pinUvAuthToken) break;
      return {TokenUsingPin(config, pinUvAuthProtocol, subCommand, request)};
    case protocol::kClientPinGetPinUvAuthTokenUsingUvWithPermissions:
      if (!config.pinUvAuthToken) break;
      return TokenUsingUv(config, pinUvAuthProtocol, request);
    default: break;
  }
  return {Status(protocol::kCtap2ErrInvalidSubcommand)};
}

std::vector<uint8_t> ClientPin::GetKeyAgreement() {
  const EcKeyPair* key = KeyAgreementKey();
  if (key == nullptr) return Status(protocol::kCtap2ErrOther);
  std::vector<uint8_t> buffer(128, protocol::kCtap2Ok);
  CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
  w.WriteMapHeader(1);
  w.WriteUnsigned(1);
  // The answer is a one-member map whose key 1 holds the public key as COSE, with the ECDH-ES
  // HKDF-256 algorithm.
  WriteCoseKey(w, *key, kCoseEcdhEsHkdf256);
  return Finish(buffer, w);
}

uint8_t ClientPin::SharedSecret(uint32_t protocol, std::span<const uint8_t> request,
                                base::SecureBuffer* secret) {
  const CborView platformKey = cbor::FindByIntKey(CborView(request), 3);
  if (platformKey.empty()) return protocol::kCtap2ErrMissingParameter;
  const std::span<const uint8_t> x = Bytes(cbor::FindByIntKey(platformKey, -2));
  const std::span<const uint8_t> y = Bytes(cbor::FindByIntKey(platformKey, -3));
  // Both coordinates must be 32 bytes. A point the ECDH rejects also reports INVALID_PARAMETER.
  if (x.size() != 32 || y.size() != 32) return protocol::kCtap2ErrInvalidParameter;
  const EcKeyPair* key = KeyAgreementKey();
  if (key == nullptr) return protocol::kCtap2ErrOther;
  base::SecureBuffer sharedX;
  if (EcdhSharedX(*key, x, y, rng_, &sharedX) != 0) return protocol::kCtap2ErrInvalidParameter;

  // Protocol one: the secret is the SHA-256 of the shared X, 32 bytes.
  if (protocol == protocol::kPinUvAuthProtocolOne) {
    *secret = Sha256Secret(sharedX.span());
    return protocol::kCtap2Ok;
  }
  // Protocol two: HKDF-SHA-256 with 32 zero bytes of salt, the HMAC key then the AES key.
  static constexpr std::array<uint8_t, 32> kSalt{};
  secret->Reset(64);
  if (crypto::HkdfSha256(kSalt, sharedX.span(), "CTAP2 HMAC key", secret->span().first(32)) != 0 ||
      crypto::HkdfSha256(kSalt, sharedX.span(), "CTAP2 AES key", secret->span().subspan(32)) != 0) {
    return protocol::kCtap2ErrOther;
  }
  return protocol::kCtap2Ok;
}

std::vector<uint8_t> ClientPin::TokenUsingPin(SimKeyConfig& config, uint32_t protocol,
                                              uint32_t subCommand,
                                              std::span<const uint8_t> request) {
  if (!config.pinSet) return Status(protocol::kCtap2ErrPinNotSet);
  const CborView map(request);
  const std::span<const uint8_t> pinHashEnc = Bytes(cbor::FindByIntKey(map, 6));
  if (cbor::FindByIntKey(map, 3).empty() || pinHashEnc.empty()) {
    return Status(protocol::kCtap2ErrMissingParameter);
  }
  // getPINToken grants both permissions with no relying party; the permissions subcommand takes
  // them from members 9 and 10 instead.
  uint8_t permissions = kPermissionMakeCredential | kPermissionGetAssertion;
  std::string rpId;
  if (subCommand == protocol::kClientPinGetPinUvAuthTokenUsingPinWithPermissions) {
    uint32_t asked = 0;
    if (!cbor::GetUnsigned(cbor::FindByIntKey(map, 9), &asked)) {
      return Status(protocol::kCtap2ErrMissingParameter);
    }
    // Permissions must fit in one byte and must not be zero.
    if (asked == 0 || asked > 0xFF) return Status(protocol::kCtap2ErrInvalidParameter);
    permissions = static_cast<uint8_t>(asked);
    cbor::GetTextString(cbor::FindByIntKey(map, 10), &rpId);
  }
  // pinHashEnc is 16 bytes under protocol one and 32 under protocol two, a 16-byte IV plus one
  // block.
  const size_t expectedLength = protocol == protocol::kPinUvAuthProtocolTwo ? 32 : 16;
  if (pinHashEnc.size() != expectedLength) return Status(protocol::kCtap2ErrInvalidParameter);
  // A blocked key refuses before any key agreement or decryption takes place.
  if (config.pinRetries <= 0) return Status(protocol::kCtap2ErrPinBlocked);

  base::SecureBuffer secret;
  const uint8_t status = SharedSecret(protocol, request, &secret);
  if (status != protocol::kCtap2Ok) return Status(status);

  base::SecureBuffer pinHashLeft;
  // Both protocols must decrypt to 16 bytes, the left half of the SHA-256 of the PIN.
  if (!Decrypt(protocol, secret, pinHashEnc, &pinHashLeft) || pinHashLeft.size() != 16) {
    return Status(protocol::kCtap2ErrInvalidParameter);
  }
  const std::string& pin = config.pin;
  const base::SecureBuffer expected =
      Sha256Secret(std::span(reinterpret_cast<const uint8_t*>(pin.data()), pin.size()));
  // Compares those 16 bytes with the first 16 bytes of the 32-byte expected hash.
  const bool match =
      std::equal(pinHashLeft.span().begin(), pinHashLeft.span().end(), expected.span().begin());
  if (!match) {
    // A wrong PIN costs a retry and, as CTAP requires, a new key agreement key.
    --config.pinRetries;
    haveKeyAgreement_ = false;
    // With one retry left, a wrong PIN drops the counter to 0 and answers PIN_BLOCKED rather than
    // PIN_INVALID.
    return Status(config.pinRetries <= 0 ? protocol::kCtap2ErrPinBlocked
                                         : protocol::kCtap2ErrPinInvalid);
  }
  config.pinRetries = config.maxPinRetries;
  return IssueToken(config, protocol, secret, permissions, std::move(rpId));
}

ClientPinAnswer ClientPin::TokenUsingUv(const SimKeyConfig& config, uint32_t protocol,
                                        std::span<const uint8_t> request) {
  // A key without a sensor has nothing to verify with (CTAP 2.1 §6.5.5.7.3).
  if (!config.fingerprint) return {Status(protocol::kCtap2ErrNotAllowed)};
  const CborView map(request);
  uint32_t asked = 0;
  if (cbor::FindByIntKey(map, 3).empty() ||
      !cbor::GetUnsigned(cbor::FindByIntKey(map, 9), &asked)) {
    return {Status(protocol::kCtap2ErrMissingParameter)};
  }
  if (asked == 0 || asked > 0xFF) return {Status(protocol::kCtap2ErrInvalidParameter)};
  std::string rpId;
  cbor::GetTextString(cbor::FindByIntKey(map, 10), &rpId);

  base::SecureBuffer secret;
  const uint8_t status = SharedSecret(protocol, request, &secret);
  if (status != protocol::kCtap2Ok) return {Status(status)};
  // The user is asked for the finger only once the request is sound.
  const int waitMs = config.fingerprint->delayMs;
  // A configured refusal is returned as the status, still with the fingerprint delay, so the host
  // sees keepalives first.
  if (config.fingerprint->refusal != 0) return {Status(config.fingerprint->refusal), waitMs};
  return {IssueToken(config, protocol, secret, static_cast<uint8_t>(asked), std::move(rpId)),
          waitMs};
}

std::vector<uint8_t> ClientPin::IssueToken(const SimKeyConfig& config, uint32_t protocol,
                                           const base::SecureBuffer& secret, uint8_t permissions,
                                           std::string rpId) {
  const bool two = protocol == protocol::kPinUvAuthProtocolTwo;
  // Protocol one gives a 16-byte token only when the config asks for 16; protocol two always gives
  // 32.
  const size_t tokenLength = !two && config.pinTokenLength == 16 ? 16 : 32;
  // Each issue replaces the previous token, its permissions and its relying party.
  token_.Reset(tokenLength);
  tokenPermissions_ = permissions;
  tokenRpId_ = std::move(rpId);
  std::array<uint8_t, kBlock> iv{};
  if (!rng_.Fill(token_.span()) || (two && !rng_.Fill(iv))) return Status(protocol::kCtap2ErrOther);

  std::vector<uint8_t> encrypted;
  // Protocol two prefixes a random IV, so a 32-byte token gives a 48-byte ciphertext member.
  // Protocol one sends 16 or 32 bytes under a zero IV.
  if (two) encrypted.assign(iv.begin(), iv.end());
  const size_t offset = encrypted.size();
  encrypted.resize(offset + tokenLength);
  if (!two) iv = {};
  crypto::AesCbcEncryptWithIv(AesKey(protocol, secret), iv, token_.span(),
                              std::span(encrypted).subspan(offset));

  // The answer is a one-member map whose key 2 holds the encrypted token; 96 bytes leave room for
  // the 48-byte case.
  std::vector<uint8_t> buffer(96, protocol::kCtap2Ok);
  CborWriter w(buffer.data() + 1, static_cast<uint32_t>(buffer.size() - 1));
  w.WriteMapHeader(1);
  w.WriteUnsigned(2);
  w.WriteByteString(encrypted);
  return Finish(buffer, w);
}

uint8_t ClientPin::VerifyPinUvAuthParam(uint32_t protocol, std::span<const uint8_t> clientDataHash,
                                        std::span<const uint8_t> param,
                                        const std::string& rpId) const {
  // Protocol one sends the first 16 bytes of the MAC, protocol two all 32.
  const size_t expected = protocol == protocol::kPinUvAuthProtocolTwo ? 32 : 16;
  if (token_.empty() || param.size() != expected) return protocol::kCtap2ErrPinAuthInvalid;
  // The MAC is HMAC-SHA-256 of the token over clientDataHash. Protocol one's 16-byte parameter is
  // matched against the first 16 bytes of the MAC.
  const std::array<uint8_t, 32> mac = HmacSha256(token_.span(), clientDataHash);
  if (!std::equal(param.begin(), param.end(), mac.begin())) {
    return protocol::kCtap2ErrPinAuthInvalid;
  }
  // The MAC is checked before permissions, so a wrong MAC reports PIN_AUTH_INVALID even from a
  // token without the permission. A token with no relying party accepts any rpId.
  if ((tokenPermissions_ & kPermissionMakeCredential) == 0 ||
      (!tokenRpId_.empty() && tokenRpId_ != rpId)) {
    return protocol::kCtap2ErrUnauthorizedPermission;
  }
  return protocol::kCtap2Ok;
}

}  // namespace tolvane::simkey
