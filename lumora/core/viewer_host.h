// The user-interface effects the receive thread asks for.
// Threading: called on the receive thread, or (presentPicture, and for a snapshot showMessage)
// on the decode worker that publishes a frame when frames are decoded side by side; never two
// at once, as a frame is published under the decoding's hand-over. The window calls (setTitle,
// showMessage, moveVideoControl, sizeMainWindow) wait until the user-interface thread has carried
// them out (showMessage: until the box is dismissed); beginDrawing and endDrawing may wait for it
// too; lendPicture, presentPicture, pictureWanted, showStatus and recordingFailed never wait. Once
// the user interface is gone, every call returns at once and does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumora/core/decoded_picture.h"

namespace lumora {

class ViewerHost {
 public:
  virtual ~ViewerHost() = default;
  virtual void setTitle(const std::string& title) = 0;
  // A message box with the program's caption, the warning icon and an OK button, owned by the
  // main window.
  virtual void showMessage(const std::string& text) = 0;
  // Moves the video control within the main window's client area and sizes it.
  virtual void moveVideoControl(int x, int y, int width, int height) = 0;
  // Sizes the main window to this outer size, keeping its position.
  virtual void sizeMainWindow(int outerWidth, int outerHeight) = 0;

  // Prepares drawing of 24-bit frames of this size; false when it cannot.
  virtual bool beginDrawing(int width, int height) = 0;
  virtual void endDrawing() = 0;
  // A picture to decode the next frame into: one that was replaced before it was painted, or
  // a new one. Never null; its layout and size are the caller's to set.
  virtual std::shared_ptr<DecodedPicture> lendPicture() = 0;
  // Hands a decoded picture of the frame size `width` x `height` (negative: top-down) to the
  // video control, which converts it to BGR when it paints it. Does not wait for the painting;
  // the caller changes the picture no more once handed over. False when no drawing is prepared
  // for this size.
  virtual bool presentPicture(std::shared_ptr<DecodedPicture> picture, int width, int height) = 0;
  // False while the picture presented last has not been painted yet: the next frame would only
  // replace it, so it need not be turned into a picture. Does not wait.
  virtual bool pictureWanted() = 0;
  // A line of status over the video, drawn on screen only (never into a snapshot or a
  // recording); an empty text takes it away. Does not wait.
  virtual void showStatus(const std::string& text) = 0;
  // A write error has stopped the recording (the session's recording() is false already): shows
  // `text` in the message box of showMessage without waiting for it to be dismissed, and takes
  // the recording's check mark, title suffix and on-screen mark away. The video goes on. A
  // host without recording ignores it.
  virtual void recordingFailed(const std::string& text) { (void)text; }
};

}  // namespace lumora
