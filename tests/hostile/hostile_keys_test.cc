// The survey and both certificate fetches against keys that misbehave on purpose: at the CTAPHID
// framing, in their CBOR, in their U2F registration and in their configuration block. Every
// scenario checks how the survey went, what the user is shown, what the lists hold afterwards,
// and that the run ended within its bound, counted in messages the key received, keepalives read
// and virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "attestation/fido2_fetch.h"
#include "attestation/temp_dir.h"
#include "attestation/u2f_fetch.h"
#include "ctap/status_text.h"
#include "hostile/hostile_answers.h"
#include "model/window_state.h"
#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "survey/device_survey.h"
#include "transport/gateway.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::hostile {
namespace {

using simkey::AnswerRule;
using simkey::HookAnswer;
using simkey::SimKeyConfig;
using simkey::SimRequest;
using survey::SurveyOutcome;
using test_support::ScriptedPrompts;
using Rows = std::vector<model::ReportList::Row>;

// Short limits so that a silent or stalling key fails an exchange quickly.
constexpr transport::ExchangeLimits kLimits{.silenceTimeoutMs = 200, .keepaliveBudgetMs = 500};
constexpr int kKeepaliveIntervalMs = 50;
// Every reading of the fake clock moves it on by this much, so that a loop that polls the clock
// without sleeping still meets its deadline.
constexpr uint32_t kClockStepMs = 10;
// The U2F fetch ends at most one pass after its ten-second deadline: a 200 ms pause and two
// readings of the clock.
constexpr uint32_t kU2fClockBoundMs = 10000 + 200 + 2 * kClockStepMs;
constexpr char kPin[] = "123456";

constexpr char kFailed3333[] = "Fetch certifications failed3333!";
constexpr char kFailed4444[] = "Fetch certifications failed4444!";
constexpr char kFailed6666[] = "Fetch certifications failed6666!";
constexpr char kAaguidMismatch[] =
    "The aagid in the certificate is inconsistent with the hardinfo!";
// What the FIDO2 fetch says when makeCredential fails: the key's refusal of a request without a
// PIN (it has one), or no answer that could be read.
const std::string kPinRequired = ctap::GetStatusText(protocol::kCtap2ErrPinRequired);
const std::string kChannelBusy = ctap::GetStatusText(protocol::kCtapHidErrChannelBusy);

// What the hardware list holds after the survey, in terms of the healthy key's rows.
enum class Hardware {
  kIdentity,       // the four identity rows and the four-space row: every vendor query failed
  kBeforeGetInfo,  // every row up to the authenticatorGetInfo rows
  kComplete,       // the same rows as the healthy key's
};

// The survey's messages on the healthy demo key: INIT, 13 vendor APDUs, getInfo and the
// configuration read. The fetches: SELECT, getKeyAgreement, getPINToken, makeCredential; one
// REGISTER.
constexpr size_t kHealthySurveyMessages = 16;
// When every vendor query fails at its first APDU: INIT, eight first APDUs and getInfo.
constexpr size_t kDeadSurveyMessages = 10;
// A key given up on sees nothing after the exchange that gave up: only the INIT when that was
// the one, else the INIT and the first vendor APDU.
constexpr size_t kGivenUpAtInit = 1;
constexpr size_t kGivenUpAtFirstQuery = 2;
constexpr size_t kHealthyFido2Messages = 4;
constexpr size_t kHealthyU2fMessages = 1;

struct Scenario {
  std::string name;
  std::function<void(SimKeyConfig&)> setup;

  // The survey. kKeyDidNotAnswer and kKeyRemoved come with their warnings; the other outcomes
  // show nothing.
  SurveyOutcome outcome = SurveyOutcome::kSurveyed;
  Hardware hardware = Hardware::kComplete;
  std::optional<Rows> getInfoRows;  // replaces the healthy getInfo rows after kBeforeGetInfo
  std::optional<Rows> keyInfoRows;  // none: the healthy configuration rows (only after getInfo)
  size_t maxSurveyMessages = kHealthySurveyMessages;

  // The FIDO2 fetch: the PIN is asked when the survey saw clientPin.
  bool fido2 = true;
  std::vector<std::string> fido2Errors;
  std::vector<std::string> fido2Warnings;
  std::vector<std::string> fido2Verify;  // "Verify Result" of each rendered certificate block
  size_t maxFido2Messages = kHealthyFido2Messages;

  // The U2F fetch.
  bool u2f = true;
  std::vector<std::string> u2fErrors;
  std::string u2fVerify;  // "" when only the tip rows remain
  size_t maxU2fMessages = kHealthyU2fMessages;

