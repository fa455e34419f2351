#include "ui/window_model.h"

#include <utility>

#include "model/report_list.h"
#include "report/report_output.h"
#include "ui/job_status.h"

namespace tolvane::ui {

WindowModel::WindowModel(WindowLogic& logic, WindowView& view, std::function<TimeOfDay()> now,
                         const char* lineBreak)
    : logic_(logic), view_(view), now_(std::move(now)), lineBreak_(lineBreak) {}

void WindowModel::Start() {
  // Touch requests arrive on the worker thread, several a second while the key waits.
  logic_.SetTouchObserver([this] { view_.PostToWindow([this] { ShowWait(kTouchText); }); });
  // A fingerprint request, and the key's keepalives while it reads one: from the worker too.
  logic_.SetStatusObserver(
      [this](const std::string& text) { view_.PostToWindow([this, text] { ShowWait(text); }); });
  logic_.SetOpenFailedObserver([this](const OpenFailure& failure) {
    view_.PostToWindow([this, failure] {
      if (!shutDown_) view_.ShowOpenFailure(failure);
    });
  });
  // A key that did not answer is said in the status line, not in a box at every plug-in.
  logic_.SetWarnWhenKeyDidNotAnswer(false);
  logic_.state().LastDeviceEvent = 0;
  QueueRefresh();
}

void WindowModel::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // The surveys waiting out their pause will not run.
  surveysWaiting_ = 0;
  logic_.Shutdown(Busy(), [this] { view_.StopWorker(); });
}

bool WindowModel::Enabled(MenuCommand command) const {
  if (shutDown_) return false;
  return !MenuItemOf(command).idleOnly || !Busy();
}

void WindowModel::OnJobStarted(const std::string& caption) {
  cancelled_ = false;
  statusBeforeJob_ = status_.text;
  // A job without a caption of its own (the metadata loaded at start, the metadata page opened)
  // leaves the line as it is.
  if (!caption.empty()) status_.text = caption;
  status_.cancelShown = false;
  status_.cancelEnabled = true;
  view_.ShowStatusLine();
  view_.ShowCommandsEnabled();
}

void WindowModel::OnJobFinished() {
  std::string closing;
  std::vector<KeyEntry> keys;
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    closing = std::move(closingStatus_);
    closingStatus_.clear();
    keys = jobKeys_;
  }
  // A job with nothing to say (a certificate opened) gives the line back as it found it, rather
  // than leaving it blank.
  if (closing.empty()) closing = std::move(statusBeforeJob_);
  statusBeforeJob_.clear();
  status_.text = cancelled_ ? std::string(kCancelledText) : std::move(closing);
  status_.cancelShown = false;
  cancelled_ = false;
  view_.ShowStatusLine();
  if (keys != keys_) {
    keys_ = std::move(keys);
    view_.ShowKeyChoices(keys_);
  }
  // Idle only once the window shows what the job did: whoever waits for idle reads the window.
  if (pending_.load() > 0) --pending_;
  view_.ShowCommandsEnabled();
}

void WindowModel::OnListDoubleClicked(int listId, int row) {
  if (Busy() || shutDown_) return;
  const RowCommand command = logic_.CommandAtRow(listId, row);
  if (command.command == WindowCommand::kNone) return;
  QueueCommand(command);
}

void WindowModel::Refresh() {
  if (!Enabled(MenuCommand::kRefresh)) return;
  QueueRefresh();
}

void WindowModel::FetchFromMenu(int listId) {
  const bool fido2 = listId == model::kFido2ListId;
  if (!Enabled(fido2 ? MenuCommand::kFetchFido2 : MenuCommand::kFetchU2f)) return;
  // Only once a survey has put the list's tips in place; the user sees the list it fills.
  if (!logic_.FetchOffered(listId)) return;
  view_.ShowList(listId);
  QueueCommand({fido2 ? WindowCommand::kFetchFido2 : WindowCommand::kFetchU2f, listId});
}

