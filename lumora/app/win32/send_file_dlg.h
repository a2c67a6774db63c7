// The progress window of a file transfer, dialog 129: the file's full path, the smooth progress
// bar and the Cancel button on the transfer page's light grey. Any way of ending the window
// (取消, Escape, Enter, the close box) asks the transfer to stop and hides the window.
// Threading: the user-interface thread only.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "lumora/app/win32/dialog.h"

namespace lumora {

class CSendFileDlg : public Dialog {
 public:
  explicit CSendFileDlg(HWND owner);
  ~CSendFileDlg() override;

  std::wstring m_strFile;
  HWND m_progress = nullptr;
  // The bar follows this position (-1: none yet), read a few times a second: the transfer's
  // chunks come far faster than the screen could show them.
  const std::atomic<int>* progressPosition = nullptr;
  // Runs when the window is ended.
  std::function<void()> onStopRequested;

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  void OnOK() override { stop(); }
  void OnCancel() override { stop(); }
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void stop();
  void makePage();

  void showPosition();

  HWND page_ = nullptr;
  int shownPosition_ = -1;
  HBRUSH pageBrush_ = nullptr;
};

}  // namespace lumora
