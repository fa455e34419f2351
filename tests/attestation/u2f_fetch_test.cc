// The U2F certificate fetch: the exchange loop on a fake clock, against the simulated key and
// against scripted answers where a key stalls, chains or misbehaves.

#include "attestation/u2f_fetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attestation/u2f_fetch_fixture.h"

namespace tolvane::attestation {
namespace {

TEST_F(U2fFetchTest, AKeyThatNeedsNoTouchIsRenderedAfterOneExchange) {
  Attach(simkey::DemoProfile());
  FetchWithOk();

  std::vector<Bytes> registers;
  // Only payloads sent with command 0x83 whose instruction byte is 0x01 are kept as REGISTERs.
  for (const Bytes& payload : Sent(0x83)) {
    if (payload.size() > 1 && payload[1] == 0x01) registers.push_back(payload);
  }
  // The demo key answers the first REGISTER, so exactly one is sent, in the extended form.
  EXPECT_EQ(registers, std::vector<Bytes>{kExtendedRegister});
  EXPECT_EQ(ports.clock.sleeps, std::vector<uint32_t>{200});

  const Rows rows = ListRows();
  // The list opens with the tip row, the attestation verdict and the spacer row, and the
  // certificate rows follow the spacer directly.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], kTipRows[0]);
  EXPECT_EQ(rows[1], (model::ReportList::Row{"Attestation", "not proven: no metadata"}));
  EXPECT_EQ(rows[2], kTipRows[1]);
  EXPECT_EQ(rows[3][0], "Version") << "no separator row before the certificate";
  std::vector<std::string> items;
  for (const auto& row : rows) items.push_back(row[0]);
  EXPECT_EQ(items,
            (std::vector<std::string>{"Tips", "Attestation", " ", "Version", "Serial number",
                                      "User", "Issuer", "Validity period", "Public key",
                                      "Base64 encode", "Extentions(1.3.6.1.4.1.45724.2.1.1)",
                                      "Extentions(1.3.6.1.4.1.45724.1.1.4)", "Verify Result"}));
  EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), "YES");
  EXPECT_TRUE(Errors().empty());
  const std::optional<std::string> base64 = ValueOf(state.u2fList, "Base64 encode");
  ASSERT_TRUE(base64.has_value());
  // The Base64 row and the file at U2fCertFilePath hold the same certificate bytes.
  EXPECT_EQ(*base64, Base64Encode(testing::ReadFile(state.U2fCertFilePath)));
}

TEST_F(U2fFetchTest, TheExtendedRegisterIsRepeatedEvery200MsUntilTouched) {
  AttachScripted();
  const Bytes certificate = Certificate();
  // Three 0x6985 answers keep the loop waiting and the fourth carries the registration. The
  // extended form is kept throughout, with one 200 ms pause per attempt.
  u2f_->answers = {WithStatus({}, 0x6985), WithStatus({}, 0x6985), WithStatus({}, 0x6985),
                   WithStatus(Registration(certificate), 0x9000)};
  FetchWithOk();

  EXPECT_EQ(Registers(), std::vector<Bytes>(4, kExtendedRegister));
  EXPECT_EQ(ports.clock.sleeps, std::vector<uint32_t>(4, 200));
  EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), "YES");
  // The file holds only the certificate cut out of the registration.
  EXPECT_EQ(testing::ReadFile(state.U2fCertFilePath), certificate);
}

// A U2F key has no keepalive to carry CTAPHID CANCEL: the loop itself stops, in the extended
// and in the short form, before the REGISTER after the user's cancel.
TEST_F(U2fFetchTest, ACancelDuringTheTouchWaitEndsTheLoopBeforeTheNextRegister) {
  for (bool shortForm : {false, true}) {
    SCOPED_TRACE(shortForm);
    ResetPorts();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    // In the short pass, 0x6700 refuses the extended form. Later answers fall to the default
    // `afterwards`, 0x6985, so the loop keeps waiting.
    if (shortForm) u2f_->answers = {WithStatus({}, 0x6700)};
    u2f_->onRegister = [this](size_t registers) {
      // The cancel arrives while the key handles the third REGISTER, so the loop must notice it
      // before sending a fourth.
      if (registers == 3) session.RequestCancel();
    };
    ports.prompts.ScriptAnswer(true);
    const FetchResult result = logic.FetchU2f();
    EXPECT_EQ(result.outcome, FetchOutcome::kCancelled);
    EXPECT_EQ(Registers().size(), 3u);
    EXPECT_TRUE(Errors().empty());
    // A cancelled fetch renders no certificate and reports no error, so only the tips remain.
    EXPECT_EQ(ListRows(), kTipRows);
  }
}

