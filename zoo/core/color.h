// Screen colours as pixel reads return them: red in bits 0-7, green in 8-15, blue in 16-23;
// bits 24-31 take part in no comparison.
#pragma once

#include <cstdint>

namespace zoo {

using Color = std::uint32_t;

// What a read of a pixel that cannot be read returns.
inline constexpr Color kInvalidColor = 0xFFFFFFFFu;

struct Rgb {
  int red;
  int green;
  int blue;
};

constexpr Color makeColor(int red, int green, int blue) {
  return Color(red & 0xFF) | Color(green & 0xFF) << 8 | Color(blue & 0xFF) << 16;
}

// True when every channel of `color` lies within 19 of the reference; only the low 8 bits of
// each reference channel count.
bool colorMatch(Color color, int red, int green, int blue);

inline bool colorMatch(Color color, Rgb reference) {
  return colorMatch(color, reference.red, reference.green, reference.blue);
}

}  // namespace zoo
