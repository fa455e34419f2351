#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "ui/qt/device_worker.h"
#include "ui/window_logic.h"

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tolvane::ui::qt {

class DeviceEventSource;
class ReportView;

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
  // The list view with a control id (1001..1004), or null.
  ReportView* ListView(int listId) const;
  DeviceWorker& worker() { return worker_; }
  QLabel* statusText() const { return statusText_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QAction* aboutAction() const { return aboutAction_; }
  // "Keys of every maker", checkable.
  QAction* everyMakerAction() const { return everyMakerAction_; }

  // What a double-click on `row` of list `listId` does; ignored while a job runs.
  void OnListDoubleClicked(int listId, int row);
  // A device arrival, removal or other change from the event source.
  void OnDeviceChange(quint32 eventType, const QString& interfaceName);

  // Stops the worker after its running job (asking the key to cancel a touch wait first).
  void Shutdown();

 private:
  void ShowAbout();
  void AddEveryMakerAction();
  void QueueSurvey(const std::string& vendorIdText, const std::string& productIdText);
  void Queue(const QString& status, std::function<void()> job);
  QString StatusForDoubleClick(int listId, int row) const;
  void OnJobStarted(const QString& status);
  void OnJobFinished();
  void OnTouchNeeded();
  void OnCancelClicked();

  WindowLogic& logic_;
  QTabWidget* tabs_;
  // In tab order: 1001, 1002, 1004, 1003.
  std::array<ReportView*, 4> views_{};
  QLabel* statusText_;
  QPushButton* cancelButton_;
  QAction* aboutAction_;
  QAction* everyMakerAction_ = nullptr;
  DeviceWorker worker_;
  // What the status line says once the running job is done (empty: nothing).
  QString closingStatus_;
  bool shutDown_ = false;
};

}  // namespace tolvane::ui::qt
