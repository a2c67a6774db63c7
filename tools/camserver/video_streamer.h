// The video side for one viewer: a format header record, then frame records of the moving
// test pattern, paced at the frame rate (or as fast as the viewer takes them).
// Records: a 4-byte little-endian length, then the payload.
// Threading: one call per viewer connection, on that viewer's own thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/camserver/stop_signal.h"
#include "tools/camserver/video_encoder.h"

namespace camserver {

struct StreamSettings {
  VideoCodec codec = VideoCodec::Mjpeg;
  int width = 640;
  int height = 480;
  std::optional<int> framesPerSecond = 30;  // nothing: as fast as the viewer takes them
  std::optional<std::int64_t> frameLimit;   // close the connection after this many frames
  // After this many frames, a new header of the new size and frames of that size.
  std::optional<std::int64_t> resizeAfter;
  int resizeWidth = 0;
  int resizeHeight = 0;
  RestartSpacing restart{};  // MJPEG: restart markers in every frame
  std::string dumpDir;       // when set, each source picture is written there as a BMP file
};

struct StreamOutcome {
  std::int64_t framesSent = 0;
  std::string reason;  // why the stream ended
};

StreamOutcome streamToViewer(int fd, const StreamSettings& settings, const StopSignal& stop);

// Appends one record (length and payload) to `out`.
void appendRecord(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> payload);

}  // namespace camserver
