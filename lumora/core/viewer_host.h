// The user-interface effects the receive thread asks for.
// Threading: called on the receive thread only. Every call except presentFrame() waits until the
// user-interface thread has carried it out (showMessage: until the box is dismissed); once the
// user interface is gone, every call returns at once and does nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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
  // Hands a decoded frame to the video control: BGR rows padded to 4 bytes, bottom-up when
  // `height` is positive, top-down when it is negative. Does not wait for the painting; the
  // pixels are copied before it returns. False when no drawing is prepared for this size.
  virtual bool presentFrame(std::span<const std::uint8_t> pixels, int width, int height) = 0;
};

}  // namespace lumora
