#pragma once

#include <QDialog>

namespace tolvane::ui::qt {

// The small About box: icon, name and version, one line on what the tool is, and OK.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tolvane::ui::qt
