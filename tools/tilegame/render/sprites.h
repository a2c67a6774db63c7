// The nine tile pictures, each drawn inside one 34 x 34 cell. Each picture holds the colour the
// bot looks for at its own probe point, and at the probe points of the bot's earlier detectors
// it shows nothing those detectors accept.
#pragma once

#include "tools/tilegame/render/image.h"

namespace tilegame {

inline constexpr int kCellPitch = 34;

// The colours the bot recognises the tiles by.
inline constexpr Rgb kPigPink = {221, 169, 200};       // 1 at (10, 2)
inline constexpr Rgb kPandaWhite = {255, 255, 255};    // 2 at (10, 10)
inline constexpr Rgb kLionMane = {245, 183, 87};       // 3 at (10, 3)
inline constexpr Rgb kFrogGreen = {101, 203, 0};       // 4 at (10, 5)
inline constexpr Rgb kElephantBlue = {192, 225, 240};  // 5 at (10, 4)
inline constexpr Rgb kChickYellow = {233, 189, 0};     // 6 at (4, 13)
inline constexpr Rgb kFoxOrange = {255, 103, 26};      // 7 at (10, 3)
inline constexpr Rgb kSpecialGlow = {250, 205, 200};   // 8 at (4, 3)
inline constexpr Rgb kMonkeyTan = {249, 205, 138};     // 9 at (3, 16)

inline constexpr Rgb kCellBackground = {58, 66, 92};

// Draws tile `code` (1 to 9) in the cell whose top-left pixel is (x, y); anything else leaves
// the cell's background.
void drawTile(Image& image, int x, int y, int code);

}  // namespace tilegame
