// The window logic's named commands on the simulated key: what a double-click on each row maps
// to, the status line each command ends with, the export by index and the shutdown order.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "attestation/cert_export.h"
#include "protocol/ctaphid.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "transport/hid_device_list.h"
#include "ui/job_status.h"
#include "ui/window_logic.h"

namespace tolvane::ui {
namespace {

using Kind = test_support::ScriptedPrompts::Kind;

// Every status line built through Run below ends with this time, as 01:02:03.
constexpr TimeOfDay kAt{1, 2, 3};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowLogicCommandsTest : public ::testing::Test {
 protected:
  WindowLogicCommandsTest() {
    key_ = std::make_shared<simkey::SimulatedKey>(simkey::DemoProfile());
    session_.SetPort(key_);
  }
  // Removes the certificate files that fetches and exports wrote, so each test leaves none behind;
  // an empty path means nothing was written there.
  ~WindowLogicCommandsTest() override {
    for (const std::string* path :
         {&logic_.state().Fido2CertFilePath, &logic_.state().U2fCertFilePath}) {
      if (!path->empty()) std::remove(path->c_str());
    }
  }

  // Surveys the demo key and fetches its FIDO2 certificates, so that every kind of row is there.
  void SurveyAndFetch() {
    ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
    // The scripted answer accepts the question asked before the fetch and the PIN goes to the PIN
    // prompt; clearing messages afterwards lets a test see only the prompts of its own steps.
    ports_.prompts.ScriptAnswer(true);
    ports_.prompts.ScriptPin("123456");
    ASSERT_EQ(logic_.FetchFido2().outcome, attestation::FetchOutcome::kRendered);
    ports_.prompts.messages.clear();
  }

  // Finds the first row whose first column equals item exactly, or -1 when none does.
  int RowOf(int listId, const std::string& item) {
    const model::ReportList& list = *logic_.state().ListById(listId);
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.GetCellText(row, 0) == item) return row;
    }
    return -1;
  }

  int AaguidRow() {
    const model::ReportList& list = logic_.state().hardwareList;
    for (int row = 0; row < list.RowCount(); ++row) {
      // rfind with position 0 is a prefix test, so this finds the row whose value column starts
      // with aaguid.
      if (list.GetCellText(row, 1).rfind("aaguid", 0) == 0) return row;
    }
    return -1;
  }

  std::string Run(const RowCommand& command) {
    return logic_.Run(
        command, [] { return kAt; }, "\n");
  }

  std::shared_ptr<simkey::SimulatedKey> key_;
  transport::HidDeviceList session_;
  test_support::FakePorts ports_;
  WindowLogic logic_{session_, ports_.prompts, ports_.shell, ports_.clock};
};

