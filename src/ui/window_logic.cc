/*
 * Drives the window's report: it surveys a present key, fetches FIDO2 or U2F attestation
 * certificates on request, adds metadata rows and checks, and turns row double-clicks into
 * commands. Every result lives in state_, which each step changes and then renders through
 * report::RenderList or RenderLists. A survey first resets the report, the temporary certificate
 * files, HardwareAaguid and ClientPinSet, and a later fetch reads what that survey stored there. A
 * fetch runs only when its list shows a tips row and the user confirms; FinishFetch then records
 * the outcome, shows the job's messages and, if an attestation arrived, looks up metadata and sets
 * a verdict.
 */
#include "ui/window_logic.h"

#include <algorithm>

#include "attestation/cert_export.h"
#include "attestation/cert_files.h"
#include "attestation/fido2_fetch.h"
#include "attestation/u2f_fetch.h"
#include "metadata/attestation_verdict.h"
#include "metadata/cross_checks.h"
#include "metadata/metadata_report.h"
#include "protocol/ctaphid.h"
#include "report/report_rows.h"
#include "survey/authenticator_info_report.h"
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
  // Any other outcome skips the metadata lookups and the verdict in FinishFetch.
  return result.outcome == attestation::FetchOutcome::kRendered ||
         result.outcome == attestation::FetchOutcome::kNoCertificate;
}

// The messages of a job, shown through the prompts in the order they arose.
void ShowMessages(const model::ReportMessages& messages, model::Prompts& prompts) {
  for (const model::ReportMessage& message : messages) {
    // Only kError messages become error boxes; every other severity is shown as a warning.
    if (message.severity == model::MessageSeverity::kError) {
      prompts.ShowError(message.text);
    } else {
      prompts.ShowWarning(message.text);
    }
  }
}

// Whether `list` holds a row with `role`.
bool HasRole(const model::ReportList& list, model::RowRole role) {
  // An empty list has no tags, so the answer is false.
  const std::vector<model::RowTag> tags = list.Tags();
  return std::any_of(tags.begin(), tags.end(),
                     [role](const model::RowTag& tag) { return tag.role == role; });
}

}  // namespace

// nodeProbe_ starts as the system probe; SetDeviceNodeProbe can replace it.
WindowLogic::WindowLogic(transport::HidDeviceList& session, model::Prompts& prompts,
                         model::Shell& shell, model::Clock& clock)
    : session_(session),
      state_(prompts, shell, clock),
      nodeProbe_(std::make_shared<transport::SystemDeviceNodeProbe>()) {}

std::vector<std::string> WindowLogic::NoKeyDiagnosis() {
  // SurveyStatus calls this only when the survey outcome is kNoKey.
  return survey::DiagnoseNoKey(session_.interfaces(), *nodeProbe_,
                               survey::DiagnosisAudience::kWindow);
}

std::string WindowLogic::SurveyedKeyName() const {
  // An empty name when no key was surveyed.
  if (!state_.report.surveyedKey) return {};
  const model::SurveyedKey& key = *state_.report.surveyedKey;
  return KeyDisplayName(key.productName, key.vendorId, key.productId);
}

void WindowLogic::SetDeviceNodeProbe(std::shared_ptr<transport::DeviceNodeProbe> probe) {
  // A null probe is ignored, so nodeProbe_ is never null when NoKeyDiagnosis dereferences it.
  if (probe) nodeProbe_ = std::move(probe);
}

void WindowLogic::SetTouchObserver(std::function<void()> observer) {
  touchObserver_ = std::move(observer);
  // Each setter installs the session's observer again, so it always holds the current pair of
  // observers.
  InstallKeepaliveObserver();
}

void WindowLogic::SetStatusObserver(std::function<void(const std::string&)> observer) {
  statusObserver_ = std::move(observer);
  InstallKeepaliveObserver();
}

