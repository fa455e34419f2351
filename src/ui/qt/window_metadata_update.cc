// File → Update FIDO metadata: the download runs on the worker like a device job, says how far
// it got in the status line and offers Cancel; a BLOB that verifies replaces the kept one and
// the window's, and the key is surveyed again with it.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <atomic>
#include <memory>
#include <string>

#include "ui/metadata_update.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui::qt {

void CTolvaneDlg::AddMetadataUpdateAction() {
  updateMetadataAction_ = new QAction(QStringLiteral("&Update FIDO metadata"), this);
  updateMetadataAction_->setObjectName(QStringLiteral("updateMetadataAction"));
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
  keyActions_.push_back(updateMetadataAction_);
}

void CTolvaneDlg::SetMetadataUpdate(MetadataUpdateOptions options) {
  metadataUpdate_ = std::move(options);
}

void CTolvaneDlg::UpdateMetadata() {
  if (worker_.Busy() || shutDown_) return;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  downloadCancel_ = cancel;
  Queue(QString::fromStdString(DownloadProgressText(0, 0)),
        [this, cancel, options = metadataUpdate_] {
          // Posted only when the text changes: the download reports many times a second.
          std::string shown;
          const auto progress = [this, &shown](uint64_t received, uint64_t total) {
            std::string text = DownloadProgressText(received, total);
            if (text == shown) return;
            shown = text;
            QMetaObject::invokeMethod(
                this, [this, text = QString::fromStdString(text)] { OnDownloadProgress(text); },
                Qt::QueuedConnection);
          };
          const MetadataUpdateResult result = ui::UpdateMetadata(options, progress, *cancel);
          // On the worker, between jobs: the survey that follows reads it.
          if (result.updated) logic_.SetMetadata(result.blob);
          const QString status = QString::fromStdString(MetadataUpdateStatusText(result));
          QMetaObject::invokeMethod(
              this,
              [this, result, status] {
                downloadCancel_.reset();
                if (result.cancelled) return;  // the line says "Cancelled." when the job ends
                FinishTool(status, result.updated ? QString() : status, result.updated);
              },
              Qt::QueuedConnection);
        });
}

void CTolvaneDlg::OnDownloadProgress(const QString& text) {
  // A report posted just before the job ended must not bring the button back.
  if (!worker_.Busy() || !downloadCancel_ || !cancelButton_->isEnabled()) return;
  statusText_->setText(text);
  cancelButton_->show();
}

}  // namespace tolvane::ui::qt