bool WindowModel::ChooseKey(size_t index) {
  if (!Enabled(MenuCommand::kChooseKey) || index >= keys_.size() || keys_[index].shown) {
    return false;
  }
  RowCommand command;
  command.command = WindowCommand::kSelectKey;
  command.key = keys_[index].identity;
  QueueCommand(command);
  return true;
}

void WindowModel::OnCancelClicked() {
  if (!status_.cancelEnabled) return;
  if (cancelHook_) {
    cancelHook_();
  } else {
    logic_.RequestCancel();
  }
  cancelled_ = true;
  // Stays visible but inert until the job ends, so a second click sends nothing more.
  status_.cancelEnabled = false;
  status_.text = kCancellingText;
  view_.ShowStatusLine();
}

void WindowModel::OnDeviceChange(uint32_t eventType, uint64_t record,
                                 const std::function<std::string()>& interfaceName) {
  if (shutDown_) return;
  if (!logic_.OnDeviceChange(eventType, record)) return;
  // Only an arrival or a removal carries a device interface name to read.
  if (eventType != kDeviceArrival && eventType != kDeviceRemoveComplete) return;
  const DeviceEventTarget target = WindowLogic::ParseDeviceEvent(eventType, interfaceName());
  if (!target.survey) return;
  // The key settles first; a timer waits for it, so the window never sleeps.
  if (view_.RunLater(kSurveyDelayMs, [this, target] { SurveyAfterPause(target); })) {
    ++surveysWaiting_;
  }
}

void WindowModel::SurveyAfterPause(const DeviceEventTarget& target) {
  if (shutDown_) return;
  // Queued before the pause is counted out, so that Busy() or DeviceSurveysWaiting() holds
  // throughout.
  QueueSurveyJob([this, target] { return logic_.SurveyDeviceEvent(target); }, {});
  --surveysWaiting_;
}

WindowModel::ReportFiles WindowModel::ReportToSave() const {
  return {report::FormatListsText(logic_.state()),
          report::FormatListsJson(logic_.state(), {}, nullptr)};
}

void WindowModel::ReportSaved(const std::string& path) {
  SetStatus("Report saved to " + path + ".");
}

void WindowModel::SetStatus(const std::string& text) {
  status_.text = text;
  view_.ShowStatusLine();
}

void WindowModel::ShowWait(const std::string& text) {
  // A request posted just before its job ended must not bring the button back.
  if (!Busy() || !status_.cancelEnabled || shutDown_) return;
  status_.text = text;
  status_.cancelShown = true;
  view_.ShowStatusLine();
}

void WindowModel::Queue(const std::string& caption, std::function<void()> job) {
  if (shutDown_) return;
  ++pending_;
  view_.EnqueueJob(caption, [this, job = std::move(job)] {
    job();
    // The keys as the job's survey (if it ran one) left them, for the Key menu.
    std::vector<KeyEntry> keys = logic_.PresentKeys();
    std::lock_guard<std::mutex> lock(jobMutex_);
    jobKeys_ = std::move(keys);
  });
}

void WindowModel::QueueRefresh(const std::string& doneStatus) {
  QueueSurveyJob([this] { return logic_.Refresh(); }, doneStatus);
}

void WindowModel::SetClosingStatus(std::string status) {
  std::lock_guard<std::mutex> lock(jobMutex_);
  closingStatus_ = std::move(status);
}

void WindowModel::QueueCommand(const RowCommand& command) {
  Queue(JobCaption(command.command),
        [this, command] { SetClosingStatus(logic_.Run(command, now_, lineBreak_)); });
}

void WindowModel::QueueSurveyJob(std::function<survey::SurveyOutcome()> survey,
                                 std::string doneStatus) {
  Queue(JobCaption(WindowCommand::kRefresh),
        [this, survey = std::move(survey), doneStatus = std::move(doneStatus)] {
          ++surveysStarted_;
          std::string status = logic_.SurveyStatus(survey(), now_(), lineBreak_);
          // What the command that asked for this survey did comes first.
          if (!doneStatus.empty()) status = doneStatus + lineBreak_ + status;
          SetClosingStatus(std::move(status));
        });
}

}  // namespace tolvane::ui