void WindowLogic::InstallKeepaliveObserver() {
  // With both observers empty the session's observer is removed.
  if (!touchObserver_ && !statusObserver_) {
    session_.SetKeepaliveObserver(nullptr);
    return;
  }
  // The observers are set before jobs run and cleared after they stop, so the copies taken
  // here stay valid for every keepalive.
  session_.SetKeepaliveObserver(
      [this, touch = touchObserver_, status = statusObserver_](uint8_t keepalive) {
        // Other keepalive codes are ignored.
        if (keepalive != protocol::kKeepaliveUserPresenceNeeded) return;
        std::string text;
        {
          // waitText_ is shared with OnFetchStatus; it is copied under the lock and the observers
          // are called after the lock is released.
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
    // Stored even when empty: an empty text clears the wait text, and later keepalives fall back
    // to the touch observer.
    waitText_ = text;
  }
  // An empty text only clears; nothing is shown.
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
  // The reason is kept only when no blob came: a non-null blob leaves metadataNotUsed empty.
  state_.metadataNotUsed = state_.metadata ? std::string() : std::move(notUsed);
}

void WindowLogic::AdoptMetadata(std::shared_ptr<const model::MetadataBlob> blob,
                                std::string notUsed) {
  // Either a blob or a reason means metadata was already settled, and the rows were written then.
  const bool hadRows = state_.metadata || !state_.metadataNotUsed.empty();
  SetMetadata(std::move(blob), std::move(notUsed));
  // The key surveyed before the metadata came gets its rows now; a later survey writes its own.
  if (!hadRows && state_.report.authenticatorInfo) {
    metadata::LookUpHardwareMetadata(state_);
    metadata::RecordChecks(state_, "survey", metadata::SurveyChecks(state_));
    report::RenderList(state_, model::kHardwareListId);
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
  // The lists empty while the key is asked: the last key's rows, certificate files and flags go.
  state_.report = model::KeyReport();
  // The last key's certificate files are removed before the new survey can write its own.
  attestation::DeleteTempCertFile(state_.Fido2CertFilePath);
  attestation::DeleteTempCertFile(state_.U2fCertFilePath);
  state_.HardwareAaguid.clear();
  state_.ClientPinSet = false;
  // The emptied lists are shown at once, before the key is asked anything.
  report::RenderLists(state_);

  // The key's identity and the tips are shown while the key is asked the rest.
  state_.report = survey::GetDeviceState(session_, vendorIdText, productIdText, pick,
                                         [this](const model::KeyReport& identified) {
                                           // The identification callback replaces the whole report
                                           // and shows it while the survey goes on.
                                           state_.report = identified;
                                           report::RenderLists(state_);
                                         });
  const survey::SurveyOutcome outcome = state_.report.outcome;
  if (const auto& info = state_.report.authenticatorInfo) {
    // HardwareAaguid and ClientPinSet, cleared above, are passed to ApplyAuthenticatorInfo only
    // when the key returned info; the FIDO2 fetch reads them later.
    survey::ApplyAuthenticatorInfo(*info, state_.HardwareAaguid, state_.ClientPinSet);
  }
  // The key surveyed is the choice from now on, whoever picked it.
  if (state_.report.surveyedKey) chosenKey_ = IdentityOf(session_.selected());
  // Only a surveyed key's path is marked in the entries; with none the path is empty. chosenKey_
  // is kept when no key was surveyed.
  presentKeys_ =
      KeyEntries(session_.records(),
                 state_.report.surveyedKey ? state_.report.surveyedKey->path : std::string());
  // Metadata lookups and survey checks run only for a fully surveyed key.
  if (outcome == survey::SurveyOutcome::kSurveyed) {
    metadata::LookUpHardwareMetadata(state_);
    metadata::RecordChecks(state_, "survey", metadata::SurveyChecks(state_));
  }
  report::RenderLists(state_);
  // The warning is shown only while warnWhenKeyDidNotAnswer_ is set.
  if (survey::KeyFailed(outcome) && warnWhenKeyDidNotAnswer_) {
    state_.prompts.ShowWarning(survey::KeyFailureText(outcome, session_.keyResponse()));
  }
  return outcome;
}

survey::KeyPicker WindowLogic::ChoicePicker(bool deviceEvent, const std::string& vendorIdText,
                                            const std::string& productIdText,
                                            std::optional<KeyIdentity> requested) {
  // previousPaths are the keys present at the last survey, so the picker can tell new keys from
  // old ones.
  KeyPickInput input;
  for (const KeyEntry& key : presentKeys_) input.previousPaths.push_back(key.identity.path);
  input.requested = std::move(requested);
  input.current = chosenKey_;
  input.deviceEvent = deviceEvent;
  // Both ids are needed; one of them alone is ignored.
  if (!vendorIdText.empty() && !productIdText.empty()) {
    input.vendorId = survey::ParseHexIdText(vendorIdText);
    input.productId = survey::ParseHexIdText(productIdText);
  }
  // The input is moved into the lambda, so the picker stays valid after this call returns.
  return [input = std::move(input)](const transport::HidDeviceList& list) {
    return PickKeyPath(list.records(), input);
  };
}

survey::SurveyOutcome WindowLogic::Refresh() {
  // No key requested and no device event: the picker keeps to the current choice.
  return Survey("", "", ChoicePicker(false, "", "", std::nullopt));
}

survey::SurveyOutcome WindowLogic::SelectKey(const KeyIdentity& key) {
  // The requested key goes to the picker, and the key it surveys becomes chosenKey_.
  return Survey("", "", ChoicePicker(false, "", "", key));
}

survey::SurveyOutcome WindowLogic::SurveyDeviceEvent(const DeviceEventTarget& target) {
  // A device event passes its ids both as the survey's filter and to the picker.
  return Survey(target.vendorIdText, target.productIdText,
                ChoicePicker(true, target.vendorIdText, target.productIdText, std::nullopt));
}

std::string WindowLogic::SurveyStatus(survey::SurveyOutcome outcome, TimeOfDay at,
                                      const char* lineBreak) {
  // A key failure's text takes the place of the status text.
  if (survey::KeyFailed(outcome)) return survey::KeyFailureText(outcome, session_.keyResponse());
  const std::vector<std::string> why =
      outcome == survey::SurveyOutcome::kNoKey ? NoKeyDiagnosis() : std::vector<std::string>{};
  return SurveyStatusText(outcome, SurveyedKeyName(), at, why, lineBreak);
}

attestation::FetchTarget WindowLogic::Fido2Target() {
  // Only the FIDO2 target carries the status callback; a U2F fetch never changes waitText_.
  return {state_.report.fido2, state_.Fido2CertFilePath, state_.HardwareAaguid, state_.prompts,
          [this](const std::string& text) { OnFetchStatus(text); }};
}

attestation::FetchTarget WindowLogic::U2fTarget() {
  return {state_.report.u2f, state_.U2fCertFilePath, state_.HardwareAaguid, state_.prompts};
}

std::optional<attestation::FetchTarget> WindowLogic::TargetOf(int listId) {
  // Any other list has no target.
  if (listId == model::kFido2ListId) return Fido2Target();
  if (listId == model::kU2fListId) return U2fTarget();
  return std::nullopt;
}

bool WindowLogic::FetchOffered(int listId) {
  const model::ReportList* list = state_.ListById(listId);
  if (list == nullptr || !TargetOf(listId)) return false;
  // A fetch is offered only for the FIDO2 or U2F list, and only while that list shows a tips row.
  return HasRole(*list, model::RowRole::kTips);
}

bool WindowLogic::ConfirmFetch(int listId) {
  // When the user declines, nothing in the state changes.
  if (!state_.prompts.AskFetchConfirmation()) return false;
  // Callers check FetchOffered first, so TargetOf has a value; report is written through the const
  // target, so it refers to the state's own fetch report.
  const attestation::FetchTarget target = *TargetOf(listId);
  // The list shows its tips alone while the key is asked.
  target.report = model::FetchReport();
  target.report.offered = true;
  attestation::DeleteTempCertFile(target.certFilePath);
  report::RenderList(state_, listId);
  return true;
}

void WindowLogic::FinishFetch(int listId, const attestation::FetchResult& result) {
  // The temporary target's report refers into state_, so fetch stays valid after the target is
  // gone; listId must be the FIDO2 or U2F list.
  model::FetchReport& fetch = TargetOf(listId)->report;
  fetch.outcome = result.outcome;
  // The outcome is shown before the message boxes, which wait for the user, and the list is shown
  // again once the verdict is set.
  report::RenderList(state_, listId);
  ShowMessages(fetch.messages, state_.prompts);
  if (!AttestationArrived(result)) return;
  if (listId == model::kFido2ListId) {
    metadata::LookUpFido2Metadata(state_);
    metadata::RecordChecks(state_, "fido2", metadata::Fido2Checks(state_));
    fetch.verdict = metadata::Fido2Verdict(state_);
  } else {
    metadata::LookUpU2fMetadata(state_);
    metadata::RecordChecks(state_, "u2f", metadata::U2fChecks(state_));
    fetch.verdict = metadata::U2fVerdict(state_);
  }
  report::RenderList(state_, listId);
}

attestation::FetchResult WindowLogic::FetchFido2() {
  if (!FetchOffered(model::kFido2ListId)) return {};
  if (!ConfirmFetch(model::kFido2ListId)) return {};
  // A key that went quiet in the survey or the last fetch may have been busy; try it again.
  session_.StartJob();
  // With no authenticator info FromInfo gets null; builtInVerificationAllowed_ then sets the
  // built-in UV allowance.
  attestation::Fido2Authorization authorization = attestation::Fido2Authorization::FromInfo(
      state_.report.authenticatorInfo ? &*state_.report.authenticatorInfo : nullptr,
      state_.ClientPinSet);
  authorization.allowBuiltInUv = builtInVerificationAllowed_;
  const attestation::FetchResult result =
      attestation::FetchFido2Certificates(session_.session(), Fido2Target(), authorization);
  FinishFetch(model::kFido2ListId, result);
  return result;
}

attestation::FetchResult WindowLogic::FetchU2f() {
  if (!FetchOffered(model::kU2fListId)) return {};
  if (!ConfirmFetch(model::kU2fListId)) return {};
  session_.StartJob();
  const attestation::FetchResult result =
      attestation::FetchU2fCertificates(session_.session(), U2fTarget(), state_.clock);
  FinishFetch(model::kU2fListId, result);
  return result;
}

attestation::ExportOutcome WindowLogic::ExportDer(const attestation::FetchTarget& target,
                                                  std::vector<uint8_t> der) {
  const attestation::ExportOutcome outcome =
      attestation::ExportCertificate(der, target.certFilePath, state_.shell, target.prompts);
  // The bytes are kept for the user to save when the desktop cannot open the file.
  if (outcome == attestation::ExportOutcome::kNotOpened) {
    // der is moved only after ExportCertificate has finished with it.
    ReportOpenFailure({true, target.certFilePath, std::move(der)});
  }
  return outcome;
}

std::optional<attestation::ExportOutcome> WindowLogic::ExportCertificate(int listId, size_t index) {
  const std::optional<attestation::FetchTarget> target = TargetOf(listId);
  // Other lists and indexes past the certificates give no outcome.
  if (!target || index >= target->report.certificates.size()) return std::nullopt;
  // The DER bytes are copied into ExportDer's parameter, so the report keeps its own.
  return ExportDer(*target, target->report.certificates[index].der);
}

void WindowLogic::ExportAtRow(const RowCommand& command) {
  // -1 means the row named no certificate.
  if (command.certificate >= 0) {
    ExportCertificate(command.listId, static_cast<size_t>(command.certificate));
  }
}

RowCommand WindowLogic::CommandAtRow(int listId, int row) {
  // The command starts as kNone with no certificate; each case below may fill it in.
  RowCommand command{WindowCommand::kNone, listId, row, -1};
  const model::ReportList* list = state_.ListById(listId);
  if (list == nullptr) return command;
  const model::RowTag tag = list->TagAt(row);
  switch (tag.role) {
    case model::RowRole::kLink:
      // A link row acts only in the hardware list, and only when an explorer address can be
      // formed.
      if (listId == model::kHardwareListId && !MetadataAddress().empty()) {
        command.command = WindowCommand::kOpenMetadataExplorer;
      }
      break;
    case model::RowRole::kTips:
      // A tips row asks for the fetch of its own list.
      if (listId == model::kFido2ListId) command.command = WindowCommand::kFetchFido2;
      if (listId == model::kU2fListId) command.command = WindowCommand::kFetchU2f;
      break;
    case model::RowRole::kCertificateBase64: {
      const std::optional<attestation::FetchTarget> target = TargetOf(listId);
      // The row's certificate index is checked against the report again, since the tag and the
      // report may disagree.
      if (!target || tag.certificate < 0 ||
          static_cast<size_t>(tag.certificate) >= target->report.certificates.size()) {
        break;
      }
      command.command = WindowCommand::kExportCertificate;
      command.certificate = tag.certificate;
      break;
    }
    default: break;
  }
  return command;
}

std::string WindowLogic::MetadataAddress() const {
  const auto& info = state_.report.authenticatorInfo;
  // No authenticator info gives an empty address.
  return info ? MetadataExplorerAddressOfAaguid(info->AaguidHex()) : std::string();
}

std::string WindowLogic::Run(const RowCommand& command, const std::function<TimeOfDay()>& now,
                             const char* lineBreak) {
  // Only the survey and fetch commands return a status text; the others give an empty string.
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
  // A certificate row is exported and the result is empty, since the command is not a fetch.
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
  // Checked again because a double-click calls this directly, without CommandAtRow.
  if (state_.hardwareList.TagAt(row).role != model::RowRole::kLink) return;
  const std::string address = MetadataAddress();
  // A failed open is reported with the address and no bytes.
  if (!address.empty() && !state_.shell.Open(address)) ReportOpenFailure({false, address, {}});
}

void WindowLogic::ReportOpenFailure(OpenFailure failure) {
  // With no observer set, the failure is dropped.
  if (openFailed_) openFailed_(failure);
}

bool WindowLogic::HandlesDoubleClick(int listId) {
  return listId == model::kFido2ListId || listId == model::kU2fListId ||
         listId == model::kHardwareListId;
}

void WindowLogic::OnListDoubleClicked(int listId, int row) {
  // Each list's double-click goes straight to its handler, which works out the row's command
  // itself.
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
  // The cancel comes before stopping the worker, so a job waiting on the key ends sooner; the
  // observers are cleared only once the worker has stopped, and the devices are closed last.
  if (stopWorker) stopWorker();
  SetTouchObserver(nullptr);
  SetStatusObserver(nullptr);
  SetOpenFailedObserver(nullptr);
  // No job runs any more: the keys can go.
  transport::CloseAllDevices(session_);
}

}  // namespace tolvane::ui
