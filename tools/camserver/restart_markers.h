// Restart markers put into a baseline JPEG frame without changing its picture: the frame's
// DCT coefficients are copied into a new frame that has a restart interval (DRI) and an RSTn
// marker after each interval. Decoders can then decode a frame's intervals side by side.
// The new frame has the standard Huffman tables and the original quantisation tables.
// Threading: no shared state; callable from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace camserver {

// How far apart the markers are: every `rows` MCU rows, or every `mcus` MCUs (one of the two).
struct RestartSpacing {
  int rows = 0;
  int mcus = 0;
  bool any() const { return rows > 0 || mcus > 0; }
};

inline constexpr int kMaxRestartMcus = 65535;  // the largest interval DRI can hold

// Replaces `out` with `jpeg` given restart markers. False (and `out` unspecified) when the
// frame cannot be read.
bool addRestartMarkers(std::span<const std::uint8_t> jpeg, RestartSpacing spacing,
                       std::vector<std::uint8_t>& out);

}  // namespace camserver
