#include "attestation/fido2_fetch.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "attestation/certificate_report.h"
#include "attestation/fetch_constants.h"
#include "base/secure_buffer.h"
#include "base/text.h"
#include "base/trace.h"
#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "ctap/failure_text.h"
#include "ctap/pin_protocol.h"
#include "ctap/pin_protocol_choice.h"
#include "ctap/status_text.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "transport/gateway.h"

namespace tolvane::attestation {

namespace {

// ISO 7816 SELECT by name of the FIDO application A0000006472F0001.
constexpr uint8_t kSelectFidoApplet[] = {0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00,
                                         0x00, 0x06, 0x47, 0x2F, 0x00, 0x01};

void SelectFidoApplet(transport::KeySession& session) {
  // The answer does not matter: keys without the applet still speak CTAP2.
  transport::SendVendorMessage(session, kSelectFidoApplet, protocol::kCtapHidCbor);
}

// The content of a byte string, or an empty span when the item is missing or of another type.
std::span<const uint8_t> ByteStringAt(cbor::CborView item) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (cbor::DecodeHeader(item).majorType != 2 || !cbor::GetByteString(item, &bytes, &length)) {
    return {};
  }
  return {bytes, length};
}

// Whether the key said no in words of its own (a status, a CTAPHID error, an agreement key that
// is no CBOR we can read): an error. What we made of its answer or its silence (a key pulled out,
// an unreadable token, a failed key agreement) is a warning.
bool KeySaidNo(const base::Failure& failure) {
  using base::FailureKind;
  return failure.Is(FailureKind::kCtapStatus) || failure.Is(FailureKind::kCtapHidError) ||
         failure.Is(FailureKind::kChannelRefused) ||
         (failure.Is(FailureKind::kMalformed) && failure.code != 0);
}

// A wrong PIN costs one of a small number of attempts before the key blocks itself; the user
// should know how many are left before trying again.
std::string PinInvalidText(const base::Result<uint32_t>& retries) {
  std::string text = ctap::GetStatusText(protocol::kCtap2ErrPinInvalid);
  if (retries) text += base::Format(" %u attempt%s left.", *retries, *retries == 1 ? "" : "s");
  return text;
}

// The token of the test registration: it may make credentials for the test relying party only.
ctap::TokenScope TestTokenScope() {
  return {ctap::kPermissionMakeCredential, kTestRelyingPartyId};
}

// pinUvAuthParam over the test clientDataHash from a token, which is wiped.
PinUvAuthParam AuthenticateWith(const ctap::PinUvAuthProtocol& pinProtocol,
                                base::SecureBuffer& token) {
  PinUvAuthParam auth{pinProtocol.Authenticate(token, TestClientDataHash), pinProtocol.Number()};
  token.Wipe();
  return auth;
}

// Asks for the PIN and turns it into pinUvAuthParam over the test clientDataHash. Nothing when
// the fetch goes on; otherwise how it ended, its message (if it has one) in `messages`, and in
// `ended` the failure of the PIN exchange when that is what ended it.
std::optional<FetchOutcome> AcquirePinAuth(transport::KeySession& session, model::Prompts& prompts,
                                           model::ReportMessages& messages,
                                           const ctap::PinUvAuthProtocol& pinProtocol,
                                           const ctap::TokenScope* scope, PinUvAuthParam* auth,
                                           std::optional<base::Failure>* ended) {
  base::Result<base::SecureBuffer> token = base::MakeFailure(base::FailureKind::kPinNotGiven);
  {
    base::SecureBuffer pin;
    // Closed dialog or no input: the user has been asked and said nothing more.
    if (!prompts.AskPin(&pin)) return FetchOutcome::kPinNotGiven;
    if (pin.empty()) {
      model::AddWarning(messages, ctap::kPinEmptyText);
      return FetchOutcome::kPinRefused;
    }
    token = ctap::GetPinToken(session, pin, pinProtocol, scope);
  }
  if (token) {
    *auth = AuthenticateWith(pinProtocol, *token);
    return std::nullopt;
  }
  const base::Failure& failure = token.failure();
  *ended = failure;
  if (failure.IsCtapStatus(protocol::kCtap2ErrPinInvalid)) {
    model::AddError(messages, PinInvalidText(ctap::GetPinRetries(session, pinProtocol)));
    return FetchOutcome::kPinRefused;
  }
  if (KeySaidNo(failure)) {
    model::AddError(messages, ctap::FailureText(failure));
  } else {
    model::AddWarning(messages, ctap::FailureText(failure));
  }
  return ctap::IsPinRefusal(failure) ? FetchOutcome::kPinRefused : FetchOutcome::kFailed;
}

// What came of asking the key for a token by its fingerprint.
enum class UvAttempt { kGranted, kRefused, kCancelled, kNoAnswer };

UvAttempt AcquireUvAuth(transport::KeySession& session, const FetchTarget& target,
                        const ctap::PinUvAuthProtocol& pinProtocol, PinUvAuthParam* auth,
                        base::Failure* noAnswer) {
  if (target.status) target.status(kVerifyFingerprintText);
  base::Result<base::SecureBuffer> token =
      ctap::GetPinUvAuthTokenUsingUv(session, pinProtocol, TestTokenScope());
  if (target.status) target.status("");
  if (token) {
    *auth = AuthenticateWith(pinProtocol, *token);
    return UvAttempt::kGranted;
  }
  const base::Failure& failure = token.failure();
  if (failure.IsCtapStatus(protocol::kCtap2ErrKeepaliveCancel)) return UvAttempt::kCancelled;
  if (ctap::IsNoAnswer(failure) || failure.Is(base::FailureKind::kRemoved)) {
    *noAnswer = failure;
    return UvAttempt::kNoAnswer;
  }
  // A finger that did not match, a sensor that is blocked or a user who declined: the PIN can
  // still do what the fingerprint did not.
  base::Trace(base::Format("FetchFido2Certificates: no token by fingerprint (%d)",
                           static_cast<int>(failure.code)));
  // A token that cannot be read, or a key agreement that failed, is no refusal of the finger
  // either, but the PIN may still get one.
  return UvAttempt::kRefused;
}

// A map with no members: the statement of the attestation format "none".
bool IsEmptyMap(cbor::CborView item) {
  const cbor::CborHeader header = cbor::DecodeHeader(item);
  return header.majorType == 5 && header.headerLength != 0 && header.argument == 0;
}

FetchResult ReadAttestation(const FetchTarget& target, cbor::CborView response) {
  model::FetchReport& report = target.report;
  const std::span<const uint8_t> authData = ByteStringAt(cbor::FindByIntKey(response, 2));
  if (authData.empty()) {
    model::AddWarning(report.messages, kUnreadableAnswerText);
    return {0, FetchOutcome::kFailed};
  }
  model::Fido2Attestation kept{{authData.begin(), authData.end()}, {}};
  std::string format;
  if (cbor::GetTextString(cbor::FindByIntKey(response, 1), &format)) {
    kept.format = base::SanitizeUntrustedText(format);
  }
  report.attestation = std::move(kept);
  // Authenticator data of any length is signed in full, followed by the clientDataHash.
  std::vector<uint8_t> signedData(authData.begin(), authData.end());
  signedData.insert(signedData.end(), TestClientDataHash.begin(), TestClientDataHash.end());

  const cbor::CborView attStmt = cbor::FindByIntKey(response, 3);
  const std::span<const uint8_t> signature = ByteStringAt(cbor::FindByTextKey(attStmt, "sig"));
  if (signature.empty()) {
    // Format "none" attests nothing, and says so; a statement without its signature is broken.
    if (IsEmptyMap(attStmt)) return {0, FetchOutcome::kNoCertificate};
    model::AddWarning(report.messages, kUnreadableAnswerText);
    return {0, FetchOutcome::kFailed};
  }

  const cbor::CborView x5c = cbor::FindByTextKey(attStmt, "x5c");
  bool anyCertificate = false;
  int rendered = 0;
  if (cbor::ItemSize(x5c) != 0) {
    for (uint32_t i = 0; i < kMaxFido2Certificates; ++i) {
      const cbor::CborView element = cbor::ElementAt(x5c, i);
      if (cbor::DecodeHeader(element).majorType != 2) continue;
      anyCertificate = true;
      const std::span<const uint8_t> der = ByteStringAt(element);
      if (ReadAttestationCertificate(report, der, signedData, signature, target.certFilePath,
                                     target.hardwareAaguid) == 0) {
        ++rendered;
      }
    }
  }
  // No x5c, or one with nothing that could be a certificate among the elements we show.
  if (!anyCertificate) {
    model::AddWarning(report.messages, kNoCertificateText);
    return {0, FetchOutcome::kNoCertificate};
  }
  return {rendered, rendered > 0 ? FetchOutcome::kRendered : FetchOutcome::kFailed};
}

}  // namespace

