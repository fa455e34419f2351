#include "survey/device_survey.h"

#include "attestation/cert_files.h"
#include "base/text.h"
#include "base/trace.h"
#include "config/key_configuration.h"
#include "ctap/status_text.h"
#include "survey/authenticator_info_report.h"
#include "survey/hex_id_text.h"
#include "survey/vendor_queries.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {

namespace {

// When a vendor query's row is written.
enum class RowWhen { kTextNotEmpty, kResultZero };

struct VendorRow {
  VendorQuery query;
  const char* caption;
  RowWhen when;
  const char* fixedValue;  // shown instead of the text when set
  const char* name;        // the query's name in the typed results
};

void AddRow(model::ReportList& list, const std::string& caption, const std::string& value) {
  const int row = list.AppendRow(caption);
  list.SetCellText(row, 1, value);
}

void RunVendorQuery(transport::KeySession& session, model::WindowState& state,
                    const VendorRow& entry) {
  model::VendorApplet& applet = state.vendorApplets.emplace_back();
  applet.name = entry.name;
  const base::Result<std::string> text = entry.query(session);
  if (!text) return;
  const std::string& value = *text;
  if (entry.when == RowWhen::kTextNotEmpty && value.empty()) return;
  AddRow(state.hardwareList, entry.caption, entry.fixedValue != nullptr ? entry.fixedValue : value);
  applet.version = value;
}

// The maker's applet queries. The order is fixed: every SELECT changes the key's selected
// applet, and U2F comes last.
void RunVendorQueries(transport::KeySession& session, model::WindowState& state) {
  model::ReportList& hardware = state.hardwareList;
  RunVendorQuery(session, state,
                 {QueryIdentifyData, "IDentify", RowWhen::kTextNotEmpty, nullptr, "identify"});
  RunVendorQuery(session, state,
                 {QueryFingerprintVersion, "Fingerprint Module Version", RowWhen::kTextNotEmpty,
                  nullptr, "fingerprintModule"});
  hardware.AppendRow("    ");
  RunVendorQuery(
      session, state,
      {QueryWinHelloVersion, "Win Hello Version", RowWhen::kTextNotEmpty, nullptr, "winHello"});
  RunVendorQuery(session, state,
                 {QueryOtpVersion, "OTP Version", RowWhen::kTextNotEmpty, nullptr, "otp"});
  RunVendorQuery(session, state,
                 {QueryPivVersion, "PIV Version", RowWhen::kTextNotEmpty, nullptr, "piv"});
  RunVendorQuery(session, state, {QueryGidsVersion, "GIDS", RowWhen::kResultZero, nullptr, "gids"});
  RunVendorQuery(session, state, {QueryNdefPresence, "NDEF", RowWhen::kResultZero, "yes", "ndef"});
  RunVendorQuery(session, state,
                 {QueryU2fVersion, "U2F Version", RowWhen::kTextNotEmpty, nullptr, "u2f"});
}

}  // namespace

std::string KeyFailureText(SurveyOutcome outcome, const transport::KeyResponse& response) {
  // Only when the refusal is all the key did: one that then went silent did not answer either.
  if (outcome == SurveyOutcome::kKeyDidNotAnswer && response.channelRefused != 0 &&
      !response.answered && !response.unresponsive) {
    return "The key refused to open a channel: " + ctap::GetStatusText(response.channelRefused);
  }
  const char* text = KeyFailureText(outcome);
  return text != nullptr ? std::string(text) : std::string();
}

SurveyOutcome GetDeviceState(transport::HidDeviceList& session, model::WindowState& state,
                             const std::string& vendorIdText, const std::string& productIdText,
                             const KeyPicker& pick) {
  base::Trace("GetDeviceState start...");

  state.hardwareList.Clear();
  state.fido2List.Clear();
  state.fido2Certificates.clear();
  attestation::DeleteTempCertFile(state.Fido2CertFilePath);
  state.u2fList.Clear();
  state.u2fCertificates.clear();
  attestation::DeleteTempCertFile(state.U2fCertFilePath);
  state.keyInfoList.Clear();

  state.HardwareAaguid.clear();
  state.authenticatorInfo.reset();
  state.surveyedKey.reset();
  state.vendorApplets.clear();
  state.configuration.clear();
  state.ClientPinSet = false;
  session.SetTransportReady(true);
  // Whatever the last job found, this survey gives the key a fresh chance.
  session.StartJob();

  transport::EnumerateDevices(session);
  const std::optional<std::string> picked = pick ? pick(session) : std::nullopt;
  if (picked) {
    session.ChooseKey(*picked);
    transport::SelectDevice(session, 0, 0);
  } else if (!vendorIdText.empty() && !productIdText.empty()) {
    transport::SelectDevice(session, ParseHexIdText(vendorIdText), ParseHexIdText(productIdText));
  } else {
    transport::SelectDevice(session, 0, 0);
  }

  const transport::DeviceRecord device = transport::CopySelectedDevice(session);
  if (!device.IsComplete()) return SurveyOutcome::kNoKey;
  base::Trace("GetDeviceState: surveying " + base::SanitizeUntrustedText(device.path));
  state.surveyedKey = model::SurveyedKey{device.path, device.vendorId, device.productId,
                                         device.productName, device.versionText};

  model::ShowFido2Tips(state.fido2List);
  model::ShowU2fTips(state.u2fList);

  model::ReportList& hardware = state.hardwareList;
  AddRow(hardware, "Device name", device.productName);
  AddRow(hardware, "VID", base::Format("%04X", device.vendorId));
  AddRow(hardware, "PID", base::Format("%04X", device.productId));
  AddRow(hardware, "Firmware Version", device.versionText);

  // Another maker's firmware may give the maker's own APDUs (the applet queries, the
  // configuration read) another meaning, so such a key is asked only what CTAP2 defines.
  const bool makersKey = session.IsAccepted(device.vendorId, device.productId);
  if (makersKey) RunVendorQueries(session.session(), state);

  const bool answered = ReportAuthenticatorInfo(session.session(), state);
  if (!makersKey) {
    AddRow(hardware, kMakerSpecificRowsCaption, kMakerSpecificRowsSkipped);
  } else if (answered) {
    config::ShowKeyConfiguration(session.session(), state.keyInfoList, &state.configuration);
  }

  base::Trace("GetDeviceState End...");
  // Once the key went unresponsive the steps after it sent nothing, so the lists are short of
  // what the key would have said: that is no survey either.
  const transport::KeyResponse& response = session.keyResponse();
  if (response.removed) {
    base::Trace("GetDeviceState: the key was removed");
    return SurveyOutcome::kKeyRemoved;
  }
  if (!response.answered || response.unresponsive) {
    base::Trace("GetDeviceState: the key did not answer");
    return SurveyOutcome::kKeyDidNotAnswer;
  }
  return SurveyOutcome::kSurveyed;
}

}  // namespace tolvane::survey
