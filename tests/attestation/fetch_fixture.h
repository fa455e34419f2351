#pragma once

// A window state after a survey that found the simulated key: tips rows in both certificate
// lists, the key selected at the transport, scripted prompts, a fake clock, and a private
// temporary directory for the certificate files.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attestation/temp_dir.h"
#include "base/text.h"
#include "ctap/authenticator_info.h"
#include "model/window_state.h"
#include "report/report_rows.h"
#include "simkey/get_info.h"
#include "simkey/simulated_key.h"
#include "support/fake_ports.h"
#include "transport/hid_device_list.h"
#include "ui/window_logic.h"

namespace tolvane::attestation::testing {

using Rows = std::vector<model::ReportList::Row>;
using test_support::ScriptedPrompts;

class FetchFixture : public ::testing::Test {
 protected:
  // The certificate lists offer their fetch, as after a survey.
  void SetUp() override {
    state.report.fido2.offered = true;
    state.report.u2f.offered = true;
    report::RenderLists(state);
  }

  // Plugs in a key with `config` and selects it, as the survey does; the survey's AAGUID text
  // is the key's.
  void Attach(simkey::SimKeyConfig config) {
    state.report.authenticatorInfo.reset();
    state.HardwareAaguid = base::HexUpper(config.aaguid);
    state.ClientPinSet = config.pinSet;
    key = std::make_shared<simkey::SimulatedKey>(std::move(config));
    session.SetPort(key);
    session.SetTransportReady(true);
    transport::EnumerateDevices(session);
    ASSERT_EQ(transport::SelectDevice(session, 0, 0), transport::Selection::kSelected);
  }

  // As Attach, with the key's getInfo answer read as the survey reads it.
  void AttachWithInfo(simkey::SimKeyConfig config) {
    ctap::AuthenticatorInfo info = ctap::ParseAuthenticatorInfo(simkey::EncodeGetInfo(config));
    Attach(std::move(config));
    state.report.authenticatorInfo = std::move(info);
  }

  // Fresh prompts, shell and clock between the cases of one test.
  void ResetPorts() {
    ports.prompts = ScriptedPrompts();
    ports.shell = test_support::RecordingShell();
    ports.clock = test_support::FakeClock();
  }

  // The payloads the key received with CTAPHID `command`, in order.
  std::vector<std::vector<uint8_t>> Sent(uint8_t command) const {
    std::vector<std::vector<uint8_t>> payloads;
    for (const simkey::SimRequest& request : key->Requests()) {
      if (request.command == command) payloads.push_back(request.payload);
    }
    return payloads;
  }

  static std::optional<std::string> ValueOf(const model::ReportList& list,
                                            const std::string& item) {
    for (const auto& row : list.Snapshot()) {
      if (row[0] == item) return row[1];
    }
    return std::nullopt;
  }

  static int RowOf(const model::ReportList& list, const std::string& item) {
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.GetCellText(row, 0) == item) return row;
    }
    return -1;
  }

  static int CountOf(const model::ReportList& list, const std::string& item) {
    int count = 0;
    for (const auto& row : list.Snapshot()) count += row[0] == item ? 1 : 0;
    return count;
  }

  std::vector<std::string> Errors() const {
    return ports.prompts.TextsOf(ScriptedPrompts::Kind::kError);
  }
  std::vector<std::string> Warnings() const {
    return ports.prompts.TextsOf(ScriptedPrompts::Kind::kWarning);
  }

  test_support::FakePorts ports;
  TempDir dir;  // after the ports, whose own temporary directory it stands in for
  transport::HidDeviceList session;
  // The double-clicks go through the window's logic, which owns the state.
  ui::WindowLogic logic{session, ports.prompts, ports.shell, ports.clock};
  model::WindowState& state = logic.state();
  std::shared_ptr<simkey::SimulatedKey> key;
};

}  // namespace tolvane::attestation::testing
