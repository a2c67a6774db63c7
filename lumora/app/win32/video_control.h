// Control 1000, the video area, drawn with DrawDib: DrawDibOpen when attached, DrawDibBegin with
// the control's device context for each format's size, DrawDibDraw 1:1 at its top-left corner on
// WM_PAINT, DrawDibEnd at a format change, DrawDibClose when detached. The receive thread hands
// over the newest picture and marks the control for painting without waiting; pictures replaced
// before a paint are lent out again for the next frames. A picture that is not bottom-up BGR is
// converted when it is painted. The last frame is painted again whenever the control is exposed.
// The stats overlay is drawn over the top-left corner on screen only.
// Threading: offerFrame() and lendPicture() from any thread; everything else on the
// user-interface thread.
#pragma once

#include <windows.h>

#include <vfw.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/core/decoded_picture.h"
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
  std::shared_ptr<DecodedPicture> lendPicture();
  // True while the newest frame has not been painted yet.
  bool paintPending() const { return paintPending_.load(); }

  // Called on the user-interface thread after each paint that drew a new frame, with the frame's
  // sequence number: benchmarks time the way from a frame's bytes to the screen with it.
  void setPaintObserver(std::function<void(std::uint64_t sequence)> observer) {
    paintObserver_ = std::move(observer);
  }
  // Counts each new frame painted into `stats`, which outlives this control.
  void setStreamStats(StreamStats* stats) { stats_ = stats; }
  // Text drawn over the top-left corner of the picture; empty: none.
  void setOverlayText(std::wstring text);
  const std::wstring& overlayText() const { return overlayText_; }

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

  std::mutex mutex_;  // guards newest_ and spare_
  std::shared_ptr<DecodedPicture> newest_;
  std::shared_ptr<DecodedPicture> spare_;
  std::atomic<bool> paintPending_{false};  // set with newest_, cleared once a paint has drawn it

  // User-interface thread only: what the last paint drew.
  std::shared_ptr<DecodedPicture> shown_;  // the picture drawn, or the one converted
  std::vector<std::uint8_t> converted_;    // its bottom-up BGR rows when it was converted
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
