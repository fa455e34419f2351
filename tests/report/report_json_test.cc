/*
 * Checks that the JSON report agrees with what the window's lists show. The fixture drives the
 * window logic against the simulated demo key: a survey, then a FIDO2 and a U2F certificate fetch
 * with scripted prompt answers. It then parses FormatListsJson once, and each test compares one
 * JSON member with the list rows, using small helpers that turn row text back into comparable
 * values. The other tests fill a WindowState by hand and feed TypedReportMembers or
 * FormatDevicesJson directly, to check empty members, which info fields appear, UTF-8 repair and
 * hex device ids.
 */
#include "report/report_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_output.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::report {
namespace {

using Json = nlohmann::json;

// Lowers each byte; the cast through unsigned char keeps std::tolower defined for bytes above
// 0x7F, which a plain char may hold as negative.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "01 AB " as the rows show bytes, to "01ab".
std::string CompactHex(const std::string& spaced) {
  std::string hex;
  for (char c : spaced) {
    if (c != ' ') hex.push_back(c);
  }
  // Lowered because these tests expect the JSON's hex in lower case while the rows show upper
  // case.
  return Lower(hex);
}

std::string WithoutDashes(std::string text) {
  // Turns the 36-character dashed AAGUID text into its 32 hex digits, the form the getInfo row and
  // HardwareAaguid use.
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  // Splitting on any whitespace drops the double blanks between options and the leading blanks of
  // continuation rows.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Column 1 of the first row of `list` whose column 0 is `caption`, or nullopt.
std::optional<std::string> ValueOf(const model::ReportList& list, const std::string& caption) {
  for (const auto& row : list.Snapshot()) {
    // A matching row with only a caption gives an empty string, not nullopt, so "row present but
    // empty" stays apart from "no row".
    if (!row.empty() && row[0] == caption) return row.size() > 1 ? row[1] : "";
  }
  return std::nullopt;
}

// The hardware rows of the authenticatorGetInfo report that start with `prefix`, with the rows
// that continue them (the options text wraps onto rows that start with blanks).
std::string InfoRowText(const model::ReportList& list, const std::string& prefix) {
  std::string text;
  bool inside = false;
  for (const auto& row : list.Snapshot()) {
    if (row.size() < 2) continue;
    // rfind at position 0 is a starts-with test; a later row with the same prefix starts the text
    // over, so the last match wins.
    if (row[1].rfind(prefix, 0) == 0) {
      inside = true;
      text = row[1].substr(prefix.size());
    } else if (inside && !row[1].empty() && row[1][0] == ' ') {
      // Continuation rows keep their leading blank, so Words still splits them: "options: rk=true"
      // then "  up=true" give "rk=true  up=true".
      text += row[1];
    } else {
      // Any other row ends the run, so a blank-led row after an unrelated row is not taken.
      inside = false;
    }
  }
  return text;
}

// The demo key surveyed, with both certificates fetched, as `tolvane fetch --json` sees it.
class DemoKeyJsonTest : public testing::Test {
 protected:
  // Order matters: the port is set before WindowLogic is made, the survey runs before the fetches,
  // and each scripted answer or PIN is queued just before the fetch that uses it. An ASSERT
  // failure here stops the test before the JSON is parsed, so a failed fetch cannot pass itself
  // off as a JSON mismatch.
  void SetUp() override {
    session_.SetPort(std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile()));
    logic_ =
        std::make_unique<ui::WindowLogic>(session_, ports_.prompts, ports_.shell, ports_.clock);
    logic_->GetDeviceState("", "");
    ports_.prompts.ScriptAnswer(true);
    ports_.prompts.ScriptPin("123456");
    ASSERT_EQ(logic_->FetchFido2().certificatesRendered, 1);
    ports_.prompts.ScriptAnswer(true);
    ASSERT_EQ(logic_->FetchU2f().certificatesRendered, 1);
    // Parsed once from the whole state; the tests only read json_.
    json_ = Json::parse(FormatListsJson(state(), {}, nullptr));
  }
  void TearDown() override {
    // The fetches write certificate files to these paths. This one-argument std::remove is the
    // <cstdio> file removal, and an empty path means no file was written.
    for (const std::string* path : {&state().Fido2CertFilePath, &state().U2fCertFilePath}) {
      if (!path->empty()) std::remove(path->c_str());
    }
    transport::CloseAllDevices(session_);
  }

  model::WindowState& state() { return logic_->state(); }

  // logic_ is built from ports_ and session_, and members are destroyed in reverse order of
  // declaration, so both outlive it.
  test_support::FakePorts ports_;
  transport::HidDeviceList session_;
  std::unique_ptr<ui::WindowLogic> logic_;
  Json json_;
};

TEST_F(DemoKeyJsonTest, KeyAndAppletsAgreeWithTheHardwareRows) {
  const model::ReportList& hardware = state().hardwareList;
  EXPECT_EQ(json_["schemaVersion"], kJsonSchemaVersion);
  const Json& key = json_["key"];
  // The hex ids are compared as exact row text, and the numeric ids below are checked against the
  // demo profile's constants.
  EXPECT_EQ(key["vendorIdHex"], *ValueOf(hardware, "VID"));
  EXPECT_EQ(key["productIdHex"], *ValueOf(hardware, "PID"));
  EXPECT_EQ(key["vendorId"], simkey::kDemoVendorId);
  EXPECT_EQ(key["productId"], simkey::kDemoProductId);
  EXPECT_EQ(key["productName"], *ValueOf(hardware, "Device name"));
  EXPECT_EQ(key["firmwareVersion"], *ValueOf(hardware, "Firmware Version"));
  EXPECT_EQ(key["path"], session_.selected().path);

  // Maps each hardware-row caption to the member name it has under "applets".
  const struct {
    const char* caption;
    const char* name;
  } kApplets[] = {{"IDentify", "identify"},
                  {"Fingerprint Module Version", "fingerprintModule"},
                  {"Win Hello Version", "winHello"},
                  {"OTP Version", "otp"},
                  {"PIV Version", "piv"},
                  {"GIDS", "gids"},
                  {"NDEF", "ndef"},
                  {"U2F Version", "u2f"}};
  // The size check rules out any applet beyond these eight, since the loop only looks up names it
  // knows.
  ASSERT_EQ(json_["applets"].size(), std::size(kApplets));
  for (const auto& applet : kApplets) {
    SCOPED_TRACE(applet.name);
    const std::optional<std::string> row = ValueOf(hardware, applet.caption);
    ASSERT_TRUE(row) << "the demo key answers every query";
    // NDEF has no version: its row says "yes".
    EXPECT_EQ(json_["applets"][applet.name], std::string(applet.caption) == "NDEF" ? "" : *row);
  }
}

TEST_F(DemoKeyJsonTest, InfoAgreesWithTheGetInfoRows) {
  const model::ReportList& hardware = state().hardwareList;
  const Json& info = json_["info"];
  const std::string aaguid = info["aaguid"];
  // 32 hex digits plus four dashes.
  EXPECT_EQ(aaguid.size(), 36u);
  EXPECT_EQ(WithoutDashes(aaguid), InfoRowText(hardware, "aaguid: "));
  // HardwareAaguid is lowered to match the lower-case hex of the JSON and the getInfo row.
  EXPECT_EQ(WithoutDashes(aaguid), Lower(state().HardwareAaguid));

  // "rk=true  up=true ..." over one or more rows.
  std::map<std::string, bool> rowOptions;
  for (const std::string& word : Words(InfoRowText(hardware, "options: "))) {
    const size_t equals = word.find('=');
    ASSERT_NE(equals, std::string::npos) << word;
    // Any value other than exactly "true" counts as false.
    rowOptions[word.substr(0, equals)] = word.substr(equals + 1) == "true";
  }
  ASSERT_FALSE(rowOptions.empty());
  // Whole-map equality, so an option missing from or added to either side fails.
  EXPECT_EQ(info["options"].get<decltype(rowOptions)>(), rowOptions);

  EXPECT_EQ(info["versions"].get<std::vector<std::string>>(),
            Words(InfoRowText(hardware, "versions: ")));
  EXPECT_EQ(info["extensions"].get<std::vector<std::string>>(),
            Words(InfoRowText(hardware, "extensions: ")));
  EXPECT_EQ(std::to_string(info["maxMsgSize"].get<int>()), InfoRowText(hardware, "maxMsgSize: "));
  std::vector<std::string> protocols;
  // dump() prints each protocol number as bare digits, e.g. 2 as "2", to match the row's words.
  for (const Json& protocol : info["pinUvAuthProtocols"]) protocols.push_back(protocol.dump());
  EXPECT_EQ(protocols, Words(InfoRowText(hardware, "pinUvAuthProtocols: ")));
  // Only the FIDO level is compared, and its dump() must equal the single word after
  // "certifications: FIDO = ".
  EXPECT_EQ(std::vector<std::string>{info["certifications"]["FIDO"].dump()},
            Words(InfoRowText(hardware, "certifications: FIDO = ")));
}

TEST_F(DemoKeyJsonTest, ConfigurationAgreesWithTheKeyInfoRows) {
  const std::vector<model::ReportList::Row> rows = state().keyInfoList.Snapshot();
  const Json& items = json_["configuration"];
  // next walks the rows alongside the items. Each item takes its own row, then every following row
  // whose tag column is " ".
  size_t next = 0;
  for (const Json& item : items) {
    SCOPED_TRACE(item["tagHex"].get<std::string>());
    ASSERT_LT(next, rows.size());
    const auto& row = rows[next++];
    EXPECT_EQ(item["tagHex"], row[0]);
    // Tag and length columns are hex text, so "89" parses as 137 in base 16.
    EXPECT_EQ(item["tag"], std::stoi(row[0], nullptr, 16));
    EXPECT_EQ(item["length"], std::stoi(row[1], nullptr, 16));
    // A row value of "01 00 " compacts to "0100".
    EXPECT_EQ(item["value"], CompactHex(row[2]));
    EXPECT_EQ(item["name"], row[3]);
    // Column 4 holds the first decoded line, and the continuation rows hold the rest in the same
    // column.
    std::vector<std::string> shown = {row[4]};
    while (next < rows.size() && rows[next][0] == " ") shown.push_back(rows[next++][4]);
    std::vector<std::string> decoded = item["decoded"];
    // An item without a decoded value (Client PIN) shows an empty cell.
    if (decoded.empty()) decoded.push_back("");
    EXPECT_EQ(decoded, shown);
  }
  EXPECT_EQ(next, rows.size()) << "every row belongs to an item";
}

TEST_F(DemoKeyJsonTest, CertificatesAgreeWithTheirRows) {
  const Json& certificates = json_["certificates"];
  // The FIDO2 certificate comes first and the U2F one second, matching kLists.
  ASSERT_EQ(certificates.size(), 2u);
  const struct {
    const char* list;
    model::ReportList* rows;
    const std::string* file;
  } kLists[] = {{"fido2", &state().fido2List, &state().Fido2CertFilePath},
                {"u2f", &state().u2fList, &state().U2fCertFilePath}};
  for (size_t i = 0; i < std::size(kLists); ++i) {
    SCOPED_TRACE(kLists[i].list);
    const Json& certificate = certificates[i];
    const model::ReportList& rows = *kLists[i].rows;
    EXPECT_EQ(certificate["list"], kLists[i].list);
    // The row shows the version as "V3", and dump() of 3 gives "3".
    EXPECT_EQ("V" + certificate["version"].dump(), *ValueOf(rows, "Version"));
    EXPECT_EQ(certificate["serial"], CompactHex(*ValueOf(rows, "Serial number")));
    EXPECT_EQ(certificate["subject"], *ValueOf(rows, "User"));
    EXPECT_EQ(certificate["issuer"], *ValueOf(rows, "Issuer"));
    EXPECT_EQ(certificate["publicKey"], CompactHex(*ValueOf(rows, "Public key")));
    EXPECT_EQ(certificate["der"], *ValueOf(rows, "Base64 encode"));
    // verified is true exactly when the row reads "YES".
    EXPECT_EQ(certificate["verified"], *ValueOf(rows, "Verify Result") == "YES");
    EXPECT_EQ(certificate["file"], *kLists[i].file);
    // The AAGUID extension's row holds 04 10 and the AAGUID.
    EXPECT_EQ("0410" + WithoutDashes(certificate["aaguid"]),
              CompactHex(*ValueOf(rows, "Extentions(1.3.6.1.4.1.45724.1.1.4)")));
    // Both certificates carry the key's AAGUID, the same one getInfo reports.
    EXPECT_EQ(certificate["aaguid"], json_["info"]["aaguid"]);
    EXPECT_EQ(certificate["transports"], Json::array({"USB"}));
    // The transports extension's row names USB as "( USB )" after its bytes.
    EXPECT_NE(ValueOf(rows, "Extentions(1.3.6.1.4.1.45724.2.1.1)")->find("( USB )"),
              std::string::npos);
  }
}

// The typed members of a state that no survey has filled.
Json TypedMembersOf(const model::WindowState& state) {
  // TypedReportMembers is spliced in after a first member, so when not empty it must start with
  // its own comma; the closing brace makes one whole object.
  return Json::parse("{\"lists\": {}" + TypedReportMembers(state) + "}");
}

TEST(ReportJsonTest, NothingSurveyedGivesEmptyMembers) {
  test_support::FakePorts ports;
  const model::WindowState state(ports.prompts, ports.shell, ports.clock);
  const Json json = TypedMembersOf(state);
  // With nothing surveyed, each typed member is still present with an empty value: null for key
  // and info, {} for applets and [] for the lists.
  EXPECT_EQ(json["schemaVersion"], 2);
  EXPECT_TRUE(json["key"].is_null());
  EXPECT_TRUE(json["info"].is_null());
  EXPECT_EQ(json["applets"], Json::object());
  EXPECT_EQ(json["configuration"], Json::array());
  EXPECT_EQ(json["certificates"], Json::array());
}

TEST(ReportJsonTest, InfoHoldsOnlyWhatTheKeySent) {
  using ctap::AuthenticatorInfo;
  using ctap::OptionValue;
  // Table-driven: each case fills a fresh AuthenticatorInfo, and "info" must hold exactly the
  // fields that were set.
  const struct {
    const char* name;
    std::function<void(AuthenticatorInfo&)> fill;
    const char* expected;  // the "info" member
  } kCases[] = {
      {"nothing", [](AuthenticatorInfo&) {}, "{}"},
      {"versions with a non-text element",
       [](AuthenticatorInfo& info) {
         info.versions = {"FIDO_2_0", std::nullopt};
       },
       R"({"versions": ["FIDO_2_0", null]})"},
      {"aaguid of 16 bytes",
       [](AuthenticatorInfo& info) {
         // Sixteen bytes print in the dashed 8-4-4-4-12 form.
         info.aaguid =
             std::vector<uint8_t>{0xAB, 0x01, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
       },
       R"({"aaguid": "ab010203-0405-0607-0809-0a0b0c0d0eff"})"},
      {"aaguid of another length",
       [](AuthenticatorInfo& info) {
         // Any other length prints as plain hex without dashes.
         info.aaguid = std::vector<uint8_t>{0xAB, 0xCD, 0xEF};
       },
       R"({"aaguid": "abcdef"})"},
      {"aaguid too long for the report",
       [](AuthenticatorInfo& info) {
         // One byte over kMaxAaguidBytes drops the member entirely.
         info.aaguid = std::vector<uint8_t>(ctap::kMaxAaguidBytes + 1, 0x11);
       },
       "{}"},
      {"options given and absent",
       [](AuthenticatorInfo& info) {
         info.options[0] = OptionValue::kTrue;   // rk
         info.options[2] = OptionValue::kFalse;  // uv
       },
       R"({"options": {"rk": true, "uv": false}})"},
      {"algorithms with and without their members",
       [](AuthenticatorInfo& info) {
         // algArgument 6 gives alg -7 (that is, -1 - 6, the way CBOR stores a negative integer).
         // Members left nullopt become JSON null rather than being dropped.
         info.algorithms = {{.algArgument = 6, .type = "public-key"},
                            {.algArgument = std::nullopt, .type = std::nullopt}};
       },
       R"({"algorithms": [{"type": "public-key", "alg": -7}, {"type": null, "alg": null}]})"},
      {"numbers, flag and certifications",
       [](AuthenticatorInfo& info) {
         info.maxMsgSize = 1200;
         info.pinUvAuthProtocols = {2, 1};
         info.forcePinChange = OptionValue::kTrue;
         info.minPinLength = 4;
         // A zero is still written; only an unset field is left out.
         info.maxRpIdsForSetMinPinLength = 0;
         info.certifications[0] = 2;  // FIDO
         info.certifications[5] = 5;  // CC-EAL
         info.vendorPrototypeConfigCommands = 7;
       },
       R"({"maxMsgSize": 1200, "pinUvAuthProtocols": [2, 1], "forcePINChange": true,
           "minPINLength": 4, "maxRPIDsForSetMinPINLength": 0,
           "certifications": {"FIDO": 2, "CC-EAL": 5}, "vendorPrototypeConfigCommands": 7})"},
  };
  test_support::FakePorts ports;
  model::WindowState state(ports.prompts, ports.shell, ports.clock);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Resetting before each case keeps one case's fields out of the next.
    state.report.authenticatorInfo = AuthenticatorInfo{};
    c.fill(*state.report.authenticatorInfo);
    EXPECT_EQ(TypedMembersOf(state)["info"], Json::parse(c.expected));
  }
}

