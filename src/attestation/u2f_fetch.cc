#include "attestation/u2f_fetch.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "attestation/certificate_report.h"
#include "attestation/fetch_constants.h"
#include "base/text.h"
#include "base/trace.h"
#include "ctap/failure_text.h"
#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"
#include "transport/gateway.h"

namespace tolvane::attestation {

namespace {

using protocol::kSwBytesRemaining;
using protocol::kSwConditionsNotSatisfied;
using protocol::kSwNoPreciseDiagnosis;
using protocol::kSwSuccess;
using protocol::kSwWrongLength;

// Registration response layout (FIDO U2F raw messages): reserved byte, user public key, key
// handle length, key handle, attestation certificate, signature.
constexpr size_t kUserKeyOffset = 1;
constexpr size_t kUserKeySize = 65;
constexpr size_t kKeyHandleLengthOffset = 66;
constexpr size_t kKeyHandleOffset = 67;

// What one fetch sends and gathers.
class RegistrationExchange {
 public:
  RegistrationExchange(transport::KeySession& session, model::ReportMessages& messages,
                       model::Clock& clock)
      : session_(session), messages_(messages), clock_(clock), start_(clock.NowMs()) {}

  // Runs the exchange loop; true with the registration data gathered, false when the fetch has
  // ended (with its message, if it has one).
  bool Run();
  const std::vector<uint8_t>& registration() const { return registration_; }
  // The user cancelled the touch wait; no REGISTER was sent after it.
  bool cancelled() const { return cancelled_; }
  // The exchange's failure that ended the fetch, if one did.
  const std::optional<base::Failure>& failure() const { return failure_; }

 private:
  bool DeadlinePassed() { return clock_.NowMs() - start_ > kU2fTouchDeadlineMs; }
  // Checked before every REGISTER: a U2F key has no keepalive to carry CTAPHID CANCEL, so the
  // wait ends on our side.
  bool CancelledByUser() {
    cancelled_ = cancelled_ || session_.JobCancelled();
    return cancelled_;
  }
  // The key's status word, its data kept for Append(); the exchange's failure, with no data.
  base::Result<uint16_t> Send(std::span<const uint8_t> request);
  // Appends to the registration data; false (and the message) beyond what we accept.
  bool Append(bool replace);
  bool RunShortForm();

