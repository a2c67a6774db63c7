// A test window for zoo's end-to-end run: shows a given board (each cell's probe pixel in its
// detector's colour on black) with the signature above and left of it, and prints every button
// press and release it receives as "press X Y" / "release X Y" in root coordinates.
// Usage: zoo_board_window X Y CODES   (CODES: 64 digits, rows from the top)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/board_search.h"
#include "core/tiles.h"

namespace {

constexpr int kMargin = 4;
constexpr int kSize = 8 * zoo::kCellPitch + 2 * kMargin;

unsigned long pixelValue(zoo::Rgb c) {
  return (unsigned long)c.red << 16 | (unsigned long)c.green << 8 | (unsigned long)c.blue;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[3]) != 64) {
    std::fprintf(stderr, "usage: %s X Y CODES(64 digits)\n", argv[0]);
    return 2;
  }
  const int originX = std::atoi(argv[1]), originY = std::atoi(argv[2]);
  const std::string codes = argv[3];

  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  int screen = DefaultScreen(d);
  // The window's top-left lies kMargin pixels above and left of the signature.
  const int left = originX - 1 - kMargin, top = originY - 1 - kMargin;

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, screen);
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | ExposureMask;
  Window w = XCreateWindow(d, RootWindow(d, screen), left, top, kSize, kSize, 0, CopyFromParent,
                           InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);

  std::vector<std::uint32_t> pixels(kSize * kSize, 0);
  auto put = [&](int x, int y, zoo::Rgb c) {  // x, y in screen coordinates
    pixels[(y - top) * kSize + (x - left)] = std::uint32_t(pixelValue(c));
  };
  put(originX - 1, originY - 1, zoo::kSignatureA);
  put(originX, originY, zoo::kSignatureA);
  put(originX, originY - 1, zoo::kSignatureB);
  put(originX - 1, originY, zoo::kSignatureB);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      int code = codes[r * 8 + c] - '0';
      if (code < 1 || code > 9) continue;
      const zoo::TileDetector& det = zoo::kTileDetectors[code - 1];
      put(originX + 34 * c + det.dx, originY + 34 * r + det.dy, det.first);
    }

  XImage* image = XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), kSize, kSize, 32, 0);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XMapRaised(d, w);
  XSync(d, False);

  bool announced = false;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose) {
      XPutImage(d, w, gc, image, 0, 0, 0, 0, kSize, kSize);
      XSync(d, False);
      if (!announced) {
        std::printf("ready\n");
        std::fflush(stdout);
        announced = true;
      }
    } else if (e.type == ButtonPress || e.type == ButtonRelease) {
      std::printf("%s %d %d\n", e.type == ButtonPress ? "press" : "release", e.xbutton.x_root,
                  e.xbutton.y_root);
      std::fflush(stdout);
    }
  }
}
