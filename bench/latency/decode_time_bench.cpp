// One frame's decode time on one thread against its restart-marker slices decoded side by
// side, on camera-like 4:2:0 frames; then the viewer's display fed the frames unpaced through
// the TurboJPEG codec, every frame decoded and presented, in frames/s: on one thread, and with
// frames side by side (frames without markers) or slices (frames with them) on the processors
// the process may run on. Run it under taskset to choose the cores:
//   taskset -c 0,1 build/bin/bench_slice_decode_time 1280x720 1920x1080 3840x2160
// Prints two Markdown tables; asserts nothing.
#include <sched.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "camera_frames.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/decode_threads.h"
#include "lumora/core/display.h"
#include "lumora/core/frame_mailbox.h"
#include "lumora/platform/turbojpeg/turbojpeg_codec.h"

namespace {

using latency::Bytes;
using Clock = std::chrono::steady_clock;

// Thirty distinct frames, each decoded kPasses times, so every median below is taken over 120
// timings a way.
constexpr int kFrames = 30;
constexpr int kPasses = 4;

// Serialized bitmap header for the codec and display: 24 bits, one plane. biSizeImage is the
// padded 24-bit image size only for uncompressed (compression 0) and 0 for a fourcc such as MJPG.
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

// Takes its own copy and partly sorts it. For an even count it gives the upper middle: of 120
// timings, index 60.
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
  // The frame count comes from the first way, so every way's list must hold at least that many
  // frames.
  const std::size_t frames = ways.front().first->size();
  for (int pass = 0; pass < kPasses; ++pass)
    for (std::size_t n = 0; n < frames; ++n)
      for (std::size_t w = 0; w < ways.size(); ++w) {
        const Bytes& f = (*ways[w].first)[n];
        auto start = Clock::now();
        // A failed decode is reported but still timed and counted in the median.
        if (!ways[w].second(f)) std::fprintf(stderr, "a frame did not decode\n");
        times[w].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
  std::vector<double> out;
  for (auto& t : times) out.push_back(median(t));
  return out;
}

// A host that wants every picture and keeps the newest, as the video control's mailbox does.
class PresentingHost final : public lumora::ViewerHost {
 public:
  void setTitle(const std::string&) override {}
  void showMessage(const std::string&) override {}
  void moveVideoControl(int, int, int, int) override {}
  void sizeMainWindow(int, int) override {}
  bool beginDrawing(int, int) override { return true; }
  void endDrawing() override {}
  // Pictures are lent from the mailbox so the display can reuse the buffers the mailbox holds.
  std::shared_ptr<lumora::DecodedPicture> lendPicture() override { return mailbox_.lend(); }
  // Offering and then taking the newest at once stands in for an immediate paint, so the display
  // never sees a backlog of unpainted pictures.
  bool presentPicture(std::shared_ptr<lumora::DecodedPicture> picture, int, int) override {
    mailbox_.offer(std::move(picture));
    mailbox_.takeNewest();  // painted at once
    ++presented;
    return true;
  }
  // Always wanting a picture means the display is never told to skip one, so all frames are
  // decoded and presented.
  bool pictureWanted() override { return true; }
  void showStatus(const std::string&) override {}
  // Pictures presented so far; displayFramesPerSecond divides it by the elapsed time.
  std::atomic<int> presented{0};

