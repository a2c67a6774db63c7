#include "lumora/app/win32/video_control.h"

#include <commctrl.h>

#include <algorithm>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

namespace {
constexpr UINT_PTR kSubclassId = 1000;
// Posted by the receive thread when a new frame waits: the control invalidates itself on its own
// thread, since an InvalidateRect from another thread waits for a paint in progress under Wine.
constexpr UINT kNewFrameMessage = WM_APP + 1000;
// After a paint the next picture is taken one refresh later: the screen shows no more, and the
// frames in between are decoded without being turned into pictures.
constexpr UINT_PTR kRefreshTimer = 1;

UINT refreshIntervalMs(HWND window) {
  int hz = 0;
  if (HDC dc = GetDC(window)) {
    hz = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(window, dc);
  }
  if (hz <= 1 || hz > 1000) hz = 60;  // 0 and 1 mean the hardware's default
  return UINT(1000 / hz);
}
constexpr int kOverlayMargin = 4;
constexpr COLORREF kOverlayBackground = RGB(0x10, 0x10, 0x10);
constexpr COLORREF kOverlayTextColour = RGB(0xFF, 0xFF, 0x60);

BITMAPINFOHEADER bgrHeader(int width, int rows) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = rows;  // bottom-up
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = DWORD(paddedRowBytes24(width) * std::size_t(rows));
  return header;
}
}  // namespace

VideoControl::~VideoControl() {
  detach();
}

void VideoControl::attach(HWND control) {
  detach();
  control_ = control;
  hdd_ = DrawDibOpen();
  SetWindowSubclass(control, &VideoControl::SubclassProc, kSubclassId,
                    reinterpret_cast<DWORD_PTR>(this));
}

void VideoControl::detach() {
  if (HWND control = control_.exchange(nullptr))
    RemoveWindowSubclass(control, &VideoControl::SubclassProc, kSubclassId);
  if (hdd_) {
    endDrawing();
    DrawDibClose(hdd_);
    hdd_ = nullptr;
  }
  if (overlayFont_) {
    DeleteObject(overlayFont_);
    overlayFont_ = nullptr;
  }
}

bool VideoControl::beginDrawing(int width, int rows) {
  endDrawing();
  HWND control = control_;
  if (!hdd_ || !control || width <= 0 || rows <= 0) return false;
  BITMAPINFOHEADER header = bgrHeader(width, rows);
  HDC dc = GetDC(control);
  drawingBegun_ = DrawDibBegin(hdd_, dc, width, rows, &header, width, rows, 0) != FALSE;
  ReleaseDC(control, dc);
  return drawingBegun_;
}

// The last frame stays on screen and is drawn again on expose: DrawDibDraw prepares itself
// when no DrawDibBegin stands for its format.
void VideoControl::endDrawing() {
  if (drawingBegun_ && hdd_) DrawDibEnd(hdd_);
  drawingBegun_ = false;
}

void VideoControl::offerFrame(std::shared_ptr<DecodedPicture> frame) {
  // Marks the control for painting; the paint comes when the user-interface thread is idle, so
  // frames that arrive faster than it paints are replaced, not queued.
  if (mailbox_.offer(std::move(frame)))
    if (HWND control = control_) PostMessageW(control, kNewFrameMessage, 0, 0);
}

void VideoControl::setOverlayText(std::wstring text) {
  if (text == overlayText_) return;
  overlayText_ = std::move(text);
  if (HWND control = control_) InvalidateRect(control, nullptr, FALSE);
}

// The picture painted before goes back to the mailbox, to be filled again once nothing else
// holds it: the receive thread then decodes into it instead of making and clearing a new one.
bool VideoControl::takeNewest() {
  std::shared_ptr<DecodedPicture> newest = mailbox_.takeNewest();
  if (!newest) return false;
  const int width = newest->width();
  const int rows = newest->rows();
  shownHeader_ = bgrHeader(width, rows);
  if (width <= 0 || rows <= 0) return false;
  const std::size_t stride = paddedRowBytes24(width);
  const std::size_t size = stride * std::size_t(rows);
  drawsConverted_ = !(newest->bottomUp() && newest->dib().size() >= size);
  if (drawsConverted_) {
    converted_.resize(size);
    if (!newest->toBgr(converted_, stride, true))
      std::fill(converted_.begin(), converted_.end(), std::uint8_t(0));
  }
  if (stats_) stats_->framePainted();
  return true;
}

