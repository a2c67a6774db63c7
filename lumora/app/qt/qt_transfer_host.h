// A file transfer's user-interface effects, carried out on the Qt user-interface thread for a
// transfer that runs on a worker thread: the Open dialog, the progress window (modal, so the
// other windows take no input but keep painting) and the message boxes.
// Threading: the TransferHost calls on the worker thread; stop() on the user-interface thread.
#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

#include "lumora/app/qt/send_file_dlg.h"
#include "lumora/app/qt/ui_calls.h"
#include "lumora/core/transfer_host.h"

namespace lumora {

class QtTransferHost : public TransferHost {
 public:
  // `owner` owns the progress window and the message boxes; `onStop` runs on the
  // user-interface thread when the user ends the progress window.
  QtTransferHost(QWidget& owner, QString caption, std::function<void()> onStop);
  ~QtTransferHost() override;

  std::optional<ChosenFile> chooseFile() override;
  void showProgress(const std::string& path) override;
  void setProgressRange(int maximum) override;
  void setProgressPosition(int position) override;
  void closeProgress() override;
  bool cancelRequested() override { return cancelled_.load(); }
  void showMessage(const std::string& text) override;

  // Ends the transfer's windows at once and makes every later call return (program closing).
  void stop();
  // The progress window while it is shown; for tests.
  CSendFileDlg* progressWindow() const { return progress_; }

 private:
  QWidget& owner_;
  QString caption_;
  std::function<void()> onStop_;
  UiCalls ui_;
  std::atomic<bool> cancelled_{false};
  QPointer<CSendFileDlg> progress_;
  QPointer<QWidget> openModal_;  // the Open dialog or a message box while one is up
};

}  // namespace lumora