Fido2Authorization Fido2Authorization::FromInfo(const ctap::AuthenticatorInfo* info,
                                                bool clientPinSet) {
  Fido2Authorization authorization;
  authorization.clientPinSet = clientPinSet;
  if (info != nullptr) {
    authorization.pinUvAuthProtocols = info->pinUvAuthProtocols;
    authorization.pinUvAuthToken = info->Option("pinUvAuthToken") == ctap::OptionValue::kTrue;
    authorization.builtInUv = info->Option("uv") == ctap::OptionValue::kTrue;
  }
  return authorization;
}

std::vector<uint8_t> BuildTestMakeCredentialRequest(const PinUvAuthParam* auth) {
  // Written into the most one message carries, then cut to what was written.
  std::vector<uint8_t> request(protocol::kCtapHidMaxMessage);
  request[0] = protocol::kCtap2MakeCredential;
  cbor::CborWriter writer(request.data() + 1, static_cast<uint32_t>(request.size() - 1));
  writer.WriteMapHeader(auth != nullptr ? 6 : 4);
  writer.WriteUnsigned(1);  // clientDataHash
  writer.WriteByteString(TestClientDataHash);
  writer.WriteUnsigned(2);  // rp
  writer.WriteMapHeader(2);
  writer.WriteTextString("id");
  writer.WriteTextString(kTestRelyingPartyId);
  writer.WriteTextString("name");
  writer.WriteTextString(kTestRelyingPartyName);
  writer.WriteUnsigned(3);  // user
  writer.WriteMapHeader(3);
  writer.WriteTextString("id");
  writer.WriteByteString(TestUserId);
  writer.WriteTextString("name");
  writer.WriteTextString(kTestUserName);
  writer.WriteTextString("displayName");
  writer.WriteTextString(kTestUserDisplayName);
  writer.WriteUnsigned(4);  // pubKeyCredParams
  writer.WriteArrayHeader(1);
  writer.WriteMapHeader(2);
  writer.WriteTextString("alg");
  writer.WriteNegative(-7);  // ES256
  writer.WriteTextString("type");
  writer.WriteTextString("public-key");
  if (auth != nullptr) {
    writer.WriteUnsigned(8);
    writer.WriteByteString(auth->param);
    writer.WriteUnsigned(9);
    writer.WriteUnsigned(auth->protocol);
  }
  request.resize(1 + writer.used());
  return request;
}