  // The key sends keepalives: at most this many in all (0: none allowed).
  size_t maxKeepalives = 0;
  bool keyGone = false;   // the key is unplugged by the end
  bool onlyInit = false;  // INIT is all that ever reaches the key
};

// gtest names a parameter by its printout; the struct's bytes would be noise.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// ---- scenario helpers ----------------------------------------------------------------------

// Silence, error frames and the like: nothing a vendor query or getInfo needs gets through.
Scenario Dead(std::string name, std::function<void(SimKeyConfig&)> setup) {
  Scenario s;
  s.name = std::move(name);
  s.setup = std::move(setup);
  s.outcome = SurveyOutcome::kKeyDidNotAnswer;
  s.hardware = Hardware::kIdentity;
  s.keyInfoRows = Rows{};
  s.maxSurveyMessages = kDeadSurveyMessages;
  s.maxFido2Messages = 2;  // SELECT and makeCredential without a PIN
  s.fido2Warnings = {attestation::kNoAnswerText};
  s.u2fErrors = {kFailed3333};
  return s;
}

// A dead key that the survey gives up on after `messages` messages.
Scenario GivenUp(std::string name, std::function<void(SimKeyConfig&)> setup, size_t messages) {
  Scenario s = Dead(std::move(name), std::move(setup));
  s.maxSurveyMessages = messages;
  return s;
}

// Only answers longer than one packet fail: every vendor answer is short, getInfo is not.
Scenario LongAnswersFail(std::string name, std::function<void(SimKeyConfig&)> setup) {
  Scenario s;
  s.name = std::move(name);
  s.setup = std::move(setup);
  s.hardware = Hardware::kBeforeGetInfo;
  s.keyInfoRows = Rows{};
  // No clientPin seen, so makeCredential goes without a PIN and the key refuses it (one packet).
  s.maxFido2Messages = 2;
  s.fido2Errors = {kPinRequired};
  s.u2fErrors = {kFailed3333};
  return s;
}

// A healthy run: the survey and both fetches as on a well-behaved key.
Scenario Healthy(std::string name, std::function<void(SimKeyConfig&)> setup) {
  Scenario s;
  s.name = std::move(name);
  s.setup = std::move(setup);
  s.fido2Verify = {"YES"};
  s.u2fVerify = "YES";
  return s;
}

// A survey with the given getInfo rows in place of the healthy ones; clientPin is not seen, so
// the FIDO2 fetch goes without a PIN and the key refuses it; the U2F certificate carries an
// AAGUID the survey did not find.
Scenario GetInfoReplaced(std::string name, std::vector<uint8_t> answer, Rows rows) {
  Scenario s;
  s.name = std::move(name);
  s.setup = [answer](SimKeyConfig& c) {
    c.rules.push_back(AnswerRule::Replace(0x90, {0x04}, answer));
  };
  s.hardware = Hardware::kBeforeGetInfo;
  s.getInfoRows = std::move(rows);
  s.maxFido2Messages = 2;
  s.fido2Errors = {kPinRequired};
  s.u2fErrors = {kAaguidMismatch};
  s.u2fVerify = "YES";
  return s;
}

// Answers makeCredential (whatever its pinAuth) with `answer`.
std::function<void(SimKeyConfig&)> MakeCredentialAnswers(std::vector<uint8_t> answer) {
  return [answer](SimKeyConfig& c) {
    c.hook = [answer](const SimRequest& r) -> std::optional<HookAnswer> {
      if (!IsMakeCredential(r)) return std::nullopt;
      return HookAnswer{false, 0, answer};
    };
  };
}

// A FIDO2 fetch that makes the key answer makeCredential with `answer`.
Scenario Fido2Answer(std::string name, std::vector<uint8_t> answer,
                     std::vector<std::string> verify = {}) {
  Scenario s;
  s.name = std::move(name);
  s.setup = MakeCredentialAnswers(std::move(answer));
  s.fido2Verify = std::move(verify);
  s.u2f = false;
  return s;
}

// The same with an answer from which no attestation can be read.
Scenario Fido2Unreadable(std::string name, std::vector<uint8_t> answer) {
  Scenario s = Fido2Answer(std::move(name), std::move(answer));
  s.fido2Warnings = {attestation::kUnreadableAnswerText};
  return s;
}

// A U2F fetch against a key whose REGISTER (and GET RESPONSE) answers come from `hook`.
Scenario U2fHook(std::string name, simkey::RequestHook hook, std::vector<std::string> errors,
                 std::string verify = "") {
  Scenario s;
  s.name = std::move(name);
  s.setup = [hook](SimKeyConfig& c) { c.hook = hook; };
  s.fido2 = false;
  s.u2fErrors = std::move(errors);
  s.u2fVerify = std::move(verify);
  return s;
}

// REGISTER answered with `answer` (data and status word) every time.
simkey::RequestHook RegisterAnswers(std::vector<uint8_t> answer) {
  return [answer](const SimRequest& r) -> std::optional<HookAnswer> {
    if (!IsU2fRegister(r)) return std::nullopt;
    return HookAnswer{false, 0, answer};
  };
}

// REGISTER answered 61XX and the data handed out by GET RESPONSE in pieces of `chunk` bytes.
simkey::RequestHook ChainedRegistration(std::vector<uint8_t> data, size_t chunk) {
  auto left = std::make_shared<std::deque<uint8_t>>();
  return [data, chunk, left](const SimRequest& r) -> std::optional<HookAnswer> {
    auto more = [&] {
      return static_cast<uint16_t>(0x6100 | (std::min(left->size(), chunk) & 0xFF));
    };
    if (IsU2fRegister(r)) {
      left->assign(data.begin(), data.end());
      return HookAnswer{false, 0, WithStatus({}, more())};
    }
    if (!IsGetResponse(r)) return std::nullopt;
    const size_t take = std::min(left->size(), chunk);
    Bytes piece(left->begin(), left->begin() + static_cast<std::ptrdiff_t>(take));
    left->erase(left->begin(), left->begin() + static_cast<std::ptrdiff_t>(take));
    return HookAnswer{false, 0, WithStatus(std::move(piece), left->empty() ? 0x9000 : more())};
  };
}

// ---- the table -----------------------------------------------------------------------------

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> table;