RECT VideoControl::paintOverlay(HDC dc) {
  if (!overlayFont_) {
    overlayFont_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               FIXED_PITCH | FF_MODERN, L"Courier New");
  }
  HGDIOBJ oldFont = SelectObject(dc, overlayFont_ ? overlayFont_ : GetStockObject(ANSI_FIXED_FONT));
  RECT text{0, 0, 0, 0};
  DrawTextW(dc, overlayText_.c_str(), int(overlayText_.size()), &text,
            DT_CALCRECT | DT_LEFT | DT_TOP | DT_NOPREFIX);
  RECT box{kOverlayMargin, kOverlayMargin, kOverlayMargin + text.right + 2 * kOverlayMargin,
           kOverlayMargin + text.bottom + 2 * kOverlayMargin};
  HBRUSH background = CreateSolidBrush(kOverlayBackground);
  FillRect(dc, &box, background);
  DeleteObject(background);
  RECT inner{box.left + kOverlayMargin, box.top + kOverlayMargin, box.right - kOverlayMargin,
             box.bottom - kOverlayMargin};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kOverlayTextColour);
  DrawTextW(dc, overlayText_.c_str(), int(overlayText_.size()), &inner,
            DT_LEFT | DT_TOP | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  return box;
}

void VideoControl::paint() {
  HWND control = control_;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control, &ps);
  RECT client;
  GetClientRect(control, &client);
  const bool newFrame = takeNewest();
  // The overlay is drawn first and kept out of the picture's drawing, so it does not flicker.
  if (!overlayText_.empty()) {
    RECT box = paintOverlay(dc);
    ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
  }
  int drawnWidth = 0;
  int drawnRows = 0;
  const std::shared_ptr<DecodedPicture>& shown = mailbox_.taken();
  if (shown && shownHeader_.biWidth > 0 && shownHeader_.biHeight > 0) {
    const std::uint8_t* bits = drawsConverted_ ? converted_.data() : shown->dib().data();
    drawnWidth = shownHeader_.biWidth;
    drawnRows = shownHeader_.biHeight;
    if (!DrawDibDraw(hdd_, dc, 0, 0, drawnWidth, drawnRows, &shownHeader_,
                     const_cast<std::uint8_t*>(bits), 0, 0, drawnWidth, drawnRows, 0)) {
      drawnWidth = 0;
      drawnRows = 0;
    }
  }
  // Black wherever no picture lies, as the black rectangle the control is.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT right{drawnWidth, 0, client.right, client.bottom};
  if (right.left < right.right) FillRect(dc, &right, black);
  RECT below{0, drawnRows, std::min<LONG>(drawnWidth, client.right), client.bottom};
  if (below.left < below.right && below.top < below.bottom) FillRect(dc, &below, black);
  EndPaint(control, &ps);
  if (newFrame && paintObserver_) paintObserver_(shown->sequence());
  if (!refreshTimerSet_) {
    if (refreshMs_ == 0) refreshMs_ = refreshIntervalMs(control);
    SetTimer(control, kRefreshTimer, refreshMs_, nullptr);
    refreshTimerSet_ = true;
  }
}

void VideoControl::refreshDue() {
  HWND control = control_;
  KillTimer(control, kRefreshTimer);
  refreshTimerSet_ = false;
  // A new picture is wanted from now on; one handed over since the paint is painted at once.
  if (mailbox_.settle()) InvalidateRect(control, nullptr, FALSE);
}

LRESULT CALLBACK VideoControl::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<VideoControl*>(data);
  switch (message) {
    case WM_PAINT:
      self->paint();
      return 0;
    case kNewFrameMessage:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_TIMER:
      if (wParam != kRefreshTimer) break;
      self->refreshDue();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &VideoControl::SubclassProc, kSubclassId);
      self->control_ = nullptr;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace lumora
