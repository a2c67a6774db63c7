// A text as it is drawn on the screen: its ink read from a control's pixels, and whether its
// characters are glyphs or a row of the same empty box (what Wine draws for characters that no
// font has).
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumora::testing {

// The text's pixels in a control: those that differ clearly from the face colour inside its
// border, as a mask cut to their bounding box.
struct Ink {
  int width = 0, height = 0;
  std::vector<bool> mask;
  int count() const { return int(std::count(mask.begin(), mask.end(), true)); }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && mask[std::size_t(y * width + x)];
  }
};

Ink inkOf(HWND control, int inset = 5);
// Pixels where two texts' inks differ, the first `columns` of each compared, at the best of a
// few alignments a pixel or two apart (the same box drawn twice lines up exactly at one).
int differences(const Ink& a, int ax, const Ink& b, int bx, int columns);
// How much a text repeats itself: the smallest share of differing pixels, against the ink
// compared, when its ink is shifted onto itself by 6 pixels (a narrow character) up to half its
// width. A row of the same empty box gives about 0; characters that are glyphs do not repeat.
double selfSimilarity(const Ink& ink);
bool drawnAsGlyphs(const Ink& ink);
// The ink of a control once it is on the screen.
Ink paintedInk(HWND control, int inset = 5);
// The direct child of `dialog` whose text is `text`.
HWND childWithText(HWND dialog, const std::wstring& text);

}  // namespace lumora::testing
