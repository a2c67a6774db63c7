// Frames of one PipeWire video stream (a screen cast), received on PipeWire's own thread and
// handed to the reading thread: the newest whole frame is kept until a newer one comes, since a
// screen cast sends frames only when the screen changes. Pointer positions from the stream's
// cursor metadata are kept too.
// Threading: the stream's thread writes; any one other thread calls the methods. The hand-off is
// a swap of buffers under one mutex; no pixel is shared between the threads.
// Fails (open() returns null) when PipeWire cannot be reached or the stream cannot be connected;
// a stream that errors or disconnects later is reported by ended().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zoo/platform/portal/frame_pixels.h"

namespace zoo {

struct StreamPoint {
  int x;
  int y;
  friend bool operator==(StreamPoint, StreamPoint) = default;
};

class PipeWireFrames {
 public:
  // Connects to the PipeWire remote on `fd` (taken over, also on failure; -1: the default
  // remote of the environment) and to the stream's node.
  static std::unique_ptr<PipeWireFrames> open(int fd, std::uint32_t node, std::string& error);
  ~PipeWireFrames();
  PipeWireFrames(const PipeWireFrames&) = delete;
  PipeWireFrames& operator=(const PipeWireFrames&) = delete;

  // The number of whole frames received so far.
  std::uint64_t frameCount() const;
  // Waits until more than `count` frames have been received; false on time-out or a stream that
  // ended.
  bool waitForFrameAfter(std::uint64_t count, std::chrono::milliseconds timeout);

  // Puts the newest frame into `frame` when one has come since the last call (true); `frame`'s
  // old buffer goes back to the stream for reuse. False leaves `frame` as it was.
  bool takeNewest(Frame& frame);

  // The pointer's position in stream pixels from the cursor metadata, when the stream has sent one.
  std::optional<StreamPoint> pointer() const;
  // Waits until the cursor metadata puts the pointer at `point`; false on time-out.
  bool waitForPointerAt(StreamPoint point, std::chrono::milliseconds timeout);

  // Why the stream stopped, when it has (an error, the compositor ending the cast).
  std::optional<std::string> ended() const;

  struct State;

 private:
  explicit PipeWireFrames(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// mutter loses the input of a new remote-desktop session until its virtual pointer is set up.
// This moves the pointer (with `move`) one pixel from where the cursor metadata puts it (to the
// stream's centre when it has none yet), again every 200 ms, until the metadata shows it there:
// from then on input arrives. False when that does not happen within `bound`.
bool awaitPointerInput(PipeWireFrames& frames, const std::function<void(StreamPoint)>& move,
                       int width, int height, std::chrono::milliseconds bound);

}  // namespace zoo
