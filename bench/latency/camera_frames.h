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

// The frame code: the frame's number (a byte) and its complement in kCodeBits cells of
// kCellSize pixels from the top-left corner, most significant bit first, white for 1; a black
// cell before and a white cell after frame them. The complement tells a code from a picture.
inline constexpr int kCodeBits = 16;
inline constexpr int kCellSize = 16;
inline constexpr int kCodeWidth = (kCodeBits + 2) * kCellSize;

// `count` RGB pictures of width x height from ffmpeg's testsrc2 with noise; nothing (and the
// reason in `error`) when ffmpeg cannot be run.
std::optional<std::vector<Bytes>> cameraPictures(int width, int height, int count,
                                                 std::string& error);

// Draws the code of `number` into the RGB picture.
void stampCode(Bytes& rgb, int width, int height, std::uint8_t number);

// Reads the code from BGRA (or BGRX) pixels of the top-left kCodeWidth x kCellSize area, rows
// of `stride` bytes: the frame's number, or nothing when the area does not show a whole code.
std::optional<std::uint8_t> readCode(const std::uint8_t* bgra, std::size_t stride);

// 4:2:0 JPEG at quality 85; with a restart marker after every `restartRows` MCU rows when
// that is above 0.
Bytes encodeJpeg(const Bytes& rgb, int width, int height, int restartRows);

}  // namespace latency
