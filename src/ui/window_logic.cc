#include "ui/window_logic.h"

#include <algorithm>

#include "attestation/base64.h"
#include "attestation/cert_export.h"
#include "attestation/cert_files.h"
#include "attestation/fido2_fetch.h"
#include "attestation/u2f_fetch.h"
#include "metadata/attestation_verdict.h"
#include "metadata/cross_checks.h"
#include "metadata/metadata_report.h"
#include "protocol/ctaphid.h"
#include "survey/device_survey.h"
#include "survey/hex_id_text.h"
#include "survey/no_key_diagnosis.h"
#include "ui/job_status.h"
#include "ui/key_selection.h"
#include "ui/metadata_link.h"
#include "ui/survey_status.h"

namespace tolvane::ui {

namespace {

// The key answered with an attestation: its claims can be checked, and looked up.
bool AttestationArrived(const attestation::FetchResult& result) {
  return result.outcome == attestation::FetchOutcome::kRendered ||
         result.outcome == attestation::FetchOutcome::kNoCertificate;
}

}  // namespace

WindowLogic::WindowLogic(transport::HidDeviceList& session, model::Prompts& prompts,
                         model::Shell& shell, model::Clock& clock)
    : session_(session),
      state_(prompts, shell, clock),
      nodeProbe_(std::make_shared<transport::SystemDeviceNodeProbe>()) {}

std::vector<std::string> WindowLogic::NoKeyDiagnosis() {
  return survey::DiagnoseNoKey(session_.interfaces(), *nodeProbe_,
                               survey::DiagnosisAudience::kWindow);
}

std::string WindowLogic::SurveyedKeyName() const {
  if (!state_.surveyedKey) return {};
  const model::SurveyedKey& key = *state_.surveyedKey;
  return KeyDisplayName(key.productName, key.vendorId, key.productId);
}

void WindowLogic::SetDeviceNodeProbe(std::shared_ptr<transport::DeviceNodeProbe> probe) {
  if (probe) nodeProbe_ = std::move(probe);
}

void WindowLogic::SetTouchObserver(std::function<void()> observer) {
  touchObserver_ = std::move(observer);
  InstallKeepaliveObserver();
}

void WindowLogic::SetStatusObserver(std::function<void(const std::string&)> observer) {
  statusObserver_ = std::move(observer);
  InstallKeepaliveObserver();
}

void WindowLogic::InstallKeepaliveObserver() {
  if (!touchObserver_ && !statusObserver_) {
    session_.SetKeepaliveObserver(nullptr);
    return;
  }
  // The observers are set before jobs run and cleared after they stop, so the copies taken
  // here stay valid for every keepalive.
  session_.SetKeepaliveObserver(
      [this, touch = touchObserver_, status = statusObserver_](uint8_t keepalive) {
        if (keepalive != protocol::kKeepaliveUserPresenceNeeded) return;
        std::string text;
        {
          std::lock_guard<std::mutex> lock(waitTextMutex_);
          text = waitText_;
        }
        // A key reading a fingerprint says "user presence needed" too; the user is told what
        // the key actually waits for.
        if (!text.empty() && status) {
          status(text);
        } else if (touch) {
          touch();
        }
      });
}

void WindowLogic::OnFetchStatus(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(waitTextMutex_);
    waitText_ = text;
  }
  if (text.empty()) return;
  if (statusObserver_) {
    statusObserver_(text);
  } else if (touchObserver_) {
    touchObserver_();
  }
}

void WindowLogic::SetMetadata(std::shared_ptr<const model::MetadataBlob> blob,
                              std::string notUsed) {
  state_.metadata = std::move(blob);
  state_.metadataNotUsed = state_.metadata ? std::string() : std::move(notUsed);
}

void WindowLogic::AdoptMetadata(std::shared_ptr<const model::MetadataBlob> blob,
                                std::string notUsed) {
  const bool hadRows = state_.metadata || !state_.metadataNotUsed.empty();
  SetMetadata(std::move(blob), std::move(notUsed));
  // The key surveyed before the metadata came gets its rows now; a later survey writes its own.
  if (!hadRows && state_.authenticatorInfo) {
    metadata::AppendHardwareMetadataRows(state_);
    metadata::RecordChecks(state_, "survey", metadata::SurveyChecks(state_));
  }
}