// The deadline is tested after each extended REGISTER, before its answer is looked at: with
// 200 ms per pause the 52nd attempt returns at 10200 ms.
TEST_F(U2fFetchTest, NoTouchWithinTenSecondsEndsWith4444) {
  for (bool touchedTooLate : {false, true}) {
    SCOPED_TRACE(touchedTooLate);
    ResetPorts();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    if (touchedTooLate) {
      // 51 waits, then a valid registration as the 52nd answer. It comes back past the deadline
      // and is not used, so both passes end the same way.
      u2f_->answers.assign(51, WithStatus({}, 0x6985));
      u2f_->answers.push_back(WithStatus(Registration(Certificate()), 0x9000));
    }
    FetchWithOk();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Fetch certifications failed4444!"});
    EXPECT_EQ(Registers().size(), 52u);
    EXPECT_EQ(ListRows(), kTipRows);
    // A failed fetch records no file path.
    EXPECT_TRUE(state.U2fCertFilePath.empty());
  }
}

TEST_F(U2fFetchTest, KeysThatRefuseTheExtendedFormGetTheShortForm) {
  const Bytes certificate = Certificate();
  // Both status words make the loop drop to the short form after the first extended REGISTER.
  for (uint16_t refusal : {uint16_t{0x6700}, uint16_t{0x6F00}}) {
    SCOPED_TRACE(refusal);
    ResetPorts();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    // The short form is asked again every 200 ms, like the extended one, whatever it answers.
    u2f_->answers = {WithStatus({}, refusal), WithStatus({}, 0x6985), WithStatus({}, 0x6A80),
                     WithStatus(Registration(certificate), 0x9000)};
    FetchWithOk();
    EXPECT_EQ(Registers(), (std::vector<Bytes>{kExtendedRegister, kShortRegister, kShortRegister,
                                               kShortRegister}));
    // Four REGISTERs but three pauses: the refused extended attempt adds no pause.
    EXPECT_EQ(ports.clock.sleeps, std::vector<uint32_t>(3, 200));
    EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), "YES");
  }
}

TEST_F(U2fFetchTest, TheSimulatedKeyRefusingExtendedLengthIsRegisteredInShortForm) {
  simkey::SimKeyConfig config = simkey::DemoProfile();
  // The same fallback works against the simulated key's own refusal of extended length.
  config.u2fRefuseExtendedLength = true;
  Attach(std::move(config));
  FetchWithOk();
  EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), "YES");
  EXPECT_TRUE(Errors().empty());
}

// A key refusing the short form for ever is asked every 200 ms until the deadline, not as fast
// as it answers: one millisecond passes per reading of the clock, so a loop without pauses
// would send thousands of requests first.
TEST_F(U2fFetchTest, AShortFormThatNeverSucceedsEndsWith5555) {
  for (uint16_t answer : {uint16_t{0x6985}, uint16_t{0x6700}, uint16_t{0x6110}}) {
    SCOPED_TRACE(answer);
    ResetPorts();
    // The clock starts at 0 and moves one millisecond per reading.
    ports.clock = test_support::FakeClock(0, 1);
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    u2f_->answers = {WithStatus({}, 0x6700)};
    u2f_->afterwards = WithStatus({}, answer);
    FetchWithOk();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Fetch certifications failed5555!"});
    // The bound is one extended REGISTER, one short REGISTER per pause period, and one more that
    // crosses the deadline. For example, 10000 / 200 allows at most 52.
    EXPECT_LE(Registers().size(), 1 + kU2fTouchDeadlineMs / kU2fRetryPauseMs + 1);
    // Even 0x6110 during the short-form wait starts no GET RESPONSE.
    EXPECT_TRUE(GetResponses().empty());
    EXPECT_EQ(ListRows(), kTipRows);
  }
}

TEST_F(U2fFetchTest, OtherStatusWordsEndSilently) {
  for (uint16_t status : {uint16_t{0x6D00}, uint16_t{0x6A80}, uint16_t{0x6E00}}) {
    SCOPED_TRACE(status);
    ResetPorts();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    // Status words other than the waiting, refusing and chaining ones end the fetch after one
    // REGISTER. They show no message and render nothing.
    u2f_->answers = {WithStatus({}, status)};
    FetchWithOk();
    EXPECT_EQ(ports.prompts.messages.size(), 1u) << "only the question";
    EXPECT_EQ(Registers().size(), 1u);
    EXPECT_EQ(ListRows(), kTipRows);
  }
}

