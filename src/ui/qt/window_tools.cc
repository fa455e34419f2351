// The menu items that reach what the command line also does: the diagnostics bundle, a
// recording of the session, and a FIDO metadata file. The program behind the window does the
// work (WindowCommands); the window asks where, runs it as a worker job and says how it went.

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QSettings>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "ui/qt/menu_action.h"
#include "ui/qt/tolvane_dlg.h"
#include "ui/qt/window_caption.h"

namespace tolvane::ui::qt {
namespace {

const QString kMetadataDirSetting = QStringLiteral("metadataDirectory");

// The same file as the window's other settings (~/.config/Tolvane/Tolvane.conf on Linux).
QSettings ToolSettings() {
  return QSettings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"));
}

// Text handed back by the program: file names the user chose and reasons that may quote a
// file's content. Each line is escaped on its own, so the line breaks stay breaks.
QString Shown(const std::string& text) {
  QStringList lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines << QString::fromStdString(
        base::SanitizeUntrustedText(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return lines.join(QLatin1Char('\n'));
}

// Qt's own dialogs, as for the other files the window saves.
QString AskWithDialog(QWidget* parent, PathQuestion question, const QString& startDir) {
  const auto options = QFileDialog::DontUseNativeDialog;
  switch (question) {
    case PathQuestion::kDiagnosticsFolder:
      return QFileDialog::getExistingDirectory(parent, QStringLiteral("Save diagnostics in"),
                                               startDir, options | QFileDialog::ShowDirsOnly);
    case PathQuestion::kNewRecording:
      // An existing file is refused afterwards, so the dialog does not offer to replace it.
      return QFileDialog::getSaveFileName(parent, QStringLiteral("Record a session to"),
                                          startDir + QStringLiteral("/tolvane-session.jsonl"),
                                          QStringLiteral("Recordings (*.jsonl)"), nullptr,
                                          options | QFileDialog::DontConfirmOverwrite);
    case PathQuestion::kMetadataFile:
      return QFileDialog::getOpenFileName(
          parent, QStringLiteral("Load FIDO metadata"), startDir,
          QStringLiteral("FIDO metadata (*.jwt *.blob);;All files (*)"), nullptr, options);
  }
  return {};
}

}  // namespace

void CTolvaneDlg::AddToolActions() {
  diagnosticsAction_ = NewMenuAction(MenuCommand::kSaveDiagnostics, this);
  recordAction_ = NewMenuAction(MenuCommand::kRecord, this);
  recordAction_->setCheckable(true);
  metadataAction_ = NewMenuAction(MenuCommand::kLoadMetadata, this);
  if (auto* help = menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"))) {
    help->insertAction(aboutAction_, diagnosticsAction_);
    help->insertAction(aboutAction_, recordAction_);
    help->insertSeparator(aboutAction_);
  }
  if (auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"))) {
    // Beside the other files, above the separator that sets Quit apart.
    const QList<QAction*> items = file->actions();
    QAction* before = nullptr;
    for (QAction* item : items) {
      if (item->isSeparator()) {
        before = item;
        break;
      }
    }
    file->insertAction(before, metadataAction_);
  }
  connect(diagnosticsAction_, &QAction::triggered, this, &CTolvaneDlg::SaveDiagnostics);
  connect(recordAction_, &QAction::triggered, this, &CTolvaneDlg::ToggleRecording);
  connect(metadataAction_, &QAction::triggered, this, &CTolvaneDlg::LoadMetadata);
  // Usable once the program hands the window what they do (SetCommands).
  for (QAction* action : {diagnosticsAction_, recordAction_, metadataAction_})
    action->setEnabled(false);
}

void CTolvaneDlg::SetCommands(WindowCommands commands) {
  commands_ = std::move(commands);
  recording_ = !commands_.recordingPath.empty();
  recordAction_->setChecked(recording_);
  const struct {
    QAction* action;
    MenuCommand command;
    bool usable;
  } offered[] = {
      {diagnosticsAction_, MenuCommand::kSaveDiagnostics, bool(commands_.saveDiagnostics)},
      {recordAction_, MenuCommand::kRecord, commands_.startRecording && commands_.finishRecording},
      {metadataAction_, MenuCommand::kLoadMetadata, bool(commands_.loadMetadata)}};
  // The run's metadata comes after the first survey, queued behind it on the worker. It runs
  // quietly: the survey's status line stays unless the load has a warning to give.
  if (commands_.loadStartMetadata) {
    model_.Queue({}, [this, load = commands_.loadStartMetadata] {
      std::shared_ptr<const model::MetadataBlob> blob;
      std::string notUsed;
      std::vector<std::string> warnings;
      load(&blob, &notUsed, &warnings);
      logic_.AdoptMetadata(std::move(blob), std::move(notUsed));
      QString status;
      for (const std::string& text : warnings) {
        if (!status.isEmpty()) status += QLatin1Char('\n');
        status += Shown(text);
      }
      if (!status.isEmpty()) model_.SetClosingStatus(status.toStdString());
    });
  }
  for (const auto& [action, command, usable] : offered) {
    if (!usable) continue;
    action->setEnabled(model_.Enabled(command));
    // Disabled while a job runs, with the other commands that reach the key.
    keyActions_.emplace_back(action, command);
  }
}

void CTolvaneDlg::SetPathAsker(PathAsker asker) {
  pathAsker_ = std::move(asker);
}

QString CTolvaneDlg::AskPath(PathQuestion question, const QString& startDir) {
  if (pathAsker_) return pathAsker_(question, startDir);
  return AskWithDialog(this, question, startDir);
}

void CTolvaneDlg::ShowToolWarning(const QString& text) {
  if (model_.ShutDown()) return;
  QMessageBox box(QMessageBox::Warning, WindowCaption(), text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("toolWarningBox"));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

void CTolvaneDlg::FinishTool(const QString& status, const QString& warning, bool surveyAfter) {
  // Posted from the job before the worker says it is done, so the status is there when the
  // line is redrawn; the box waits until then.
  if (surveyAfter) {
    model_.QueueRefresh(status.toStdString());
  } else {
    model_.SetClosingStatus(status.toStdString());
  }
  if (warning.isEmpty()) return;
  QMetaObject::invokeMethod(
      this, [this, warning] { ShowToolWarning(warning); }, Qt::QueuedConnection);
}

void CTolvaneDlg::SaveDiagnostics() {
  if (!model_.Enabled(MenuCommand::kSaveDiagnostics) || !commands_.saveDiagnostics) return;
  const QString parent = AskPath(PathQuestion::kDiagnosticsFolder, QString());
  if (parent.isEmpty()) return;
  model_.Queue("Writing diagnostics…", [this, save = commands_.saveDiagnostics,
                                        parent = parent.toStdString()] {
    std::string written;
    std::string error;
    const bool saved = save(parent, &written, &error);
    const QString status =
        saved ? Shown(written) : QStringLiteral("No diagnostics written: %1").arg(Shown(error));
    QMetaObject::invokeMethod(
        this, [this, saved, status] { FinishTool(status, saved ? QString() : status, false); },
        Qt::QueuedConnection);
  });
}

void CTolvaneDlg::ToggleRecording() {
  // The item shows what runs, not what was clicked, until the job says otherwise.
  recordAction_->setChecked(recording_);
  if (!model_.Enabled(MenuCommand::kRecord) || !commands_.startRecording ||
      !commands_.finishRecording) {
    return;
  }
  if (recording_) {
    model_.Queue("Finishing the recording…", [this, finish = commands_.finishRecording] {
      std::string path;
      std::string error;
      const bool written = finish(&path, &error);
      const QString status = written ? QStringLiteral("Recording written to %1.").arg(Shown(path))
                                     : QStringLiteral("Recording failed: %1").arg(Shown(error));
      QMetaObject::invokeMethod(
          this,
          [this, written, status] {
            // Finished either way: the plain port is back.
            recording_ = false;
            recordAction_->setChecked(false);
            FinishTool(status, written ? QString() : status, false);
          },
          Qt::QueuedConnection);
    });
    return;
  }
  const QString path = AskPath(PathQuestion::kNewRecording, QString());
  if (path.isEmpty()) return;
  model_.Queue("Starting the recording…", [this, start = commands_.startRecording,
                                           path = path.toStdString()] {
    std::string error;
    const bool started = start(path, &error);
    const QString status = started ? QStringLiteral("Recording the session to %1.").arg(Shown(path))
                                   : QStringLiteral("Not recording: %1").arg(Shown(error));
    QMetaObject::invokeMethod(
        this,
        [this, started, status] {
          recording_ = started;
          recordAction_->setChecked(started);
          // The recording should hold a survey, so the key is surveyed again into it.
          FinishTool(status, started ? QString() : status, started);
        },
        Qt::QueuedConnection);
  });
}

void CTolvaneDlg::LoadMetadata() {
  if (!model_.Enabled(MenuCommand::kLoadMetadata) || !commands_.loadMetadata) return;
  const QString startDir = ToolSettings().value(kMetadataDirSetting).toString();
  const QString path = AskPath(PathQuestion::kMetadataFile, startDir);
  if (path.isEmpty()) return;
  ToolSettings().setValue(kMetadataDirSetting, QFileInfo(path).absolutePath());
  model_.Queue("Loading the FIDO metadata…",
               [this, load = commands_.loadMetadata, path = path.toStdString()] {
                 std::shared_ptr<const model::MetadataBlob> blob;
                 std::vector<std::string> warnings;
                 std::string error;
                 const bool loaded = load(path, &blob, &warnings, &error);
                 // On the worker, between jobs: the next survey reads it. A refused file leaves the
                 // metadata the window had.
                 if (loaded) logic_.SetMetadata(blob);
                 QString status;
                 QString warning;
                 if (loaded) {
                   status = QStringLiteral("FIDO metadata loaded from %1.").arg(Shown(path));
                   for (const std::string& text : warnings) {
                     if (!warning.isEmpty()) warning += QLatin1Char('\n');
                     warning += Shown(text);
                   }
                 } else {
                   status = QStringLiteral("FIDO metadata not loaded: %1").arg(Shown(error));
                   warning = status;
                 }
                 QMetaObject::invokeMethod(
                     this, [this, loaded, status, warning] { FinishTool(status, warning, loaded); },
                     Qt::QueuedConnection);
               });
}

}  // namespace tolvane::ui::qt
