#pragma once

#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/metadata_update.h"
#include "ui/qt/device_worker.h"
#include "ui/qt/window_main.h"
#include "ui/qt/window_theme.h"
#include "ui/window_logic.h"

class QAction;
class QActionGroup;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tolvane::ui::qt {

class DeviceEventSource;
class ReportView;

// The paths the window's commands ask the user for.
enum class PathQuestion { kDiagnosticsFolder, kNewRecording, kMetadataFile };
// Answers one: the chosen path, or empty when the user cancelled. `startDir` may be empty.
using PathAsker = std::function<QString(PathQuestion question, const QString& startDir)>;

// The main window: four tabs, one report list each, driving the WindowLogic. Every device job
// runs on the worker thread; the window only shows what the lists hold, says in its status
// line what is running (and, after a survey, when the key did not answer), and offers Cancel
// while the key waits for a touch.
class CTolvaneDlg : public QMainWindow {
  Q_OBJECT

 public:
  // Surveys the key as soon as the event loop runs. `events` may be null (no hot-plug).
  CTolvaneDlg(WindowLogic& logic, DeviceEventSource* events, QWidget* parent = nullptr);
  ~CTolvaneDlg() override;

  // The size the window opens with when the screen has room for it.
  QSize PreferredSize() const;

  QTabWidget* tabs() const { return tabs_; }
  // The filter bar of Ctrl+F (hidden until then) and its line edit.
  QWidget* filterBar() const { return filterBar_; }
  QLineEdit* filterEdit() const { return filterEdit_; }
  // The list view with a control id (1001..1004), or null.
  ReportView* ListView(int listId) const;
  DeviceWorker& worker() { return worker_; }
  QLabel* statusText() const { return statusText_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QAction* aboutAction() const { return aboutAction_; }
  // "Keys of every maker", checkable.
  QAction* everyMakerAction() const { return everyMakerAction_; }
  // Help → Save diagnostics, Help → Record a session (checked while recording), File → Load
  // FIDO metadata.
  QAction* diagnosticsAction() const { return diagnosticsAction_; }
  QAction* recordAction() const { return recordAction_; }
  QAction* metadataAction() const { return metadataAction_; }
  // File → Update FIDO metadata.
  QAction* updateMetadataAction() const { return updateMetadataAction_; }
  // The Key menu's section of present keys (window_keys.cc): one checkable item per key, the
  // shown one checked, as the last survey found them.
  QList<QAction*> KeyChoiceActions() const;

  // What those three items do, from the program that runs the window (window_tools.cc). Call
  // it before the window is shown.
  void SetCommands(WindowCommands commands);
  // Replaces the file dialogs that ask where (tests give their own answers).
  void SetPathAsker(PathAsker asker);

  // What a double-click on `row` of list `listId` does; ignored while a job runs.
  void OnListDoubleClicked(int listId, int row);
  // A device arrival, removal or other change from the event source.
  void OnDeviceChange(quint32 eventType, const QString& interfaceName);

  // Ctrl+F: shows the filter bar and puts the cursor in it. Esc there closes it, clearing
  // every tab's filter.
  void OpenFilter();
  void CloseFilter();

  // Shows the window in a theme without keeping the choice (the screenshots).
  void ShowTheme(ThemeChoice choice) { theme_.Apply(choice); }

  // Stops the worker after its running job (asking the key to cancel a touch wait first).
  void Shutdown();

  // The menu commands (window_menus.cc, window_save.cc). Refresh surveys the key as at start;
  // the fetches do what a double-click on the list's "Tips" row does. All are ignored while a
  // job runs.
  void Refresh();
  void FetchFromMenu(int listId);
  // Asks where, then writes the report as `tolvane report` prints it: text, or JSON when the
  // chosen name ends in .json (or the JSON filter is chosen for a name without extension).
  void SaveReport();
  // The certificate of the selected row of the current certification list, as DER or PEM.
  void SaveCertificate();
  // The DER of the certificate a command would save now; empty when there is none.
  std::vector<uint8_t> SelectedCertificate() const;
  // Asks for a folder and writes a diagnostics bundle in a new folder inside it.
  void SaveDiagnostics();
  // Asks for a new file and records the session into it, surveying again; when a recording
  // runs, finishes it instead.
  void ToggleRecording();
  // Asks for a FIDO metadata BLOB; once it verifies, it replaces the window's and the key is
  // surveyed again.
  void LoadMetadata();
  // Downloads the FIDO metadata as `tolvane mds update` does, on the worker, with its progress
  // in the status line and Cancel; a BLOB that verifies is kept, replaces the window's and the
  // key is surveyed again (window_metadata_update.cc).
  void UpdateMetadata();
  // Where it downloads from and checks against (the defaults when never called).
  void SetMetadataUpdate(MetadataUpdateOptions options);

 private:
  void CreateMenus();
  // View → Theme, and the kept choice applied.
  void CreateViewMenu();
  // Tab shortcuts and the filter bar (window_navigation.cc).
  void CreateNavigation();
  // The next (1) or previous (-1) tab, round the end.
  void StepTab(int step);
  void ShowFilterCount();
  void SetKeyActionsEnabled(bool enabled);
  // Asks for a file name and writes `der` there; false when not saved (the box says why).
  bool SaveCertificateBytes(const std::vector<uint8_t>& der);
  void ShowOpenFailure(const OpenFailure& failure);
  void ShowAbout();
  void AddEveryMakerAction();
  void AddToolActions();
  void AddMetadataUpdateAction();
  // The Key menu's section of present keys, empty until the first survey.
  void CreateKeySection();
  // Rebuilds the section for `keys` (from the worker, after a job) when they changed.
  void ShowKeys(const std::vector<KeyEntry>& keys);
  // An item of the section chosen: the survey of that key, on the worker.
  void ChooseKey(const KeyEntry& entry);
  void OnDownloadProgress(const QString& text);
  QString AskPath(PathQuestion question, const QString& startDir);
  void ShowToolWarning(const QString& text);
  // After a command's job: `status` for the status line (after a survey of the key when
  // `surveyAfter`), `warning` in a box when not empty.
  void FinishTool(const QString& status, const QString& warning, bool surveyAfter);
  // The survey of the current choice of key (at start, F5, after a command); `doneStatus`, when
  // given, heads the status line once the survey is done.
  void QueueRefresh(const QString& doneStatus = {});
  // The survey a device event asks for: the key it names.
  void QueueSurvey(const DeviceEventTarget& target);
  void QueueSurveyJob(std::function<survey::SurveyOutcome()> survey, const QString& doneStatus);
  // A command of the logic as a worker job, its caption in the status line while it runs and
  // the status it ends with after.
  void QueueCommand(const RowCommand& command);
  void Queue(const QString& status, std::function<void()> job);
  void OnJobStarted(const QString& status);
  void OnJobFinished();
  void OnTouchNeeded();
  // The key waits for the user as `status` says (a fingerprint): shown with Cancel.
  void OnUserActionNeeded(const QString& status);
  void OnCancelClicked();

  WindowLogic& logic_;
  QTabWidget* tabs_;
  QWidget* filterBar_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  QLabel* filterCount_ = nullptr;
  // In tab order: 1001, 1002, 1004, 1003.
  std::array<ReportView*, 4> views_{};
  QLabel* statusText_;
  QPushButton* cancelButton_;
  QAction* aboutAction_;
  QAction* everyMakerAction_ = nullptr;
  QAction* diagnosticsAction_ = nullptr;
  QAction* recordAction_ = nullptr;
  QAction* metadataAction_ = nullptr;
  QAction* updateMetadataAction_ = nullptr;
  MetadataUpdateOptions metadataUpdate_;
  // Set while a metadata download runs; Cancel sets the flag it points to.
  std::shared_ptr<std::atomic<bool>> downloadCancel_;
  WindowCommands commands_;
  WindowTheme theme_;
  PathAsker pathAsker_;
  // A recording runs (the menu's, or --record's).
  bool recording_ = false;
  // The File and Key menus' commands that read the lists or talk to the key.
  std::vector<QAction*> keyActions_;
  // The Key menu, its section of present keys (after `keySeparator_`) and what it shows.
  QMenu* keyMenu_ = nullptr;
  QAction* keySeparator_ = nullptr;
  QActionGroup* keyChoices_ = nullptr;
  std::vector<KeyEntry> keysShown_;
  DeviceWorker worker_;
  // What the status line says once the running job is done (empty: nothing).
  QString closingStatus_;
  // What the status line said when the running job started.
  QString statusBeforeJob_;
  bool shutDown_ = false;
  // The user pressed Cancel during the running job.
  bool cancelled_ = false;
};

}  // namespace tolvane::ui::qt