 private:
  lumora::FrameMailbox mailbox_;
};

struct NoTrace final : lumora::TraceSink {
  void trace(std::string_view) override {}
};
// write fails, so no snapshot file is ever made; snapshotRequested also stays false below.
struct NoSnapshots final : lumora::SnapshotFileWriter {
  std::string fullPath(const std::string& name) override { return name; }
  bool write(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

// Frames/s of the display decoding `frames` kPasses times over, unpaced, on `threads`.
double displayFramesPerSecond(const std::vector<Bytes>& frames, int width, int height,
                              unsigned threads) {
  // One thread means the viewer's one-core path: no slices either.
  if (threads == 1) ::setenv(lumora::kDecodeThreadsVariable, "1", 1);
  // The variable is set only around making the codec and removed right after, so codecs made later
  // in this process see it unset.
  auto codec = lumora::makeTurboJpegCodec();
  ::unsetenv(lumora::kDecodeThreadsVariable);
  PresentingHost host;
  NoTrace trace;
  NoSnapshots snapshots;
  std::atomic<bool> snapshotRequested{false};
  // The timer covers building the display, the header and the display's teardown at the closing
  // brace, not only the frame calls.
  const auto start = Clock::now();
  {
    lumora::Display display({host, trace, *codec, snapshots, snapshotRequested, "127.0.0.1"});
    // Decode threads are chosen before the format header is applied.
    display.decodeFramesSideBySide(threads);
    lumora::Payload head = lumora::Payload::allocate(lumora::kBitmapInfoHeaderSize);
    // Same MJPG format header as the records feed sends, with the sizes of these frames.
    const Bytes h = header(width, height, lumora::fourcc('M', 'J', 'P', 'G'));
    std::copy(h.begin(), h.end(), head.bytes.get());
    display.ApplyFormatHeader(std::move(head));
    for (int pass = 0; pass < kPasses; ++pass)
      for (const Bytes& f : frames) {
        lumora::Payload p = lumora::Payload::allocate(std::uint32_t(f.size()));
        std::copy(f.begin(), f.end(), p.bytes.get());
        display.ShowFrame(std::move(p), false);
      }
  }  // every frame presented
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // For example, 120 frames presented in 0.5 s give 240 frames/s.
  return host.presented.load() / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sizes(argv + 1, argv + argc);
  struct Rates {
    int width, height;
    double plainOne, plainSide, markedOne, markedSide, turboJpeg;
  };
  std::vector<Rates> rates;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity set's size is the core count that taskset chose. If sched_getaffinity fails, one
  // core is assumed; decodeThreadCount then fixes the thread count used for the "side by side"
  // runs.
  const unsigned threads = lumora::decodeThreadCount(
      ::sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 1, nullptr);
  if (sizes.empty()) sizes = {"1280x720", "1920x1080", "3840x2160"};
  std::printf(
      "| size | bytes a frame | one thread | one thread, restart markers | one thread's frames/s | "
      "with markers | slices side by side | speed-up |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const std::string& size : sizes) {
    int width = 0, height = 0;
    // Sizes are given as WxH, for example 1920x1080. A bad size ends the program with status 2,
    // and a failure to get pictures ends it with status 1.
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
      // The code is stamped before both encodings, so both lists show the same pictures.
      // restartRows 1 puts a marker after every MCU row. The bytes column counts only the frames
      // without markers.
      latency::stampCode((*pictures)[std::size_t(n)], width, height, std::uint8_t(n));
      plain.push_back(latency::encodeJpeg((*pictures)[std::size_t(n)], width, height, 0));
      marked.push_back(latency::encodeJpeg((*pictures)[std::size_t(n)], width, height, 1));
      bytes += plain.back().size();
    }

    tjhandle tj = tjInitDecompress();
    std::array<Bytes, 3> planes;
    std::array<int, 3> strides{};
    std::array<unsigned char*, 3> at{};
    // Plane sizes for 4:2:0: at 1280 x 720 the Y plane is 1280 x 720, and the U and V planes are
    // 640 x 360 each.
    for (int i = 0; i < 3; ++i) {
      strides[std::size_t(i)] = tjPlaneWidth(i, width, TJSAMP_420);
      planes[std::size_t(i)].resize(std::size_t(strides[std::size_t(i)]) *
                                    std::size_t(tjPlaneHeight(i, height, TJSAMP_420)));
      at[std::size_t(i)] = planes[std::size_t(i)].data();
    }
    // Decodes into YUV planes with no colour conversion, on the calling thread: the plain
    // one-thread decode time.
    auto wholeFrame = [&](const Bytes& f) {
      return tjDecompressToYUVPlanes(tj, f.data(), f.size(), at.data(), width, strides.data(),
                                     height, 0) == 0;
    };
    auto codec = lumora::makeTurboJpegCodec();
    // Session decoding MJPG into an uncompressed 24-bit picture; throughCodec sends the frames
    // with markers down this path to time the slices decoded side by side.
    auto session = codec->locate(header(width, height, lumora::fourcc('M', 'J', 'P', 'G')),
                                 header(width, height, 0));
    lumora::DecodedPicture picture;
    auto throughCodec = [&](const Bytes& f) {
      picture.useDib(width, height, true);
      return session->decode(f, picture);
    };
    // The three ways take turns frame by frame: plain whole frames, marked whole frames, and
    // marked frames through the codec.
    auto ms = medianMs({{&plain, wholeFrame}, {&marked, wholeFrame}, {&marked, throughCodec}});
    const double one = ms[0], oneMarked = ms[1], sliced = ms[2];
    // tjDestroy runs only after medianMs returns, since the wholeFrame lambda uses `tj` until
    // then.
    tjDestroy(tj);
    // Speed-up is the one-thread time over the sliced time: 8 ms against 2 ms prints 4.00.
    // Frames/s is 1000 over the milliseconds.
    std::printf("| %d x %d | %zu | %.2f ms | %.2f ms | %.0f | %.0f | %.2f ms | %.2f |\n", width,
                height, bytes / std::size_t(kFrames), one, oneMarked, 1000 / one, 1000 / oneMarked,
                sliced, one / sliced);
    std::fflush(stdout);
    // Four display runs: plain and marked frames, each on one thread and on `threads`. The fifth
    // value, one thread's TurboJPEG rate, is the base for the ratios.
    rates.push_back({width, height, displayFramesPerSecond(plain, width, height, 1),
                     displayFramesPerSecond(plain, width, height, threads),
                     displayFramesPerSecond(marked, width, height, 1),
                     displayFramesPerSecond(marked, width, height, threads), 1000 / one});
  }
  std::printf(
      "\nThe display fed unpaced, every frame decoded and presented (frames/s; one thread "
      "against %u):\n\n",
      threads);
  std::printf(
      "| size | one thread | frames side by side | ratio to one core's TurboJPEG rate | "
      "one thread, restart markers | slices side by side | ratio |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  // Ratio is the display's side-by-side rate over one core's TurboJPEG rate: 250 against 125
  // frames/s prints 2.00.
  for (const Rates& r : rates)
    std::printf("| %d x %d | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f |\n", r.width, r.height,
                r.plainOne, r.plainSide, r.plainSide / r.turboJpeg, r.markedOne, r.markedSide,
                r.markedSide / r.turboJpeg);
  return 0;
}