  // -- CTAPHID framing, on every answer --

  table.push_back(GivenUp(
      "SilentAfterInit", [](SimKeyConfig& c) { c.faults.silenceForever = true; },
      kGivenUpAtFirstQuery));

  {
    // INIT is never answered: the survey gives up after it, and each fetch tries INIT once more
    // and sends nothing else.
    Scenario s = GivenUp(
        "SilentFromInit",
        [](SimKeyConfig& c) {
          c.faults.initSilent = true;
          c.faults.silenceForever = true;
        },
        kGivenUpAtInit);
    s.onlyInit = true;
    table.push_back(s);
  }

  {
    // The first exchange runs out of keepalive budget, and the survey sends nothing more; the
    // key stays busy with it and answers the fetches' requests with ERR_CHANNEL_BUSY.
    Scenario s = GivenUp(
        "KeepalivesForever",
        [](SimKeyConfig& c) {
          c.faults.keepalivesForever = true;
          c.faults.keepaliveStatus = protocol::kKeepaliveUserPresenceNeeded;
        },
        kGivenUpAtFirstQuery);
    s.maxKeepalives = kLimits.keepaliveBudgetMs / kKeepaliveIntervalMs + 2;
    s.fido2Warnings = {};
    s.fido2Errors = {kChannelBusy};
    table.push_back(s);
  }

  {
    Scenario s = GivenUp(
        "KeepalivesForeverWithUnknownStatus",
        [](SimKeyConfig& c) {
          c.faults.keepalivesForever = true;
          c.faults.keepaliveStatus = 0x42;
        },
        kGivenUpAtFirstQuery);
    s.maxKeepalives = kLimits.keepaliveBudgetMs / kKeepaliveIntervalMs + 2;
    s.fido2Warnings = {};
    s.fido2Errors = {kChannelBusy};
    table.push_back(s);
  }

  {
    // Keepalives of a status CTAP does not define are skipped like any other.
    Scenario s = Healthy("UnknownKeepaliveStatusBeforeEachAnswer", [](SimKeyConfig& c) {
      c.faults.keepalivesBeforeAnswer = 3;
      c.faults.keepaliveStatus = 0x42;
    });
    s.maxKeepalives = 3 * (kHealthySurveyMessages + kHealthyFido2Messages + kHealthyU2fMessages);
    table.push_back(s);
  }

  table.push_back(GivenUp(
      "AnswersOnAForeignChannel", [](SimKeyConfig& c) { c.faults.answerOnForeignChannel = true; },
      kGivenUpAtFirstQuery));

  table.push_back(Healthy("ForeignChannelReportsBeforeEachAnswer",
                          [](SimKeyConfig& c) { c.faults.foreignChannelReportsBeforeAnswer = 3; }));

  {
    // Our INIT is never answered with our nonce: no channel, so no request ever leaves.
    Scenario s = GivenUp(
        "InitAnswerWithWrongNonce", [](SimKeyConfig& c) { c.faults.wrongInitNonce = true; },
        kGivenUpAtInit);
    s.onlyInit = true;
    table.push_back(s);
  }

  table.push_back(LongAnswersFail("ContinuationSequenceSkipped", [](SimKeyConfig& c) {
    c.faults.continuationOutOfSequence = true;
  }));
  table.push_back(LongAnswersFail("ContinuationSequenceRepeated",
                                  [](SimKeyConfig& c) { c.faults.continuationRepeated = true; }));
  {
    // getInfo's answer stops: the key went silent, so the configuration is not asked for.
    Scenario s = LongAnswersFail("AnswerStopsHalfWay",
                                 [](SimKeyConfig& c) { c.faults.answerPacketLimit = 1; });
    s.outcome = SurveyOutcome::kKeyDidNotAnswer;
    s.maxSurveyMessages = kHealthySurveyMessages - 1;
    table.push_back(s);
  }

  table.push_back(Dead("LengthOneAboveTheCtapHidMaximum", [](SimKeyConfig& c) {
    c.faults.lengthFieldOverride = protocol::kCtapHidMaxMessage + 1;
  }));
  table.push_back(Dead("LengthAboveTheCtapHidMaximum",
                       [](SimKeyConfig& c) { c.faults.lengthFieldOverride = 0xFFFF; }));

  {
    // The error code comes back as makeCredential's status.
    Scenario s = Dead("ErrorFrameForEveryCommand",
                      [](SimKeyConfig& c) { c.faults.errorFrameForEveryCommand = 0x7F; });
    s.fido2Warnings = {};
    s.fido2Errors = {ctap::GetStatusText(0x7F)};
    table.push_back(s);
  }

  {
    Scenario s = GivenUp(
        "ZeroLengthReportsForever",
        [](SimKeyConfig& c) {
          c.faults.emptyReportsForever = true;
          c.keepaliveIntervalMs = 1;
        },
        kGivenUpAtFirstQuery);
    // Cancelled after the first exchange, the key stays busy with it.
    s.fido2Warnings = {};
    s.fido2Errors = {kChannelBusy};
    table.push_back(s);
  }