// Each case asks CommandAtRow for a list and row; rows -1 and 500 fall outside the list, yet the
// command still echoes the row and list it was asked about, and only a certificate's Base64 row
// carries a certificate index.
TEST_F(WindowLogicCommandsTest, EachRowMapsToItsCommand) {
  SurveyAndFetch();
  const int fido2Base64 = RowOf(model::kFido2ListId, attestation::kBase64RowItem);
  ASSERT_GE(fido2Base64, 0);
  ASSERT_GE(AaguidRow(), 0);
  struct Case {
    const char* name;
    int listId;
    int row;
    WindowCommand command;
    int certificate;
  };
  const Case cases[] = {
      {"FIDO2 tips", model::kFido2ListId, RowOf(model::kFido2ListId, model::kTipsItem),
       WindowCommand::kFetchFido2, -1},
      {"U2F tips", model::kU2fListId, RowOf(model::kU2fListId, model::kTipsItem),
       WindowCommand::kFetchU2f, -1},
      {"a certificate's Base64 row", model::kFido2ListId, fido2Base64,
       WindowCommand::kExportCertificate, 0},
      {"another FIDO2 row", model::kFido2ListId, RowOf(model::kFido2ListId, "Version"),
       WindowCommand::kNone, -1},
      {"the U2F blank row", model::kU2fListId, 1, WindowCommand::kNone, -1},
      {"beside the rows", model::kFido2ListId, -1, WindowCommand::kNone, -1},
      {"past the rows", model::kFido2ListId, 500, WindowCommand::kNone, -1},
      {"the AAGUID row", model::kHardwareListId, AaguidRow(), WindowCommand::kOpenMetadataExplorer,
       -1},
      {"another hardware row", model::kHardwareListId, 0, WindowCommand::kNone, -1},
      {"the key info list", model::kKeyInfoListId, 0, WindowCommand::kNone, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowCommand command = logic_.CommandAtRow(c.listId, c.row);
    EXPECT_EQ(command.command, c.command);
    EXPECT_EQ(command.certificate, c.certificate);
    EXPECT_EQ(command.row, c.row);
    EXPECT_EQ(command.listId, c.listId);
  }
  // Mapping reads the lists only: nothing was asked, opened or sent.
  EXPECT_TRUE(ports_.prompts.messages.empty());
  EXPECT_TRUE(ports_.shell.opened.empty());
}

TEST_F(WindowLogicCommandsTest, FetchesNeedASurveyAndAskFirst) {
  // No survey yet: no tips, so nothing is asked or sent.
  EXPECT_FALSE(logic_.FetchOffered(model::kFido2ListId));
  EXPECT_EQ(logic_.FetchFido2().outcome, attestation::FetchOutcome::kNotRun);
  EXPECT_EQ(logic_.FetchU2f().outcome, attestation::FetchOutcome::kNotRun);
  EXPECT_TRUE(ports_.prompts.messages.empty());
  EXPECT_TRUE(key_->Requests().empty());

  ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  EXPECT_TRUE(logic_.FetchOffered(model::kFido2ListId));
  EXPECT_TRUE(logic_.FetchOffered(model::kU2fListId));
  EXPECT_FALSE(logic_.FetchOffered(model::kHardwareListId));
  // Clearing the key's records makes the check below see only what the declined fetch sent.
  key_->ClearRecords();
  // Declined: the key is not asked.
  ports_.prompts.ScriptAnswer(false);
  EXPECT_EQ(logic_.FetchU2f().outcome, attestation::FetchOutcome::kNotRun);
  // The one question asked was the tips text, and nothing reached the key after it was declined.
  EXPECT_EQ(ports_.prompts.TextsOf(Kind::kQuestion), std::vector<std::string>{model::kTipsText});
  EXPECT_TRUE(key_->Requests().empty());
}

TEST_F(WindowLogicCommandsTest, ExportTakesAKeptCertificateByIndex) {
  SurveyAndFetch();
  const std::vector<uint8_t> der = logic_.state().report.fido2.certificates.at(0).der;
  const std::string fetchedFile = logic_.state().Fido2CertFilePath;

  // Export writes the kept certificate's DER to a new file, replacing Fido2CertFilePath with a
  // path other than the fetch's, and opens that path through the shell.
  const auto exported = logic_.ExportCertificate(model::kFido2ListId, 0);
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(*exported, attestation::ExportOutcome::kOpened);
  ASSERT_EQ(ports_.shell.opened, std::vector<std::string>{logic_.state().Fido2CertFilePath});
  EXPECT_NE(logic_.state().Fido2CertFilePath, fetchedFile);
  EXPECT_EQ(FileBytes(ports_.shell.opened[0]), der);

  // No such certificate: nothing is written or opened.
  const size_t kept = logic_.state().report.fido2.certificates.size();
  // An index equal to the count of kept certificates is past the end, so nothing is returned.
  EXPECT_FALSE(logic_.ExportCertificate(model::kFido2ListId, kept).has_value());
  EXPECT_FALSE(logic_.ExportCertificate(model::kU2fListId, 0).has_value()) << "no U2F fetch yet";
  EXPECT_FALSE(logic_.ExportCertificate(model::kHardwareListId, 0).has_value());
  // The one file opened is still the export above.
  EXPECT_EQ(ports_.shell.opened.size(), 1u);
}

TEST_F(WindowLogicCommandsTest, EachCommandEndsWithItsStatusLine) {
  // The commands run in sequence on one logic, so each step starts from the state the last left:
  // surveyed, then a declined fetch, an accepted one, one whose PIN prompt is cancelled, and an
  // export.
  EXPECT_EQ(Run({WindowCommand::kRefresh}), "Surveyed Tolvane Demo Key at 01:02:03");

  ports_.prompts.ScriptAnswer(false);
  EXPECT_EQ(Run({WindowCommand::kFetchFido2, model::kFido2ListId}), "Nothing was fetched.");

  ports_.prompts.ScriptAnswer(true);
  ports_.prompts.ScriptPin("123456");
  // The status names the count and the key's name, ending in the fixed time.
  EXPECT_EQ(Run({WindowCommand::kFetchFido2, model::kFido2ListId}),
            "Fetched 1 FIDO2 certificate from Tolvane Demo Key at 01:02:03");

  ports_.prompts.ScriptAnswer(true);
  ports_.prompts.ScriptPinCancel();
  EXPECT_EQ(Run({WindowCommand::kFetchFido2, model::kFido2ListId}),
            "No PIN was given; nothing was fetched.");

  // An export says nothing once the desktop has the file.
  ports_.prompts.ScriptAnswer(true);
  ASSERT_EQ(logic_.FetchU2f().outcome, attestation::FetchOutcome::kRendered);
  const RowCommand export_ =
      logic_.CommandAtRow(model::kU2fListId, RowOf(model::kU2fListId, "Base64 encode"));
  ASSERT_EQ(export_.command, WindowCommand::kExportCertificate);
  EXPECT_EQ(Run(export_), "");
  EXPECT_EQ(ports_.shell.opened, std::vector<std::string>{logic_.state().U2fCertFilePath});
}

TEST_F(WindowLogicCommandsTest, ShutdownCancelsTheJobThenStopsTheWorkerThenClosesTheKey) {
  ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  ASSERT_FALSE(session_.records().empty());
  // The loop runs twice on one logic, with no job running and then with one; each pass starts a
  // job and ends by surveying again, which reopens the key for the next pass.
  for (const bool jobRunning : {false, true}) {
    SCOPED_TRACE(jobRunning);
    int touches = 0;
    logic_.SetTouchObserver([&touches] { ++touches; });
    session_.StartJob();
    bool stopped = false;
    // The callback stands for stopping the worker: inside it the job must already be cancelled
    // when one runs, and the key records must still be open.
    logic_.Shutdown(jobRunning, [&] {
      stopped = true;
      EXPECT_EQ(session_.JobCancelled(), jobRunning) << "the key is asked to cancel first";
      EXPECT_FALSE(session_.records().empty()) << "the keys close after the worker stopped";
    });
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(session_.records().empty());
    // A keepalive asking for presence would call the touch observer if Shutdown had kept it.
    session_.session().NotifyKeepalive(protocol::kKeepaliveUserPresenceNeeded);
    EXPECT_EQ(touches, 0) << "the observers are dropped";
    ASSERT_EQ(logic_.Refresh(), survey::SurveyOutcome::kSurveyed);
  }
}

}  // namespace
}  // namespace tolvane::ui
