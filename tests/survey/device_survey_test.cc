#include "survey/device_survey.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attestation/cert_files.h"
#include "model/window_state.h"
#include "protocol/ctaphid.h"
#include "report/report_rows.h"
#include "support/fake_ports.h"
#include "survey/authenticator_info_report.h"
#include "survey/sim_key_fixture.h"
#include "survey/test_bytes.h"
#include "ui/window_logic.h"

namespace tolvane::survey {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

constexpr char kDemoAaguidUpper[] = "7D1F3C52A84E4B219C0D6E15F293B840";

// The rows before the authenticatorGetInfo rows on the demo key, which carries every applet.
const Rows kDemoVendorRows = {
    {"Device name", "Tolvane Demo Key"},
    {"VID", "1915"},
    {"PID", "521F"},
    {"Firmware Version", "0527"},
    {"IDentify", "01521F19150005274A3352313830000207319000"},
    {"Fingerprint Module Version", "0315"},
    {"    ", ""},
    {"Win Hello Version", "0102"},
    {"OTP Version", "0403"},
    {"PIV Version", "0507"},
    {"GIDS", "0200"},
    {"NDEF", "yes"},
    {"U2F Version", "0105"},
};

// The same queries as typed values: a name each, the row's text, NDEF without a version.
const std::vector<model::VendorApplet> kDemoApplets = {
    {"identify", "01521F19150005274A3352313830000207319000"},
    {"fingerprintModule", "0315"},
    {"winHello", "0102"},
    {"otp", "0403"},
    {"piv", "0507"},
    {"gids", "0200"},
    {"ndef", ""},
    {"u2f", "0105"},
};

const Rows kTipsRow = {{"Tips", model::kTipsText}};
const Rows kU2fTipsRows = {{"Tips", model::kTipsText}, {" ", " "}};

bool FileExists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

class DeviceSurveyTest : public SimKeyFixture {
 protected:
  void SetUp() override {
    Install(simkey::DemoProfile());
    state().ClientPinSet = false;
  }
  void TearDown() override {
    state().ClientPinSet = false;
    for (const std::string* path : {&state().Fido2CertFilePath, &state().U2fCertFilePath}) {
      if (!path->empty()) std::remove(path->c_str());
    }
    SimKeyFixture::TearDown();
  }

  static Rows RowsOf(const model::ReportList& list) {
    Rows rows;
    for (const auto& row : list.Snapshot()) rows.emplace_back(row[0], row.size() > 1 ? row[1] : "");
    return rows;
  }

  // Leaves traces of an earlier survey that the next one must clear.
  void FillWithEarlierSurvey() {
    for (model::ReportList* list :
         {&state().hardwareList, &state().fido2List, &state().u2fList, &state().keyInfoList}) {
      list->AppendRow("stale");
    }
    state().HardwareAaguid = "00112233445566778899AABBCCDDEEFF";
    state().ClientPinSet = true;
    state().report.surveyedKey = model::SurveyedKey{"stale", 1, 2, "stale", "0001"};
    state().report.vendorApplets = {{"stale", "0101"}};
    state().report.configuration = {
        {.tag = 0x91, .length = 0, .value = {}, .name = "stale", .decoded = {}}};
    const std::vector<uint8_t> der = {0x30, 0x00};
    attestation::WriteTempCertFile(der, state().Fido2CertFilePath);
    attestation::WriteTempCertFile(der, state().U2fCertFilePath);
    ASSERT_TRUE(FileExists(state().Fido2CertFilePath));
    ASSERT_TRUE(FileExists(state().U2fCertFilePath));
  }

  // The survey as the window runs it: the report, then the lists rendered from it.
  SurveyOutcome Survey(const std::string& vendorId = "", const std::string& productId = "") {
    return logic_->GetDeviceState(vendorId, productId);
  }

  // A fresh session on a new simulated key, and the window's logic over it.
  void Install(simkey::SimKeyConfig config) {
    SimKeyFixture::Install(std::move(config));
    logic_ =
        std::make_unique<ui::WindowLogic>(session(), ports_.prompts, ports_.shell, ports_.clock);
  }

  model::WindowState& state() { return logic_->state(); }

