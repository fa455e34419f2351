#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "attestation/cert_export.h"
#include "attestation/fetch_target.h"
#include "model/ports.h"
#include "model/window_state.h"
#include "survey/device_survey.h"
#include "transport/device_node_probe.h"
#include "transport/hid_device_list.h"
#include "ui/key_identity.h"
#include "ui/survey_status.h"
#include "ui/window_command.h"

namespace tolvane::ui {

// Device-change event types.
inline constexpr uint32_t kDeviceArrival = 0x8000;
inline constexpr uint32_t kDeviceRemoveComplete = 0x8004;
// The pause between a device arrival or removal and its survey, so the key has settled.
inline constexpr int kSurveyDelayMs = 1000;

// The vendor and product id texts that a device interface name carries, and whether the event
// leads to a survey at all.
struct DeviceEventTarget {
  bool survey = false;
  std::string vendorIdText;
  std::string productIdText;
};

// What the desktop could not open: a certificate file (its bytes kept, so the user can save
// them elsewhere) or the metadata page's address (to copy into a browser).
struct OpenFailure {
  bool certificate = false;
  std::string target;
  std::vector<uint8_t> der;
};

// The main window's logic, free of any toolkit: the state it owns, the key session it talks
// to, and the handlers of its events. The Qt window, the command line and the tests all drive
// this one class. Every handler is synchronous and may block on the key; the window calls them
// from its worker thread.
class WindowLogic {
 public:
  WindowLogic(transport::HidDeviceList& session, model::Prompts& prompts, model::Shell& shell,
              model::Clock& clock);

  model::WindowState& state() { return state_; }

  // A verified FIDO metadata BLOB, or null for none, with why there is none when some was asked
  // for ("the metadata is refused: ..."). With one, the survey and the fetches add their
  // metadata rows; with a reason, a row that says it.
  void SetMetadata(std::shared_ptr<const model::MetadataBlob> blob, std::string notUsed = {});
  // The same for metadata that arrives after a survey (the window loads the kept BLOB on its
  // worker once the first report is shown): the surveyed key gets its metadata rows at once.
  void AdoptMetadata(std::shared_ptr<const model::MetadataBlob> blob, std::string notUsed);

  // Called (from the thread of the running job) each time the key says it waits for the user's
  // touch or fingerprint; several times a second while it waits. Null to stop.
  void SetTouchObserver(std::function<void()> observer);
  // Called (from the thread of the running job) with the status line to show while the key
  // waits for the user to do something other than touch it: attestation::kVerifyFingerprintText
  // while it reads a fingerprint, again at each of its keepalives meanwhile. Without this
  // observer those waits go to the touch observer. Null to stop.
  void SetStatusObserver(std::function<void(const std::string&)> observer);
  // Whether a FIDO2 fetch may ask a key with a fingerprint sensor for a token by fingerprint
  // before it asks for the PIN (the default). The command line turns it off when the PIN comes
  // on standard input.
  void SetBuiltInVerificationAllowed(bool allowed) { builtInVerificationAllowed_ = allowed; }
  // Called (from the thread of the running job) when the shell could not open a certificate
  // file or an address. Null to stop.
  void SetOpenFailedObserver(std::function<void(const OpenFailure&)> observer) {
    openFailed_ = std::move(observer);
  }
  // Asks a job that waits on the key to stop: the key is sent CTAPHID CANCEL. Any thread.
  void RequestCancel();

  // The survey: empty ids select the first FIDO interface. When the key did not answer or was
  // removed, the prompts show survey::KeyFailureText as a warning, unless the caller said it shows
  // the outcome itself.
  survey::SurveyOutcome GetDeviceState(const std::string& vendorIdText,
                                       const std::string& productIdText);
  // The window turns the warning off: it puts the outcome in its status line, where it does not
  // stop the user with a box at every plug-in.
  void SetWarnWhenKeyDidNotAnswer(bool warn) { warnWhenKeyDidNotAnswer_ = warn; }
  // After a survey that found no key: why, one or two lines per FIDO interface that was not
  // taken, worded for the window. Call it from the thread that ran the survey.
  std::vector<std::string> NoKeyDiagnosis();
  // The key the last survey took, as the status line names it; empty when it took none. Call it
  // from the thread that ran the survey.
  std::string SurveyedKeyName() const;
  // The probe behind the permission lines; the system's by default, tests give their own.
  void SetDeviceNodeProbe(std::shared_ptr<transport::DeviceNodeProbe> probe);
  // "Keys of every maker": takes effect at the next survey. Call it from the thread that runs
  // the surveys, or before the first one.
  void SetAcceptAnyVendor(bool any) { session_.SetAcceptAnyVendor(any); }
  bool acceptAnyVendor() const { return session_.acceptAnyVendor(); }
  // The commands by name. Each is synchronous and may block on the key.
  //
  // Refresh: the survey of the current choice of key: the key chosen last (SelectKey, or the
  // one a device event or a removal moved to) while it is present, else the first FIDO
  // interface.
  survey::SurveyOutcome Refresh();
  // The survey of the key `key` names, which then stays the choice. A key no longer present
  // leaves the choice as it was.
  survey::SurveyOutcome SelectKey(const KeyIdentity& key);
  // The survey a device arrival or removal asks for (ParseDeviceEvent), once its pause is over.
  // With one key it selects by the event's ids. With several, a key that just arrived is shown;
  // a removal keeps the shown key while it is present and otherwise moves to the first key.
  survey::SurveyOutcome SurveyDeviceEvent(const DeviceEventTarget& target);
  // The keys the last survey found, for the window's key selector, in enumeration order, the
  // surveyed one marked. Call it from the thread that ran the survey.
  const std::vector<KeyEntry>& PresentKeys() const { return presentKeys_; }
  // The test registrations: ask the user (the "Tips" question), start the list afresh, make the
  // registration and render what the key presents. Nothing is asked or sent when no survey has
  // put the list's tips in place (FetchOffered).
  attestation::FetchResult FetchFido2();
  attestation::FetchResult FetchU2f();
  // Whether a fetch into certificate list `listId` (1002 or 1004) can start: a survey wrote its
  // tips. Read it between jobs.
  bool FetchOffered(int listId);
  // Writes certificate `index` of list `listId` (1002 or 1004) to a file for the desktop to
  // open. Nothing when the list keeps no such certificate.
  std::optional<attestation::ExportOutcome> ExportCertificate(int listId, size_t index);