  {
    // The first long answer is getInfo's: the key is gone half-way through reading it.
    // The rows up to it are no survey: the key was removed.
    Scenario s = LongAnswersFail("DisconnectDuringARead",
                                 [](SimKeyConfig& c) { c.faults.unplugDuringAnswer = true; });
    s.outcome = SurveyOutcome::kKeyRemoved;
    s.maxFido2Messages = 0;
    s.fido2Errors = {};
    // The fetch, a job of its own, finds no report lengths on the gone key: it cannot tell.
    s.fido2Warnings = {attestation::kNoAnswerText};
    s.maxU2fMessages = 0;
    s.keyGone = true;
    table.push_back(s);
  }

  {
    // The first request longer than one packet is getPINToken: the key is gone while it is
    // written, and the PIN step says so as every other step does.
    Scenario s = Healthy("DisconnectDuringAWrite",
                         [](SimKeyConfig& c) { c.faults.unplugDuringRequest = true; });
    s.fido2Errors = {};
    s.fido2Warnings = {transport::kKeyRemovedText};
    s.fido2Verify = {};
    s.maxFido2Messages = 2;
    s.u2fErrors = {kFailed3333};
    s.u2fVerify = "";
    s.maxU2fMessages = 0;
    s.keyGone = true;
    table.push_back(s);
  }

  // -- CTAPHID framing, at one step only --

  {
    Scenario s = Healthy("SilentAtMakeCredential", [](SimKeyConfig& c) {
      c.faults.silenceForever = true;
      c.faults.appliesTo = IsMakeCredential;
    });
    s.fido2Verify = {};
    s.fido2Warnings = {attestation::kNoAnswerText};
    table.push_back(s);
  }

  {
    Scenario s = Healthy("AnswerStopsHalfWayAtMakeCredential", [](SimKeyConfig& c) {
      c.faults.answerPacketLimit = 2;
      c.faults.appliesTo = IsMakeCredential;
    });
    s.fido2Verify = {};
    s.fido2Warnings = {attestation::kNoAnswerText};
    table.push_back(s);
  }

  {
    Scenario s = Healthy("DisconnectDuringTheRegistrationAnswer", [](SimKeyConfig& c) {
      c.faults.unplugDuringAnswer = true;
      c.faults.appliesTo = IsU2fRegister;
    });
    s.u2fErrors = {kFailed3333};
    s.u2fVerify = "";
    s.keyGone = true;
    table.push_back(s);
  }

  // -- CBOR --

  table.push_back(GetInfoReplaced("GetInfoGarbage", {0x00, 0xFF, 0x1C, 0x5F, 0x41, 0xFB, 0x9C},
                                  {{"authenticatorGetInfo", "versions: "}}));
  {
    std::vector<uint8_t> nested{0x00};
    nested.insert(nested.end(), 4000, 0x81);
    nested.push_back(0x01);
    table.push_back(
        GetInfoReplaced("GetInfoNested4000Deep", nested, {{"authenticatorGetInfo", "versions: "}}));
  }
  {
    // {1: ["FIDO_2_0"], 3: h'..' claiming 16 bytes with 10 there, 4: {...}}: what lies before the
    // short item is read, nothing after it.
    std::vector<uint8_t> answer{0x00, 0xA3, 0x01, 0x81, 0x68, 'F',  'I', 'D',
                                'O',  '_',  '2',  '_',  '0',  0x03, 0x50};
    answer.insert(answer.end(), 10, 0xAB);
    table.push_back(GetInfoReplaced("GetInfoLengthPastTheEnd", answer,
                                    {{"authenticatorGetInfo", "versions: FIDO_2_0  "}}));
  }
  {
    // An array that claims four versions and holds one.
    std::vector<uint8_t> answer{0x00, 0xA1, 0x01, 0x84, 0x68, 'F', 'I',
                                'D',  'O',  '_',  '2',  '_',  '0'};
    table.push_back(GetInfoReplaced("GetInfoArrayCountPastTheEnd", answer,
                                    {{"authenticatorGetInfo", "versions: "}}));
  }

  table.push_back(Fido2Unreadable("MakeCredentialGarbage", {0x00, 0xFF, 0xFE, 0x5F, 0x7F, 0x1C}));
  {
    std::vector<uint8_t> nested{0x00};
    nested.insert(nested.end(), 3000, 0xA1);
    nested.push_back(0x02);
    table.push_back(Fido2Unreadable("MakeCredentialNested3000Deep", nested));
  }
  {
    // authData claims 256 bytes and 37 follow.
    std::vector<uint8_t> answer{0x00, 0xA3, 0x01, 0x66, 'p',  'a',  'c',
                                'k',  'e',  'd',  0x02, 0x59, 0x01, 0x00};
    answer.insert(answer.end(), 37, 0x11);
    table.push_back(Fido2Unreadable("MakeCredentialAuthDataPastTheEnd", answer));
  }
  {
    // A well-formed statement whose x5c array claims a certificate longer than the bytes left.
    const Bytes authData = TestAuthData();
    Bytes x5c{0x81, 0x59, 0x10, 0x00};
    x5c.insert(x5c.end(), DemoCertificate().begin(), DemoCertificate().end());
    table.push_back(
        Fido2Unreadable("MakeCredentialCertificatePastTheEnd",
                        MakeCredentialAnswer(authData, GoodFido2Signature(authData), x5c)));
  }

