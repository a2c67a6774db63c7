/*
 * Draws the camera-lens icon with every shape scaled from the requested size, and gathers three
 * sizes into one QIcon.
 */
#include "lumora/app/qt/lumora_icon.h"

#include <QPainter>
#include <QPixmap>

namespace lumora {

QPixmap drawLumoraIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 60, 110));
  // At size 48 the body spans y 7.2 to 40.8 with corners of 5.76, and the lens radii are 13.44 and
  // 8.16.
  p.drawRoundedRect(QRectF(0, s * 0.15, s, s * 0.7), s * 0.12, s * 0.12);
  p.setBrush(QColor(220, 230, 240));
  p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.28, s * 0.28);
  p.setBrush(QColor(20, 20, 30));
  p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.17, s * 0.17);
  p.setBrush(QColor(230, 60, 50));
  p.drawEllipse(QPointF(s * 0.84, s * 0.28), s * 0.07, s * 0.07);
  return pixmap;
}

QIcon makeLumoraIcon() {
  QIcon icon;
  for (int size : {48, 32, 16}) icon.addPixmap(drawLumoraIcon(size));
  return icon;
}

}  // namespace lumora
