#include "ui/qt/dialog_pin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <span>

namespace tolvane::ui::qt {

CDialogPIN::CDialogPIN(QWidget* parent) : QDialog(parent), pinEdit_(new QLineEdit(this)) {
  // A caption bar without text and without a system menu or close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QString());
  setModal(true);

  auto* label = new QLabel(QStringLiteral("PIN:"), this);
  pinEdit_->setObjectName(QStringLiteral("pinEdit"));
  pinEdit_->setEchoMode(QLineEdit::Password);
  // Nothing of the PIN should reach the clipboard or a drag.
  pinEdit_->setContextMenuPolicy(Qt::NoContextMenu);
  pinEdit_->setDragEnabled(false);
  pinEdit_->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
  label->setBuddy(pinEdit_);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &CDialogPIN::accept);
  connect(cancel, &QPushButton::clicked, this, &CDialogPIN::reject);

  auto* field = new QHBoxLayout;
  field->addStretch(1);
  field->addWidget(label);
  field->addWidget(pinEdit_, 4);
  field->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 28, 16, 14);
  layout->addLayout(field);
  layout->addSpacing(28);
  layout->addLayout(buttons);
  // About the size of the classic PIN box: a short line to type in, the buttons below.
  resize(sizeHint().expandedTo(QSize(330, 140)));
  pinEdit_->setFocus();
}

CDialogPIN::~CDialogPIN() {
  WipeEdit();
}

void CDialogPIN::accept() {
  const QString text = pinEdit_->text();
  QByteArray utf8 = text.toUtf8();
  pinText_.Assign(std::span(reinterpret_cast<const uint8_t*>(utf8.constData()),
                            static_cast<size_t>(utf8.size())));
  base::SecureWipe(utf8.data(), static_cast<size_t>(utf8.size()));
  WipeEdit();
  QDialog::accept();
}

void CDialogPIN::reject() {
  pinText_.Wipe();
  WipeEdit();
  QDialog::reject();
}

void CDialogPIN::WipeEdit() {
  // text() shares the edit's own storage; writing through the shared pointer (instead of
  // detaching a copy) overwrites the characters the edit still holds.
  QString shared = pinEdit_->text();
  if (!shared.isEmpty()) {
    base::SecureWipe(const_cast<QChar*>(shared.constData()),
                     static_cast<size_t>(shared.size()) * sizeof(QChar));
  }
  pinEdit_->setText(QString());
}

}  // namespace tolvane::ui::qt
