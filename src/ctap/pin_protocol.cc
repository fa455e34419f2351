#include "ctap/pin_protocol.h"

#include <algorithm>

#include "base/trace.h"
#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "crypto/digest.h"
#include "ctap/failure_text.h"
#include "ctap/pin_key_agreement.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "transport/gateway.h"

namespace tolvane::ctap {

namespace {

using base::FailureKind;
using base::MakeFailure;

// One authenticatorClientPIN exchange. Request and answer carry pinHashEnc and the encrypted
// token, so both live in buffers that wipe themselves.
class ClientPinExchange {
 public:
  explicit ClientPinExchange(transport::KeySession& session) : session_(session) {
    request_[0] = protocol::kCtap2ClientPin;
  }

  // A writer for the request's CBOR map, after the command byte.
  cbor::CborWriter Writer() {
    return cbor::CborWriter(request_.data() + 1, static_cast<uint32_t>(request_.size() - 1));
  }
  // Sends the request of `writer`. The answer of the last request is wiped first: the
  // getPINToken answer must never be read from what getKeyAgreement left.
  base::Status Send(const cbor::CborWriter& writer) {
    answer_.Wipe();
    base::Result<base::SecureBuffer> answer =
        transport::SendSecretCborCommand(session_, {request_.data(), 1 + writer.used()});
    if (!answer) return answer.failure();
    answer_ = std::move(*answer);
    return base::Status::Ok();
  }
  std::span<const uint8_t> Answer() const { return answer_.span(); }

 private:
  transport::KeySession& session_;
  // Written into the most one message carries; what is sent is what was written.
  base::SecureBuffer request_{protocol::kCtapHidMaxMessage};
  base::SecureBuffer answer_;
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
base::Status AgreeWithKey(ClientPinExchange& exchange, const PinUvAuthProtocol& protocol,
                          PinKeyMaterial* material) {
  cbor::CborWriter keyAgreement = exchange.Writer();
  WriteSubCommand(keyAgreement, 2, protocol.Number(), protocol::kClientPinGetKeyAgreement);
  if (base::Status sent = exchange.Send(keyAgreement); !sent) return sent;
  return protocol.DeriveSharedSecret(exchange.Answer(), material);
}

// The token of a token subcommand's answer, decrypted.
base::Result<base::SecureBuffer> ReadToken(const ClientPinExchange& exchange,
                                           const PinUvAuthProtocol& protocol,
                                           const PinKeyMaterial& material) {
  const std::span<const uint8_t> encrypted = EncryptedToken(exchange.Answer());
  if (encrypted.empty()) return MakeFailure(FailureKind::kMalformed, 0, kPinTokenUnreadableText);
  base::SecureBuffer token;
  if (base::Status decrypted = protocol.DecryptToken(material.sharedSecret, encrypted, &token);
      !decrypted) {
    return decrypted.failure();
  }
  base::Trace("GetPinToken: token received");
  return token;
}

// pinHashEnc of the PIN under the agreed secret.
base::Status EncryptPin(const PinUvAuthProtocol& protocol, const PinKeyMaterial& material,
                        const base::SecureBuffer& pinUtf8, base::SecureBuffer* pinHashEnc) {
  base::SecureBuffer pinHash(crypto::kSha256Size);
  if (const int ret = crypto::Sha256(pinUtf8.span(), pinHash.span()); ret != 0) {
    return CryptoFailure(ret);
  }
  return protocol.EncryptPinHash(material.sharedSecret, pinHash, pinHashEnc);
}

}  // namespace

base::Result<base::SecureBuffer> GetPinToken(transport::KeySession& session,
                                             const base::SecureBuffer& pinUtf8,
                                             const PinUvAuthProtocol& protocol,
                                             const TokenScope* scope) {
  if (pinUtf8.empty()) return MakeFailure(FailureKind::kPinNotGiven, 0, kPinEmptyText);

  ClientPinExchange exchange(session);
  PinKeyMaterial material;
  if (base::Status agreed = AgreeWithKey(exchange, protocol, &material); !agreed) {
    return agreed.failure();
  }
  base::SecureBuffer pinHashEnc;
  if (base::Status encrypted = EncryptPin(protocol, material, pinUtf8, &pinHashEnc); !encrypted) {
    return encrypted.failure();
  }
  cbor::CborWriter getPinToken = exchange.Writer();
  WriteTokenUsingPin(getPinToken, protocol.Number(), material, pinHashEnc, scope);
  if (base::Status sent = exchange.Send(getPinToken); !sent) return sent.failure();
  return ReadToken(exchange, protocol, material);
}

base::Result<base::SecureBuffer> GetPinUvAuthTokenUsingUv(transport::KeySession& session,
                                                          const PinUvAuthProtocol& protocol,
                                                          const TokenScope& scope) {
  ClientPinExchange exchange(session);
  PinKeyMaterial material;
  if (base::Status agreed = AgreeWithKey(exchange, protocol, &material); !agreed) {
    return agreed.failure();
  }
  cbor::CborWriter request = exchange.Writer();
  WriteSubCommand(request, 5, protocol.Number(),
                  protocol::kClientPinGetPinUvAuthTokenUsingUvWithPermissions);
  WritePlatformKey(request, material);
  WriteScope(request, scope);
  if (base::Status sent = exchange.Send(request); !sent) return sent.failure();
  return ReadToken(exchange, protocol, material);
}

base::Result<uint32_t> GetPinRetries(transport::KeySession& session,
                                     const PinUvAuthProtocol& protocol) {
  ClientPinExchange exchange(session);
  cbor::CborWriter request = exchange.Writer();
  WriteSubCommand(request, 2, protocol.Number(), protocol::kClientPinGetPinRetries);
  if (base::Status sent = exchange.Send(request); !sent) return sent.failure();
  uint32_t retries = 0;
  if (!cbor::GetUnsigned(cbor::FindByIntKey(cbor::CborView(exchange.Answer()), 3), &retries)) {
    return MakeFailure(FailureKind::kMalformed, 0, "getPINRetries answer without retries");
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
