#include "lumora/app/qt/dialog_units.h"

#include <QFontMetrics>

namespace lumora {

namespace {
int scale(int value, int base, int divisor) {
  long long p = 1LL * value * base;
  long long half = divisor / 2;
  return int(p >= 0 ? (p + half) / divisor : (p - half) / divisor);
}
}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  charWidth_ = metrics.averageCharWidth();
  charHeight_ = metrics.height();
}

int DialogUnits::x(int du) const {
  return scale(du, charWidth_, 4);
}
int DialogUnits::y(int du) const {
  return scale(du, charHeight_, 8);
}

QRect DialogUnits::rect(int x0, int y0, int width, int height) const {
  return QRect(x(x0), y(y0), x(width), y(height));
}

}  // namespace lumora