void WindowLogic::RequestCancel() {
  session_.RequestCancel();
}

survey::SurveyOutcome WindowLogic::GetDeviceState(const std::string& vendorIdText,
                                                  const std::string& productIdText) {
  return Survey(vendorIdText, productIdText, nullptr);
}

survey::SurveyOutcome WindowLogic::Survey(const std::string& vendorIdText,
                                          const std::string& productIdText,
                                          const survey::KeyPicker& pick) {
  state_.fido2Attestation.reset();
  state_.fido2Metadata.reset();
  state_.u2fMetadata.reset();
  state_.hardwareMetadataEntry.reset();
  state_.fido2Verdict.reset();
  state_.u2fVerdict.reset();
  state_.checks.clear();
  const survey::SurveyOutcome outcome =
      survey::GetDeviceState(session_, state_, vendorIdText, productIdText, pick);
  // The key surveyed is the choice from now on, whoever picked it.
  if (state_.surveyedKey) chosenKey_ = IdentityOf(session_.selected());
  presentKeys_ =
      KeyEntries(session_.records(), state_.surveyedKey ? state_.surveyedKey->path : std::string());
  if (outcome == survey::SurveyOutcome::kSurveyed) {
    metadata::AppendHardwareMetadataRows(state_);
    metadata::RecordChecks(state_, "survey", metadata::SurveyChecks(state_));
  }
  if (survey::KeyFailed(outcome) && warnWhenKeyDidNotAnswer_) {
    state_.prompts.ShowWarning(survey::KeyFailureText(outcome, session_.keyResponse()));
  }
  return outcome;
}

survey::KeyPicker WindowLogic::ChoicePicker(bool deviceEvent, const std::string& vendorIdText,
                                            const std::string& productIdText,
                                            std::optional<KeyIdentity> requested) {
  KeyPickInput input;
  for (const KeyEntry& key : presentKeys_) input.previousPaths.push_back(key.identity.path);
  input.requested = std::move(requested);
  input.current = chosenKey_;
  input.deviceEvent = deviceEvent;
  if (!vendorIdText.empty() && !productIdText.empty()) {
    input.vendorId = survey::ParseHexIdText(vendorIdText);
    input.productId = survey::ParseHexIdText(productIdText);
  }
  return [input = std::move(input)](const transport::HidDeviceList& list) {
    return PickKeyPath(list.records(), input);
  };
}

survey::SurveyOutcome WindowLogic::Refresh() {
  return Survey("", "", ChoicePicker(false, "", "", std::nullopt));
}

survey::SurveyOutcome WindowLogic::SelectKey(const KeyIdentity& key) {
  return Survey("", "", ChoicePicker(false, "", "", key));
}

survey::SurveyOutcome WindowLogic::SurveyDeviceEvent(const DeviceEventTarget& target) {
  return Survey(target.vendorIdText, target.productIdText,
                ChoicePicker(true, target.vendorIdText, target.productIdText, std::nullopt));
}

std::string WindowLogic::SurveyStatus(survey::SurveyOutcome outcome, TimeOfDay at,
                                      const char* lineBreak) {
  if (survey::KeyFailed(outcome)) return survey::KeyFailureText(outcome, session_.keyResponse());
  const std::vector<std::string> why =
      outcome == survey::SurveyOutcome::kNoKey ? NoKeyDiagnosis() : std::vector<std::string>{};
  return SurveyStatusText(outcome, SurveyedKeyName(), at, why, lineBreak);
}

attestation::FetchTarget WindowLogic::Fido2Target() {
  return {state_.fido2List,
          state_.Fido2CertFilePath,
          state_.fido2Certificates,
          state_.HardwareAaguid,
          state_.prompts,
          &state_.fido2Attestation,
          [this](const std::string& text) { OnFetchStatus(text); }};
}

attestation::FetchTarget WindowLogic::U2fTarget() {
  return {state_.u2fList, state_.U2fCertFilePath, state_.u2fCertificates, state_.HardwareAaguid,
          state_.prompts};
}

std::optional<attestation::FetchTarget> WindowLogic::TargetOf(int listId) {
  if (listId == model::kFido2ListId) return Fido2Target();
  if (listId == model::kU2fListId) return U2fTarget();
  return std::nullopt;
}