  transport::KeySession& session_;
  model::ReportMessages& messages_;
  model::Clock& clock_;
  const uint32_t start_;
  std::vector<uint8_t> response_;
  std::vector<uint8_t> registration_;
  bool touchAnnounced_ = false;
  bool cancelled_ = false;
  std::optional<base::Failure> failure_;
};

base::Result<uint16_t> RegistrationExchange::Send(std::span<const uint8_t> request) {
  response_.clear();
  base::Result<transport::VendorAnswer> answer =
      transport::SendVendorMessage(session_, request, protocol::kCtapHidMsg);
  if (!answer) return answer.failure();
  response_ = std::move(answer->data);
  const uint16_t status = answer->status;
  // A U2F key says it waits for the touch with 6985 where a CTAP2 key sends a keepalive; the
  // first one goes to the same observer, so the user is asked once to touch the key.
  if (status == kSwConditionsNotSatisfied && !touchAnnounced_) {
    touchAnnounced_ = true;
    session_.NotifyKeepalive(protocol::kKeepaliveUserPresenceNeeded);
  }
  return status;
}

bool RegistrationExchange::Append(bool replace) {
  if (replace) registration_.clear();
  if (registration_.size() + response_.size() > protocol::kCtapHidMaxMessage) {
    model::AddError(messages_, kU2fGatewayFailedText);
    return false;
  }
  registration_.insert(registration_.end(), response_.begin(), response_.end());
  return true;
}

bool RegistrationExchange::RunShortForm() {
  const std::array<uint8_t, 69> request = ShortRegisterRequest();
  for (;;) {
    if (CancelledByUser()) return false;
    const base::Result<uint16_t> status = Send(request);
    if (status && *status == kSwSuccess) break;
    if (DeadlinePassed()) {
      model::AddError(messages_, kU2fShortFormTimeoutText);
      return false;
    }
    // The same rhythm as the extended form: a key waiting for its touch, or refusing for good,
    // is asked every 200 ms rather than as fast as it answers.
    clock_.SleepMs(kU2fRetryPauseMs);
  }
  return Append(/*replace=*/true);
}

bool RegistrationExchange::Run() {
  const std::array<uint8_t, 73> extended = ExtendedRegisterRequest();
  base::Result<uint16_t> status = kSwConditionsNotSatisfied;
  size_t chainRounds = 0;
  for (;;) {
    bool fromRegister = false;
    if (*status == kSwConditionsNotSatisfied) {
      if (CancelledByUser()) return false;
      chainRounds = 0;
      status = Send(extended);
      // Tested before the answer is looked at: a success after the deadline ends here too.
      if (DeadlinePassed()) {
        model::AddError(messages_, kU2fTimeoutText);
        return false;
      }
      clock_.SleepMs(kU2fRetryPauseMs);
      fromRegister = true;
    } else if ((*status >> 8) == kSwBytesRemaining) {
      // A key that keeps chaining, with or without data, is ended once the chain could no
      // longer fit the registration data.
      if (++chainRounds > kMaxGetResponseRounds) {
        base::Trace("FetchU2fCertificates: GET RESPONSE chain too long");
        model::AddError(messages_, kU2fGatewayFailedText);
        return false;
      }
      const uint8_t getResponse[] = {0x00, 0xC0, 0x00, 0x00, static_cast<uint8_t>(*status & 0xFF)};
      status = Send(getResponse);
      // The chained data counts whatever status word closes it.
      if (!Append(/*replace=*/false)) return false;
    } else if (*status == kSwWrongLength || *status == kSwNoPreciseDiagnosis) {
      return RunShortForm();
    } else {
      base::Trace(base::Format("FetchU2fCertificates: status %04X ends the fetch", *status));
      return false;
    }

    if (!status) {
      failure_ = status.failure();
      base::Trace("FetchU2fCertificates: " + ctap::FailureText(status.failure()));
      model::AddError(messages_, kU2fGatewayFailedText);
      return false;
    }
    if (*status == kSwSuccess) return fromRegister ? Append(/*replace=*/false) : true;
  }
}

// The parts of a registration response; every length checked against the data.
struct Registration {
  std::span<const uint8_t> userKey;
  std::span<const uint8_t> keyHandle;
  std::span<const uint8_t> certificate;
  std::span<const uint8_t> signature;
};

std::optional<Registration> SplitRegistration(std::span<const uint8_t> data) {
  if (data.size() < kKeyHandleOffset) return std::nullopt;
  const size_t keyHandleLength = data[kKeyHandleLengthOffset];
  const size_t certOffset = kKeyHandleOffset + keyHandleLength;
  // The certificate length comes from its SEQUENCE header, read as 30 82 and two length bytes.
  if (certOffset + 4 > data.size()) return std::nullopt;
  const auto certLength =
      static_cast<uint16_t>(4 + 256 * data[certOffset + 2] + data[certOffset + 3]);
  if (certOffset + certLength > data.size()) return std::nullopt;
  Registration parts;
  parts.userKey = data.subspan(kUserKeyOffset, kUserKeySize);
  parts.keyHandle = data.subspan(kKeyHandleOffset, keyHandleLength);
  parts.certificate = data.subspan(certOffset, certLength);
  parts.signature = data.subspan(certOffset + certLength);
  return parts;
}

// 00 || application || challenge || key handle || user public key.
std::vector<uint8_t> SignedData(const Registration& parts) {
  std::vector<uint8_t> data;
  data.reserve(1 + 32 + 32 + parts.keyHandle.size() + parts.userKey.size());
  data.push_back(0x00);
  data.insert(data.end(), U2fTestApplication.begin(), U2fTestApplication.end());
  data.insert(data.end(), U2fTestChallenge.begin(), U2fTestChallenge.end());
  data.insert(data.end(), parts.keyHandle.begin(), parts.keyHandle.end());
  data.insert(data.end(), parts.userKey.begin(), parts.userKey.end());
  return data;
}

FetchResult ReadRegistration(const FetchTarget& target, std::span<const uint8_t> data) {
  model::FetchReport& report = target.report;
  const std::optional<Registration> parts = SplitRegistration(data);
  std::optional<CertificateFields> fields;
  if (parts) fields = ParseCertificate(parts->certificate);
  if (!fields) {
    model::AddError(report.messages, kU2fBadRegistrationText);
    return {0, FetchOutcome::kFailed};
  }
  model::AttestationCertificate read =
      ReadCertificate(parts->certificate, std::move(*fields), target.certFilePath,
                      target.hardwareAaguid, report.messages);
  // The one certificate of a registration is the one that signed it.
  read.signatureValid = SignatureVerifies(read.fields, SignedData(*parts), parts->signature);
  report.presented.emplace_back(parts->certificate.begin(), parts->certificate.end());
  report.certificates.push_back(std::move(read));
  return {1, FetchOutcome::kRendered};
}

}  // namespace

std::array<uint8_t, 73> ExtendedRegisterRequest() {
  std::array<uint8_t, 73> request{0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x40};
  std::copy(U2fTestChallenge.begin(), U2fTestChallenge.end(), request.begin() + 7);
  std::copy(U2fTestApplication.begin(), U2fTestApplication.end(), request.begin() + 39);
  // Le 00 00 closes it: the array's last two bytes are already zero.
  return request;
}

std::array<uint8_t, 69> ShortRegisterRequest() {
  std::array<uint8_t, 69> request{0x00, 0x01, 0x03, 0x00, 0x40};
  std::copy(U2fTestChallenge.begin(), U2fTestChallenge.end(), request.begin() + 5);
  std::copy(U2fTestApplication.begin(), U2fTestApplication.end(), request.begin() + 37);
  return request;
}

FetchResult FetchU2fCertificates(transport::KeySession& session, const FetchTarget& target,
                                 model::Clock& clock) {
  base::Trace("FetchU2fCertificates start...");
  RegistrationExchange exchange(session, target.report.messages, clock);
  if (!exchange.Run()) {
    if (exchange.cancelled()) base::Trace("FetchU2fCertificates: cancelled");
    return {0, exchange.cancelled() ? FetchOutcome::kCancelled : FetchOutcome::kFailed,
            exchange.failure()};
  }
  return ReadRegistration(target, exchange.registration());
}

}  // namespace tolvane::attestation
