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

void VideoControl::offerFrame(std::shared_ptr<DecodedPicture> frame) {
  std::shared_ptr<DecodedPicture> replaced = newest_.exchange(std::move(frame));
  // Once out of newest_ nobody can take it any more: alone, it is free to fill again.
  if (replaced && replaced.use_count() == 1) spare_.store(std::move(replaced));
  if (repaintPending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { scheduleRepaint(); }, Qt::QueuedConnection);
}

std::shared_ptr<DecodedPicture> VideoControl::lendPicture() {
  std::shared_ptr<DecodedPicture> spare = spare_.exchange(nullptr);
  return spare ? spare : std::make_shared<DecodedPicture>();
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
  std::shared_ptr<DecodedPicture> newest = newest_.load();
  if (newest && newest != converted_) {
    // Converted straight into the image that is drawn; a new image only when the size changes
    // or someone still holds the last one.
    const QSize size(newest->width, newest->rows);
    if (!painted_ || painted_->size() != size || painted_.use_count() > 1)
      painted_ = std::make_shared<QImage>(size, QImage::Format_BGR888);
    if (painted_->isNull() ||
        !newest->toBgr({painted_->bits(), std::size_t(painted_->sizeInBytes())},
                       std::size_t(painted_->bytesPerLine()), false))
      painted_->fill(Qt::black);
    converted_ = newest;
    paintedSequence_ = newest->sequence;
    if (stats_) stats_->framePainted();
  }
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