FetchResult FetchFido2Certificates(transport::KeySession& session, const FetchTarget& target,
                                   const Fido2Authorization& authorization) {
  base::Trace("FetchFido2Certificates start...");
  SelectFidoApplet(session);

  const std::unique_ptr<ctap::PinUvAuthProtocol> pinProtocol =
      ctap::ChoosePinUvAuthProtocol(authorization.pinUvAuthProtocols);
  std::optional<PinUvAuthParam> auth;
  if (authorization.allowBuiltInUv && authorization.builtInUv && authorization.pinUvAuthToken) {
    PinUvAuthParam byFingerprint;
    base::Failure noAnswer;
    switch (AcquireUvAuth(session, target, *pinProtocol, &byFingerprint, &noAnswer)) {
      case UvAttempt::kGranted: auth = std::move(byFingerprint); break;
      case UvAttempt::kCancelled: return {0, FetchOutcome::kCancelled};
      case UvAttempt::kNoAnswer:
        model::AddWarning(target.report.messages,
                          ctap::FailureText(noAnswer, kFingerprintNoAnswerText));
        return {0, FetchOutcome::kFailed, noAnswer};
      case UvAttempt::kRefused: break;
    }
  }
  if (!auth && authorization.clientPinSet) {
    // A CTAP 2.1 key gives a token bound to the test relying party; an older one a plain token.
    const ctap::TokenScope scope = TestTokenScope();
    PinUvAuthParam byPin;
    std::optional<base::Failure> failure;
    const std::optional<FetchOutcome> ended =
        AcquirePinAuth(session, target.prompts, target.report.messages, *pinProtocol,
                       authorization.pinUvAuthToken ? &scope : nullptr, &byPin, &failure);
    if (ended) return {0, *ended, failure};
    auth = std::move(byPin);
  }
  const std::vector<uint8_t> request = BuildTestMakeCredentialRequest(auth ? &*auth : nullptr);

  const base::Result<std::vector<uint8_t>> answer = transport::SendCborCommand(session, request);
  if (!answer) {
    const base::Failure& failure = answer.failure();
    // The user asked for the cancel (the window's Cancel sends CTAPHID CANCEL): no message.
    if (failure.IsCtapStatus(protocol::kCtap2ErrKeepaliveCancel)) {
      return {0, FetchOutcome::kCancelled, failure};
    }
    if (KeySaidNo(failure)) {
      model::AddError(target.report.messages, ctap::FailureText(failure));
      return {0, ctap::IsPinRefusal(failure) ? FetchOutcome::kPinRefused : FetchOutcome::kFailed,
              failure};
    }
    model::AddWarning(target.report.messages, ctap::FailureText(failure, kNoAnswerText));
    return {0, FetchOutcome::kFailed, failure};
  }
  return ReadAttestation(target,
                         cbor::CborView(answer->data(), static_cast<uint32_t>(answer->size())));
}

}  // namespace tolvane::attestation
