#include "zoo/platform/x11/x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zoo {
namespace {

std::atomic<int> lastXError{0};

int recordXError(Display*, XErrorEvent* event) {
  lastXError.store(event->error_code);
  return 0;
}

int onDisplayLost(Display*) {
  std::fflush(stdout);
  std::fprintf(stderr, "zoo: lost the connection to the X display\n");
  std::exit(1);
}

// One channel of a TrueColor pixel value, scaled to 8 bits.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  unsigned long max = 1;

  explicit Channel(unsigned long m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  std::uint32_t eightBits(unsigned long pixel) const {
    unsigned long v = (pixel & mask) >> shift;
    return max == 255 ? std::uint32_t(v) : std::uint32_t(v * 255 / max);
  }
};

struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

}  // namespace

struct X11Screen::State {
  std::unique_ptr<Display, CloseDisplay> display;
  int screenNumber = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int width = 0;
  int height = 0;
  Channel red, green, blue;
  bool fastLayout = false;      // image bytes in host order
  bool standardLayout = false;  // and 0x00RRGGBB pixels

  bool shm = false;
  XShmSegmentInfo shmInfo{};
  std::size_t shmBytes = 0;

  // The batch being served: the requested area, the part of it on the screen, its copy.
  bool inBatch = false;
  ScreenRect area{};
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  XImage* image = nullptr;
  bool imageIsShared = false;

  ~State() {
    releaseImage();
    releaseSegment();
  }

  Color convert(unsigned long pixel) const {
    return red.eightBits(pixel) | green.eightBits(pixel) << 8 | blue.eightBits(pixel) << 16;
  }

  void releaseImage() {
    if (!image) return;
    if (imageIsShared) image->data = nullptr;  // the segment is not the image's to free
    XDestroyImage(image);
    image = nullptr;
  }

  void releaseSegment() {
    if (!shmBytes) return;
    XShmDetach(display.get(), &shmInfo);
    XSync(display.get(), False);
    shmdt(shmInfo.shmaddr);
    shmBytes = 0;
  }

  bool ensureSegment(std::size_t bytes) {
    if (bytes <= shmBytes) return true;
    releaseSegment();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);  // gone once both sides detach
    if (address == reinterpret_cast<void*>(-1)) return false;
    shmInfo.shmid = id;
    shmInfo.shmaddr = static_cast<char*>(address);
    shmInfo.readOnly = False;
    lastXError.store(0);
    XShmAttach(display.get(), &shmInfo);
    XSync(display.get(), False);
    if (lastXError.load() != 0) {
      shmdt(address);
      return false;
    }
    shmBytes = bytes;
    return true;
  }

  XImage* sharedCopy(int x, int y, int w, int h) {
    XImage* img = XShmCreateImage(display.get(), visual, unsigned(depth), ZPixmap, nullptr,
                                  &shmInfo, unsigned(w), unsigned(h));
    if (!img) return nullptr;
    if (!ensureSegment(std::size_t(img->bytes_per_line) * std::size_t(h))) {
      XDestroyImage(img);
      shm = false;
      return nullptr;
    }
    img->data = shmInfo.shmaddr;
    if (!XShmGetImage(display.get(), root, img, x, y, AllPlanes)) {
      img->data = nullptr;
      XDestroyImage(img);
      return nullptr;
    }
    return img;
  }

  void copyArea() {
    clipLeft = std::max(area.x, 0);
    clipTop = std::max(area.y, 0);
    clipRight = std::min(area.x + area.width, width);
    clipBottom = std::min(area.y + area.height, height);
    if (clipLeft >= clipRight || clipTop >= clipBottom) return;
    int w = clipRight - clipLeft, h = clipBottom - clipTop;
    imageIsShared = shm && (image = sharedCopy(clipLeft, clipTop, w, h));
    if (!imageIsShared) {
      image = XGetImage(display.get(), root, clipLeft, clipTop, unsigned(w), unsigned(h), AllPlanes,
                        ZPixmap);
    }
  }

  Color fromImage(const XImage* img, int col, int row) const {
    if (fastLayout && img->bits_per_pixel == 32) {
      std::uint32_t p;
      std::memcpy(&p, img->data + std::ptrdiff_t(row) * img->bytes_per_line + col * 4, 4);
      if (standardLayout) return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
      return convert(p);
    }
    return convert(XGetPixel(const_cast<XImage*>(img), col, row));
  }

  Color readOne(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return kInvalidColor;
    XImage* img = XGetImage(display.get(), root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return kInvalidColor;
    Color c = convert(XGetPixel(img, 0, 0));
    XDestroyImage(img);
    return c;
  }
};

