/*
 * A control's client pixels inside an inset become a mask of text ink. The mask is then compared
 * with itself shifted sideways: text that matches itself closely at some shift is a row of
 * identical empty boxes, not glyphs. Reading the ink waits until more than 20 pixels are inked, so
 * a control that has not been painted yet is not judged.
 */
#include "text_ink.h"

#include <climits>

#include "lumora_app.h"

namespace lumora::testing {

Ink inkOf(HWND control, int inset) {
  RECT r{};
  GetClientRect(control, &r);
  // With a 100 x 30 client area and inset 5, the region read is 90 x 20.
  const int w = r.right - 2 * inset, h = r.bottom - 2 * inset;
  const auto pixels = clientPixels(control, inset, inset, w, h);
  Ink ink;
  if (pixels.empty()) return ink;
  // The region's top-left pixel is taken as the face colour.
  const std::uint32_t face = pixels[0];
  auto isInk = [&](int x, int y) {
    const std::uint32_t p = pixels[std::size_t(y * w + x)];
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int(p >> shift & 0xFF) - int(face >> shift & 0xFF));
    // d sums the three channel differences and ranges from 0 to 765. For example, black on
    // 0xC0C0C0 gives 3 x 192 = 576, which is ink.
    return d > 150;
  };
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (isInk(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  // No ink leaves width and height at 0 and the mask empty.
  if (right < 0) return ink;
  ink.width = right - left + 1;
  ink.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) ink.mask.push_back(isInk(x, y));
  return ink;
}

int differences(const Ink& a, int ax, const Ink& b, int bx, int columns) {
  int best = INT_MAX;
  // There are 15 alignments (dy −1..1, dx −2..2), and the best one counts. Pixels shifted outside
  // either mask read as blank through at().
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      int n = 0;
      for (int y = 0; y < std::max(a.height, b.height); ++y)
        for (int x = 0; x < columns; ++x) n += a.at(ax + x, y) != b.at(bx + dx + x, y + dy);
      best = std::min(best, n);
    }
  return best;
}

double selfSimilarity(const Ink& ink) {
  double fewest = 1;
  // Shifts run from 6 to half the width, so ink narrower than 12 pixels is never compared and the
  // result stays 1.
  for (int shift = 6; shift <= ink.width / 2; ++shift) {
    int inked = 0;
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < shift; ++x) inked += ink.at(x, y) + ink.at(shift + x, y);
    if (inked > 0)
      fewest = std::min(fewest, double(differences(ink, 0, ink, shift, shift)) / inked);
  }
  return fewest;
}

bool drawnAsGlyphs(const Ink& ink) {
  return ink.count() > 20 && selfSimilarity(ink) > 0.25;
}

Ink paintedInk(HWND control, int inset) {
  Ink ink;
  // Each try stores its reading in ink, so when 5 s pass without enough ink, the last reading is
  // what comes back.
  eventually([&] { return (ink = inkOf(control, inset)).count() > 20; }, 5s);
  return ink;
}

HWND childWithText(HWND dialog, const std::wstring& text) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (windowText(child) == text) return child;
  return nullptr;
}

}  // namespace lumora::testing
