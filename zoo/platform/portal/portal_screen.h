// The bot's screen on a Wayland desktop, through the desktop portal: pixels of the monitor the
// user shares (a screen cast over PipeWire, the pointer not drawn into it), the cursor and the
// left button through the portal's remote-desktop pointer. Coordinates are the stream's pixels.
// Every read is served from the newest frame, kept until a newer one comes (a screen cast sends
// frames only when the screen changes); a batch takes the newest frame once, at its start.
// Points outside the stream read as kInvalidColor.
// open() fails, with the reason, when there is no portal, the user refuses, or no frame comes
// within 5 s. A stream that ends later ends the process with a message on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zoo/core/screen.h"

namespace zoo {

class PortalScreen final : public Screen {
 public:
  // Opens a session of the portal on the session bus; the restore token is kept in the file
  // tokenFilePath() names.
  static std::unique_ptr<PortalScreen> open(std::string& error);
  ~PortalScreen() override;

  Color getPixel(int x, int y) override;
  void beginBatch(ScreenRect area) override;
  void endBatch() override;
  // The pointer's position from the stream's cursor metadata, on the stream's bounds; nothing
  // where the portal sends no metadata (or has sent none yet).
  std::optional<PointerReading> pointer() override;
  // A change reaches the stream some 30 to 60 ms after it is drawn, and mutter can hold a
  // frame back until the pointer's nudge after 100 ms of quiet (portal_screen.cpp); on a busy
  // machine both grow. Measured against the tile game on a headless GNOME session: at 160 ms,
  // 2 of 21 moves were still decided on a first redraw with eight tests running beside it; at
  // 250 ms none.
  int readLagMs() const override { return kReadLagMs; }
  static constexpr int kReadLagMs = 250;
  void setCursorPos(int x, int y) override;
  void leftButtonDown() override;
  void leftButtonUp() override;

  // The stream's size in pixels (of its newest frame).
  int width() const;
  int height() const;
  // Frames received so far, and a wait for one more (for measurements).
  std::uint64_t frameCount() const;
  bool waitForFrameAfter(std::uint64_t count, std::chrono::milliseconds timeout);

  struct State;

 private:
  explicit PortalScreen(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zoo