TEST_F(U2fFetchTest, A61xxAnswerIsFetchedWithGetResponseAndJoined) {
  AttachScripted();
  const Bytes registration = Registration(Certificate());
  // The registration must exceed 400 bytes so that the third piece below is not empty.
  ASSERT_GT(registration.size(), 400u);
  // The data that comes with the REGISTER's 61XX is not part of the registration.
  u2f_->answers = {
      WithStatus(Bytes(16, 0xEE), 0x61C8),
      WithStatus(Bytes(registration.begin(), registration.begin() + 200), 0x61C8),
      WithStatus(Bytes(registration.begin() + 200, registration.begin() + 400), 0x6110),
      WithStatus(Bytes(registration.begin() + 400, registration.end()), 0x9000),
  };
  FetchWithOk();
  // Each GET RESPONSE asks for the length in the low byte of the previous status word: 0x61C8 asks
  // for C8 (200), 0x6110 for 10.
  EXPECT_EQ(GetResponses(), (std::vector<Bytes>{{0x00, 0xC0, 0x00, 0x00, 0xC8},
                                                {0x00, 0xC0, 0x00, 0x00, 0xC8},
                                                {0x00, 0xC0, 0x00, 0x00, 0x10}}));
  // The GET RESPONSE rounds are not paused; only the single REGISTER attempt is.
  EXPECT_EQ(ports.clock.sleeps, std::vector<uint32_t>{200});
  EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), "YES");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(U2fFetchTest, GatewayFailuresEndWith3333) {
  enum class Failure { kNoKey, kRegister, kGetResponse };
  for (Failure failure : {Failure::kNoKey, Failure::kRegister, Failure::kGetResponse}) {
    SCOPED_TRACE(static_cast<int>(failure));
    ResetPorts();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    // The three transport failures are: no key at all, an error frame for REGISTER, and an error
    // frame for the GET RESPONSE that 0x6110 starts.
    switch (failure) {
      case Failure::kNoKey: key->Unplug(); break;
      case Failure::kRegister: u2f_->errorFrameOnRegister = true; break;
      case Failure::kGetResponse:
        u2f_->answers = {WithStatus({}, 0x6110)};
        u2f_->errorFrameOnGetResponse = true;
        break;
    }
    FetchWithOk();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Fetch certifications failed3333!"});
    EXPECT_EQ(ListRows(), kTipRows);
  }
}

// Registration data is no longer than one CTAPHID message: 7,609 bytes take 29.8 answers of 255.
TEST_F(U2fFetchTest, AChainBeyondOneCtapHidMessageEndsWith3333) {
  AttachScripted();
  u2f_->answers = {WithStatus({}, 0x61FF)};
  // The REGISTER's 61FF answer brings no data, and each GET RESPONSE brings 255 bytes. After 29
  // rounds 7,395 bytes are held, under the limit; the 30th makes 7,650 and the fetch fails.
  u2f_->afterwards = WithStatus(Bytes(255, 0x42), 0x61FF);
  FetchWithOk();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Fetch certifications failed3333!"});
  EXPECT_EQ(GetResponses().size(), 30u);
  EXPECT_EQ(ListRows(), kTipRows);
}

// A chain that goes on after thirty rounds cannot fit one CTAPHID message, whatever each round
// brings: it ends there, on a clock that never moves.
TEST_F(U2fFetchTest, AnEndlessChainEndsAfterThirtyRounds) {
  // With empty data the size limit is never reached, so only the round count stops the chain.
  for (const Bytes& data : {Bytes{}, Bytes{0x42}}) {
    SCOPED_TRACE(data.size());
    ResetPorts();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    u2f_->answers = {WithStatus({}, 0x6101)};
    u2f_->afterwards = WithStatus(data, 0x6101);
    FetchWithOk();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Fetch certifications failed3333!"});
    EXPECT_EQ(GetResponses().size(), kMaxGetResponseRounds);
    EXPECT_EQ(Registers().size(), 1u);
    EXPECT_EQ(ListRows(), kTipRows);
  }
}

