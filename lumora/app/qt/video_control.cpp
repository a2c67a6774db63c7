#include "lumora/app/qt/video_control.h"

#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>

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
    convert(*newest);
    // The picture painted before is free to fill again once nobody else holds it.
    std::shared_ptr<DecodedPicture> previous = std::exchange(converted_, newest);
    if (previous && previous.use_count() == 1 && !spare_.load()) spare_.store(std::move(previous));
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

// Converted straight into the image that is drawn, as 32-bit pixels where the picture has such
// a conversion: the backing store is 32-bit, and drawing 24-bit pixels converts them again on
// every paint, on Qt's helper threads, several times slower than the conversion itself. A new
// image only when the size or the pixel format changes, or someone still holds the last one.
void VideoControl::convert(const DecodedPicture& picture) {
  const QSize size(picture.width, picture.rows);
  auto into = [this, &size](QImage::Format format) {
    if (!painted_ || painted_->size() != size || painted_->format() != format ||
        painted_.use_count() > 1)
      painted_ = std::make_shared<QImage>(size, format);
    return std::span<std::uint8_t>(painted_->bits(), std::size_t(painted_->sizeInBytes()));
  };
  std::span<std::uint8_t> bits = into(QImage::Format_RGB32);
  if (!painted_->isNull() && picture.toBgra(bits, std::size_t(painted_->bytesPerLine()), false))
    return;
  bits = into(QImage::Format_BGR888);
  if (painted_->isNull() || !picture.toBgr(bits, std::size_t(painted_->bytesPerLine()), false))
    painted_->fill(Qt::black);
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
