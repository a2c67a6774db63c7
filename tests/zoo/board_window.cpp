// A test window for zoo's end-to-end run: shows a given board (each cell's probe pixel in its
// detector's colour on black) with the signature above and left of it, and prints every button
// press and release it receives as "press X Y" / "release X Y" in root coordinates.
// Usage: zoo_board_window X Y CODES   (CODES: 64 digits, rows from the top)
//        zoo_board_window --signature-everywhere   (the whole screen a signature checkerboard)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zoo/core/board_search.h"
#include "zoo/core/tiles.h"

namespace {

constexpr int kMargin = 4;
constexpr int kSize = 8 * zoo::kCellPitch + 2 * kMargin;

unsigned long pixelValue(zoo::Rgb c) {
  return (unsigned long)c.red << 16 | (unsigned long)c.green << 8 | (unsigned long)c.blue;
}

}  // namespace

int main(int argc, char** argv) {
  const bool everywhere = argc == 2 && std::strcmp(argv[1], "--signature-everywhere") == 0;
  if (!everywhere && (argc != 4 || std::strlen(argv[3]) != 64)) {
    std::fprintf(stderr, "usage: %s X Y CODES(64 digits) | --signature-everywhere\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  int screen = DefaultScreen(d);
  const int originX = everywhere ? 1 : std::atoi(argv[1]);
  const int originY = everywhere ? 1 : std::atoi(argv[2]);
  const std::string codes = everywhere ? std::string(64, '0') : argv[3];
  // The window's top-left lies kMargin pixels above and left of the signature.
  const int left = everywhere ? 0 : originX - 1 - kMargin;
  const int top = everywhere ? 0 : originY - 1 - kMargin;
  const int width = everywhere ? DisplayWidth(d, screen) : kSize;
  const int height = everywhere ? DisplayHeight(d, screen) : kSize;

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, screen);
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | ExposureMask;
  Window w = XCreateWindow(d, RootWindow(d, screen), left, top, width, height, 0, CopyFromParent,
                           InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);

  std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0);
  auto put = [&](int x, int y, zoo::Rgb c) {  // x, y in screen coordinates
    pixels[std::size_t(y - top) * width + (x - left)] = std::uint32_t(pixelValue(c));
  };
  if (everywhere) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        put(x, y, (x + y) % 2 == 0 ? zoo::kSignatureA : zoo::kSignatureB);
  }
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
                               reinterpret_cast<char*>(pixels.data()), width, height, 32, 0);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XMapRaised(d, w);
  XSync(d, False);

  bool announced = false;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose) {
      XPutImage(d, w, gc, image, 0, 0, 0, 0, width, height);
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
