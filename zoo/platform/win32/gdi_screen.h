// The bot's screen on Windows: GetPixel on the screen device context (GetDC(NULL), held for the
// screen's life), the cursor with SetCursorPos, the left button with mouse_event.
// A batch is served from one BitBlt of the area into a 32-bit DIB section, converted to the
// COLORREF values GetPixel gives; where that copy cannot be made, the batch's reads go to
// GetPixel one by one. Points off the virtual screen read as kInvalidColor, in a batch too.
// The pointer is GetCursorPos, its screen the monitor it is on.
#pragma once

#include <memory>
#include <string>

#include "zoo/core/screen.h"

namespace zoo {

class GdiScreen final : public Screen {
 public:
  // The screen device context; null with the reason in `error` when GetDC(NULL) fails.
  static std::unique_ptr<GdiScreen> open(std::string& error);
  ~GdiScreen() override;

  Color getPixel(int x, int y) override;
  void beginBatch(ScreenRect area) override;
  void endBatch() override;
  std::optional<PointerReading> pointer() override;
  // Every read is of the live screen.
  int readLagMs() const override { return 0; }
  void setCursorPos(int x, int y) override;
  void leftButtonDown() override;
  void leftButtonUp() override;

  // True while a batch is served from its copy rather than by GetPixel.
  bool batchCopied() const;

  struct State;

 private:
  explicit GdiScreen(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zoo
