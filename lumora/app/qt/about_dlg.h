// The about box, dialog 100.
#pragma once

#include <QDialog>

namespace lumora {

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent);
};

}  // namespace lumora