  // What a double-click on `row` of list `listId` asks for, from the row's role: on a
  // certificate list the tips row fetches and a certificate's "Base64 encode" row exports it; on
  // the hardware list the AAGUID row opens its metadata page. kNone for every other row and
  // list. Read it between jobs.
  RowCommand CommandAtRow(int listId, int row);
  // Runs a command a double-click or a menu asked for and returns the status line for its end
  // (empty when the command has none to give). `now` reads the time of day when the job is
  // done; `lineBreak` as for SurveyStatusText.
  std::string Run(const RowCommand& command, const std::function<TimeOfDay()>& now,
                  const char* lineBreak);
  // The status line after a survey: the key it took and when, or why it took none. Call it from
  // the thread that ran the survey.
  std::string SurveyStatus(survey::SurveyOutcome outcome, TimeOfDay at, const char* lineBreak);

  // Double-click handlers of lists 1002, 1004 and 1001 (row -1 when no row was hit): each runs
  // the command its row maps to (CommandAtRow) and does nothing for any other row.
  attestation::FetchResult FetchFido2Certificates(int row);
  attestation::FetchResult FetchU2fCertificates(int row);
  void OpenMetadataExplorer(int row);
  // Whether a double-click on list `listId` has a handler (1002, 1004 and 1001), and the
  // handler itself. Other lists do nothing.
  static bool HandlesDoubleClick(int listId);
  void OnListDoubleClicked(int listId, int row);

  // How a window ends its use of the logic, in the order that lets a waiting job end at once:
  // the key is asked to cancel when a job runs, `stopWorker` drops the waiting jobs and waits
  // for the running one, the observers are dropped and the keys closed.
  void Shutdown(bool jobRunning, const std::function<void()>& stopWorker);

  // A device-change message: writes its debug line to the trace and applies the duplicate rule.
  // Returns true when the event type differs from the last one (it is then handed on).
  bool OnDeviceChange(uint32_t eventType, uint64_t lparam);
  // Which survey an arrival or removal asks for; no survey for other events or short names.
  static DeviceEventTarget ParseDeviceEvent(uint32_t eventType, const std::string& interfaceName);
  // Synchronous form: waits one second through the clock, then surveys (SurveyDeviceEvent). 1
  // when a survey ran.
  int HandleDeviceEvent(uint32_t eventType, const std::string& interfaceName);

 private:
  transport::HidDeviceList& session_;
  // Every survey: `pick` (may be null) chooses the key after the enumeration; then the present
  // keys and the choice are brought up to date.
  survey::SurveyOutcome Survey(const std::string& vendorIdText, const std::string& productIdText,
                               const survey::KeyPicker& pick);
  // A picker that applies the window's choice of key, as PickKeyPath says.
  survey::KeyPicker ChoicePicker(bool deviceEvent, const std::string& vendorIdText,
                                 const std::string& productIdText,
                                 std::optional<KeyIdentity> requested);
  // The target of a certificate list: FIDO2 (1002) or U2F (1004).
  attestation::FetchTarget Fido2Target();
  attestation::FetchTarget U2fTarget();
  // The target of certificate list `listId`, or null for any other list.
  std::optional<attestation::FetchTarget> TargetOf(int listId);
  // The question, then the fetch's report started afresh and its list reset to its tips; false
  // when the user declined.
  bool ConfirmFetch(int listId);
  // After the fetch into list `listId`: its rows, its messages shown in the order they arose,
  // then (when an attestation arrived) the metadata lookup, the cross-checks and the verdict.
  void FinishFetch(int listId, const attestation::FetchResult& result);
  // The metadata page of the surveyed key's AAGUID; empty without one.
  std::string MetadataAddress() const;
  // Writes `der` to the target's certificate file and has the desktop open it.
  attestation::ExportOutcome ExportDer(const attestation::FetchTarget& target,
                                       std::vector<uint8_t> der);
  // The export a double-click on a certificate's "Base64 encode" row asks for.
  void ExportAtRow(const RowCommand& command);

  void ReportOpenFailure(OpenFailure failure);
  // The session's keepalive observer, after either observer changed.
  void InstallKeepaliveObserver();
  // A status text for the user from the running job (empty: the wait it was about is over).
  void OnFetchStatus(const std::string& text);

  model::WindowState state_;
  bool warnWhenKeyDidNotAnswer_ = true;
  std::shared_ptr<transport::DeviceNodeProbe> nodeProbe_;
  std::function<void(const OpenFailure&)> openFailed_;
  std::function<void()> touchObserver_;
  std::function<void(const std::string&)> statusObserver_;
  // The text the key's user-presence keepalives stand for while it is not a touch; read by the
  // keepalive observer on the job's thread.
  std::mutex waitTextMutex_;
  std::string waitText_;
  bool builtInVerificationAllowed_ = true;
  // The window's choice of key and what the last survey found; touched by the surveys only.
  std::optional<KeyIdentity> chosenKey_;
  std::vector<KeyEntry> presentKeys_;
};

}  // namespace tolvane::ui
