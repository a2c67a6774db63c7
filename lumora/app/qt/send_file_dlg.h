// The progress window of a file transfer, dialog 129: the file's full path, the progress bar
// and a Cancel button on the transfer page's grey. Any way of ending the window (取消, Escape,
// the close box) asks the transfer to stop.
// Threading: the user-interface thread only.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QString>
#include <functional>

namespace lumora {

class CSendFileDlg : public QDialog {
 public:
  explicit CSendFileDlg(QWidget* owner);

  // Fills the controls from m_strFile.
  void OnInitDialog();

  QString m_strFile;
  QProgressBar* m_progress = nullptr;
  QLineEdit* pathField() const { return path_; }
  // Runs when the window is ended (OK, Cancel, the close box, Escape).
  std::function<void()> onStopRequested;

 protected:
  void done(int result) override;

 private:
  QLineEdit* path_ = nullptr;
};

}  // namespace lumora
