/*
 * Carries the receive thread's requests onto the user-interface thread through UiCalls: window
 * changes, titles and message boxes are queued and waited for with call(), while a recording
 * failure is posted without waiting. beginDrawing() records the drawing size only once the video
 * control's DrawDibBegin succeeded. presentPicture() then accepts only pictures of exactly that
 * size and hands them straight to the video control, bypassing the queue.
 */
#include "lumora/app/win32/win32_viewer_host.h"

#include <cstdlib>

#include "lumora/app/win32/lumora_dlg.h"
#include "lumora/platform/win32/wide_text.h"

namespace lumora {

Win32ViewerHost::Win32ViewerHost(CLumoraDlg& dialog, std::wstring caption)
    : dialog_(dialog), caption_(std::move(caption)) {}

void Win32ViewerHost::setTitle(const std::string& title) {
  ui_.call([this, title] { dialog_.setStreamTitle(title); });
}

void Win32ViewerHost::showMessage(const std::string& text) {
  ui_.call([this, wide = toWide(text)] {
    MessageBoxW(dialog_.hwnd(), wide.c_str(), caption_.c_str(), MB_OK | MB_ICONWARNING);
  });
}

void Win32ViewerHost::moveVideoControl(int x, int y, int width, int height) {
  ui_.call([this, x, y, width, height] { dialog_.moveVideoControl(x, y, width, height); });
}

void Win32ViewerHost::sizeMainWindow(int outerWidth, int outerHeight) {
  ui_.call([this, outerWidth, outerHeight] { dialog_.setOuterSize(outerWidth, outerHeight); });
}

bool Win32ViewerHost::beginDrawing(int width, int height) {
  drawingWidth_ = 0;
  drawingHeight_ = 0;
  // A negative height is accepted and drawn with abs(height) rows; for example, -480 prepares 480
  // rows but stores -480, so presentPicture() must pass -480 too.
  if (width <= 0 || height == 0) return false;
  bool begun = false;
  const int rows = std::abs(height);
  // Capturing by reference is sound because call() waits; after shutDown() the work never runs and
  // begun stays false.
  ui_.call([&] { begun = dialog_.videoControl().beginDrawing(width, rows); });
  if (!begun) return false;
  drawingWidth_ = width;
  drawingHeight_ = height;
  return true;
}

void Win32ViewerHost::endDrawing() {
  drawingWidth_ = 0;
  drawingHeight_ = 0;
  ui_.call([this] { dialog_.videoControl().endDrawing(); });
}

std::shared_ptr<DecodedPicture> Win32ViewerHost::lendPicture() {
  return dialog_.videoControl().lendPicture();
}

bool Win32ViewerHost::presentPicture(std::shared_ptr<DecodedPicture> picture, int width,
                                     int height) {
  if (width != drawingWidth_ || height != drawingHeight_ || width <= 0 || height == 0 || !picture)
    return false;
  if (picture->width() != width || picture->rows() != std::abs(height)) return false;
  // After shutDown() no frame is offered, so nothing new is posted to a closing window.
  if (ui_.isShutDown()) return false;
  dialog_.videoControl().offerFrame(std::move(picture));
  return true;
}

bool Win32ViewerHost::pictureWanted() {
  return !dialog_.videoControl().paintPending();
}

// Posted without waiting: the video goes on while the box is open; the user-interface calls of
// the receive thread run inside its loop.
void Win32ViewerHost::recordingFailed(const std::string& text) {
  ui_.post([this, wide = toWide(text)] {
    dialog_.showRecording(false);
    MessageBoxW(dialog_.hwnd(), wide.c_str(), caption_.c_str(), MB_OK | MB_ICONWARNING);
  });
}

void Win32ViewerHost::showStatus(const std::string& text) {
  // Runs directly on the calling thread, not through the queue.
  if (ui_.isShutDown()) return;
  dialog_.videoControl().setStatusText(toWide(text));
}

}  // namespace lumora
