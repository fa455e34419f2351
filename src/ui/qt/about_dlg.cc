/*
 * Builds the modal About dialog. The 48-pixel application icon spans two rows beside the
 * name-and-version line and a one-line description, and an OK button below accepts the dialog.
 * Object names let the labels and button be found by name.
 */
#include "ui/qt/about_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/qt/app_icon.h"

namespace tolvane::ui::qt {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Tolvane"));
  // Clears only the context-help button from the title bar, keeping the other flags.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  auto* version = new QLabel(QStringLiteral("Tolvane, Version 1.0"), this);
  version->setObjectName(QStringLiteral("versionLabel"));
  auto* blurb = new QLabel(QStringLiteral("Inspector for FIDO security keys"), this);
  blurb->setObjectName(QStringLiteral("blurbLabel"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(18, 18, 18, 14);
  layout->setHorizontalSpacing(16);
  // The icon fills rows 0–1 of column 0; row 2 is a 10-pixel gap; OK sits in row 3, right-aligned
  // under the text column.
  layout->addWidget(icon, 0, 0, 2, 1);
  layout->addWidget(version, 0, 1);
  layout->addWidget(blurb, 1, 1);
  layout->setRowMinimumHeight(2, 10);
  layout->addWidget(ok, 3, 1, Qt::AlignRight);
  // Must follow the layout so the hint covers every widget; the dialog then cannot be resized.
  setFixedSize(sizeHint());
}

}  // namespace tolvane::ui::qt
