// camserver's Cinepak and MS Video 1 streams, read from the real program and decoded with
// libavcodec's own decoders: every frame must show the picture camserver drew for it, across a
// size change, with the header's bit count telling the decoder what the frames hold.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "lumora/core/bitmap_info_header.h"
#include "stream_client.h"
#include "tools/camserver/test_pattern.h"

using namespace std::chrono_literals;

namespace {

// These deleters let unique_ptr release libavcodec and libswscale objects through their own free
// functions.
struct ContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// One libavcodec decoder for one format header, giving top-down BGR pictures.
class Decoder {
 public:
  // The format header supplies the width, height, bit count and fourcc tag, and the decoder relies
  // on the bit count to read MS Video 1's 16-bit frames. open() stays false when no decoder exists
  // for the id or when opening fails.
  Decoder(AVCodecID id, const lumora::BitmapInfoHeader& h) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return;
    ctx_.reset(avcodec_alloc_context3(codec));
    ctx_->width = h.biWidth;
    ctx_->height = h.biHeight;
    ctx_->bits_per_coded_sample = h.biBitCount;
    ctx_->codec_tag = h.biCompression;
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0) ctx_.reset();
  }
  bool open() const { return ctx_ != nullptr; }

  // One record is sent as one packet and one frame is taken back; a decoder that needs more input
  // counts as a failure here.
  std::optional<camserver::BgrPicture> decode(const std::vector<std::uint8_t>& payload) {
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (av_new_packet(packet.get(), int(payload.size())) < 0) return std::nullopt;
    std::copy(payload.begin(), payload.end(), packet->data);
    if (avcodec_send_packet(ctx_.get(), packet.get()) < 0) return std::nullopt;
    if (avcodec_receive_frame(ctx_.get(), frame.get()) < 0) return std::nullopt;
    camserver::BgrPicture out;
    out.width = frame->width;
    out.height = frame->height;
    out.bgr.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    // The conversion keeps the size and only changes the pixel format to packed BGR24. SWS_POINT
    // avoids any filtering, so the bytes stay comparable with the drawn pattern.
    std::unique_ptr<SwsContext, SwsFree> sws(
        sws_getContext(out.width, out.height, AVPixelFormat(frame->format), out.width, out.height,
                       AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
    if (!sws) return std::nullopt;
    std::uint8_t* dst[1] = {out.bgr.data()};
    // A stride of exactly width * 3 leaves no padding between rows, matching the layout of
    // BgrPicture.
    int dstStride[1] = {out.width * 3};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, out.height, dst, dstStride);
    return out;
  }

 private:
  std::unique_ptr<AVCodecContext, ContextFree> ctx_;
};

// Mean absolute difference per byte, over a's bytes. The caller checks the picture dimensions
// first, so both pictures have the same size.
double meanError(const camserver::BgrPicture& a, const camserver::BgrPicture& b) {
  double total = 0;
  for (std::size_t i = 0; i < a.bgr.size(); ++i) total += std::abs(int(a.bgr[i]) - int(b.bgr[i]));
  return total / double(a.bgr.size());
}

struct WindowsCodecCase {
  const char* name;
  std::uint32_t fourcc;
  std::uint16_t bitCount;
  AVCodecID decoder;
  double maxMeanError;
};

class WindowsCodecStream : public ::testing::TestWithParam<WindowsCodecCase> {};

// Ten frames with a resize after five give two format headers: five frames at 160x120, then five
// at 96x72.
TEST_P(WindowsCodecStream, EveryFrameDecodesToItsPictureAcrossAResize) {
  const WindowsCodecCase& c = GetParam();
  testsupport::ChildProcess server({CAMSERVER_BINARY, "--port", "0", "--no-files", "--codec",
                                    c.name, "--size", "160x120", "--rate", "max", "--frames", "10",
                                    "--resize-after", "5", "96x72"});
  ASSERT_TRUE(server.waitForOutput("listening on ", 10s)) << server.stderrText();
  camserver::testing::StreamClient viewer(
      camserver::testing::portFromLine(server.stdoutText(), "listening on "));
  ASSERT_TRUE(viewer.connected());

  std::unique_ptr<Decoder> decoder;
  int width = 0, height = 0, frameNumber = 0, headers = 0;
  while (auto record = viewer.readRecord()) {
    // Records under 500 bytes are format headers. Each header replaces the decoder and the
    // expected size, so the frames after a resize are decoded with the new header.
    if (record->size() < 500) {
      auto h = lumora::parseBitmapInfoHeader(*record);
      ASSERT_TRUE(h);
      EXPECT_EQ(h->biCompression, c.fourcc);
      EXPECT_EQ(h->biBitCount, c.bitCount);
      width = h->biWidth;
      height = h->biHeight;
      decoder = std::make_unique<Decoder>(c.decoder, *h);
      ASSERT_TRUE(decoder->open());
      ++headers;
      continue;
    }
    ASSERT_TRUE(decoder) << "a frame before any header";
    auto picture = decoder->decode(*record);
    ASSERT_TRUE(picture) << "frame " << frameNumber;
    ASSERT_EQ(picture->width, width);
    ASSERT_EQ(picture->height, height);
    // The frame number keeps counting across the resize, so frame 5 is compared with the pattern
    // drawn for frame 5 at 96x72.
    double own = meanError(*picture, camserver::testPattern(width, height, frameNumber));
    EXPECT_LT(own, c.maxMeanError) << "frame " << frameNumber;
    // The moving box and the digits make each frame differ from the one before.
    if (frameNumber > 0) {
      // The picture must be closer to its own pattern than to the previous frame's, which shows
      // the stream is not repeating an old frame.
      EXPECT_LT(own, meanError(*picture, camserver::testPattern(width, height, frameNumber - 1)))
          << "frame " << frameNumber;
    }
    ++frameNumber;
  }
  // The loop ends when the server closes the connection after the 10th frame.
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(frameNumber, 10);
  EXPECT_EQ(width, 96);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, WindowsCodecStream,
    ::testing::Values(WindowsCodecCase{"cinepak", lumora::fourcc('c', 'v', 'i', 'd'), 24,
                                       AV_CODEC_ID_CINEPAK, 6.0},
                      WindowsCodecCase{"msvideo1", lumora::fourcc('M', 'S', 'V', 'C'), 16,
                                       AV_CODEC_ID_MSVIDEO1, 8.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
