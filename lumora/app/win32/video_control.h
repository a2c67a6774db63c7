// Control 1000, the video area, drawn with DrawDib: DrawDibOpen when attached, DrawDibBegin with
// the control's device context for each format's size, DrawDibDraw 1:1 at its top-left corner on
// WM_PAINT, DrawDibEnd at a format change, DrawDibClose when detached. The receive thread hands
// over the newest picture and marks the control for painting without waiting; pictures replaced
// before a paint are lent out again for the next frames. A picture that is not bottom-up BGR is
// converted when it is painted. The last frame is painted again whenever the control is exposed.
// The stats overlay is drawn over the top-left corner on screen only.
// Threading: offerFrame(), lendPicture() and paintPending() from any thread; everything else on
// the user-interface thread.
#pragma once

#include <windows.h>

#include <vfw.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumora/core/decoded_picture.h"
#include "lumora/core/frame_mailbox.h"
#include "lumora/core/stream_stats.h"

namespace lumora {

class VideoControl {
 public:
  VideoControl() = default;
  ~VideoControl();
  VideoControl(const VideoControl&) = delete;
  VideoControl& operator=(const VideoControl&) = delete;

  // Takes over the painting of `control` (a static control) and opens DrawDib.
  void attach(HWND control);
  void detach();
  HWND hwnd() const { return control_; }

  // DrawDibBegin for 24-bit frames of this size (after DrawDibEnd of the last one); false when
  // DrawDib cannot draw them.
  bool beginDrawing(int width, int rows);
  void endDrawing();

  // Keeps `frame` as the newest and marks the control for painting.
  void offerFrame(std::shared_ptr<DecodedPicture> frame);
  std::shared_ptr<DecodedPicture> lendPicture() { return mailbox_.lend(); }
  // True from an offer until a refresh after the paint that drew the newest frame.
  bool paintPending() const { return mailbox_.paintPending(); }

  // Called on the user-interface thread after each paint that drew a new frame, with the frame's
  // sequence number: benchmarks time the way from a frame's bytes to the screen with it.
  void setPaintObserver(std::function<void(std::uint64_t sequence)> observer) {
    paintObserver_ = std::move(observer);
  }
  // Counts each new frame painted into `stats`, which outlives this control.
  void setStreamStats(StreamStats* stats) { stats_ = stats; }
  // Text drawn over the top-left corner of the picture; empty: none.
  void setOverlayText(std::wstring text);

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);
  void paint();
  void refreshDue();
  // The picture to draw, bottom-up BGR: the newest one itself or its conversion.
  bool takeNewest();
  RECT paintOverlay(HDC dc);

  std::atomic<HWND> control_{nullptr};
  HDRAWDIB hdd_ = nullptr;
  bool drawingBegun_ = false;

  FrameMailbox mailbox_;  // its picture taken last is the one drawn, or the one converted

  // User-interface thread only: what the last paint drew.
  std::vector<std::uint8_t> converted_;  // the picture's bottom-up BGR rows when converted
  bool drawsConverted_ = false;
  bool refreshTimerSet_ = false;
  UINT refreshMs_ = 0;  // the screen's refresh interval, read at the first paint
  BITMAPINFOHEADER shownHeader_{};
  std::wstring overlayText_;
  HFONT overlayFont_ = nullptr;
  StreamStats* stats_ = nullptr;
  std::function<void(std::uint64_t)> paintObserver_;
};

}  // namespace lumora
