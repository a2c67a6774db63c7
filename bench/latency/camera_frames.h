// Camera-like test frames for the latency benchmarks: FFmpeg's testsrc2 picture under moving
// noise, read from the ffmpeg program as RGB, each frame's number stamped into its top-left
// corner as a row of black and white cells, and encoded by TurboJPEG as 4:2:0 JPEG, with or
// without restart markers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace latency {

using Bytes = std::vector<std::uint8_t>;

// The frame code: kCodeBits cells of kCellSize pixels from the top-left corner, most
// significant bit first, white for 1; a black cell before and a white cell after frame them.
inline constexpr int kCodeBits = 16;
inline constexpr int kCellSize = 16;
inline constexpr int kCodeWidth = (kCodeBits + 2) * kCellSize;

// `count` RGB pictures of width x height from ffmpeg's testsrc2 with noise; nothing (and the
// reason in `error`) when ffmpeg cannot be run.
std::optional<std::vector<Bytes>> cameraPictures(int width, int height, int count,
                                                 std::string& error);

// Draws `code` into the RGB picture.
void stampCode(Bytes& rgb, int width, int height, std::uint16_t code);

// Reads the code from BGRA (or BGRX) pixels of the top-left kCodeWidth x kCellSize area, rows
// of `stride` bytes; nothing when the area does not show a whole code.
std::optional<std::uint16_t> readCode(const std::uint8_t* bgra, std::size_t stride);

// 4:2:0 JPEG at quality 85; with a restart marker after every `restartRows` MCU rows when
// that is above 0.
Bytes encodeJpeg(const Bytes& rgb, int width, int height, int restartRows);

}  // namespace latency
