// Control 1000, the video area: a black rectangle that paints the newest decoded picture handed
// to it, 1:1 at its top-left corner, at most once per screen refresh, and paints it again
// whenever it is exposed. A picture is converted when it is painted (to 32-bit pixels, the
// backing store's own), so pictures replaced before their paint cost no conversion, unless its
// decoder converted it already into the screen rows lent with it. On X a frame with nothing
// drawn over it is put into the window from those rows, past Qt's backing store.
// Threading: offerFrame(), lendPicture() and paintPending() from any thread (they never wait for
// the painting); everything else on the user-interface thread.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <memory>

#include "lumora/app/qt/x11_shm_presenter.h"
#include "lumora/core/decoded_picture.h"
#include "lumora/core/frame_mailbox.h"
#include "lumora/core/stream_stats.h"

namespace lumora {

// The recording mark's diameter in pixels, 6 pixels in from the picture's top-right corner.
inline constexpr int kRecordingMarkSize = 10;

class VideoControl : public QWidget {
 public:
  explicit VideoControl(QWidget* parent);

  // Keeps `frame` as the newest and schedules one repaint; frames offered before the repaint
  // runs are replaced, so only the newest is converted and painted.
  void offerFrame(std::shared_ptr<DecodedPicture> frame);
  // A picture to decode into and offer: one that was replaced before anyone painted it or
  // after its paint, or a new one.
  std::shared_ptr<DecodedPicture> lendPicture() { return mailbox_.lend(); }
  // True from an offer until a refresh after the paint that drew the newest picture.
  bool paintPending() const { return mailbox_.paintPending(); }

  // The frame painted last, as painted; null before the first.
  std::shared_ptr<const QImage> paintedFrame() const { return painted_; }
  // The sequence number of the picture painted last.
  std::uint64_t paintedSequence() const { return paintedSequence_; }
  // Called on a double click in the video area.
  void setDoubleClickHandler(std::function<void()> handler) { doubleClick_ = std::move(handler); }
  // Counts each new frame painted into `stats`, which outlives this control.
  void setStreamStats(StreamStats* stats) { stats_ = stats; }
  // Text drawn over the top-left corner of the picture on screen only; empty: none.
  void setOverlayText(const QString& text);
  // What the connection is doing, drawn in the middle of the video area on screen only;
  // empty: none.
  void setStatusText(const QString& text);
  const QString& statusText() const { return statusText_; }
  // A small red mark at the picture's top-right corner while recording, on screen only.
  void setRecordingMark(bool on);
  bool recordingMark() const { return recordingMark_; }
  // Called on the user-interface thread after each paint that drew a frame.
  void setPaintObserver(std::function<void(const QImage&)> observer) {
    observer_ = std::move(observer);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  qint64 refreshIntervalMs() const;
  void scheduleRepaint();
  void paintNewest();
  bool putNewest();
  void takeNewest();
  bool convertForScreen(DecodedPicture& picture);
  void convert(const DecodedPicture& picture);
  void paintOverlay(QPainter& painter);
  void paintStatus(QPainter& painter);
  void paintRecordingMark(QPainter& painter);

  FrameMailbox mailbox_;                        // its picture taken last is the one painted_ shows
  std::unique_ptr<X11ShmPresenter> presenter_;  // null: every frame painted through Qt
  std::shared_ptr<QImage> painted_;
  ScreenRows* paintedRows_ = nullptr;  // the rows painted_ shows, when it shows some
  bool backingStoreBehind_ = false;    // frames put since Qt last painted this control
  QObject* watchedWindow_ = nullptr;
  std::uint64_t paintedSequence_ = 0;
  QElapsedTimer lastPaint_;
  std::function<void(const QImage&)> observer_;
  std::function<void()> doubleClick_;
  QString overlayText_;
  QString statusText_;
  bool recordingMark_ = false;
  StreamStats* stats_ = nullptr;
};

}  // namespace lumora
