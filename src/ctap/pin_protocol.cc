#include "ctap/pin_protocol.h"

#include <algorithm>

#include "base/trace.h"
#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "crypto/digest.h"
#include "protocol/ctap2.h"
#include "transport/gateway.h"

namespace tolvane::ctap {

namespace {

constexpr size_t kRequestCapacity = 1024;
constexpr size_t kResponseCapacity = 1024;

// One authenticatorClientPIN exchange. Request and answer carry pinHashEnc and the encrypted
// token, so both live in buffers that wipe themselves.
class ClientPinExchange {
 public:
  explicit ClientPinExchange(transport::HidDeviceList& list) : list_(list) {
    request_[0] = protocol::kCtap2ClientPin;
  }

  // A writer for the request's CBOR map, after the command byte.
  cbor::CborWriter Writer() {
    return cbor::CborWriter(request_.data() + 1, static_cast<uint32_t>(request_.size() - 1));
  }
  // Sends the request of `writer`; the key's status, or the gateway's failure. The answer
  // buffer is cleared first and an answer that does not fit it is a failure: the getPINToken
  // answer must never be read from what getKeyAgreement left there.
  int Send(const cbor::CborWriter& writer) {
    return transport::SendCborCommandInto(list_.session(), {request_.data(), 1 + writer.used()},
                                          response_.span(), &length_);
  }
  std::span<const uint8_t> Answer() const { return {response_.data(), length_}; }

