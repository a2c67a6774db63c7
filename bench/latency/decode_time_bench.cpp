// One frame's decode time on one thread against its restart-marker slices decoded side by
// side, on camera-like 4:2:0 frames. Run it under taskset to choose the cores:
//   taskset -c 0,1 build/bin/bench_slice_decode_time 1280x720 1920x1080 3840x2160
// Prints a Markdown table of medians in milliseconds; asserts nothing.
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "camera_frames.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/platform/turbojpeg/turbojpeg_codec.h"

namespace {

using latency::Bytes;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 30;
constexpr int kPasses = 4;

Bytes header(int width, int height, std::uint32_t compression) {
  lumora::BitmapInfoHeader h;
  h.biSize = lumora::kBitmapInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = compression;
  h.biSizeImage =
      compression ? 0 : std::uint32_t(lumora::paddedRowBytes24(width) * std::size_t(height));
  Bytes out(lumora::kBitmapInfoHeaderSize);
  lumora::serializeBitmapInfoHeader(h, out);
  return out;
}

double median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
  return times[times.size() / 2];
}

// Times each way of decoding on every frame of every pass, the ways taking turns frame by frame
// so that the machine's other load falls on all of them alike; the medians in milliseconds.
std::vector<double> medianMs(
    const std::vector<std::pair<const std::vector<Bytes>*, std::function<bool(const Bytes&)>>>&
        ways) {
  std::vector<std::vector<double>> times(ways.size());
  const std::size_t frames = ways.front().first->size();
  for (int pass = 0; pass < kPasses; ++pass)
    for (std::size_t n = 0; n < frames; ++n)
      for (std::size_t w = 0; w < ways.size(); ++w) {
        const Bytes& f = (*ways[w].first)[n];
        auto start = Clock::now();
        if (!ways[w].second(f)) std::fprintf(stderr, "a frame did not decode\n");
        times[w].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
  std::vector<double> out;
  for (auto& t : times) out.push_back(median(t));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sizes(argv + 1, argv + argc);
  if (sizes.empty()) sizes = {"1280x720", "1920x1080", "3840x2160"};
  std::printf(
      "| size | bytes a frame | one thread | one thread, restart markers | one thread's frames/s | "
      "with markers | slices side by side | speed-up |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const std::string& size : sizes) {
    int width = 0, height = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
      std::fprintf(stderr, "bad size %s (WxH)\n", size.c_str());
      return 2;
    }
    std::string error;
    auto pictures = latency::cameraPictures(width, height, kFrames, error);
    if (!pictures) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<Bytes> plain, marked;
    std::size_t bytes = 0;
    for (int n = 0; n < kFrames; ++n) {
      latency::stampCode((*pictures)[std::size_t(n)], width, height, std::uint8_t(n));
      plain.push_back(latency::encodeJpeg((*pictures)[std::size_t(n)], width, height, 0));
      marked.push_back(latency::encodeJpeg((*pictures)[std::size_t(n)], width, height, 1));
      bytes += plain.back().size();
    }

    tjhandle tj = tjInitDecompress();
    std::array<Bytes, 3> planes;
    std::array<int, 3> strides{};
    std::array<unsigned char*, 3> at{};
    for (int i = 0; i < 3; ++i) {
      strides[std::size_t(i)] = tjPlaneWidth(i, width, TJSAMP_420);
      planes[std::size_t(i)].resize(std::size_t(strides[std::size_t(i)]) *
                                    std::size_t(tjPlaneHeight(i, height, TJSAMP_420)));
      at[std::size_t(i)] = planes[std::size_t(i)].data();
    }
    auto wholeFrame = [&](const Bytes& f) {
      return tjDecompressToYUVPlanes(tj, f.data(), f.size(), at.data(), width, strides.data(),
                                     height, 0) == 0;
    };
    auto codec = lumora::makeTurboJpegCodec();
    auto session = codec->locate(header(width, height, lumora::fourcc('M', 'J', 'P', 'G')),
                                 header(width, height, 0));
    lumora::DecodedPicture picture;
    auto throughCodec = [&](const Bytes& f) {
      picture.useDib(width, height, true);
      return session->decode(f, picture);
    };
    auto ms = medianMs({{&plain, wholeFrame}, {&marked, wholeFrame}, {&marked, throughCodec}});
    const double one = ms[0], oneMarked = ms[1], sliced = ms[2];
    tjDestroy(tj);
    std::printf("| %d x %d | %zu | %.2f ms | %.2f ms | %.0f | %.0f | %.2f ms | %.2f |\n", width,
                height, bytes / std::size_t(kFrames), one, oneMarked, 1000 / one, 1000 / oneMarked,
                sliced, one / sliced);
    std::fflush(stdout);
  }
  return 0;
}
