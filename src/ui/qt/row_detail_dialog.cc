/*
 * Builds the read-only row dialog: a selectable plain text box above a Close button, sized from
 * the font.
 */
#include "ui/qt/row_detail_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

namespace tolvane::ui::qt {

RowDetailDialog::RowDetailDialog(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("rowDetailDialog"));
  // An empty caption gives the bare program name; otherwise a caption such as "aaguid" becomes
  // "aaguid — Tolvane".
  setWindowTitle(caption.isEmpty() ? QStringLiteral("Tolvane")
                                   : caption + QStringLiteral(" — Tolvane"));
  text_->setObjectName(QStringLiteral("rowDetailText"));
  text_->setReadOnly(true);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setPlainText(text);
  // Tab moves on to the button instead of being typed (it could not be anyway).
  text_->setTabChangesFocus(true);
  // Leaves out editing flags, so the text can be selected with mouse or keyboard and copied but
  // not changed.
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  const int em = fontMetrics().averageCharWidth();
  // About 84 average characters wide and 22 lines tall, so the size follows the user's font.
  resize(em * 84, fontMetrics().height() * 22);
}

}  // namespace tolvane::ui::qt
