// Dialog units to pixels by a font's metrics: x px = du * average character width / 4,
// y px = du * character height / 8, rounded half away from zero. The average character width is
// that of the 52 Latin letters, rounded to whole pixels.
#pragma once

#include <QFont>
#include <QRect>

namespace lumora {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int x(int du) const;
  int y(int du) const;
  QRect rect(int x, int y, int width, int height) const;

 private:
  int charWidth_;
  int charHeight_;
};

}  // namespace lumora
