#include "lumora/app/qt/dialog_units.h"

#include <QFontMetrics>

namespace lumora {

namespace {
int scale(int value, int base, int divisor) {
  long long p = 1LL * value * base;
  long long half = divisor / 2;
  return int(p >= 0 ? (p + half) / divisor : (p - half) / divisor);
}
int averageLetterWidth(const QFontMetrics& metrics) {
  const int all = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return (all / 26 + 1) / 2;
}
}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  // The width of the Latin letters, as dialog templates measure it: a font's own average
  // width counts its ideographs too, and a CJK font's is nearly twice as wide.
  charWidth_ = averageLetterWidth(metrics);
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
