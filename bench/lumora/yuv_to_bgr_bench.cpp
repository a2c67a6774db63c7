// FFmpeg's YCbCr pictures converted to BGR two ways on the same decoded frames: libswscale's
// fast path (the one the FFmpeg member used before, for widths that are a multiple of 16) and
// libyuv (what the member's pictures are converted with now). Prints frames a second for each
// and the largest difference of any byte between the two outputs, and the rate of the plane
// copy that decode() makes into the lent picture; asserts nothing.
// Usage: bench_yuv_to_bgr [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/platform/ffmpeg/dib_writer.h"
#include "lumora/platform/ffmpeg/ffmpeg_codec.h"
#include "tools/camserver/test_pattern.h"
#include "tools/camserver/video_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint8_t> outputFormatFor(const Bytes& in, int width, int height) {
  Bytes out(in.begin(), in.begin() + 40);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  put32(4, std::uint32_t(width));
  put32(8, std::uint32_t(height));
  out[14] = 24;
  out[15] = 0;
  put32(16, 0);
  put32(20, std::uint32_t(lumora::paddedRowBytes24(width) * std::size_t(height)));
  out.resize(in.size(), 0);
  return out;
}

void row(camserver::VideoCodec codec, const char* name, int w, int h, int repeat) {
  std::string error;
  auto encoder = camserver::VideoEncoder::open({codec, w, h, 30, 30}, error);
  if (!encoder) {
    std::printf("%s %dx%d: %s\n", name, w, h, error.c_str());
    return;
  }
  Bytes in(encoder->formatHeader().begin(), encoder->formatHeader().end());
  auto ffmpeg = lumora::makeFfmpegCodec();
  auto session = ffmpeg->locate(in, outputFormatFor(in, w, h));
  if (!session) {
    std::printf("%s %dx%d: no session\n", name, w, h);
    return;
  }
  constexpr int kFrames = 30;
  std::vector<lumora::DecodedPicture> pictures(kFrames);
  for (int n = 0; n < kFrames; ++n) {
    Bytes frame;
    if (!encoder->encode(camserver::testPattern(w, h, n), frame)) return;
    pictures[std::size_t(n)].useDib(w, h, true);
    if (!session->decode(frame, pictures[std::size_t(n)]) ||
        pictures[std::size_t(n)].layout() != lumora::PictureLayout::Yuv420) {
      std::printf("%s %dx%d: frame %d not decoded to 4:2:0 planes\n", name, w, h, n);
      return;
    }
  }
  const std::size_t stride = lumora::paddedRowBytes24(w);
  Bytes viaLibyuv(stride * std::size_t(h)), viaSwscale(stride * std::size_t(h));
  lumora::DibWriter writer;
  auto swscale = [&](const lumora::DecodedPicture& p) {
    const std::uint8_t* planes[4] = {p.plane(0), p.plane(1), p.plane(2), nullptr};
    int strides[4] = {p.planeStrides()[0], p.planeStrides()[1], p.planeStrides()[2], 0};
    lumora::SourcePicture source{planes,   strides,          AV_PIX_FMT_YUV420P,   p.width(),
                                 p.rows(), AVCOL_RANGE_MPEG, AVCOL_SPC_UNSPECIFIED};
    return writer.write(source, viaSwscale, true);
  };
  int largest = 0;
  for (const auto& p : pictures) {
    if (!p.toBgr(viaLibyuv, stride, true) || !swscale(p)) return;
    for (std::size_t i = 0; i < viaLibyuv.size(); ++i)
      largest = std::max(largest, std::abs(int(viaLibyuv[i]) - int(viaSwscale[i])));
  }
  auto rate = [&](auto&& convert) {
    const auto start = Clock::now();
    for (int r = 0; r < repeat; ++r)
      for (const auto& p : pictures) convert(p);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return double(repeat) * kFrames / s;
  };
  const double yuv =
      rate([&](const lumora::DecodedPicture& p) { p.toBgr(viaLibyuv, stride, true); });
  const double sws = rate(swscale);
  // What decode() adds to the decoder's own work: the planes copied into the lent picture.
  const Bytes from(lumora::paddedRowBytes24(w) * std::size_t(h));
  Bytes copy(from.size());
  const double copies =
      rate([&](const lumora::DecodedPicture&) { std::ranges::copy(from, copy.begin()); });
  std::printf("| %s | %d x %d | %.0f | %.0f | %.2f | %d | %.0f |\n", name, w, h, sws, yuv,
              yuv / sws, largest, copies);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
  camserver::quietCodecLog();
  std::printf(
      "| stream | size | swscale fast path frames/s | libyuv frames/s | ratio | largest "
      "difference | plane copies/s |\n|---|---|---|---|---|---|---|\n");
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
    row(camserver::VideoCodec::H264, "h264 camserver", w, h, repeat);
    row(camserver::VideoCodec::Mpeg4, "mpeg4 camserver", w, h, repeat);
  }
}
