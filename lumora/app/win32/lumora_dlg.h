// The main window, dialog 102: the video control, the capture and send buttons, the hidden OK,
// Cancel and always-on-top check box, and the items of the system menu (the about box, the
// always-on-top switch, the reconnect switch and the recording switch). The key I shows and
// hides the stats overlay, the key R starts and stops recording.
// Threading: the user-interface thread only; the receive thread reaches it through a ViewerHost.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "lumora/app/win32/dialog.h"
#include "lumora/app/win32/video_control.h"
#include "lumora/core/stream_stats.h"

namespace lumora {

class CLumoraDlg : public Dialog {
 public:
  explicit CLumoraDlg(std::atomic<bool>& snapshotRequested);
  ~CLumoraDlg() override;

  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HICON OnQueryDragIcon() { return m_hIcon; }

  HICON m_hIcon = nullptr;
  HWND m_checkTopMost = nullptr;
  bool m_bTopMost = false;

  VideoControl& videoControl() { return video_; }
  StreamStats& streamStats() { return stats_; }
  void toggleStatsOverlay();

  void moveVideoControl(int x, int y, int width, int height);
  // Sizes the window to `width` x `height` outside, or larger where the frame the system draws
  // leaves the client area too small for the video control; keeps its position.
  void setOuterSize(int width, int height);

  // Runs once, at the end of OnInitDialog().
  std::function<void(CLumoraDlg&)> startReceiveThread;
  // What button 1004 runs: one file transfer; returns when it has ended.
  std::function<void(CLumoraDlg&)> runFileTransfer;
  // Runs first when the window is ended, once, so nothing goes on waiting for it.
  std::function<void()> onClosing;
  // The reconnect item's check when the window opens, and what each turn of it runs.
  bool reconnectAtStart = false;
  std::function<void(bool)> onReconnectChanged;
  // What each turn of the recording item or the key R runs, with the new state.
  std::function<void(bool)> onRecordingChanged;

  // The title the stream gives; shown with the recording's suffix while recording.
  void setStreamTitle(const std::string& title);
  // The item's check, the title's suffix and the video's mark, on or off.
  void showRecording(bool on);

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  void OnOK() override { close(IDOK); }
  void OnCancel() override { close(IDCANCEL); }
  bool OnCommand(int id, int code, HWND control) override;
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  bool PreTranslateMessage(MSG& msg) override;

 private:
  void close(INT_PTR result);
  void setTopMost(bool on);
  void toggleReconnect();
  void toggleRecording();
  void fitToFrame();
  void updateStatsOverlay();
  void OnCheckTopMost();
  void OnSnapshotRequest() { snapshotRequested_.store(true); }
  void OnSendFile();

  std::atomic<bool>& snapshotRequested_;
  HICON smallIcon_ = nullptr;
  VideoControl video_;
  SIZE requestedOuter_{0, 0};
  StreamStats stats_;
  StreamStats::Reading lastReading_;
  bool overlayOn_ = false;
  bool reconnect_ = false;
  bool recording_ = false;
  std::string streamTitle_;
};

}  // namespace lumora