  {
    // getKeyAgreement whose x coordinate claims 32 bytes and has 10: no coordinates, status 18.
    std::vector<uint8_t> answer{0x00, 0xA1, 0x01, 0xA5, 0x01, 0x02, 0x03,
                                0x38, 0x18, 0x20, 0x01, 0x21, 0x58, 0x20};
    answer.insert(answer.end(), 10, 0x5E);
    Scenario s;
    s.name = "KeyAgreementLengthPastTheEnd";
    s.setup = [answer](SimKeyConfig& c) {
      c.hook = [answer](const SimRequest& r) -> std::optional<HookAnswer> {
        if (!IsClientPin(r, 2)) return std::nullopt;
        return HookAnswer{false, 0, answer};
      };
    };
    s.fido2Errors = {ctap::GetStatusText(0x12)};
    s.maxFido2Messages = 2;  // SELECT and getKeyAgreement: no getPINToken, no makeCredential
    s.u2f = false;
    table.push_back(s);
  }

  // -- FIDO2 attestation statements --

  {
    const Bytes authData = TestAuthData();
    const Bytes x5c = ByteStringArray({DemoCertificate()});
    // The builder's own answer verifies: the hostile variants below differ only where named.
    table.push_back(Fido2Answer("MakeCredentialWellFormed",
                                MakeCredentialAnswer(authData, GoodFido2Signature(authData), x5c),
                                {"YES"}));
    table.push_back(Fido2Unreadable("MakeCredentialEmptyAuthData",
                                    MakeCredentialAnswer({}, GoodFido2Signature(authData), x5c)));

    // ["text", 5, {}]: nothing is a certificate.
    const Bytes notBytes{0x83, 0x64, 'c', 'e', 'r', 't', 0x05, 0xA0};
    Scenario noCertificate =
        Fido2Answer("X5cElementsAreNotByteStrings",
                    MakeCredentialAnswer(authData, GoodFido2Signature(authData), notBytes));
    noCertificate.fido2Warnings = {attestation::kNoCertificateText};
    table.push_back(noCertificate);
    // ["text", cert]: the text is skipped, the certificate after it is shown.
    Bytes mixed{0x82, 0x64, 'c', 'e', 'r', 't'};
    const Bytes one = ByteStringArray({DemoCertificate()});
    mixed.insert(mixed.end(), one.begin() + 1, one.end());
    table.push_back(Fido2Answer("X5cTextBeforeTheCertificate",
                                MakeCredentialAnswer(authData, GoodFido2Signature(authData), mixed),
                                {"YES"}));

    // Not DER at all, DER with a byte after it, and DER over other data: none verifies.
    Bytes notDer = GoodFido2Signature(authData);
    notDer[0] = 0x31;
    table.push_back(
        Fido2Answer("SignatureNotDer", MakeCredentialAnswer(authData, notDer, x5c), {"NO"}));
    Bytes trailing = GoodFido2Signature(authData);
    trailing.push_back(0x00);
    table.push_back(Fido2Answer("SignatureTrailingGarbage",
                                MakeCredentialAnswer(authData, trailing, x5c), {"NO"}));
    table.push_back(
        Fido2Answer("SignatureOverOtherData",
                    MakeCredentialAnswer(authData, SignWithAttestationKey(authData), x5c), {"NO"}));
    // The right r and s in BER that is not DER: one value, many encodings, none of them is the
    // signature.
    table.push_back(Fido2Answer(
        "SignatureLongFormLength",
        MakeCredentialAnswer(authData, WithLongFormLength(GoodFido2Signature(authData)), x5c),
        {"NO"}));
    table.push_back(Fido2Answer(
        "SignaturePaddedInteger",
        MakeCredentialAnswer(authData, WithPaddedR(GoodFido2Signature(authData)), x5c), {"NO"}));
    Bytes negative;
    for (int i = 0; i < 64 && negative.empty(); ++i) {
      negative = WithNegativeR(GoodFido2Signature(authData));  // half of all r need 33 bytes
    }
    table.push_back(Fido2Answer("SignatureNegativeInteger",
                                MakeCredentialAnswer(authData, negative, x5c), {"NO"}));
    // Authenticator data far longer than a fixed signed-data buffer would hold, signed in full.
    Bytes longAuthData = authData;
    longAuthData.resize(3000, 0xE7);
    table.push_back(Fido2Answer(
        "AuthDataOf3000Bytes",
        MakeCredentialAnswer(longAuthData, GoodFido2Signature(longAuthData), x5c), {"YES"}));
    table.push_back(Fido2Answer("SignatureRandomBytes",
                                MakeCredentialAnswer(authData, Bytes(72, 0x30), x5c), {"NO"}));
  }

  {
    // Three real certificates and 97 small byte strings: only the first three are shown.
    Scenario s = Healthy("HundredCertificates", [](SimKeyConfig& c) {
      std::vector<std::vector<uint8_t>> x5c(3, DemoCertificate());
      for (int i = 0; i < 97; ++i) x5c.push_back(Bytes(8, static_cast<uint8_t>(i)));
      c.x5c = x5c;
    });
    s.fido2Verify = {"YES", "YES", "YES"};
    s.u2f = false;
    table.push_back(s);
  }
  {
    // A hundred full certificates do not fit a CTAPHID message: the exchange refuses the answer.
    Scenario s = Healthy("HundredFullCertificates", [](SimKeyConfig& c) {
      c.x5c = std::vector<std::vector<uint8_t>>(100, DemoCertificate());
    });
    s.fido2Verify = {};
    s.fido2Warnings = {attestation::kNoAnswerText};
    s.u2f = false;
    table.push_back(s);
  }

