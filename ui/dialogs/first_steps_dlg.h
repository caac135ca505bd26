#pragma once

#include <QDialog>

namespace morva {

// A short guide to the first steps, from a keypic to a file encrypted and
// opened again, with the keys that do each step.
class FirstStepsDlg : public QDialog {
 public:
  explicit FirstStepsDlg(QWidget* parent);
};

}  // namespace morva
