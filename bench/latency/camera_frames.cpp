/*
 * Makes and reads the benchmarks' numbered test frames. cameraPictures pipes raw RGB pictures out
 * of an ffmpeg child process. stampCode paints a frame number into a picture's top-left rows
 * before encodeJpeg compresses it with TurboJPEG, so the code travels inside the JPEG. encodeJpeg
 * can also pass the result through camserver's restart-marker step. readCode reads the number back
 * from BGRA screen pixels and gives nothing unless both framing cells, every bit cell and the
 * complement byte agree.
 */
#include "camera_frames.h"

#include <turbojpeg.h>

#include <cstdio>
#include <memory>

#include "tools/camserver/restart_markers.h"

namespace latency {

namespace {

// Deleter that closes the stream with pclose, which also waits for ffmpeg, on every return path
// including the error ones.
struct PipeClose {
  void operator()(std::FILE* f) const { ::pclose(f); }
};

}  // namespace

std::optional<std::vector<Bytes>> cameraPictures(int width, int height, int count,
                                                 std::string& error) {
  // Asks for exactly `count` frames of rgb24 on stdout, with noise that changes from frame to
  // frame, and keeps ffmpeg's own logging to errors only.
  const std::string command =
      "ffmpeg -loglevel error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
      std::to_string(height) + ":rate=30,noise=alls=16:allf=t -frames:v " + std::to_string(count) +
      " -f rawvideo -pix_fmt rgb24 -";
  std::unique_ptr<std::FILE, PipeClose> pipe(::popen(command.c_str(), "r"));
  if (!pipe) {
    error = "cannot run ffmpeg";
    return std::nullopt;
  }
  std::vector<Bytes> pictures;
  // Three bytes a pixel with no row padding, as rgb24 is laid out: 640 x 480 gives 921600 bytes a
  // picture.
  const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
  for (int i = 0; i < count; ++i) {
    Bytes rgb(size);
    // popen succeeds as long as the shell starts, so a missing ffmpeg shows up here as a short
    // read rather than at popen.
    if (std::fread(rgb.data(), 1, size, pipe.get()) != size) {
      error = "ffmpeg gave " + std::to_string(i) + " of " + std::to_string(count) +
              " pictures (is ffmpeg installed? bench/latency/setup.sh)";
      return std::nullopt;
    }
    pictures.push_back(std::move(rgb));
  }
  return pictures;
}

void stampCode(Bytes& rgb, int width, int height, std::uint8_t number) {
  // Number in the high byte, its complement in the low byte: number 5 gives 0x05FA.
  const unsigned code = unsigned(number) << 8 | (~unsigned(number) & 0xff);
  // Cell 0 is black, cells 1 to 16 carry the code from its top bit down (cell 1 shifts by 15), and
  // cell 17 is white.
  for (int cell = 0; cell < kCodeBits + 2; ++cell) {
    bool white = cell == kCodeBits + 1 ||
                 (cell >= 1 && cell <= kCodeBits && (code >> (kCodeBits - cell) & 1));
    // Loops are clipped to the picture, so a picture narrower than kCodeWidth (288) or shorter
    // than a cell is not written past.
    for (int y = 0; y < kCellSize && y < height; ++y)
      for (int x = cell * kCellSize; x < (cell + 1) * kCellSize && x < width; ++x) {
        std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
        p[0] = p[1] = p[2] = white ? 255 : 0;
      }
  }
}

std::optional<std::uint8_t> readCode(const std::uint8_t* bgra, std::size_t stride) {
  // The centre pixel of each cell; grey in between means a frame half drawn.
  auto level = [&](int cell) {
    // Samples row 8 of the area and the middle column of the cell, 4 bytes a pixel; averaging the
    // three colour bytes makes their order irrelevant.
    const std::uint8_t* p = bgra + std::size_t(kCellSize / 2) * stride +
                            std::size_t(cell * kCellSize + kCellSize / 2) * 4;
    return (int(p[0]) + p[1] + p[2]) / 3;
  };
  // The framing must read clearly: the black cell at 64 or below, the white cell at 192 or above.
  if (level(0) > 64 || level(kCodeBits + 1) < 192) return std::nullopt;
  unsigned code = 0;
  for (int cell = 1; cell <= kCodeBits; ++cell) {
    const int v = level(cell);
    if (v > 64 && v < 192) return std::nullopt;
    code = code << 1 | (v >= 192 ? 1u : 0u);
  }
  // With 0x05FA, ~code & 0xff is 0x05, which equals the high byte, so 5 is returned; a random
  // picture rarely passes this check.
  if ((code >> 8) != (~code & 0xff)) return std::nullopt;
  return std::uint8_t(code >> 8);
}

Bytes encodeJpeg(const Bytes& rgb, int width, int height, int restartRows) {
  tjhandle tj = tjInitCompress();
  unsigned char* data = nullptr;
  unsigned long size = 0;
  Bytes out;
  // Row pitch 0 lets TurboJPEG take width * 3. If compression fails, `out` stays empty and is
  // returned as is.
  if (tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &data, &size, TJSAMP_420, 85, 0) == 0)
    out.assign(data, data + size);
  tjFree(data);
  tjDestroy(tj);
  // Markers are added only to a JPEG that was made. If addRestartMarkers fails, the JPEG without
  // markers is returned.
  if (restartRows > 0 && !out.empty()) {
    Bytes marked;
    if (camserver::addRestartMarkers(out, {restartRows, 0}, marked)) out = std::move(marked);
  }
  return out;
}

}  // namespace latency