  // -- U2F --

  {
    // Well-formed, from the builder: the twin of the hostile registrations below.
    table.push_back(U2fHook(
        "RegistrationWellFormed",
        RegisterAnswers(WithStatus(U2fRegistrationData(GoodU2fParts()), 0x9000)), {}, "YES"));
  }
  {
    // 61XX with 16 bytes each time, forever: ended when the chain could no longer fit.
    Scenario s =
        U2fHook("GetResponseForeverWithData",
                [](const SimRequest& r) -> std::optional<HookAnswer> {
                  if (!IsU2fRegister(r) && !IsGetResponse(r)) return std::nullopt;
                  return HookAnswer{
                      false, 0, WithStatus(IsU2fRegister(r) ? Bytes{} : Bytes(16, 0x77), 0x6110)};
                },
                {kFailed3333});
    s.maxU2fMessages = 1 + attestation::kMaxGetResponseRounds;
    table.push_back(s);
  }
  {
    // 6100 without data, forever: ended after as many rounds, though nothing was gathered.
    Scenario s = U2fHook("GetResponseForeverEmpty",
                         [](const SimRequest& r) -> std::optional<HookAnswer> {
                           if (!IsU2fRegister(r) && !IsGetResponse(r)) return std::nullopt;
                           return HookAnswer{false, 0, WithStatus({}, 0x6100)};
                         },
                         {kFailed3333});
    s.maxU2fMessages = 1 + attestation::kMaxGetResponseRounds;
    table.push_back(s);
  }
  {
    // Never touched: REGISTER every 200 ms until the deadline.
    Scenario s = U2fHook("ConditionsNotSatisfiedForever", RegisterAnswers(WithStatus({}, 0x6985)),
                         {kFailed4444});
    s.maxU2fMessages = 10000 / 200 + 2;
    s.maxKeepalives = 1;  // the touch is asked for once, at the first 6985
    table.push_back(s);
  }
  {
    // The extended form refused, the short form refused with 6A80 forever: retried every 200 ms
    // until the deadline.
    Scenario s = U2fHook("ShortFormRefusedForever",
                         [](const SimRequest& r) -> std::optional<HookAnswer> {
                           if (!IsU2fRegister(r)) return std::nullopt;
                           const bool extended = r.payload.size() > 4 && r.payload[4] == 0x00;
                           return HookAnswer{false, 0, WithStatus({}, extended ? 0x6700 : 0x6A80)};
                         },
                         {"Fetch certifications failed5555!"});
    s.maxU2fMessages = 1 + 10000 / 200 + 2;
    table.push_back(s);
  }
  table.push_back(U2fHook("RegistrationShorterThan67Bytes",
                          RegisterAnswers(WithStatus(Bytes(66, 0x05), 0x9000)), {kFailed6666}));
  {
    U2fParts parts = GoodU2fParts();
    parts.keyHandleLengthByte = 0xFF;
    parts.keyHandle.resize(20);
    parts.certificate.clear();
    parts.signature.clear();
    table.push_back(U2fHook("KeyHandleLengthPastTheData",
                            RegisterAnswers(WithStatus(U2fRegistrationData(parts), 0x9000)),
                            {kFailed6666}));
  }
  {
    // The certificate's header claims 4 + 0x1000 bytes.
    U2fParts parts = GoodU2fParts();
    parts.certificate[2] = 0x10;
    parts.certificate[3] = 0x00;
    table.push_back(U2fHook("CertificateLengthPastTheData",
                            RegisterAnswers(WithStatus(U2fRegistrationData(parts), 0x9000)),
                            {kFailed6666}));
  }
  {
    // A 4 KB key handle in one answer: it comes through whole, but the length byte cannot say
    // 4096, so the certificate is looked for inside the key handle.
    U2fParts parts = GoodU2fParts();
    parts.keyHandle.assign(4096, 0x6B);
    parts.keyHandleLengthByte = 0xFF;
    table.push_back(U2fHook("FourKilobyteKeyHandle",
                            RegisterAnswers(WithStatus(U2fRegistrationData(parts), 0x9000)),
                            {kFailed6666}));
  }
  {
    // The same through GET RESPONSE.
    U2fParts parts = GoodU2fParts();
    parts.keyHandle.assign(4096, 0x6B);
    parts.keyHandleLengthByte = 0xFF;
    const Bytes data = U2fRegistrationData(parts);
    Scenario s =
        U2fHook("FourKilobyteKeyHandleChained", ChainedRegistration(data, 250), {kFailed6666});
    s.maxU2fMessages = 1 + data.size() / 250 + 1;
    table.push_back(s);
  }
  {
    U2fParts parts = GoodU2fParts();
    parts.signature.assign(72, 0x30);
    table.push_back(U2fHook("U2fSignatureNotDer",
                            RegisterAnswers(WithStatus(U2fRegistrationData(parts), 0x9000)), {},
                            "NO"));
    U2fParts other = GoodU2fParts();
    other.signature = SignWithAttestationKey(other.keyHandle);
    table.push_back(U2fHook("U2fSignatureOverOtherData",
                            RegisterAnswers(WithStatus(U2fRegistrationData(other), 0x9000)), {},
                            "NO"));
    U2fParts padded = GoodU2fParts();
    padded.signature = WithPaddedR(padded.signature);
    table.push_back(U2fHook("U2fSignaturePaddedInteger",
                            RegisterAnswers(WithStatus(U2fRegistrationData(padded), 0x9000)), {},
                            "NO"));
    U2fParts longer = GoodU2fParts();
    longer.signature.resize(300, 0x00);  // a valid signature and zeros up to 300 bytes
    table.push_back(U2fHook("U2fSignatureLongerThan256Bytes",
                            RegisterAnswers(WithStatus(U2fRegistrationData(longer), 0x9000)), {},
                            "NO"));
    U2fParts empty = GoodU2fParts();
    empty.signature.clear();
    table.push_back(U2fHook("U2fSignatureMissing",
                            RegisterAnswers(WithStatus(U2fRegistrationData(empty), 0x9000)), {},
                            "NO"));
  }

