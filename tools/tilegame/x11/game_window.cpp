/*
 * Implements the X11 game window. open() connects to the display and accepts only a TrueColor
 * default visual of 15 bits or more. It then derives each channel's shift and width from its mask
 * and creates an override-redirect window, a GC and a client-side XImage whose pixels live in
 * State's vector. show() converts the picture pixel by pixel, sends it in one XPutImage and syncs.
 * nextEvent() drains buffered events, keeping final exposures and left or right presses, while
 * callers poll connectionFd() between drains.
 */
#include "tools/tilegame/x11/game_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tilegame {
namespace {

// Installed as the process-wide Xlib I/O error handler; stdout is flushed first so event lines
// already written reach their reader before the process exits with status 1.
int onDisplayLost(Display*) {
  std::fflush(stdout);
  std::fprintf(stderr, "tilegame: lost the connection to the X display\n");
  std::exit(1);
}

// Closes the display when State is destroyed; display is State's first member, so it goes last,
// after the destructor body has freed the image, GC and window.
struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// One channel of the visual: where its bits lie and how many there are.
struct Channel {
  int shift = 0;
  int bits = 0;
  // Finds the lowest set bit, then the run of set bits above it: a mask of 0xF800 gives shift 11
  // and bits 5, while a zero mask leaves both 0.
  explicit Channel(unsigned long mask = 0) {
    if (!mask) return;
    while (!(mask >> shift & 1)) ++shift;
    while (mask >> (shift + bits) & 1) ++bits;
  }
  // Scales an 8-bit value to the channel width before moving it into place: with 5 bits, 200
  // becomes 25 and is shifted left by 11; with 10 bits, 255 becomes 1020.
  unsigned long place(int value) const {
    unsigned long v = static_cast<unsigned long>(value);
    v = bits >= 8 ? v << (bits - 8) : v >> (8 - bits);
    return v << shift;
  }
};

}  // namespace

struct GameWindow::State {
  std::unique_ptr<Display, CloseDisplay> display;
  int screen = 0;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  int width = 0, height = 0;
  Channel red, green, blue;
  std::vector<char> buffer;  // the XImage's pixels; the image never owns them
  XImage* image = nullptr;

  // The data pointer is cleared first so that XDestroyImage does not free the vector's storage.
  ~State() {
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
    if (gc) XFreeGC(display.get(), gc);
    if (window) XDestroyWindow(display.get(), window);
  }
};

GameWindow::GameWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
GameWindow::~GameWindow() = default;

std::unique_ptr<GameWindow> GameWindow::open(int left, int top, int width, int height,
                                             std::string& error) {
  auto s = std::make_unique<State>();
  s->display.reset(XOpenDisplay(nullptr));
  if (!s->display) {
    const char* name = std::getenv("DISPLAY");
    error = std::string("cannot open the X display '") + (name ? name : "") + "'";
    return nullptr;
  }
  Display* d = s->display.get();
  XSetIOErrorHandler(onDisplayLost);
  s->screen = DefaultScreen(d);
  s->visual = DefaultVisual(d, s->screen);
  s->depth = DefaultDepth(d, s->screen);
  if (s->visual->c_class != TrueColor || s->depth < 15) {
    error = "the default visual is not TrueColor with 15 bits or more";
    return nullptr;
  }
  s->red = Channel(s->visual->red_mask);
  s->green = Channel(s->visual->green_mask);
  s->blue = Channel(s->visual->blue_mask);
  s->width = width;
  s->height = height;

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = None;
  attributes.event_mask = ExposureMask | ButtonPressMask;
  s->window = XCreateWindow(d, RootWindow(d, s->screen), left, top, unsigned(width),
                            unsigned(height), 0, s->depth, InputOutput, s->visual,
                            CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
  XStoreName(d, s->window, "tilegame");
  s->gc = XCreateGC(d, s->window, 0, nullptr);

  int pad = BitmapPad(d);
  // With null data and 0 bytes per line, Xlib works out the row stride from width, depth and pad;
  // the buffer is sized from that stride just below.
  s->image = XCreateImage(d, s->visual, unsigned(s->depth), ZPixmap, 0, nullptr, unsigned(width),
                          unsigned(height), pad, 0);
  if (!s->image) {
    error = "cannot create an image for the window";
    return nullptr;
  }
  s->buffer.assign(std::size_t(s->image->bytes_per_line) * std::size_t(height), 0);
  s->image->data = s->buffer.data();

  XMapRaised(d, s->window);
  XSync(d, False);
  return std::unique_ptr<GameWindow>(new GameWindow(std::move(s)));
}

void GameWindow::show(const Image& picture) {
  State& s = *state_;
  for (int y = 0; y < s.height && y < picture.height(); ++y)
    for (int x = 0; x < s.width && x < picture.width(); ++x) {
      Rgb c = picture.rgb(x, y);
      XPutPixel(s.image, x, y, s.red.place(c.red) | s.green.place(c.green) | s.blue.place(c.blue));
    }
  // One request for the whole picture (the server's big-request limit is far above it), so no
  // reader of the screen ever sees half a board.
  XPutImage(s.display.get(), s.window, s.gc, s.image, 0, 0, 0, 0, unsigned(s.width),
            unsigned(s.height));
  XSync(s.display.get(), False);
}

int GameWindow::connectionFd() const {
  return ConnectionNumber(state_->display.get());
}

// XPending flushes output and reads without blocking; other event types, Expose with a nonzero
// count and buttons other than 1 and 3 are consumed and dropped.
std::optional<WindowEvent> GameWindow::nextEvent() {
  Display* d = state_->display.get();
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose && e.xexpose.count == 0) return WindowEvent{WindowEvent::Kind::Exposed};
    if (e.type == ButtonPress && e.xbutton.button == Button1)
      return WindowEvent{WindowEvent::Kind::LeftPress, e.xbutton.x, e.xbutton.y};
    if (e.type == ButtonPress && e.xbutton.button == Button3)
      return WindowEvent{WindowEvent::Kind::RightPress, e.xbutton.x, e.xbutton.y};
  }
  return std::nullopt;
}

}  // namespace tilegame
