/*
 * Paints the newest offered frame at its top-left over black, and hands each painted frame to an
 * observer.
 */
#include "lumora/app/video_control.h"

#include <QPainter>

namespace lumora {

VideoControl::VideoControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void VideoControl::offerFrame(std::shared_ptr<const QImage> frame) {
  newest_.store(std::move(frame));
  // Only one repaint is queued at a time; frames offered meanwhile just replace newest_, and the
  // flag is cleared before repaint() so a frame arriving during painting queues another.
  if (repaintPending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        repaintPending_.store(false);
        repaint();
      },
      Qt::QueuedConnection);
}

void VideoControl::mouseDoubleClickEvent(QMouseEvent*) {
  if (doubleClick_) doubleClick_();
}

void VideoControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painted_ = newest_.load();
  if (!painted_) return;
  painter.drawImage(0, 0, *painted_);
  if (observer_) observer_(*painted_);
}

}  // namespace lumora