X11Screen::X11Screen(std::unique_ptr<State> state) : state_(std::move(state)) {}
X11Screen::~X11Screen() = default;

std::unique_ptr<X11Screen> X11Screen::open(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  auto state = std::make_unique<State>();
  state->display.reset(XOpenDisplay(nullptr));
  if (!state->display) {
    error = std::string("cannot open the X display '") + (name ? name : "") + "'";
    return nullptr;
  }
  Display* d = state->display.get();
  int event, errorBase, major, minor;
  if (!XTestQueryExtension(d, &event, &errorBase, &major, &minor)) {
    error = "the X server offers no XTEST extension for synthetic input";
    return nullptr;
  }
  XSetErrorHandler(recordXError);
  XSetIOErrorHandler(onDisplayLost);

  state->screenNumber = DefaultScreen(d);
  state->root = RootWindow(d, state->screenNumber);
  state->visual = DefaultVisual(d, state->screenNumber);
  state->depth = DefaultDepth(d, state->screenNumber);
  state->width = DisplayWidth(d, state->screenNumber);
  state->height = DisplayHeight(d, state->screenNumber);
  state->red = Channel(state->visual->red_mask);
  state->green = Channel(state->visual->green_mask);
  state->blue = Channel(state->visual->blue_mask);
  const std::uint32_t probe = 1;
  bool hostLittleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
  state->fastLayout = ImageByteOrder(d) == (hostLittleEndian ? LSBFirst : MSBFirst);
  state->standardLayout = state->fastLayout && state->visual->red_mask == 0xFF0000 &&
                          state->visual->green_mask == 0xFF00 && state->visual->blue_mask == 0xFF;
  state->shm = XShmQueryExtension(d);
  return std::unique_ptr<X11Screen>(new X11Screen(std::move(state)));
}

Color X11Screen::getPixel(int x, int y) {
  State& s = *state_;
  if (s.inBatch && x >= s.area.x && y >= s.area.y && x < s.area.x + s.area.width &&
      y < s.area.y + s.area.height) {
    if (!s.image || x < s.clipLeft || y < s.clipTop || x >= s.clipRight || y >= s.clipBottom)
      return kInvalidColor;
    return s.fromImage(s.image, x - s.clipLeft, y - s.clipTop);
  }
  return s.readOne(x, y);
}

void X11Screen::beginBatch(ScreenRect area) {
  endBatch();
  state_->area = area;
  state_->inBatch = true;
  state_->copyArea();
}

void X11Screen::endBatch() {
  state_->releaseImage();
  state_->inBatch = false;
}

std::optional<Screen::PointerReading> X11Screen::pointer() {
  State& s = *state_;
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  // False when the pointer is on another screen of the display: nothing of this root to report.
  if (!XQueryPointer(s.display.get(), s.root, &rootReturn, &child, &rootX, &rootY, &winX, &winY,
                     &mask))
    return std::nullopt;
  return PointerReading{rootX, rootY, ScreenRect{0, 0, s.width, s.height}};
}

void X11Screen::setCursorPos(int x, int y) {
  XTestFakeMotionEvent(state_->display.get(), state_->screenNumber, x, y, CurrentTime);
  XFlush(state_->display.get());
}

void X11Screen::leftButtonDown() {
  XTestFakeButtonEvent(state_->display.get(), Button1, True, CurrentTime);
  XFlush(state_->display.get());
}

void X11Screen::leftButtonUp() {
  XTestFakeButtonEvent(state_->display.get(), Button1, False, CurrentTime);
  XFlush(state_->display.get());
}

bool X11Screen::usesSharedMemory() const {
  return state_->shm;
}

}  // namespace zoo
