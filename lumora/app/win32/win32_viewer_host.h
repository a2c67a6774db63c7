// The receive thread's user-interface effects carried out on the Win32 user-interface thread:
// each call is queued to it and waited for (message boxes until dismissed); pictures go to the
// video control without waiting. shutDown() ends all of that at once.
// Threading: the ViewerHost calls on the receive thread, presentPicture and showMessage also on
// the decode worker that publishes a frame (never two at once); construction, shutDown() and
// destruction on the user-interface thread.
#pragma once

#include <atomic>
#include <string>

#include "lumora/app/win32/ui_calls.h"
#include "lumora/core/viewer_host.h"

namespace lumora {

class CLumoraDlg;

class Win32ViewerHost : public ViewerHost {
 public:
  Win32ViewerHost(CLumoraDlg& dialog, std::wstring caption);

  void setTitle(const std::string& title) override;
  void showMessage(const std::string& text) override;
  void moveVideoControl(int x, int y, int width, int height) override;
  void sizeMainWindow(int outerWidth, int outerHeight) override;
  bool beginDrawing(int width, int height) override;
  void endDrawing() override;
  std::shared_ptr<DecodedPicture> lendPicture() override;
  bool presentPicture(std::shared_ptr<DecodedPicture> picture, int width, int height) override;
  bool pictureWanted() override;
  void showStatus(const std::string& text) override;
  void recordingFailed(const std::string& text) override;

  // Makes every waiting and later call return at once (the window is closing).
  void shutDown() { ui_.shutDown(); }

 private:
  CLumoraDlg& dialog_;
  std::wstring caption_;
  UiCalls ui_;
  // The prepared drawing size; 0 when none. Written by begin/endDrawing on the receive thread
  // while no frame is in flight, read by presentPicture.
  int drawingWidth_ = 0;
  int drawingHeight_ = 0;
};

}  // namespace lumora
