#pragma once

#include <QDialog>

namespace morva {

// The About box: the program's icon, name and version.
class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent);
};

}  // namespace morva
