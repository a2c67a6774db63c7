// The main window, dialog 102: the video control, the capture and send buttons, the hidden
// OK, Cancel and always-on-top check box, and the context menu that carries the about box, the
// always-on-top switch, the reconnect switch and the record switch.
// Threading: the user-interface thread only; the receive thread reaches it through a ViewerHost.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>

#include "lumora/app/qt/video_control.h"
#include "lumora/core/stream_stats.h"

namespace lumora {

class CLumoraDlg : public QDialog {
 public:
  // `startReceiveThread` runs once, at the end of OnInitDialog().
  CLumoraDlg(std::atomic<bool>& snapshotRequested,
             std::function<void(CLumoraDlg&)> startReceiveThread);

  // Initialises and runs the window until it closes.
  int DoModal();
  void OnInitDialog();
  void OnSysCommand(unsigned nID);

  QIcon m_hIcon;
  QCheckBox* m_checkTopMost = nullptr;
  bool m_bTopMost = false;

  VideoControl* videoControl() const { return video_; }
  QMenu* systemMenu() const { return systemMenu_; }
  QAction* topMostItem() const { return topMostItem_; }
  QAction* reconnectItem() const { return reconnectItem_; }
  QAction* recordItem() const { return recordItem_; }
  // A control by its number (1, 2, 1000, 1001, 1002, 1004); null for others.
  QWidget* control(int id) const;
  bool isTopMost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

  // The stream's counters, for the receive thread to add to.
  StreamStats& streamStats() { return stats_; }
  // The stats overlay over the video (key I); off at start.
  void toggleStatsOverlay();

  // Sizes the window to `width` x `height` outside, growing it where the window manager's frame
  // leaves the client area too small for the video control.
  void setOuterSize(int width, int height);

  // The reconnect item's state when the window opens, and what turning it runs.
  bool reconnectAtStart = false;
  std::function<void(bool)> onReconnectChanged;

  // What turning the record item (or the key R) runs; the item's check mark, the title's
  // suffix and the video's mark follow showRecording().
  std::function<void(bool)> onRecordingChanged;
  // The recording's state as the user interface shows it: the check mark, the title's suffix
  // and the mark in the video area.
  void showRecording(bool on);
  // The title the stream gives the window, shown with the recording's suffix while recording.
  void setStreamTitle(const QString& title);

  // What button 1004 runs: one file transfer; returns when it has ended.
  std::function<void(CLumoraDlg&)> runFileTransfer;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setTopMost(bool on);
  void fitToFrame();
  void updateStatsOverlay();
  void OnCheckTopMost();
  void OnSnapshotRequest();
  void OnSendFile();

  std::atomic<bool>& snapshotRequested_;
  std::function<void(CLumoraDlg&)> startReceiveThread_;
  VideoControl* video_ = nullptr;
  QMenu* systemMenu_ = nullptr;
  QAction* topMostItem_ = nullptr;
  QAction* reconnectItem_ = nullptr;
  QAction* recordItem_ = nullptr;
  QString streamTitle_;
  bool recording_ = false;
  QSize requestedOuter_;
  StreamStats stats_;
  StreamStats::Reading lastReading_;
  QTimer overlayTimer_;
};

}  // namespace lumora