  test_support::FakePorts ports_;
  std::unique_ptr<ui::WindowLogic> logic_;
};

TEST_F(DeviceSurveyTest, KeyWithEveryAppletFillsAllLists) {
  FillWithEarlierSurvey();
  EXPECT_EQ(Survey(), SurveyOutcome::kSurveyed);

  const Rows hardware = RowsOf(state().hardwareList);
  ASSERT_GT(hardware.size(), kDemoVendorRows.size());
  EXPECT_EQ(Rows(hardware.begin(), hardware.begin() + kDemoVendorRows.size()), kDemoVendorRows);
  const Rows info(hardware.begin() + kDemoVendorRows.size(), hardware.end());
  EXPECT_EQ(info.front(), (std::pair<std::string, std::string>{
                              "authenticatorGetInfo", "versions: U2F_V2  FIDO_2_0  FIDO_2_1  "}));
  EXPECT_NE(std::find(info.begin(), info.end(),
                      std::pair<std::string, std::string>{
                          " ", "aaguid: 7d1f3c52a84e4b219c0d6e15f293b840"}),
            info.end());
  EXPECT_EQ(info.back(),
            (std::pair<std::string, std::string>{" ", "remainingDiscoverableCredentials: 25  "}));

  EXPECT_EQ(RowsOf(state().fido2List), kTipsRow);
  EXPECT_EQ(RowsOf(state().u2fList), kU2fTipsRows);
  EXPECT_GT(state().keyInfoList.RowCount(), 0) << "the configuration report ran";
  EXPECT_NE(RowsOf(state().keyInfoList).front().first, "stale");
  EXPECT_EQ(state().HardwareAaguid, kDemoAaguidUpper);
  EXPECT_TRUE(state().ClientPinSet);
  ASSERT_TRUE(state().report.surveyedKey);
  EXPECT_EQ(state().report.surveyedKey->path, "sim:0");
  EXPECT_EQ(state().report.surveyedKey->vendorId, 0x1915u);
  EXPECT_EQ(state().report.surveyedKey->productId, 0x521Fu);
  EXPECT_EQ(state().report.surveyedKey->productName, "Tolvane Demo Key");
  EXPECT_EQ(state().report.surveyedKey->firmwareVersion, "0527");
  EXPECT_EQ(state().report.vendorApplets, kDemoApplets);
  // One typed item per item row of the configuration report.
  const Rows configurationRows = RowsOf(state().keyInfoList);
  ASSERT_EQ(state().report.configuration.size(),
            static_cast<size_t>(std::count_if(configurationRows.begin(), configurationRows.end(),
                                              [](const auto& row) { return row.first != " "; })));
  EXPECT_EQ(state().report.configuration.front().name, "Product name");
  // The earlier certificate files are gone; their paths stay.
  EXPECT_FALSE(state().Fido2CertFilePath.empty());
  EXPECT_FALSE(FileExists(state().Fido2CertFilePath));
  EXPECT_FALSE(FileExists(state().U2fCertFilePath));

  // A second survey gives the same lists, not twice the rows.
  const Rows first = hardware;
  const Rows keyInfo = RowsOf(state().keyInfoList);
  Survey();
  EXPECT_EQ(RowsOf(state().hardwareList), first);
  EXPECT_EQ(RowsOf(state().keyInfoList), keyInfo);
  EXPECT_EQ(RowsOf(state().u2fList), kU2fTipsRows);
  EXPECT_EQ(state().report.vendorApplets, kDemoApplets);
  EXPECT_EQ(state().report.configuration.size(),
            static_cast<size_t>(std::count_if(keyInfo.begin(), keyInfo.end(),
                                              [](const auto& row) { return row.first != " "; })));
}

// Every SELECT changes the key's selected applet, so the order of the commands is part of the
// behaviour: U2F last, getInfo after every vendor query, the configuration block at the end.
TEST_F(DeviceSurveyTest, CommandsGoToTheKeyInFixedOrder) {
  Survey();
  std::vector<std::vector<uint8_t>> sent;
  for (const simkey::SimRequest& request : key_->Requests()) {
    if (request.command != protocol::kCtapHidMsg && request.command != protocol::kCtapHidCbor) {
      continue;
    }
    // The command bytes: class and instruction of an APDU, the command byte of a CTAP2 request.
    const size_t head =
        request.command == protocol::kCtapHidCbor ? 1 : std::min<size_t>(5, request.payload.size());
    sent.emplace_back(request.payload.begin(), request.payload.begin() + head);
  }
  const std::vector<uint8_t> version = Bytes("80 E2 80 00 05");
  const std::vector<std::vector<uint8_t>> expected = {
      Bytes("00 A4 04 00 09"),  // identify
      Bytes("80 E3 00 00 00"),  // fingerprint
      Bytes("00 A4 04 00 0E"),  // windows hello
      version,
      Bytes("00 A4 04 00 09"),  // otp
      version,
      Bytes("00 A4 04 00 0B"),  // piv
      version,
      Bytes("00 A4 04 00 0B"),  // gids
      version,
      Bytes("00 A4 04 00 07"),  // ndef
      Bytes("00 A4 04 00 08"),  // u2f
      version,
      Bytes("04"),  // authenticatorGetInfo
  };
  ASSERT_GT(sent.size(), expected.size());
  EXPECT_EQ(std::vector<std::vector<uint8_t>>(sent.begin(), sent.begin() + expected.size()),
            expected);
  // What follows belongs to the configuration report.
  for (size_t i = expected.size(); i < sent.size(); ++i) EXPECT_EQ(sent[i][0], 0x80);
}

TEST_F(DeviceSurveyTest, KeyWithoutAppletsGetsIdentityRowsAndTheBlankRow) {
  Edit([](simkey::SimKeyConfig& config) {
    for (simkey::AppletProfile* applet : config.applets.All()) applet->present = false;
    config.fingerprintVersion.reset();
  });
  // Refusals are answers: the key is there and speaks.
  EXPECT_EQ(Survey(), SurveyOutcome::kSurveyed);
  const Rows hardware = RowsOf(state().hardwareList);
  const Rows expected = {
      {"Device name", "Tolvane Demo Key"}, {"VID", "1915"}, {"PID", "521F"},
      {"Firmware Version", "0527"},        {"    ", ""},
  };
  ASSERT_GT(hardware.size(), expected.size());
  EXPECT_EQ(Rows(hardware.begin(), hardware.begin() + expected.size()), expected);
  EXPECT_EQ(hardware[expected.size()].first, "authenticatorGetInfo");
  EXPECT_EQ(RowsOf(state().fido2List), kTipsRow);
  EXPECT_EQ(RowsOf(state().u2fList), kU2fTipsRows);
  // Every query is still named, in order, with no version.
  ASSERT_EQ(state().report.vendorApplets.size(), kDemoApplets.size());
  for (size_t i = 0; i < kDemoApplets.size(); ++i) {
    EXPECT_EQ(state().report.vendorApplets[i],
              (model::VendorApplet{kDemoApplets[i].name, std::nullopt}));
  }
}

TEST_F(DeviceSurveyTest, NoKeyLeavesAllFourListsEmpty) {
  Install([] {
    simkey::SimKeyConfig config = simkey::DemoProfile();
    config.interfaces.clear();
    return config;
  }());
  FillWithEarlierSurvey();
  EXPECT_EQ(Survey(), SurveyOutcome::kNoKey);
  EXPECT_EQ(state().hardwareList.RowCount(), 0);
  EXPECT_EQ(state().fido2List.RowCount(), 0);
  EXPECT_EQ(state().u2fList.RowCount(), 0);
  EXPECT_EQ(state().keyInfoList.RowCount(), 0);
  EXPECT_EQ(state().HardwareAaguid, "");
  EXPECT_FALSE(state().ClientPinSet);
  EXPECT_FALSE(state().report.surveyedKey);
  EXPECT_TRUE(state().report.vendorApplets.empty());
  EXPECT_TRUE(state().report.configuration.empty());
  EXPECT_TRUE(session().transportReady());
  EXPECT_FALSE(FileExists(state().Fido2CertFilePath));
  EXPECT_FALSE(FileExists(state().U2fCertFilePath));
}

TEST_F(DeviceSurveyTest, KeyOnlyWithoutFidoInterfaceIsNotSurveyed) {
  Edit([](simkey::SimKeyConfig& config) {
    config.interfaces[0].info.usagePage = 0x0001;  // a keyboard interface
    config.interfaces[0].fido = false;
  });
  EXPECT_EQ(Survey(), SurveyOutcome::kNoKey);
  EXPECT_EQ(state().hardwareList.RowCount(), 0);
  EXPECT_EQ(state().u2fList.RowCount(), 0);
}

// The demo key with another maker's vendor id: left alone unless every maker is accepted, and
// then asked only what CTAP2 defines.
TEST_F(DeviceSurveyTest, OtherMakersKeyGetsNoneOfTheMakersCommands) {
  Edit([](simkey::SimKeyConfig& config) {
    config.interfaces[0].info.vendorId = 0x1234;
    config.interfaces[0].info.productId = 0x5678;
  });
  EXPECT_EQ(Survey(), SurveyOutcome::kNoKey);
  ASSERT_EQ(session().interfaces().size(), 1u);
  EXPECT_EQ(session().interfaces()[0].status, transport::InterfaceStatus::kOtherMaker);
  EXPECT_TRUE(key_->Requests().empty());

  session().SetAcceptAnyVendor(true);
  EXPECT_EQ(Survey(), SurveyOutcome::kSurveyed);
  EXPECT_TRUE(Apdus().empty()) << "an APDU reached another maker's key";
  for (const simkey::SimRequest& request : key_->Requests()) {
    EXPECT_TRUE(request.command == protocol::kCtapHidInit ||
                (request.command == protocol::kCtapHidCbor &&
                 request.payload == std::vector<uint8_t>{0x04}))
        << "command " << int{request.command};
  }

  const Rows hardware = RowsOf(state().hardwareList);
  ASSERT_GT(hardware.size(), 6u);
  EXPECT_EQ(Rows(hardware.begin(), hardware.begin() + 4), (Rows{{"Device name", "Tolvane Demo Key"},
                                                                {"VID", "1234"},
                                                                {"PID", "5678"},
                                                                {"Firmware Version", "0527"}}));
  EXPECT_EQ(hardware[4].first, "authenticatorGetInfo");
  EXPECT_EQ(hardware.back(), (std::pair<std::string, std::string>{kMakerSpecificRowsCaption,
                                                                  kMakerSpecificRowsSkipped}));
  EXPECT_EQ(state().HardwareAaguid, kDemoAaguidUpper);
  EXPECT_TRUE(state().report.vendorApplets.empty());
  EXPECT_EQ(state().keyInfoList.RowCount(), 0);
  EXPECT_TRUE(state().report.configuration.empty());
  EXPECT_EQ(RowsOf(state().fido2List), kTipsRow);
  EXPECT_EQ(RowsOf(state().u2fList), kU2fTipsRows);
}

// The maker's own key is surveyed in full whether or not every maker is accepted.
TEST_F(DeviceSurveyTest, AcceptingEveryMakerLeavesTheMakersKeyAsItWas) {
  session().SetAcceptAnyVendor(true);
  EXPECT_EQ(Survey(), SurveyOutcome::kSurveyed);
  const Rows hardware = RowsOf(state().hardwareList);
  ASSERT_GT(hardware.size(), kDemoVendorRows.size());
  EXPECT_EQ(Rows(hardware.begin(), hardware.begin() + kDemoVendorRows.size()), kDemoVendorRows);
  EXPECT_NE(hardware.back().first, kMakerSpecificRowsCaption);
  EXPECT_GT(state().keyInfoList.RowCount(), 0);
}

// A key pulled out a few reports into the survey, after its channel and some answers: the rows
// written so far are not passed off as a survey, and nothing more is sent to it.
TEST_F(DeviceSurveyTest, KeyRemovedMidSurveyIsNoSurvey) {
  struct Case {
    const char* name;
    int reportsBeforeRemoval;
  };
  // INIT is reports 1 and 2; then each vendor query writes one report and reads one.
  for (const Case& c : {Case{"before the first query", 2}, Case{"after three queries", 8},
                        Case{"during getInfo's answer", 25}}) {
    SCOPED_TRACE(c.name);
    key_->Plug();
    Edit([&](simkey::SimKeyConfig& config) {
      config.faults.disconnectAfterReports = c.reportsBeforeRemoval;
    });
    EXPECT_EQ(Survey(), SurveyOutcome::kKeyRemoved);
    EXPECT_TRUE(session().keyResponse().removed);
    EXPECT_EQ(state().keyInfoList.RowCount(), 0);
    EXPECT_TRUE(state().HardwareAaguid.empty());
  }
}

TEST_F(DeviceSurveyTest, KeyGivenUpOnInOneSurveyIsAskedAfreshInTheNext) {
  Edit([](simkey::SimKeyConfig& config) { config.faults.silenceForever = true; });
  EXPECT_EQ(Survey(), SurveyOutcome::kKeyDidNotAnswer);
  // The INIT and the first vendor query, which went unanswered; nothing after it.
  EXPECT_EQ(key_->Requests().size(), 2u);
  // The identity rows are there all the same: they come from the enumeration.
  EXPECT_EQ(RowsOf(state().hardwareList).front().first, "Device name");

  key_->ClearRecords();
  Edit([](simkey::SimKeyConfig& config) { config.faults.silenceForever = false; });
  EXPECT_EQ(Survey(), SurveyOutcome::kSurveyed);
  const Rows hardware = RowsOf(state().hardwareList);
  ASSERT_GT(hardware.size(), kDemoVendorRows.size());
  EXPECT_EQ(Rows(hardware.begin(), hardware.begin() + kDemoVendorRows.size()), kDemoVendorRows);
}

TEST_F(DeviceSurveyTest, RefusedGetInfoSkipsItsRowsAndTheConfiguration) {
  FillWithEarlierSurvey();
  Edit([](simkey::SimKeyConfig& config) {
    config.rules.push_back(simkey::AnswerRule::Refuse(0x90, {0x04}, 0x01));
  });
  Survey();
  EXPECT_EQ(RowsOf(state().hardwareList), kDemoVendorRows);
  EXPECT_EQ(RowsOf(state().fido2List), kTipsRow);
  EXPECT_EQ(RowsOf(state().u2fList), kU2fTipsRows);
  EXPECT_EQ(state().keyInfoList.RowCount(), 0);
  EXPECT_EQ(state().HardwareAaguid, "");
  EXPECT_FALSE(state().ClientPinSet);
  EXPECT_EQ(state().report.vendorApplets, kDemoApplets);
  EXPECT_TRUE(state().report.configuration.empty());
}

TEST_F(DeviceSurveyTest, GetInfoStatusDecidesWhetherRowsAreWritten) {
  SelectFirstKey();
  struct Case {
    const char* name;
    std::vector<uint8_t> answer;  // status byte, then the payload
    bool ok;
    Rows rows;
  };
  const std::vector<Case> cases = {
      // 0x2B: CTAP2_ERR_UNSUPPORTED_OPTION; the payload does not matter.
      {"nonzero status", Bytes("2B A1 01 81 68 4649444F5F325F30"), false, {}},
      {"status only", Bytes("2B"), false, {}},
      // {1: ["FIDO_2_0"]}
      {"success",
       Bytes("00 A1 01 81 68 4649444F5F325F30"),
       true,
       {{"authenticatorGetInfo", "versions: FIDO_2_0  "}}},
      // Success without a payload: an empty map, so only the versions row.
      {"success without payload", Bytes("00"), true, {{"authenticatorGetInfo", "versions: "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit([&](simkey::SimKeyConfig& config) {
      config.rules = {simkey::AnswerRule::Replace(0x90, {0x04}, c.answer)};
    });
    const std::optional<ctap::AuthenticatorInfo> info = QueryAuthenticatorInfo(session().session());
    EXPECT_EQ(info.has_value(), c.ok);
    Rows rows;
    if (info) {
      const report::RenderedRows rendered = report::AuthenticatorInfoRows(*info);
      for (const auto& row : rendered.rows()) {
        rows.emplace_back(row[0], row[1]);
      }
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(DeviceSurveyTest, IdTextsChooseTheInterface) {
  Edit([](simkey::SimKeyConfig& config) {
    simkey::SimInterface second = config.interfaces[0];
    second.info.path = "sim:1";
    second.info.vendorId = 0xF1D0;
    second.info.productId = 0xABCD;
    config.interfaces.push_back(second);
  });
  struct Case {
    std::string vendorId;
    std::string productId;
    const char* vid;  // nullptr: nothing selected, the lists stay empty
    const char* pid;
  };
  const std::vector<Case> cases = {
      {"", "", "1915", "521F"},
      {"f1d0", "abcd", "F1D0", "ABCD"},  // lower case reads as upper case
      {"F1D0", "ABCD", "F1D0", "ABCD"},
      {" 0xF1D0", "+ABCD", "F1D0", "ABCD"},
      {"F1D0", "", "1915", "521F"},  // one id alone: as with no ids
      {"", "ABCD", "1915", "521F"},
      {"1234", "5678", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.vendorId + "\", \"" + c.productId + "\"");
    Survey(c.vendorId, c.productId);
    if (c.vid == nullptr) {
      EXPECT_EQ(state().hardwareList.RowCount(), 0);
      continue;
    }
    EXPECT_EQ(state().hardwareList.GetCellText(1, 1), c.vid);
    EXPECT_EQ(state().hardwareList.GetCellText(2, 1), c.pid);
  }
}

}  // namespace
}  // namespace tolvane::survey
