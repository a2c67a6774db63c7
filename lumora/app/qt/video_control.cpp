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
  if (!mailbox_.offer(std::move(frame))) return;
  QMetaObject::invokeMethod(
      this, [this] { scheduleRepaint(); }, Qt::QueuedConnection);
}

qint64 VideoControl::refreshIntervalMs() const {
  const QScreen* s = screen();
  const double hz = s && s->refreshRate() > 1 ? s->refreshRate() : 60.0;
  return std::clamp<qint64>(qint64(1000.0 / hz), 1, 50);
}

// Painting faster than the screen refreshes shows nothing more and takes the processor from
// decoding. The paint stays pending for one refresh after it: frames meanwhile are decoded
// without being turned into pictures where a later one follows, and the first picture after
// the refresh is painted at once. One already waiting then is painted at the refresh.
void VideoControl::scheduleRepaint() {
  const qint64 wait = lastPaint_.isValid() ? refreshIntervalMs() - lastPaint_.elapsed() : 0;
  if (wait > 0) {
    QTimer::singleShot(int(wait), Qt::PreciseTimer, this, [this] { paintNewest(); });
    return;
  }
  paintNewest();
}

// A hidden control does not paint: it looks again each refresh.
void VideoControl::paintNewest() {
  repaint();
  lastPaint_.start();
  QTimer::singleShot(int(refreshIntervalMs()), Qt::PreciseTimer, this, [this] {
    if (mailbox_.settle()) paintNewest();
  });
}

void VideoControl::mouseDoubleClickEvent(QMouseEvent*) {
  if (doubleClick_) doubleClick_();
}

void VideoControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (std::shared_ptr<DecodedPicture> newest = mailbox_.takeNewest()) {
    convert(*newest);
    paintedSequence_ = newest->sequence();
    if (stats_) stats_->framePainted();
  }
  lastPaint_.start();
  if (!painted_ || painted_->width() < width() || painted_->height() < height())
    painter.fillRect(rect(), Qt::black);
  if (!painted_) {
    if (!overlayText_.isEmpty()) paintOverlay(painter);
    if (!statusText_.isEmpty()) paintStatus(painter);
    if (recordingMark_) paintRecordingMark(painter);
    return;
  }
  painter.drawImage(0, 0, *painted_);
  if (!overlayText_.isEmpty()) paintOverlay(painter);
  if (!statusText_.isEmpty()) paintStatus(painter);
  if (recordingMark_) paintRecordingMark(painter);
  if (observer_) observer_(*painted_);
}

// Converted straight into the image that is drawn, as 32-bit pixels where the picture has such
// a conversion: the backing store is 32-bit, and drawing 24-bit pixels converts them again on
// every paint, on Qt's helper threads, several times slower than the conversion itself. A new
// image only when the size or the pixel format changes, or someone still holds the last one.
void VideoControl::convert(const DecodedPicture& picture) {
  const QSize size(picture.width(), picture.rows());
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

void VideoControl::setStatusText(const QString& text) {
  if (text == statusText_) return;
  statusText_ = text;
  update();
}

// Over the picture, which stays as it was: the last frame of a lost connection.
void VideoControl::paintStatus(QPainter& painter) {
  painter.setFont(font());
  const int margin = 6;
  const QRect text = painter.fontMetrics().boundingRect(statusText_);
  QRect box(0, 0, text.width() + 2 * margin, text.height() + 2 * margin);
  box.moveCenter(rect().center());
  painter.fillRect(box, QColor(0, 0, 0, 190));
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, statusText_);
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

void VideoControl::setRecordingMark(bool on) {
  if (recordingMark_ == on) return;
  recordingMark_ = on;
  update();
}

// A red dot inside the picture's top-right corner (the control's, before the first picture).
void VideoControl::paintRecordingMark(QPainter& painter) {
  const int right = painted_ ? std::min(width(), painted_->width()) : width();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(230, 0, 0));
  painter.drawEllipse(
      QRect(right - kRecordingMarkSize - 6, 6, kRecordingMarkSize, kRecordingMarkSize));
  painter.restore();
}

}  // namespace lumora
