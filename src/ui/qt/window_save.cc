// What the window saves (the report, a certificate) and what it says when the desktop cannot
// open a certificate file or the metadata page.

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include "attestation/cert_pem.h"
#include "model/report_list.h"
#include "ui/certificate_selection.h"
#include "ui/qt/report_view.h"
#include "ui/qt/save_file.h"
#include "ui/qt/tolvane_dlg.h"
#include "ui/qt/window_caption.h"

namespace tolvane::ui::qt {
namespace {

// A modal warning with the path and the reason that WriteWholeFile gave; exec blocks until the
// user presses Ok.
void ShowSaveFailed(QWidget* parent, const QString& path, const QString& why) {
  QMessageBox box(QMessageBox::Warning, WindowCaption(),
                  QStringLiteral("Could not save %1:\n%2").arg(path, why), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("saveFailedBox"));
  box.exec();
}

}  // namespace

// A cancelled dialog (an empty path) or a failed write returns before ReportSaved, so the model
// only hears of files that were actually written.
void CTolvaneDlg::SaveReport() {
  if (!model_.Enabled(MenuCommand::kSaveReport)) return;
  // Both forms are taken before the dialog opens, so the file holds the report as it was when Save
  // was chosen.
  const WindowModel::ReportFiles files = model_.ReportToSave();
  const SaveTarget target =
      AskSaveTarget(this, QStringLiteral("Save report"),
                    {QStringLiteral("Text (*.txt)"), QStringLiteral("JSON (*.json)")},
                    QStringLiteral("tolvane-report.txt"));
  if (target.path.isEmpty()) return;
  // Only a target that SaveTargetIs matches to .json gets the JSON form; every other target gets
  // the text form.
  const bool asJson = SaveTargetIs(target, {QStringLiteral(".json")});
  QString why;
  if (!WriteWholeFile(target.path, asJson ? files.json : files.text, &why)) {
    ShowSaveFailed(this, target.path, why);
    return;
  }
  model_.ReportSaved(target.path.toStdString());
}

// Returns the DER bytes of the certificate under the current row of the front tab. The result is
// empty when that tab is not a ReportView, is neither the FIDO2 nor the U2F list, or its row holds
// no certificate.
std::vector<uint8_t> CTolvaneDlg::SelectedCertificate() const {
  const auto* view = qobject_cast<const ReportView*>(tabs_->currentWidget());
  if (view == nullptr) return {};
  model::WindowState& state = logic_.state();
  const std::vector<model::AttestationCertificate>* certificates = nullptr;
  if (view->list().id() == model::kFido2ListId) certificates = &state.report.fido2.certificates;
  if (view->list().id() == model::kU2fListId) certificates = &state.report.u2f.certificates;
  if (certificates == nullptr) return {};
  const QModelIndex current = view->selectionModel()->currentIndex();
  const model::AttestationCertificate* certificate =
      CertificateAtRow(view->list(), *certificates, current.isValid() ? current.row() : -1);
  return certificate != nullptr ? certificate->der : std::vector<uint8_t>{};
}

void CTolvaneDlg::SaveCertificate() {
  if (!model_.Enabled(MenuCommand::kSaveCertificate)) return;
  const std::vector<uint8_t> der = SelectedCertificate();
  // The menu item may have been enabled when the File menu opened, but the selection can change
  // before it is triggered, hence the check again here.
  if (der.empty()) return;
  SaveCertificateBytes(der);
}

// Used by both the menu and the open-failure box; returns whether a file was written. Targets
// matching .pem or .crt get PEM text; any other target gets the raw DER bytes.
bool CTolvaneDlg::SaveCertificateBytes(const std::vector<uint8_t>& der) {
  const SaveTarget target = AskSaveTarget(this, QStringLiteral("Save certificate"),
                                          {QStringLiteral("DER certificate (*.der *.cer)"),
                                           QStringLiteral("PEM certificate (*.pem *.crt)")},
                                          QStringLiteral("attestation.der"));
  if (target.path.isEmpty()) return false;
  const bool asPem = SaveTargetIs(target, {QStringLiteral(".pem"), QStringLiteral(".crt")});
  // The DER bytes are copied one for one into a string, so that WriteWholeFile takes either form
  // the same way.
  const std::string bytes =
      asPem ? attestation::PemCertificate(der) : std::string(der.begin(), der.end());
  QString why;
  if (!WriteWholeFile(target.path, bytes, &why)) {
    ShowSaveFailed(this, target.path, why);
    return false;
  }
  model_.SetStatus(QStringLiteral("Certificate saved to %1.").arg(target.path).toStdString());
  return true;
}

// Shows one box for two failures, the certificate file or the metadata page, each with its own
// rescue button. The target is shown selectable so that it can be copied by hand.
void CTolvaneDlg::ShowOpenFailure(const OpenFailure& failure) {
  const QString target =
      QString::fromUtf8(failure.target.data(), static_cast<qsizetype>(failure.target.size()));
  QMessageBox box(this);
  box.setObjectName(QStringLiteral("openFailedBox"));
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(WindowCaption());
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Assigned on both branches, so the object-name call below always has a button.
  QAbstractButton* action = nullptr;
  if (failure.certificate) {
    box.setText(QStringLiteral("The desktop has no program to open the certificate file."));
    box.setInformativeText(
        QStringLiteral("It was written to %1. Save a copy where you can find it?").arg(target));
    action = box.addButton(QStringLiteral("Save certificate…"), QMessageBox::AcceptRole);
  } else {
    box.setText(QStringLiteral("The desktop could not open the metadata page."));
    box.setInformativeText(QStringLiteral("Open this address in a browser:\n%1").arg(target));
    action = box.addButton(QStringLiteral("Copy address"), QMessageBox::AcceptRole);
  }
  action->setObjectName(QStringLiteral("openFailedAction"));
  box.addButton(QMessageBox::Close);
  box.exec();
  // Close, or any other way of leaving the box, does nothing further.
  if (box.clickedButton() != action) return;
  if (failure.certificate) {
    // failure.der holds the same bytes that were written to the file named in the text above.
    SaveCertificateBytes(failure.der);
  } else {
    QGuiApplication::clipboard()->setText(target);
  }
}

}  // namespace tolvane::ui::qt
