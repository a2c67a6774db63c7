// Converts pictures of any FFmpeg pixel format into the viewer's output layout: BGR, 3 bytes a
// pixel, rows padded to 4 bytes, bottom-up or top-down, written straight into the caller's
// buffer. Keeps its conversion context from picture to picture.
// Threading: one writer per session, used on the session's thread.
#pragma once

#include <cstdint>
#include <span>

#include "lumora/platform/ffmpeg/libav_handles.h"

namespace lumora {

struct SourcePicture {
  const std::uint8_t* const* planes;  // as AVFrame::data; a palette in planes[1] for PAL8
  const int* strides;                 // as AVFrame::linesize; negative for bottom-up rows
  AVPixelFormat format;
  int width;
  int height;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
};

class DibWriter {
 public:
  // `pixels` must hold paddedRowBytes24(width) * height bytes; false if it does not or the
  // format cannot be converted.
  bool write(const SourcePicture& picture, std::span<std::uint8_t> pixels, bool bottomUp);

 private:
  SwsPtr sws_;
};

}  // namespace lumora