// Bytes that are not UTF-8 (from the key, a certificate or a $TMPDIR) become U+FFFD; control
// characters are escaped; the output always parses.
TEST(ReportJsonTest, TextStaysValidUtf8) {
  test_support::FakePorts ports;
  model::WindowState state(ports.prompts, ports.shell, ports.clock);
  // 0xFF is never valid in UTF-8. The product name's control byte and quote must come back
  // unchanged once the escaped text is parsed.
  state.report.surveyedKey =
      model::SurveyedKey{"/dev/hidraw\xFF", 0x00AB, 0xF1D0, "Key\x01\"", "0100"};
  state.report.vendorApplets = {{"piv", "05\xC3"}};
  model::AttestationCertificate certificate;
  // 0xC3 needs a continuation byte and 0x28 is not one, so only 0xC3 is replaced and "(" remains.
  certificate.fields.subject = "CN=\xC3\x28";
  certificate.filePath = "/tmp/\xFE/f1d0abcdef.cer";
  state.report.u2f.certificates.push_back(certificate);

  const std::string members = TypedReportMembers(state);
  Json json;
  // The raw member text is printed on failure, so a parse error shows what was produced.
  ASSERT_NO_THROW(json = TypedMembersOf(state)) << members;
  // U+FFFD encoded in UTF-8.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(json["key"]["path"], "/dev/hidraw" + replacement);
  EXPECT_EQ(json["key"]["productName"], "Key\x01\"");
  EXPECT_EQ(json["key"]["vendorIdHex"], "00AB");
  EXPECT_EQ(json["key"]["productIdHex"], "F1D0");
  EXPECT_EQ(json["applets"]["piv"], "05" + replacement);
  EXPECT_EQ(json["certificates"][0]["subject"], "CN=" + replacement + "(");
  EXPECT_EQ(json["certificates"][0]["file"], "/tmp/" + replacement + "/f1d0abcdef.cer");
  // A certificate whose signature was never judged has a null verified, and transports and aaguid
  // are left out when it lacks them.
  EXPECT_TRUE(json["certificates"][0]["verified"].is_null());
  EXPECT_FALSE(json["certificates"][0].contains("transports"));
  EXPECT_FALSE(json["certificates"][0].contains("aaguid"));
}

TEST(ReportJsonTest, DevicesCarryTheirIdsInHex) {
  transport::DeviceRecord record;
  record.path = "/dev/hidraw3";
  record.vendorId = 0x00AB;
  record.productId = 0xF1D0;
  const Json json = Json::parse(FormatDevicesJson({record}));
  EXPECT_EQ(json["schemaVersion"], kJsonSchemaVersion);
  ASSERT_EQ(json["devices"].size(), 1u);
  EXPECT_EQ(json["devices"][0]["vendorId"], 0x00AB);
  // The hex ids are four upper-case digits, zero-padded, so 0x00AB gives "00AB".
  EXPECT_EQ(json["devices"][0]["vendorIdHex"], "00AB");
  EXPECT_EQ(json["devices"][0]["productIdHex"], "F1D0");
  // An empty device list still yields an empty devices array.
  EXPECT_EQ(Json::parse(FormatDevicesJson({}))["devices"], Json::array());
}

}  // namespace
}  // namespace tolvane::report
