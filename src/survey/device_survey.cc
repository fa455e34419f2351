#include "survey/device_survey.h"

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

// When a vendor query counts as answered.
enum class AnsweredWhen { kTextNotEmpty, kResultZero };

struct VendorQueryEntry {
  VendorQuery query;
  AnsweredWhen when;
  const char* name;  // the applet's name in the report
};

// The maker's applet queries. The order is fixed: every SELECT changes the key's selected
// applet, and U2F comes last.
constexpr VendorQueryEntry kVendorQueries[] = {
    {QueryIdentifyData, AnsweredWhen::kTextNotEmpty, "identify"},
    {QueryFingerprintVersion, AnsweredWhen::kTextNotEmpty, "fingerprintModule"},
    {QueryWinHelloVersion, AnsweredWhen::kTextNotEmpty, "winHello"},
    {QueryOtpVersion, AnsweredWhen::kTextNotEmpty, "otp"},
    {QueryPivVersion, AnsweredWhen::kTextNotEmpty, "piv"},
    {QueryGidsVersion, AnsweredWhen::kResultZero, "gids"},
    {QueryNdefPresence, AnsweredWhen::kResultZero, "ndef"},
    {QueryU2fVersion, AnsweredWhen::kTextNotEmpty, "u2f"},
};

model::VendorApplet RunVendorQuery(transport::KeySession& session, const VendorQueryEntry& entry) {
  model::VendorApplet applet;
  applet.name = entry.name;
  const base::Result<std::string> text = entry.query(session);
  if (!text) return applet;
  const std::string& value = *text;
  if (entry.when == AnsweredWhen::kTextNotEmpty && value.empty()) return applet;
  applet.version = value;
  return applet;
}

// Once the key went unresponsive the steps after it sent nothing, so the report is short of what
// the key would have said: that is no survey either.
SurveyOutcome SurveyOutcomeOf(const transport::KeyResponse& response) {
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

model::KeyReport GetDeviceState(transport::HidDeviceList& session, const std::string& vendorIdText,
                                const std::string& productIdText, const KeyPicker& pick,
                                const SurveyProgress& identified) {
  base::Trace("GetDeviceState start...");

  model::KeyReport report;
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
  if (!device.IsComplete()) return report;
  base::Trace("GetDeviceState: surveying " + base::SanitizeUntrustedText(device.path));
  report.surveyedKey = model::SurveyedKey{device.path, device.vendorId, device.productId,
                                          device.productName, device.versionText};
  report.fido2.offered = true;
  report.u2f.offered = true;
  if (identified) identified(report);

  // Another maker's firmware may give the maker's own APDUs (the applet queries, the
  // configuration read) another meaning, so such a key is asked only what CTAP2 defines.
  report.makersKey = session.IsAccepted(device.vendorId, device.productId);
  if (report.makersKey) {
    for (const VendorQueryEntry& query : kVendorQueries) {
      report.vendorApplets.push_back(RunVendorQuery(session.session(), query));
    }
  }

  report.authenticatorInfo = QueryAuthenticatorInfo(session.session());
  if (report.makersKey && report.authenticatorInfo) {
    report.configuration = config::ReadKeyConfiguration(session.session());
  }

  base::Trace("GetDeviceState End...");
  report.outcome = SurveyOutcomeOf(session.keyResponse());
  return report;
}

}  // namespace tolvane::survey
