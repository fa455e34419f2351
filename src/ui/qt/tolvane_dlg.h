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
#include <utility>
#include <vector>

#include "ui/metadata_update.h"
#include "ui/qt/device_worker.h"
#include "ui/qt/window_main.h"
#include "ui/qt/window_theme.h"
#include "ui/window_logic.h"
#include "ui/window_menu.h"
#include "ui/window_model.h"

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

// The main window: four tabs, one report list each, driving the WindowLogic through the
// WindowModel it shares with the Windows window. Every device job runs on the worker thread; the
// window shows what the lists hold and draws the status line, its Cancel button and the menus'
// states as the model says.
class CTolvaneDlg : public QMainWindow, private WindowView {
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
  void OnListDoubleClicked(int listId, int row) { model_.OnListDoubleClicked(listId, row); }

  // Ctrl+F: shows the filter bar and puts the cursor in it. Esc there closes it, clearing
  // every tab's filter.
  void OpenFilter();
  void CloseFilter();

  // Shows the window in a theme without keeping the choice (the screenshots).
  void ShowTheme(ThemeChoice choice) { theme_.Apply(choice); }

  // Stops the worker after its running job (asking the key to cancel a touch wait first).
  void Shutdown() { model_.Shutdown(); }

  // The menu commands (window_menus.cc, window_save.cc). Refresh surveys the key as at start;
  // the fetches do what a double-click on the list's "Tips" row does. All are ignored while a
  // job runs.
  void Refresh() { model_.Refresh(); }
  void FetchFromMenu(int listId) { model_.FetchFromMenu(listId); }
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
  // WindowView: what only Qt does for the model.
  void EnqueueJob(const std::string& caption, std::function<void()> job) override;
  void StopWorker() override;
  void PostToWindow(std::function<void()> call) override;
  bool RunLater(int delayMs, std::function<void()> call) override;
  void ShowStatusLine() override;
  void ShowCommandsEnabled() override;
  // Rebuilds the Key menu's section of present keys.
  void ShowKeyChoices(const std::vector<KeyEntry>& keys) override;
  void ShowList(int listId) override;
  void ShowOpenFailure(const OpenFailure& failure) override;

  void CreateMenus();
  // View → Theme, and the kept choice applied.
  void CreateViewMenu();
  // Tab shortcuts and the filter bar (window_navigation.cc).
  void CreateNavigation();
  // The next (1) or previous (-1) tab, round the end.
  void StepTab(int step);
  void ShowFilterCount();
  // Asks for a file name and writes `der` there; false when not saved (the box says why).
  bool SaveCertificateBytes(const std::vector<uint8_t>& der);
  void ShowAbout();
  void AddEveryMakerAction();
  void AddToolActions();
  void AddMetadataUpdateAction();
  // The Key menu's section of present keys, empty until the first survey.
  void CreateKeySection();
  // A choice of key the model did not take: the check goes back to the key shown.
  void RestoreKeyChecks();
  // The download's progress, with Cancel.
  void OnDownloadProgress(const std::string& text);
  QString AskPath(PathQuestion question, const QString& startDir);
  void ShowToolWarning(const QString& text);
  // After a command's job: `status` for the status line (after a survey of the key when
  // `surveyAfter`), `warning` in a box when not empty.
  void FinishTool(const QString& status, const QString& warning, bool surveyAfter);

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
  // The File, Key and Help menus' commands that read the lists or talk to the key, with the
  // command whose state they take.
  std::vector<std::pair<QAction*, MenuCommand>> keyActions_;
  // The Key menu and its section of present keys (after `keySeparator_`), which lists the
  // model's keys.
  QMenu* keyMenu_ = nullptr;
  QAction* keySeparator_ = nullptr;
  QActionGroup* keyChoices_ = nullptr;
  // Declared before the worker, whose jobs use it, so that it outlives them.
  WindowModel model_;
  DeviceWorker worker_;
};

}  // namespace tolvane::ui::qt
