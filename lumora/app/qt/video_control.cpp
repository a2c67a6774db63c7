#include "lumora/app/qt/video_control.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace lumora {

VideoControl::VideoControl(QWidget* parent)
    : QWidget(parent), presenter_(X11ShmPresenter::create()) {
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
  if (!putNewest()) repaint();
  lastPaint_.start();
  QTimer::singleShot(int(refreshIntervalMs()), Qt::PreciseTimer, this, [this] {
    if (mailbox_.settle()) paintNewest();
  });
}

void VideoControl::mouseDoubleClickEvent(QMouseEvent*) {
  if (doubleClick_) doubleClick_();
}

// The newest picture, if any, made the painted frame.
void VideoControl::takeNewest() {
  // The picture on screen may go back to the decoder with the newest taken: the server must
  // have read its rows.
  if (presenter_) presenter_->waitForPuts();
  std::shared_ptr<DecodedPicture> newest = mailbox_.takeNewest();
  if (!newest) return;
  if (!convertForScreen(*newest)) convert(*newest);
  paintedSequence_ = newest->sequence();
  if (stats_) stats_->framePainted();
}

// The frame put into the window, exactly at the control's place and size, when nothing is drawn
// over it; Qt's copy of the control, now behind, is painted again before Qt shows it.
bool VideoControl::putNewest() {
  if (!presenter_ || !overlayText_.isEmpty() || !statusText_.isEmpty() || recordingMark_ ||
      !isVisible() || devicePixelRatioF() != 1.0)
    return false;
  takeNewest();
  if (!paintedRows_ || painted_->size() != size()) return false;
  QWidget* top = window();
  const QPoint at = mapTo(top, QPoint());
  if (!presenter_->put(*paintedRows_, std::uint32_t(top->winId()), at.x(), at.y())) return false;
  backingStoreBehind_ = true;
  // Qt shows its own copy on an expose when it thinks that copy current.
  if (QWindow* handle = top->windowHandle(); handle && handle != watchedWindow_) {
    handle->installEventFilter(this);
    watchedWindow_ = handle;
  }
  if (observer_) observer_(*painted_);
  return true;
}

// A window already shown is told of an uncovered part by a paint event (a first or a new
// showing by an expose event); either shows Qt's copy where nothing in it is marked for repaint.
bool VideoControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && backingStoreBehind_ &&
      (event->type() == QEvent::Expose || event->type() == QEvent::Paint))
    update();
  return QWidget::eventFilter(watched, event);
}

void VideoControl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  takeNewest();
  // A part painted leaves the rest of Qt's copy behind: all of it is painted next.
  if (backingStoreBehind_) {
    backingStoreBehind_ = !event->rect().contains(rect());
    if (backingStoreBehind_) update();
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
  if (paintedRows_) painted_.reset();
  paintedRows_ = nullptr;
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

// Into the screen rows kept with the picture, which the X server reads: filled by the decoder
// already, or converted here. The painted image shows the rows and keeps them alive.
bool VideoControl::convertForScreen(DecodedPicture& picture) {
  if (!presenter_) return false;
  std::shared_ptr<ScreenRows> rows = picture.screenRows();
  if (!rows || !presenter_->owns(*rows) || rows->width() != picture.width() ||
      rows->rows() != picture.rows()) {
    rows = presenter_->makeRows(picture.width(), picture.rows());
    if (!rows) return false;
    picture.setScreenRows(rows);
  }
  if (!picture.screenRowsFilled() && !picture.toBgra(rows->bytes(), rows->stride(), false))
    return false;
  auto keep = std::make_unique<std::shared_ptr<ScreenRows>>(rows);
  painted_ = std::make_shared<QImage>(
      rows->bytes().data(), rows->width(), rows->rows(), qsizetype(rows->stride()),
      QImage::Format_RGB32,
      [](void* kept) { delete static_cast<std::shared_ptr<ScreenRows>*>(kept); }, keep.get());
  keep.release();
  paintedRows_ = rows.get();
  return true;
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