TEST_F(U2fFetchTest, RegistrationsThatDoNotHoldTogetherEndWith6666) {
  const Bytes certificate = Certificate();
  const Bytes good = Registration(certificate);
  // A registration is 05, a 65-byte user key and a length byte (67 bytes), then the 64-byte key
  // handle, so the certificate starts at 131.
  const size_t certOffset = 67 + 64;
  Bytes certTooLong = good;
  certTooLong[certOffset + 2] = 0x7F;  // the SEQUENCE claims ~32 KB
  Bytes keyHandlePastEnd = Bytes(good.begin(), good.begin() + 67 + 10);
  // Byte 66 is the key-handle length. It claims 64 while only 10 handle bytes follow.
  keyHandlePastEnd[66] = 64;
  Bytes notACertificate = good;
  // The cases below cut at byte 3 to leave the outer header incomplete, so byte 4 lies past it.
  // Flipping it keeps the outer length fitting the data but breaks the parse.
  notACertificate[certOffset + 4] ^= 0xFF;
  const struct {
    const char* name;
    Bytes registration;
  } kCases[] = {
      {"empty", {}},
      {"66 bytes", Bytes(good.begin(), good.begin() + 66)},
      {"key handle runs past the data", keyHandlePastEnd},
      {"no room for the certificate header", Bytes(good.begin(), good.begin() + certOffset + 3)},
      {"certificate runs past the data", certTooLong},
      {"certificate cut short", Bytes(good.begin(), good.begin() + certOffset + 100)},
      {"certificate does not parse", notACertificate},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetPorts();
    // The path is cleared each pass, so the check below sees only this pass's result.
    state.U2fCertFilePath.clear();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    u2f_->answers = {WithStatus(c.registration, 0x9000)};
    FetchWithOk();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Fetch certifications failed6666!"});
    EXPECT_EQ(ListRows(), kTipRows);
    EXPECT_TRUE(state.U2fCertFilePath.empty());
  }
  // No case leaves a certificate file behind.
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(U2fFetchTest, EveryCertificateGetsAVerifyResult) {
  const Bytes certificate = Certificate("CN=Batch");
  Bytes good = Registration(certificate);
  Bytes tampered = good;
  tampered[10] ^= 1;  // inside the user public key, which the signature covers
  Bytes longSignature = good;
  // Trailing bytes make the signature fail verification rather than the parse, so the result is
  // NO, not 6666.
  longSignature.insert(longSignature.end(), 300, 0x00);
  const struct {
    const char* name;
    Bytes registration;
    const char* result;
  } kCases[] = {
      {"valid", good, "YES"},
      {"signed data changed", tampered, "NO"},
      {"signature with 300 more bytes", longSignature, "NO"},
      {"no signature", Bytes(good.begin(), good.begin() + 67 + 64 + certificate.size()), "NO"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetPorts();
    u2f_ = std::make_shared<ScriptedU2f>();
    AttachScripted();
    u2f_->answers = {WithStatus(c.registration, 0x9000)};
    FetchWithOk();
    EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), c.result);
    // The certificate is rendered in every case, whether or not its signature verifies.
    EXPECT_EQ(ValueOf(state.u2fList, "User"), "CN=Batch");
  }
}

TEST_F(U2fFetchTest, TheAaguidIsCheckedAgainstTheSurvey) {
  AttachScripted();
  state.HardwareAaguid.clear();  // the survey found none
  u2f_->answers = {WithStatus(Registration(Certificate()), 0x9000)};
  FetchWithOk();
  // The AAGUID mismatch is reported as an error but leaves the signature verdict untouched.
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "The aagid in the certificate is inconsistent with the hardinfo!"});
  EXPECT_EQ(ValueOf(state.u2fList, "Verify Result"), "YES");
}

TEST_F(U2fFetchTest, DoubleClicksOutsideTipsAndBase64DoNothingAndCancelKeepsTheList) {
  AttachScripted();
  const Bytes certificate = Certificate();
  u2f_->answers = {WithStatus(Registration(certificate), 0x9000)};
  FetchWithOk();
  const Rows rendered = ListRows();
  const std::string fetched = state.U2fCertFilePath;
  const size_t exchanges = u2f_->Received().size();

  // These double clicks do nothing: row -1, row 1, the Version row and row 500, which lies past
  // the end. Row 0 answered with No fetches nothing either.
  for (int row : {-1, 1, RowOf(state.u2fList, "Version"), 500}) logic.FetchU2fCertificates(row);
  ports.prompts.ScriptAnswer(false);
  logic.FetchU2fCertificates(0);
  EXPECT_EQ(ListRows(), rendered);
  // No further exchange reached the key.
  EXPECT_EQ(u2f_->Received().size(), exchanges);

  // A double click on the Base64 row writes a new file and opens it, and the earlier file stays in
  // place.
  logic.FetchU2fCertificates(RowOf(state.u2fList, "Base64 encode"));
  EXPECT_NE(state.U2fCertFilePath, fetched);
  EXPECT_EQ(ports.shell.opened, std::vector<std::string>{state.U2fCertFilePath});
  EXPECT_EQ(testing::ReadFile(state.U2fCertFilePath), certificate);
  EXPECT_TRUE(testing::FileExists(fetched));
}

}  // namespace
}  // namespace tolvane::attestation