bool WindowLogic::FetchOffered(int listId) {
  const model::ReportList* list = state_.ListById(listId);
  if (list == nullptr || !TargetOf(listId)) return false;
  for (int row = 0; row < list->RowCount(); ++row) {
    if (list->GetCellText(row, 0) == model::kTipsItem) return true;
  }
  return false;
}

bool WindowLogic::ConfirmFetch(const attestation::FetchTarget& target,
                               void (*showTips)(model::ReportList&)) {
  if (!state_.prompts.AskOkCancel(model::kTipsText)) return false;
  target.list.Clear();
  target.certificates.clear();
  attestation::DeleteTempCertFile(target.certFilePath);
  showTips(target.list);
  return true;
}

attestation::FetchResult WindowLogic::FetchFido2() {
  if (!FetchOffered(model::kFido2ListId)) return {};
  const attestation::FetchTarget target = Fido2Target();
  if (!ConfirmFetch(target, model::ShowFido2Tips)) return {};
  // A key that went quiet in the survey or the last fetch may have been busy; try it again.
  state_.fido2Attestation.reset();
  state_.fido2Metadata.reset();
  state_.fido2Verdict.reset();
  session_.StartJob();
  attestation::Fido2Authorization authorization = attestation::Fido2Authorization::FromInfo(
      state_.authenticatorInfo ? &*state_.authenticatorInfo : nullptr, state_.ClientPinSet);
  authorization.allowBuiltInUv = builtInVerificationAllowed_;
  const attestation::FetchResult result =
      attestation::FetchFido2Certificates(session_.session(), target, authorization);
  if (AttestationArrived(result)) {
    metadata::AppendFido2MetadataRows(state_);
    metadata::RecordChecks(state_, "fido2", metadata::Fido2Checks(state_));
    state_.fido2Verdict = metadata::Fido2Verdict(state_);
    metadata::InsertVerdictRow(state_.fido2List, state_.fido2Certificates, *state_.fido2Verdict);
  }
  return result;
}

attestation::FetchResult WindowLogic::FetchU2f() {
  if (!FetchOffered(model::kU2fListId)) return {};
  const attestation::FetchTarget target = U2fTarget();
  if (!ConfirmFetch(target, model::ShowU2fTips)) return {};
  state_.u2fMetadata.reset();
  state_.u2fVerdict.reset();
  session_.StartJob();
  const attestation::FetchResult result =
      attestation::FetchU2fCertificates(session_.session(), target, state_.clock);
  if (AttestationArrived(result)) {
    metadata::AppendU2fMetadataRows(state_);
    metadata::RecordChecks(state_, "u2f", metadata::U2fChecks(state_));
    state_.u2fVerdict = metadata::U2fVerdict(state_);
    metadata::InsertVerdictRow(state_.u2fList, state_.u2fCertificates, *state_.u2fVerdict);
  }
  return result;
}

attestation::ExportOutcome WindowLogic::ExportDer(const attestation::FetchTarget& target,
                                                  std::vector<uint8_t> der) {
  const attestation::ExportOutcome outcome =
      attestation::ExportCertificate(der, target.certFilePath, state_.shell, target.prompts);
  // The bytes are kept for the user to save when the desktop cannot open the file.
  if (outcome == attestation::ExportOutcome::kNotOpened) {
    ReportOpenFailure({true, target.certFilePath, std::move(der)});
  }
  return outcome;
}

std::optional<attestation::ExportOutcome> WindowLogic::ExportCertificate(int listId, size_t index) {
  const std::optional<attestation::FetchTarget> target = TargetOf(listId);
  if (!target || index >= target->certificates.size()) return std::nullopt;
  return ExportDer(*target, target->certificates[index].der);
}

void WindowLogic::ExportAtRow(const RowCommand& command) {
  if (command.certificate >= 0) {
    ExportCertificate(command.listId, static_cast<size_t>(command.certificate));
    return;
  }
  // A certificate that was not kept is read back from the row's own text.
  const std::optional<attestation::FetchTarget> target = TargetOf(command.listId);
  if (!target) return;
  ExportDer(*target, attestation::Base64Decode(target->list.GetCellText(command.row, 1)));
}