  // -- the configuration block --

  {
    // 512 bytes; the last item starts at 508 and claims 255 bytes of value. Only the two value
    // bytes inside the block are shown, and the value definition stops there too.
    Scenario s = Healthy("ConfigItemRunsPast512", [](SimKeyConfig& c) {
      std::vector<uint8_t> block(512, 0x00);
      block[508] = 0x82;
      block[509] = 0xFF;
      block[510] = 'A';
      block[511] = 'B';
      c.configBlock = block;
    });
    s.keyInfoRows = Rows{{"82", "FF", "41 42 ", "Serial number", "AB"}};
    s.fido2 = false;
    s.u2f = false;
    table.push_back(s);
  }
  {
    // More than 512 bytes: neither read fits the block, and nothing is shown.
    Scenario s =
        Healthy("ConfigBlockAbove512", [](SimKeyConfig& c) { c.configBlock.resize(600, 0x94); });
    s.keyInfoRows = Rows{};
    s.maxSurveyMessages = kHealthySurveyMessages + 1;  // the fallback read too
    s.fido2 = false;
    s.u2f = false;
    table.push_back(s);
  }

  return table;
}

// ---- the run -------------------------------------------------------------------------------

class HostileKeyTest : public ::testing::TestWithParam<Scenario> {
 protected:
  // Plugs in a key with `config`, with the short limits and a keepalive counter.
  std::shared_ptr<simkey::SimulatedKey> Install(SimKeyConfig config) {
    auto key = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session_.SetPort(key);
    session_.SetLimits(kLimits);
    session_.SetKeepaliveObserver([this](uint8_t) { ++keepalives_; });
    return key;
  }

  // The healthy demo key's lists after a survey, computed once.
  static const model::WindowState& Baseline() {
    static test_support::FakePorts ports;
    static transport::HidDeviceList session(
        std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile()));
    static ui::WindowLogic* logic = [] {
      auto* created = new ui::WindowLogic(session, ports.prompts, ports.shell, ports.clock);
      created->GetDeviceState("", "");
      transport::CloseAllDevices(session);
      return created;
    }();
    return logic->state();
  }

  static Rows ExpectedHardware(const Scenario& s) {
    const Rows healthy = Baseline().hardwareList.Snapshot();
    auto getInfoRow = std::find_if(healthy.begin(), healthy.end(), [](const auto& row) {
      return row[0] == "authenticatorGetInfo";
    });
    switch (s.hardware) {
      case Hardware::kIdentity: {
        Rows rows(healthy.begin(), healthy.begin() + 4);
        rows.push_back({"    ", ""});
        return rows;
      }
      case Hardware::kBeforeGetInfo: {
        Rows rows(healthy.begin(), getInfoRow);
        if (s.getInfoRows) rows.insert(rows.end(), s.getInfoRows->begin(), s.getInfoRows->end());
        return rows;
      }
      case Hardware::kComplete: return healthy;
    }
    return {};
  }

  // "Verify Result" values of a list, in order.
  static std::vector<std::string> VerifyResults(const model::ReportList& list) {
    std::vector<std::string> values;
    for (const auto& row : list.Snapshot()) {
      if (row[0] == "Verify Result") values.push_back(row[1]);
    }
    return values;
  }

  static size_t CountItems(const model::ReportList& list, const std::string& item) {
    size_t count = 0;
    for (const auto& row : list.Snapshot()) count += row[0] == item ? 1 : 0;
    return count;
  }

  std::atomic<size_t> keepalives_{0};
  transport::HidDeviceList session_;
};

