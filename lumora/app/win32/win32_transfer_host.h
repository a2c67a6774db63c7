// A file transfer's user-interface effects, carried out on the Win32 user-interface thread for a
// transfer that runs on a worker thread: the Open dialog (GetOpenFileNameW), the progress window
// (the main window takes no input while it is shown, but keeps painting) and the message boxes.
// The chosen name is handed on in the ANSI code page, as the name field carries it.
// Threading: the TransferHost calls on the worker thread; construction, stop() and destruction
// on the user-interface thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "lumora/app/win32/send_file_dlg.h"
#include "lumora/app/win32/ui_calls.h"
#include "lumora/core/transfer_host.h"

namespace lumora {

class Win32TransferHost : public TransferHost {
 public:
  // `owner` owns the Open dialog, the progress window and the message boxes; `onStop` runs on
  // the user-interface thread when the user ends the progress window.
  Win32TransferHost(HWND owner, std::wstring caption, std::function<void()> onStop);
  ~Win32TransferHost() override;

  std::optional<ChosenFile> chooseFile() override;
  void showProgress(const std::string& path) override;
  void setProgressRange(int maximum) override;
  void setProgressPosition(int position) override;
  void closeProgress() override;
  bool cancelRequested() override { return cancelled_.load(); }
  void showMessage(const std::string& text) override;

  // Ends the transfer's windows and makes every later call return at once (program closing).
  void stop();

 private:
  void destroyProgress();
  void enableOwner();

  HWND owner_;
  std::wstring caption_;
  std::function<void()> onStop_;
  UiCalls ui_;
  std::atomic<bool> cancelled_{false};
  std::atomic<int> position_{-1};           // the newest progress position; the window shows it
  std::unique_ptr<CSendFileDlg> progress_;  // user-interface thread only
  bool ownerDisabled_ = false;
};

}  // namespace lumora
