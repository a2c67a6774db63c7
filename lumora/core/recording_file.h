// The file of a recording: an AVI file with one video stream that holds the frames as received.
// Every implementation keeps one promise: a file cut short (the process killed, the power gone)
// still plays up to at most one second before the cut. Each frame goes to the system as it is
// written, flush() makes everything written durable (the recorder calls it at least once a
// second of the stream), and the file reads without its index or trailer at any moment.
// Threading: made, used and destroyed on the receive thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "lumora/core/recording_format.h"

namespace lumora {

// The time base of every recording: ticks of 10 ms. A frame's time is its arrival time in
// ticks since the file's first frame; ticks without a frame are empty (repeat the frame before).
inline constexpr int kRecordingTicksPerSecond = 100;

class RecordingFile {
 public:
  // A file not closed is left as written so far: it plays without its index.
  virtual ~RecordingFile() = default;
  // Writes one frame byte for byte at `tick` (0 for the first frame, then strictly increasing);
  // `key`: a player can start at it. False on a write error; the file then stays as it was
  // after the last frame written in full, and takes no more writes.
  virtual bool write(std::span<const std::uint8_t> frame, std::int64_t tick, bool key) = 0;
  // Makes what has been written durable on the disk. False on a write error.
  virtual bool flush() = 0;
  // Completes the file (index, lengths) and closes it. False on a write error: what was
  // written before still plays.
  virtual bool close() = 0;
};

struct RecordingOpen {
  std::unique_ptr<RecordingFile> file;  // null when the file could not be made
  bool nameTaken = false;               // null because a file of that name is already there
};

// The folder recordings go to: the snapshot folder.
class RecordingFolder {
 public:
  virtual ~RecordingFolder() = default;
  // The full path of `fileName` in the folder.
  virtual std::string fullPath(const std::string& fileName) = 0;
  // Makes `fileName` (a plain name, no folder) as a new file, never replacing one, and starts a
  // recording of `format` in it.
  virtual RecordingOpen create(const std::string& fileName, const RecordingFormat& format) = 0;
};

}  // namespace lumora
