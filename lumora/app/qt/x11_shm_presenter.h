// Frames put straight into the window through the X server's shared-memory extension, past Qt's
// backing store: the copy into the backing store and Qt's flush of it take about a millisecond
// of each 1920 x 1080 frame's way to the screen. Available where Qt runs on X (Xwayland too) and
// the window takes 32-bit pixels of depth 24 in the order the screen rows hold them; elsewhere
// (Wayland, another pixel layout, a server without the extension) there is no presenter and
// the video is painted through Qt.
// Threading: the user-interface thread, except that rows may be let go of on any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "lumora/core/decoded_picture.h"

struct xcb_connection_t;

namespace lumora {

class X11ShmLink;
class ShmRows;

class X11ShmPresenter {
 public:
  // Null when Qt does not run on X or the server has no shared memory for its clients.
  static std::unique_ptr<X11ShmPresenter> create();
  explicit X11ShmPresenter(xcb_connection_t* connection);
  // Rows made by this presenter and still held elsewhere are unmapped when let go of; the
  // server keeps its share of them until Qt's connection closes.
  ~X11ShmPresenter();
  X11ShmPresenter(const X11ShmPresenter&) = delete;
  X11ShmPresenter& operator=(const X11ShmPresenter&) = delete;

  // Rows in memory shared with the server, `width` x `rows` pixels; null when none can be had
  // (the presenter then makes no more).
  std::shared_ptr<ScreenRows> makeRows(int width, int rows);
  // True when `rows` came from makeRows() of this presenter.
  bool owns(const ScreenRows& rows) const;
  // Puts the rows' pixels into `window` with their top-left corner at (x, y). False, and
  // nothing sent, when the window's pixels are not laid out as the rows are.
  bool put(const ScreenRows& rows, std::uint32_t window, int x, int y);
  // Returns once the server has read the rows of every put before: rows may be written again.
  void waitForPuts();

 private:
  bool takesRows(std::uint32_t window);
  std::unique_ptr<ShmRows> newRows(int width, int rows);

  xcb_connection_t* connection_;
  std::shared_ptr<X11ShmLink> link_;
  bool makesRows_ = true;
  std::uint32_t window_ = 0;  // the window last checked, with its depth and context
  bool windowTakesRows_ = false;
  std::uint8_t depth_ = 0;
  std::uint32_t context_ = 0;
  bool putPending_ = false;
  unsigned int pendingSequence_ = 0;  // the round trip sent after the last put
};

}  // namespace lumora