RowCommand WindowLogic::CommandAtRow(int listId, int row) {
  RowCommand command{WindowCommand::kNone, listId, row, -1};
  if (listId == model::kHardwareListId) {
    if (!MetadataExplorerAddress(state_.hardwareList.GetCellText(row, 1)).empty()) {
      command.command = WindowCommand::kOpenMetadataExplorer;
    }
    return command;
  }
  const std::optional<attestation::FetchTarget> target = TargetOf(listId);
  if (!target) return command;
  const std::string item = target->list.GetCellText(row, 0);
  if (item == model::kTipsItem) {
    command.command =
        listId == model::kFido2ListId ? WindowCommand::kFetchFido2 : WindowCommand::kFetchU2f;
  } else if (item == attestation::kBase64RowItem) {
    command.command = WindowCommand::kExportCertificate;
    const auto& kept = target->certificates;
    const auto found =
        std::find_if(kept.begin(), kept.end(), [row](const auto& c) { return c.base64Row == row; });
    if (found != kept.end()) command.certificate = static_cast<int>(found - kept.begin());
  }
  return command;
}

std::string WindowLogic::Run(const RowCommand& command, const std::function<TimeOfDay()>& now,
                             const char* lineBreak) {
  switch (command.command) {
    case WindowCommand::kRefresh: {
      const survey::SurveyOutcome outcome = Refresh();
      return SurveyStatus(outcome, now(), lineBreak);
    }
    case WindowCommand::kFetchFido2:
    case WindowCommand::kFetchU2f: {
      const attestation::FetchResult result =
          command.command == WindowCommand::kFetchFido2 ? FetchFido2() : FetchU2f();
      return FetchStatusText(command.command, result, SurveyedKeyName(), now());
    }
    case WindowCommand::kSelectKey: {
      const survey::SurveyOutcome outcome = SelectKey(command.key);
      return SurveyStatus(outcome, now(), lineBreak);
    }
    case WindowCommand::kExportCertificate: ExportAtRow(command); break;
    case WindowCommand::kOpenMetadataExplorer: OpenMetadataExplorer(command.row); break;
    case WindowCommand::kNone: break;
  }
  return {};
}

attestation::FetchResult WindowLogic::FetchFido2Certificates(int row) {
  const RowCommand command = CommandAtRow(model::kFido2ListId, row);
  if (command.command == WindowCommand::kExportCertificate) ExportAtRow(command);
  if (command.command != WindowCommand::kFetchFido2) return {};
  return FetchFido2();
}

attestation::FetchResult WindowLogic::FetchU2fCertificates(int row) {
  const RowCommand command = CommandAtRow(model::kU2fListId, row);
  if (command.command == WindowCommand::kExportCertificate) ExportAtRow(command);
  if (command.command != WindowCommand::kFetchU2f) return {};
  return FetchU2f();
}

void WindowLogic::OpenMetadataExplorer(int row) {
  const std::string address = MetadataExplorerAddress(state_.hardwareList.GetCellText(row, 1));
  if (!address.empty() && !state_.shell.Open(address)) ReportOpenFailure({false, address, {}});
}

void WindowLogic::ReportOpenFailure(OpenFailure failure) {
  if (openFailed_) openFailed_(failure);
}

bool WindowLogic::HandlesDoubleClick(int listId) {
  return listId == model::kFido2ListId || listId == model::kU2fListId ||
         listId == model::kHardwareListId;
}

void WindowLogic::OnListDoubleClicked(int listId, int row) {
  switch (listId) {
    case model::kFido2ListId: FetchFido2Certificates(row); break;
    case model::kU2fListId: FetchU2fCertificates(row); break;
    case model::kHardwareListId: OpenMetadataExplorer(row); break;
    default: break;
  }
}

void WindowLogic::Shutdown(bool jobRunning, const std::function<void()>& stopWorker) {
  // A job waiting for a touch would otherwise hold the exit until the key gives up; one waiting
  // for an answer gets none.
  if (jobRunning) RequestCancel();
  if (stopWorker) stopWorker();
  SetTouchObserver(nullptr);
  SetStatusObserver(nullptr);
  SetOpenFailedObserver(nullptr);
  // No job runs any more: the keys can go.
  transport::CloseAllDevices(session_);
}

}  // namespace tolvane::ui
