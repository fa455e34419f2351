/*
 * Checks each vendor query against the simulated key: which APDUs it sends, and how it turns the
 * key's answers into a result. Every test selects the first key, then edits the simulated key's
 * config for each case and runs the query through RunQuery. RunQuery starts a fresh job for each
 * run, so a key given up on in one case is asked again in the next. Tables write result codes as
 * the literal 0, 1 and 2, matching the named constants. The length rules covered are identify 16
 * to 30 bytes, fingerprint exactly 7, applet versions 16 to 30, and a maximum SELECT answer per
 * applet.
 */
#include "survey/vendor_queries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "survey/sim_key_fixture.h"
#include "survey/test_bytes.h"

namespace tolvane::survey {
namespace {

using Query = VendorQuery;

// How a query ended, in the three ways the tables tell apart: the text, nothing (the key refused
// a command, failed, or sent more than the query's rule allows), or an answer that is not as
// expected (kMalformed).
constexpr int kQueryTextWritten = 0;
constexpr int kQueryNothing = 1;
// Stands for any failure of kind kMalformed, whatever its cause; every other failure kind maps to
// kQueryNothing.
constexpr int kQueryTooShort = 2;

// Compared with the defaulted ==, so a case fails if either the code or the text differs; the text
// is empty except with kQueryTextWritten.
struct Outcome {
  int result;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

// Lets gtest print an Outcome as its code and quoted text when an EXPECT_EQ fails.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.result << " \"" << o.text << "\"";
}

Outcome RunQuery(transport::HidDeviceList& session, Query query) {
  // Each query stands for a survey of its own: a key given up on in the last one is asked again.
  session.StartJob();
  // The query talks to the session's current key session and yields either text or a failure.
  const base::Result<std::string> text = query(session.session());
  if (text) return {kQueryTextWritten, *text};
  // Only kMalformed maps to code 2; silence, removal, refusal and every other failure kind give
  // code 1 with empty text.
  return {text.failure().Is(base::FailureKind::kMalformed) ? kQueryTooShort : kQueryNothing, ""};
}

// The default status 0x9000 makes an answer a success unless a case passes another status word,
// such as 0x6A82.
simkey::ApduAnswer Answer(std::vector<uint8_t> data, uint16_t status = 0x9000) {
  return simkey::ApduAnswer{std::move(data), status};
}

class VendorQueryTest : public SimKeyFixture {
 protected:
  // Every test starts with the demo profile installed and the first key already selected, so a
  // query can exchange at once.
  void SetUp() override {
    SimKeyFixture::SetUp();
    SelectFirstKey();
  }
};

TEST_F(VendorQueryTest, DemoKeySendsTheCommandsAndReportsTheVersionBytes) {
  struct Case {
    const char* name;
    Query query;
    std::vector<std::vector<uint8_t>> apdus;
    Outcome outcome;
  };
  // The second APDU shared by the windows hello, otp, piv, gids and u2f queries, sent after each
  // one's SELECT.
  const std::vector<uint8_t> version = Bytes("80 E2 80 00 05 DF FF 02 80 01 00");
  const std::vector<Case> cases = {
      {"identify",
       QueryIdentifyData,
       {Bytes("00 A4 04 00 09 A0 00 00 01 67 41 30 00 FF")},
       // The 18 answer bytes, then the status word.
       {0, "01521F19150005274A3352313830000207319000"}},
      {"fingerprint", QueryFingerprintVersion, {Bytes("80 E3 00 00 00")}, {0, "0315"}},
      {"windows hello",
       QueryWinHelloVersion,
       {Bytes("00 A4 04 00 0E F1 D0 00 00 01 52 68 65 6C 6C 6F 01 01 00 00"), version},
       {0, "0102"}},
      {"otp",
       QueryOtpVersion,
       {Bytes("00 A4 04 00 09 F1 D0 00 00 01 83 26 01 01 00"), version},
       {0, "0403"}},
      {"piv",
       QueryPivVersion,
       {Bytes("00 A4 04 00 0B A0 00 00 03 08 00 00 10 00 01 00 00"), version},
       {0, "0507"}},
      {"gids",
       QueryGidsVersion,
       {Bytes("00 A4 04 00 0B A0 00 00 03 97 42 54 46 59 02 01 00"), version},
       {0, "0200"}},
      {"ndef", QueryNdefPresence, {Bytes("00 A4 04 00 07 D2 76 00 00 85 01 01 00")}, {0, ""}},
      {"u2f",
       QueryU2fVersion,
       {Bytes("00 A4 04 00 08 A0 00 00 06 47 2F 00 01 00"), version},
       {0, "0105"}},
  };
  // Records are cleared per case so that Apdus() lists only this query's requests; the config
  // stays the demo profile throughout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_->ClearRecords();
    EXPECT_EQ(RunQuery(session(), c.query), c.outcome);
    EXPECT_EQ(Apdus(), c.apdus);
  }
}

// With the key unplugged, every query must end with code 1 and no text, never with the malformed
// code.
TEST_F(VendorQueryTest, NoKeyGivesOneFromEveryQuery) {
  key_->Unplug();
  for (Query query :
       {QueryIdentifyData, QueryFingerprintVersion, QueryWinHelloVersion, QueryOtpVersion,
        QueryPivVersion, QueryGidsVersion, QueryNdefPresence, QueryU2fVersion}) {
    EXPECT_EQ(RunQuery(session(), query), (Outcome{kQueryNothing, ""}));
  }
}

// Length is judged first. Fewer than 16 bytes gives code 2 even with 9000 or 6A82; 16 bytes with
// 6A82 gives 1; 31 gives 1. Accepted text is the answer in hex followed by the status word.
TEST_F(VendorQueryTest, IdentifyTestsTheLengthBeforeTheStatusWord) {
  struct Case {
    const char* name;
    simkey::ApduAnswer select;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"16 bytes", Answer(Counting(16)), {0, "000102030405060708090A0B0C0D0E0F9000"}},
      {"30 bytes, the most",
       Answer(Counting(30)),
       {0, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D9000"}},
      {"15 bytes with 9000", Answer(Counting(15)), {2, ""}},
      {"12 bytes with 6A82", Answer(Counting(12), 0x6A82), {2, ""}},
      {"applet missing, no bytes", Answer({}, 0x6A82), {2, ""}},
      {"16 bytes with 6A82", Answer(Counting(16), 0x6A82), {1, ""}},
      {"31 bytes do not fit", Answer(Counting(31)), {1, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the identify applet's SELECT answer changes; the edit is applied to the live key before
    // each run.
    Edit([&](simkey::SimKeyConfig& config) { config.applets.identify.select = c.select; });
    EXPECT_EQ(RunQuery(session(), QueryIdentifyData), c.outcome);
  }
}

TEST_F(VendorQueryTest, FingerprintNeedsExactlySevenBytes) {
  struct Case {
    const char* name;
    std::optional<simkey::ApduAnswer> answer;
    Outcome outcome;
  };
  // Seven bytes with 9000 give bytes 5 and 6 in hex: "... 01 2A" gives "012A". Six or eight bytes
  // give 2. A failing status, no module, or 257 bytes give 1.
  const std::vector<Case> cases = {
      {"bytes 5 and 6", Answer(Bytes("00 00 00 00 00 01 2A")), {0, "012A"}},
      {"6 bytes", Answer(Counting(6)), {2, ""}},
      {"8 bytes", Answer(Counting(8)), {2, ""}},
      {"7 bytes with 6A80", Answer(Counting(7), 0x6A80), {1, ""}},
      {"no module", std::nullopt, {1, ""}},
      {"257 bytes do not fit", Answer(Counting(257)), {1, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A nullopt answer stands for the "no module" case, which ends with code 1.
    Edit([&](simkey::SimKeyConfig& config) { config.fingerprintVersion = c.answer; });
    EXPECT_EQ(RunQuery(session(), QueryFingerprintVersion), c.outcome);
  }
}

// The four version queries that share one rule: SELECT, then bytes 8 and 9 of a version answer
// of 16 to 30 bytes.
TEST_F(VendorQueryTest, AppletVersionQueries) {
  struct AppletQuery {
    const char* name;
    Query query;
    // A member pointer picks which applet profile a case edits, so one case table serves all four
    // queries.
    simkey::AppletProfile simkey::Applets::*applet;
    size_t selectCapacity;
  };
  const std::vector<AppletQuery> queries = {
      {"windows hello", QueryWinHelloVersion, &simkey::Applets::winHello, 25},
      {"otp", QueryOtpVersion, &simkey::Applets::otp, 25},
      {"gids", QueryGidsVersion, &simkey::Applets::gids, 25},
      {"u2f", QueryU2fVersion, &simkey::Applets::fido, 30},
  };
  struct Case {
    const char* name;
    simkey::ApduAnswer select;
    std::optional<simkey::ApduAnswer> version;
    Outcome outcome;
    // When set, a Drop rule matching the bytes 80 E2, the start of the version request, is added
    // for that case.
    bool dropVersionRequest = false;
  };
  // A SELECT answer whose bytes 8 and 9 would read as "0809" if they were taken for a version.
  const simkey::ApduAnswer select20 = Answer(Counting(20));
  // Counting(16) puts 08 and 09 at bytes 8 and 9, so "0809" proves the version answer was read.
  // Its status word is ignored, fewer than 16 bytes gives 2, and a refused SELECT gives 1.
  const std::vector<Case> cases = {
      {"16 bytes", Answer({}), Answer(Counting(16)), {0, "0809"}},
      {"30 bytes", Answer({}), Answer(Counting(30)), {0, "0809"}},
      {"status word not examined", Answer({}), Answer(Counting(16), 0x6A80), {0, "0809"}},
      {"15 bytes", Answer({}), Answer(Counting(15)), {2, ""}},
      {"two bytes 05 02", Answer({}), Answer(Bytes("05 02")), {2, ""}},
      {"error status without data", Answer({}), std::nullopt, {2, ""}},
      {"31 bytes do not fit", select20, Answer(Counting(31)), {2, ""}},
      {"version request unanswered", select20, Answer(Counting(16)), {2, ""}, true},
      {"SELECT refused", Answer({}, 0x6A82), Answer(Counting(16)), {1, ""}},
  };
  for (const AppletQuery& q : queries) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(q.name) + ": " + c.name);
      Edit([&](simkey::SimKeyConfig& config) {
        simkey::AppletProfile& applet = config.applets.*q.applet;
        applet.select = c.select;
        applet.version = c.version;
        // Rules are cleared every case so the Drop rule of one case does not carry into the next.
        config.rules.clear();
        if (c.dropVersionRequest) {
          config.rules.push_back(simkey::AnswerRule::Drop(0x83, Bytes("80 E2"), 1));
        }
      });
      EXPECT_EQ(RunQuery(session(), q.query), c.outcome);
    }
  }
}

// Each applet query gets a SELECT answer of exactly its maximum and then one byte more: 25 for
// three of them, 30 for u2f, 1024 for piv. The first must give "0809", the second code 1.
TEST_F(VendorQueryTest, SelectAnswerLongerThanTheRuleAllowsGivesNothing) {
  struct AppletQuery {
    const char* name;
    Query query;
    simkey::AppletProfile simkey::Applets::*applet;
    size_t selectMaximum;
  };
  const std::vector<AppletQuery> queries = {
      {"windows hello", QueryWinHelloVersion, &simkey::Applets::winHello, 25},
      {"otp", QueryOtpVersion, &simkey::Applets::otp, 25},
      {"gids", QueryGidsVersion, &simkey::Applets::gids, 25},
      {"u2f", QueryU2fVersion, &simkey::Applets::fido, 30},
      {"piv", QueryPivVersion, &simkey::Applets::piv, 1024},
  };
  for (const AppletQuery& q : queries) {
    for (const size_t size : {q.selectMaximum, q.selectMaximum + 1}) {
      SCOPED_TRACE(std::string(q.name) + ": SELECT answer of " + std::to_string(size));
      Edit([&](simkey::SimKeyConfig& config) {
        simkey::AppletProfile& applet = config.applets.*q.applet;
        // The 0xEE filler ensures a "0809" result can only come from the version answer, never the
        // SELECT answer.
        applet.select = Answer(std::vector<uint8_t>(size, 0xEE));
        applet.version = Answer(Counting(16));
      });
      const Outcome expected =
          size <= q.selectMaximum ? Outcome{0, "0809"} : Outcome{kQueryNothing, ""};
      EXPECT_EQ(RunQuery(session(), q.query), expected);
    }
  }
}

// PIV takes bytes 8 and 9 from 16 or more bytes, and bytes 0 and 1 from two to 15 bytes. Unlike
// the other applets, its version status must be 9000, or it gives code 2.
TEST_F(VendorQueryTest, PivVersionRules) {
  struct Case {
    const char* name;
    std::optional<simkey::ApduAnswer> version;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"16 bytes give bytes 8 and 9", Answer(Counting(16)), {0, "0809"}},
      {"15 bytes give bytes 0 and 1",
       Answer(Bytes("05 07 00 00 00 00 00 00 00 00 00 00 00 00 00")),
       {0, "0507"}},
      {"two bytes 05 02", Answer(Bytes("05 02")), {0, "0502"}},
      {"16 bytes with 6A80", Answer(Counting(16), 0x6A80), {2, ""}},
      {"error status without data", std::nullopt, {2, ""}},
      {"31 bytes do not fit", Answer(Counting(31)), {2, ""}},
      // No version bytes at all: the SELECT answer left in the buffer is not shown as one.
      {"one byte", Answer(Bytes("05")), {2, ""}},
      {"no bytes with 9000", Answer({}), {2, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit([&](simkey::SimKeyConfig& config) {
      // A fixed 20-byte SELECT answer keeps every case on the same SELECT, so only the version
      // answer varies.
      config.applets.piv.select = Answer(Counting(20));
      config.applets.piv.version = c.version;
    });
    EXPECT_EQ(RunQuery(session(), QueryPivVersion), c.outcome);
  }
}

// NDEF yields no text: code 0 only when the applet is present and its SELECT gives 9000 with at
// most 1023 bytes; absent, refused or 1024 bytes give 1.
TEST_F(VendorQueryTest, NdefPresenceIsTheSelectStatus) {
  struct Case {
    const char* name;
    bool present;
    simkey::ApduAnswer select;
    int result;
  };
  const std::vector<Case> cases = {
      {"present", true, Answer({}), 0},
      {"absent", false, Answer({}), 1},
      {"refused", true, Answer({}, 0x6A82), 1},
      {"1023 bytes fit", true, Answer(std::vector<uint8_t>(1023, 0x55)), 0},
      {"1024 bytes do not fit", true, Answer(std::vector<uint8_t>(1024, 0x55)), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit([&](simkey::SimKeyConfig& config) {
      config.applets.ndef.present = c.present;
      config.applets.ndef.select = c.select;
    });
    EXPECT_EQ(RunQuery(session(), QueryNdefPresence), (Outcome{c.result, ""}));
  }
}

}  // namespace
}  // namespace tolvane::survey