 private:
  transport::HidDeviceList& list_;
  base::SecureBuffer request_{kRequestCapacity};
  base::SecureBuffer response_{kResponseCapacity};
  size_t length_ = 0;
};

// The head every authenticatorClientPIN request starts with: a map of `entries` members, the
// first two pinUvAuthProtocol (1) and subCommand (2).
void WriteSubCommand(cbor::CborWriter& writer, uint32_t entries, uint32_t protocol,
                     uint32_t subCommand) {
  writer.WriteMapHeader(entries);
  writer.WriteUnsigned(1);
  writer.WriteUnsigned(protocol);
  writer.WriteUnsigned(2);
  writer.WriteUnsigned(subCommand);
}

// Member 3, keyAgreement: our public key as COSE_Key (kty EC2, alg ECDH-ES+HKDF-256, crv P-256).
void WritePlatformKey(cbor::CborWriter& writer, const PinKeyMaterial& material) {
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
}

// Members 9 (permissions) and 10 (rpId) of the token subcommands with permissions.
void WriteScope(cbor::CborWriter& writer, const TokenScope& scope) {
  writer.WriteUnsigned(9);
  writer.WriteUnsigned(scope.permissions);
  writer.WriteUnsigned(10);
  writer.WriteTextString(scope.rpId);
}

// getPINToken (5): pinUvAuthProtocol, subCommand, keyAgreement, pinHashEnc; with a scope
// getPinUvAuthTokenUsingPinWithPermissions (9), which adds permissions and rpId.
void WriteTokenUsingPin(cbor::CborWriter& writer, uint32_t protocol, const PinKeyMaterial& material,
                        const base::SecureBuffer& pinHashEnc, const TokenScope* scope) {
  if (scope == nullptr) {
    WriteSubCommand(writer, 4, protocol, protocol::kClientPinGetPinToken);
  } else {
    WriteSubCommand(writer, 6, protocol,
                    protocol::kClientPinGetPinUvAuthTokenUsingPinWithPermissions);
  }
  WritePlatformKey(writer, material);
  writer.WriteUnsigned(6);
  writer.WriteByteString(pinHashEnc.span());
  if (scope != nullptr) WriteScope(writer, *scope);
}

// The pinTokenEnc byte string (member 2) of a getPINToken answer; empty when there is none.
std::span<const uint8_t> EncryptedToken(std::span<const uint8_t> answer) {
  const cbor::CborView item = cbor::FindByIntKey(cbor::CborView(answer), 2);
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (cbor::DecodeHeader(item).majorType != 2 || !cbor::GetByteString(item, &bytes, &length)) {
    return {};
  }
  return {bytes, length};
}

// getKeyAgreement, then the shared secret with the key's agreement key.
int AgreeWithKey(ClientPinExchange& exchange, const PinUvAuthProtocol& protocol,
                 PinKeyMaterial* material) {
  cbor::CborWriter keyAgreement = exchange.Writer();
  WriteSubCommand(keyAgreement, 2, protocol.Number(), protocol::kClientPinGetKeyAgreement);
  const int ret = exchange.Send(keyAgreement);
  if (ret != 0) return ret;
  return protocol.DeriveSharedSecret(exchange.Answer(), material);
}

// The token of a token subcommand's answer, decrypted; -1 when there is none.
int ReadToken(const ClientPinExchange& exchange, const PinUvAuthProtocol& protocol,
              const PinKeyMaterial& material, base::SecureBuffer* token) {
  const std::span<const uint8_t> encrypted = EncryptedToken(exchange.Answer());
  if (encrypted.empty()) return -1;
  const int ret = protocol.DecryptToken(material.sharedSecret, encrypted, token);
  if (ret != 0) return ret;
  base::Trace("GetPinToken: token received");
  return 0;
}

}  // namespace

int GetPinToken(transport::HidDeviceList& list, const base::SecureBuffer& pinUtf8,
                base::SecureBuffer* token, const PinUvAuthProtocol& protocol,
                const TokenScope* scope) {
  if (token == nullptr) return -1;
  token->Wipe();
  if (pinUtf8.empty()) return -1;

  ClientPinExchange exchange(list);
  PinKeyMaterial material;
  int ret = AgreeWithKey(exchange, protocol, &material);
  if (ret != 0) return ret;

  base::SecureBuffer pinHashEnc;
  {
    base::SecureBuffer pinHash(crypto::kSha256Size);
    ret = crypto::Sha256(pinUtf8.span(), pinHash.span());
    if (ret != 0) return ret;
    ret = protocol.EncryptPinHash(material.sharedSecret, pinHash, &pinHashEnc);
    if (ret != 0) return ret;
  }

  cbor::CborWriter getPinToken = exchange.Writer();
  WriteTokenUsingPin(getPinToken, protocol.Number(), material, pinHashEnc, scope);
  ret = exchange.Send(getPinToken);
  if (ret != 0) return ret;
  return ReadToken(exchange, protocol, material, token);
}

int GetPinUvAuthTokenUsingUv(transport::HidDeviceList& list, const PinUvAuthProtocol& protocol,
                             const TokenScope& scope, base::SecureBuffer* token) {
  if (token == nullptr) return -1;
  token->Wipe();
  ClientPinExchange exchange(list);
  PinKeyMaterial material;
  int ret = AgreeWithKey(exchange, protocol, &material);
  if (ret != 0) return ret;

  cbor::CborWriter request = exchange.Writer();
  WriteSubCommand(request, 5, protocol.Number(),
                  protocol::kClientPinGetPinUvAuthTokenUsingUvWithPermissions);
  WritePlatformKey(request, material);
  WriteScope(request, scope);
  ret = exchange.Send(request);
  if (ret != 0) return ret;
  return ReadToken(exchange, protocol, material, token);
}

std::optional<uint32_t> GetPinRetries(transport::HidDeviceList& list,
                                      const PinUvAuthProtocol& protocol) {
  ClientPinExchange exchange(list);
  cbor::CborWriter request = exchange.Writer();
  WriteSubCommand(request, 2, protocol.Number(), protocol::kClientPinGetPinRetries);
  if (exchange.Send(request) != 0) return std::nullopt;
  uint32_t retries = 0;
  if (!cbor::GetUnsigned(cbor::FindByIntKey(cbor::CborView(exchange.Answer()), 3), &retries)) {
    return std::nullopt;
  }
  return retries;
}

std::array<uint8_t, 16> ComputePinAuth(const base::SecureBuffer& token,
                                       std::span<const uint8_t> clientDataHash) {
  const std::vector<uint8_t> mac = PinProtocolOne().Authenticate(token, clientDataHash);
  std::array<uint8_t, 16> pinAuth{};
  std::copy_n(mac.begin(), pinAuth.size(), pinAuth.begin());
  return pinAuth;
}

}  // namespace tolvane::ctap
