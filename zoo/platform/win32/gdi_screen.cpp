#include "zoo/platform/win32/gdi_screen.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace zoo {

struct GdiScreen::State {
  HDC screenDc = nullptr;

  // The batch being served: the requested area, the part of it on the screen, its copy.
  bool inBatch = false;
  ScreenRect area{};
  RECT clip{};
  bool copied = false;

  // The copy: a top-down 32-bit DIB section selected into a memory DC, kept for the next batch.
  HDC memoryDc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ previous = nullptr;
  const std::uint32_t* bits = nullptr;
  int dibWidth = 0, dibHeight = 0;

  ~State() {
    releaseCopy();
    if (screenDc) ReleaseDC(nullptr, screenDc);
  }

  void releaseCopy() {
    if (memoryDc) {
      SelectObject(memoryDc, previous);
      DeleteDC(memoryDc);
      memoryDc = nullptr;
    }
    if (dib) {
      DeleteObject(dib);
      dib = nullptr;
    }
    bits = nullptr;
    dibWidth = dibHeight = 0;
  }

  bool ensureCopy(int width, int height) {
    if (dib && width <= dibWidth && height <= dibHeight) return true;
    releaseCopy();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    dib = CreateDIBSection(screenDc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!dib) return false;
    memoryDc = CreateCompatibleDC(screenDc);
    if (!memoryDc) {
      releaseCopy();
      return false;
    }
    previous = SelectObject(memoryDc, dib);
    bits = static_cast<const std::uint32_t*>(pixels);
    dibWidth = width;
    dibHeight = height;
    return true;
  }

  void copyArea() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    clip.left = std::max(area.x, left);
    clip.top = std::max(area.y, top);
    clip.right = std::min(area.x + area.width, left + GetSystemMetrics(SM_CXVIRTUALSCREEN));
    clip.bottom = std::min(area.y + area.height, top + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    copied = false;
    if (clip.left >= clip.right || clip.top >= clip.bottom) {
      copied = true;  // nothing of the area is on the screen: every read is invalid
      return;
    }
    const int w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (!ensureCopy(w, h)) return;
    copied = BitBlt(memoryDc, 0, 0, w, h, screenDc, clip.left, clip.top, SRCCOPY) != 0;
    GdiFlush();  // the section's bits are complete before they are read
  }

  Color fromCopy(int x, int y) const {
    if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return kInvalidColor;
    // The section holds 0x00RRGGBB; a COLORREF has red in the low byte.
    std::uint32_t p = bits[std::size_t(y - clip.top) * std::size_t(dibWidth) + (x - clip.left)];
    return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
  }
};

GdiScreen::GdiScreen(std::unique_ptr<State> state) : state_(std::move(state)) {}
GdiScreen::~GdiScreen() = default;

std::unique_ptr<GdiScreen> GdiScreen::open(std::string& error) {
  auto state = std::make_unique<State>();
  state->screenDc = GetDC(nullptr);
  if (!state->screenDc) {
    error =
        "GetDC(NULL) gave no screen device context (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  return std::unique_ptr<GdiScreen>(new GdiScreen(std::move(state)));
}

Color GdiScreen::getPixel(int x, int y) {
  State& s = *state_;
  if (s.inBatch && s.copied && x >= s.area.x && y >= s.area.y && x < s.area.x + s.area.width &&
      y < s.area.y + s.area.height)
    return s.fromCopy(x, y);
  return Color(GetPixel(s.screenDc, x, y));  // CLR_INVALID is all 32 bits set
}

void GdiScreen::beginBatch(ScreenRect area) {
  endBatch();
  state_->area = area;
  state_->inBatch = true;
  state_->copyArea();
}

void GdiScreen::endBatch() {
  state_->inBatch = false;
  state_->copied = false;
}

std::optional<Screen::PointerReading> GdiScreen::pointer() {
  POINT at{};
  if (!GetCursorPos(&at)) return std::nullopt;  // e.g. another desktop has the input
  // The monitor the pointer is on: its corners are where a thrown pointer stops, also where
  // monitors of different sizes leave corners of the virtual screen that no pointer can reach.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    return PointerReading{
        int(at.x), int(at.y),
        ScreenRect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)}};
  }
  return PointerReading{
      int(at.x), int(at.y),
      ScreenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}};
}

void GdiScreen::setCursorPos(int x, int y) {
  SetCursorPos(x, y);
}

void GdiScreen::leftButtonDown() {
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
}

void GdiScreen::leftButtonUp() {
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

bool GdiScreen::batchCopied() const {
  return state_->inBatch && state_->copied;
}

}  // namespace zoo