TEST_P(HostileKeyTest, EndsWithinItsBoundAndShowsOnlyWhatItShould) {
  const Scenario& s = GetParam();
  const Rows healthyKeyInfo = Baseline().keyInfoList.Snapshot();

  SimKeyConfig config = simkey::DemoProfile();
  config.keepaliveIntervalMs = kKeepaliveIntervalMs;
  s.setup(config);
  const std::shared_ptr<simkey::SimulatedKey> key = Install(std::move(config));

  test_support::FakePorts ports;
  attestation::testing::TempDir dir;  // after the ports: the certificate files are counted here
  ports.clock = test_support::FakeClock(0, kClockStepMs);
  ui::WindowLogic logic(session_, ports.prompts, ports.shell, ports.clock);
  model::WindowState& state = logic.state();
  // The messages of one phase, checked against the scenario's bound.
  auto PhaseMessages = [&] {
    const std::vector<SimRequest> requests = key->Requests();
    if (s.onlyInit) {
      for (const SimRequest& request : requests) EXPECT_EQ(request.command, 0x86);
    }
    key->ClearRecords();
    return requests.size();
  };

  // The survey: nothing is shown but the warning of a key that did not answer, and the lists
  // hold the rows up to the failing step.
  EXPECT_EQ(logic.GetDeviceState("", ""), s.outcome);
  EXPECT_LE(PhaseMessages(), s.maxSurveyMessages);
  const char* warning = survey::KeyFailureText(s.outcome);
  const bool warned = warning != nullptr;
  EXPECT_EQ(ports.prompts.TextsOf(ScriptedPrompts::Kind::kWarning),
            warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
  EXPECT_EQ(ports.prompts.messages.size(), warned ? 1u : 0u);
  EXPECT_EQ(state.hardwareList.Snapshot(), ExpectedHardware(s));
  const bool getInfoAnswered = s.hardware == Hardware::kComplete || s.getInfoRows.has_value();
  EXPECT_EQ(state.keyInfoList.Snapshot(), s.keyInfoRows.value_or(healthyKeyInfo));
  ASSERT_EQ(state.fido2List.RowCount(), 1);
  EXPECT_EQ(state.fido2List.GetCellText(0, 0), model::kTipsItem);
  ASSERT_EQ(state.u2fList.RowCount(), 2);
  EXPECT_EQ(state.u2fList.GetCellText(1, 0), " ");
  const bool pinSeen = s.hardware == Hardware::kComplete;
  EXPECT_EQ(state.ClientPinSet.load(), pinSeen);
  if (!getInfoAnswered) {
    EXPECT_TRUE(state.HardwareAaguid.empty());
  }

  if (s.fido2) {
    ports.prompts = ScriptedPrompts();
    ports.prompts.ScriptAnswer(true);
    ports.prompts.ScriptPin(kPin);
    logic.FetchFido2();
    EXPECT_LE(PhaseMessages(), s.maxFido2Messages);
    EXPECT_EQ(ports.prompts.TextsOf(ScriptedPrompts::Kind::kPin).size(), pinSeen ? 1u : 0u);
    EXPECT_EQ(ports.prompts.TextsOf(ScriptedPrompts::Kind::kError), s.fido2Errors);
    EXPECT_EQ(ports.prompts.TextsOf(ScriptedPrompts::Kind::kWarning), s.fido2Warnings);
    const model::ReportList& list = state.fido2List;
    EXPECT_EQ(list.GetCellText(0, 0), model::kTipsItem);
    // A block per certificate, each with a "Verify Result" that is YES only for a signature that
    // verifies; no block at all when the fetch failed.
    EXPECT_EQ(CountItems(list, "Version"), s.fido2Verify.size());
    EXPECT_EQ(VerifyResults(list), s.fido2Verify);
    // An attestation without a certificate still gets its verdict row under the tips.
    if (s.fido2Verify.empty()) {
      EXPECT_EQ(list.RowCount(), state.report.fido2.verdict ? 2 : 1);
    }
  }

  if (s.u2f) {
    ports.prompts = ScriptedPrompts();
    ports.prompts.ScriptAnswer(true);
    const uint32_t start = ports.clock.NowMs();
    logic.FetchU2f();
    const uint32_t elapsed = ports.clock.NowMs() - start;
    EXPECT_LE(elapsed, kU2fClockBoundMs);
    EXPECT_LE(PhaseMessages(), s.maxU2fMessages);
    EXPECT_EQ(ports.prompts.TextsOf(ScriptedPrompts::Kind::kError), s.u2fErrors);
    const model::ReportList& list = state.u2fList;
    // The verdict row comes under the tips row when the key gave an attestation.
    const int separator = state.report.u2f.verdict ? 2 : 1;
    ASSERT_GE(list.RowCount(), separator + 1);
    EXPECT_EQ(list.GetCellText(0, 0), model::kTipsItem);
    if (state.report.u2f.verdict) {
      EXPECT_EQ(list.GetCellText(1, 0), "Attestation");
    }
    EXPECT_EQ(list.GetCellText(separator, 0), " ");
    if (s.u2fVerify.empty()) {
      EXPECT_EQ(list.RowCount(), separator + 1);
      EXPECT_TRUE(state.U2fCertFilePath.empty());
    } else {
      EXPECT_EQ(VerifyResults(list), std::vector<std::string>{s.u2fVerify});
      EXPECT_EQ(list.GetCellText(list.RowCount() - 1, 0), "Verify Result");
    }
  }

  // One file per certificate shown, and no other.
  const size_t shown = (s.fido2 ? s.fido2Verify.size() : 0) + (s.u2f && !s.u2fVerify.empty());
  EXPECT_EQ(dir.Names().size(), shown);

  EXPECT_LE(keepalives_.load(), s.maxKeepalives);

  EXPECT_EQ(key->IsPlugged(), !s.keyGone);
}

INSTANTIATE_TEST_SUITE_P(Keys, HostileKeyTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace tolvane::hostile
