#include "lumora/app/qt/video_control.h"

#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace lumora {

VideoControl::VideoControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void VideoControl::offerFrame(std::shared_ptr<QImage> frame) {
  std::shared_ptr<QImage> replaced = newest_.exchange(std::move(frame));
  // Once out of newest_ nobody can take it any more: alone, it is free to fill again.
  if (replaced && replaced.use_count() == 1) spare_.store(std::move(replaced));
  if (repaintPending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { scheduleRepaint(); }, Qt::QueuedConnection);
}

std::shared_ptr<QImage> VideoControl::frameBuffer(int width, int height) {
  std::shared_ptr<QImage> spare = spare_.exchange(nullptr);
  if (spare && spare->width() == width && spare->height() == height) return spare;
  return std::make_shared<QImage>(width, height, QImage::Format_BGR888);
}

// Painting faster than the screen refreshes shows nothing more and takes the processor from
// decoding; a frame that comes while the screen is still showing the last one waits for the
// next refresh, and by then the newest frame is painted.
void VideoControl::scheduleRepaint() {
  const QScreen* s = screen();
  const double hz = s && s->refreshRate() > 1 ? s->refreshRate() : 60.0;
  const qint64 interval = std::clamp<qint64>(qint64(1000.0 / hz), 1, 50);
  const qint64 wait = lastPaint_.isValid() ? interval - lastPaint_.elapsed() : 0;
  if (wait > 0) {
    QTimer::singleShot(int(wait), Qt::PreciseTimer, this, [this] { paintNewest(); });
    return;
  }
  paintNewest();
}

void VideoControl::paintNewest() {
  repaintPending_.store(false);
  repaint();
}

void VideoControl::mouseDoubleClickEvent(QMouseEvent*) {
  if (doubleClick_) doubleClick_();
}

void VideoControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  std::shared_ptr<const QImage> previous = std::move(painted_);
  painted_ = newest_.load();
  if (stats_ && painted_ && painted_ != previous) stats_->framePainted();
  lastPaint_.start();
  if (!painted_ || painted_->width() < width() || painted_->height() < height())
    painter.fillRect(rect(), Qt::black);
  if (!painted_) {
    if (!overlayText_.isEmpty()) paintOverlay(painter);
    return;
  }
  painter.drawImage(0, 0, *painted_);
  if (!overlayText_.isEmpty()) paintOverlay(painter);
  if (observer_) observer_(*painted_);
}

void VideoControl::setOverlayText(const QString& text) {
  if (text == overlayText_) return;
  overlayText_ = text;
  update();
}

void VideoControl::paintOverlay(QPainter& painter) {
  QFont small("monospace");
  small.setStyleHint(QFont::Monospace);
  small.setPixelSize(11);
  painter.setFont(small);
  const int margin = 4;
  QRect text = painter.fontMetrics().boundingRect(QRect(0, 0, width(), height()),
                                                  Qt::AlignLeft | Qt::AlignTop, overlayText_);
  const QRect box(margin, margin, text.width() + 2 * margin, text.height() + 2 * margin);
  painter.fillRect(box, QColor(0, 0, 0, 190));
  painter.setPen(QColor(0xFF, 0xFF, 0x60));
  painter.drawText(box.adjusted(margin, margin, -margin, -margin), Qt::AlignLeft | Qt::AlignTop,
                   overlayText_);
}

}  // namespace lumora
