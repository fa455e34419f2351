// File → Update FIDO metadata: the download runs on the worker like a device job, says how far
// it got in the status line and offers Cancel; a BLOB that verifies replaces the kept one and
// the window's, and the key is surveyed again with it.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <atomic>
#include <memory>
#include <string>

#include "ui/metadata_update.h"
#include "ui/qt/menu_action.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {

void CTolvaneDlg::AddMetadataUpdateAction() {
  updateMetadataAction_ = NewMenuAction(MenuCommand::kUpdateMetadata, this);
  if (auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"))) {
    // Right after "Load FIDO metadata…", above the separator that sets Quit apart.
    QAction* before = nullptr;
    bool afterLoad = false;
    for (QAction* item : file->actions()) {
      if (afterLoad) {
        before = item;
        break;
      }
      afterLoad = item == metadataAction_;
    }
    file->insertAction(before, updateMetadataAction_);
  }
  connect(updateMetadataAction_, &QAction::triggered, this, &CTolvaneDlg::UpdateMetadata);
  keyActions_.emplace_back(updateMetadataAction_, MenuCommand::kUpdateMetadata);
}

void CTolvaneDlg::SetMetadataUpdate(MetadataUpdateOptions options) {
  metadataUpdate_ = std::move(options);
}

void CTolvaneDlg::UpdateMetadata() {
  if (!model_.Enabled(MenuCommand::kUpdateMetadata)) return;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  downloadCancel_ = cancel;
  // Cancel stops the download; the key has nothing to cancel.
  model_.SetCancelHook([cancel] { cancel->store(true); });
  model_.Queue(DownloadProgressText(0, 0), [this, cancel, options = metadataUpdate_] {
    // Posted only when the text changes: the download reports many times a second.
    std::string shown;
    const auto progress = [this, &shown](uint64_t received, uint64_t total) {
      std::string text = DownloadProgressText(received, total);
      if (text == shown) return;
      shown = text;
      QMetaObject::invokeMethod(
          this, [this, text] { OnDownloadProgress(text); }, Qt::QueuedConnection);
    };
    const MetadataUpdateResult result = ui::UpdateMetadata(options, progress, *cancel);
    // On the worker, between jobs: the survey that follows reads it.
    if (result.updated) logic_.SetMetadata(result.blob);
    const QString status = QString::fromStdString(MetadataUpdateStatusText(result));
    QMetaObject::invokeMethod(
        this,
        [this, result, status] {
          downloadCancel_.reset();
          model_.SetCancelHook(nullptr);
          if (result.cancelled) return;  // the line says "Cancelled." when the job ends
          FinishTool(status, result.updated ? QString() : status, result.updated);
        },
        Qt::QueuedConnection);
  });
}

void CTolvaneDlg::OnDownloadProgress(const std::string& text) {
  // A report posted just before the job ended must not bring the button back.
  if (!downloadCancel_) return;
  model_.ShowWait(text);
}

}  // namespace tolvane::ui::qt
