// JPEG frames of every kind through the members that take Motion JPEG: each chroma subsampling,
// baseline and progressive, widths 1 to 70 against inaccessible pages; lossless JPEG, which
// TurboJPEG refuses, decoded by the chain's fallback; cut and garbage frames through the display
// with the trace lines they give.
#include <gtest/gtest.h>
#include <turbojpeg.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bgra_check.h"
#include "codec_members.h"
#include "fakes.h"
#include "guarded_memory.h"
#include "lumora/core/display.h"
#include "picture_compare.h"
#include "test_formats.h"

namespace lumora {
namespace {

using lumora::testing::CodecMember;
using testsupport::GuardedMemory;
using Bytes = std::vector<std::uint8_t>;

const std::uint32_t kMjpg = lumora::fourcc('M', 'J', 'P', 'G');

struct TjFree {
  void operator()(void* h) const { tjDestroy(h); }
};

// The picture as a JPEG from TurboJPEG's encoder, at quality 95.
Bytes encodeJpeg(const camserver::BgrPicture& picture, int subsampling, bool progressive) {
  std::unique_ptr<void, TjFree> encoder(tjInitCompress());
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
  if (!encoder || tjCompress2(encoder.get(), picture.bgr.data(), picture.width, 0, picture.height,
                              TJPF_BGR, &jpeg, &size, subsampling, 95, flags) != 0)
    return {};
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// The picture as a lossless JPEG of BGR samples from FFmpeg's ljpeg encoder.
Bytes encodeLosslessJpeg(const camserver::BgrPicture& picture) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_LJPEG);
  if (!codec) return {};
  std::unique_ptr<AVCodecContext, CodecContextFree> c(avcodec_alloc_context3(codec));
  c->width = picture.width;
  c->height = picture.height;
  c->pix_fmt = AV_PIX_FMT_BGR24;
  c->time_base = {1, 30};
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return {};
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_BGR24;
  frame->width = picture.width;
  frame->height = picture.height;
  Bytes out;
  if (av_frame_get_buffer(frame, 0) == 0) {
    for (int y = 0; y < picture.height; ++y)
      std::memcpy(frame->data[0] + y * frame->linesize[0], picture.row(y), picture.width * 3);
    AVPacket* packet = av_packet_alloc();
    if (avcodec_send_frame(c.get(), frame) == 0 && avcodec_receive_packet(c.get(), packet) == 0)
      out.assign(packet->data, packet->data + packet->size);
    av_packet_free(&packet);
  }
  av_frame_free(&frame);
  return out;
}

struct Subsampling {
  const char* name;
  int tj;
};
const Subsampling kSubsamplings[] = {{"444", TJSAMP_444}, {"422", TJSAMP_422},
                                     {"420", TJSAMP_420}, {"440", TJSAMP_440},
                                     {"411", TJSAMP_411}, {"gray", TJSAMP_GRAY}};

class JpegFrames : public ::testing::TestWithParam<const CodecMember*> {
 protected:
  std::unique_ptr<lumora::Codec> codec_ = GetParam()->make();
};

// Every width from 1 to 70, both row orders, the frame and the output each against an
// inaccessible page at either end: a read or write outside them crashes the test.
TEST_P(JpegFrames, EverySubsamplingAndWidthDecodesInsideItsBuffers) {
  for (const Subsampling& s : kSubsamplings) {
    for (bool progressive : {false, true}) {
      for (int w = 1; w <= 70; ++w) {
        const int h = 9;
        const auto source = camserver::testPattern(w, h, w);
        const Bytes jpeg = encodeJpeg(source, s.tj, progressive);
        ASSERT_FALSE(jpeg.empty());
        for (int outHeight : {h, -h}) {
          SCOPED_TRACE(std::string(s.name) + (progressive ? " progressive" : "") + " width " +
                       std::to_string(w) + " height " + std::to_string(outHeight));
          auto in = lumora::testing::headerRecord(w, h, 24, kMjpg);
          auto session = codec_->locate(in, lumora::testing::outputFormatFor(in, outHeight));
          ASSERT_TRUE(session);
          for (auto against : {GuardedMemory::Against::End, GuardedMemory::Against::Start}) {
            GuardedMemory frame(jpeg.size(), against);
            GuardedMemory pixels(lumora::testing::outputBytes(w, outHeight), against);
            ASSERT_TRUE(frame.valid() && pixels.valid());
            frame.fill(jpeg);
            ASSERT_TRUE(session->decompress(frame.span(), pixels.span()));
            // Only full chroma keeps the colours of bars a few pixels wide; its error bound is
            // loose, a wrong row order or a shifted row is far beyond it.
            if (s.tj == TJSAMP_444) {
              EXPECT_LT(testsupport::compare(source, pixels.span(), outHeight > 0).mean, 12.0);
            }
          }
        }
      }
    }
  }
}

TEST_P(JpegFrames, ProgressiveFramesDecodeLikeBaselineOnes) {
  const int w = 320, h = 240;
  const auto source = camserver::testPattern(w, h, 3);
  auto in = lumora::testing::headerRecord(w, h, 24, kMjpg);
  auto session = codec_->locate(in, lumora::testing::outputFormatFor(in));
  ASSERT_TRUE(session);
  for (const Subsampling& s : kSubsamplings) {
    if (s.tj == TJSAMP_GRAY) continue;
    SCOPED_TRACE(s.name);
    Bytes baseline(lumora::testing::outputBytes(w, h)), progressive(baseline.size());
    ASSERT_TRUE(session->decompress(encodeJpeg(source, s.tj, false), baseline));
    ASSERT_TRUE(session->decompress(encodeJpeg(source, s.tj, true), progressive));
    EXPECT_LT(testsupport::compare(source, progressive, true).mean, 5.0);
    EXPECT_EQ(progressive, baseline);
  }
}

// The picture a session decodes to (planes, for TurboJPEG's common subsamplings) is converted
// where it is seen: into an output against an inaccessible page, in either row order, with the
// pixels of a decompress() of the same frame within a few levels.
TEST_P(JpegFrames, DecodedPicturesConvertInsideTheirBuffersToTheDecompressedPixels) {
  int largestDifference = 0;
  for (const Subsampling& s : kSubsamplings) {
    for (int w = 1; w <= 70; ++w) {
      const int h = 7;
      const auto source = camserver::testPattern(w, h, w + 1);
      const Bytes jpeg = encodeJpeg(source, s.tj, false);
      for (int outHeight : {h, -h}) {
        SCOPED_TRACE(std::string(s.name) + " width " + std::to_string(w) + " height " +
                     std::to_string(outHeight));
        auto in = lumora::testing::headerRecord(w, h, 24, kMjpg);
        auto session = codec_->locate(in, lumora::testing::outputFormatFor(in, outHeight));
        ASSERT_TRUE(session);
        Bytes direct(lumora::testing::outputBytes(w, h), 0);
        ASSERT_TRUE(session->decompress(jpeg, direct));
        lumora::DecodedPicture picture;
        picture.useDib(w, h, outHeight > 0);
        ASSERT_TRUE(session->decode(jpeg, picture));
        const std::size_t stride = lumora::paddedRowBytes24(w);
        for (auto against : {GuardedMemory::Against::End, GuardedMemory::Against::Start}) {
          GuardedMemory out(stride * h, against);
          ASSERT_TRUE(out.valid());
          ASSERT_TRUE(picture.toBgr(out.span(), stride, outHeight > 0));
          for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i) {
              const int d = std::abs(int(out.span()[std::size_t(y) * stride + std::size_t(i)]) -
                                     int(direct[std::size_t(y) * stride + std::size_t(i)]));
              largestDifference = std::max(largestDifference, d);
              ASSERT_LE(d, 2) << "row " << y << " byte " << i;
            }
        }
        lumora::testing::expectBgraLikeBgr(picture, outHeight > 0);
      }
    }
  }
  std::printf("largest difference between a converted picture and decompress(): %d\n",
              largestDifference);
}

INSTANTIATE_TEST_SUITE_P(
    Members, JpegFrames,
    ::testing::ValuesIn(lumora::testing::membersDecoding(camserver::VideoCodec::Mjpeg)),
    [](const auto& info) { return info.param->name; });

TEST(LosslessJpeg, TurboJpegRefusesItAndTheChainDecodesItThroughFfmpeg) {
  const int w = 64, h = 48;
  const auto source = camserver::testPattern(w, h, 1);
  const Bytes jpeg = encodeLosslessJpeg(source);
  ASSERT_FALSE(jpeg.empty());
  Bytes padded = jpeg;
  padded.resize(std::max<std::size_t>(padded.size(), 500), 0);
  auto in = lumora::testing::headerRecord(w, h, 24, kMjpg);
  auto out = lumora::testing::outputFormatFor(in);
  Bytes pixels(lumora::testing::outputBytes(w, h));

  auto turbo = lumora::makeTurboJpegCodec()->locate(in, out);
  ASSERT_TRUE(turbo);
  EXPECT_FALSE(turbo->decompress(padded, pixels));

  auto chain = lumora::makeCodecChain();
  auto session = chain->locate(in, out);
  ASSERT_TRUE(session);
  for (int n = 0; n < 3; ++n) {  // the fallback session is kept from frame to frame
    std::fill(pixels.begin(), pixels.end(), 0);
    ASSERT_TRUE(session->decompress(padded, pixels)) << "frame " << n;
    EXPECT_LT(testsupport::compare(source, pixels, true).mean, 0.5);
  }
}

TEST(CutJpeg, TurboJpegDecodesTheReadablePartWithAWarningAndCountsItDecoded) {
  const int w = 320, h = 240;
  const auto source = camserver::testPattern(w, h, 2);
  const Bytes jpeg = encodeJpeg(source, TJSAMP_420, false);
  const Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 3 / 4));
  auto in = lumora::testing::headerRecord(w, h, 24, kMjpg);
  auto session = lumora::makeTurboJpegCodec()->locate(in, lumora::testing::outputFormatFor(in, -h));
  ASSERT_TRUE(session);
  Bytes pixels(lumora::testing::outputBytes(w, h), 0);
  ASSERT_TRUE(session->decompress(cut, pixels));
  // The top rows, which were in the frame, are the picture's.
  camserver::BgrPicture top = source;
  top.height = 40;
  top.bgr.resize(std::size_t(w) * 40 * 3);
  EXPECT_LT(
      testsupport::compare(top, std::span(pixels).first(lumora::paddedRowBytes24(w) * 40), false)
          .mean,
      3.0);
}

// The display with the real chain: what the trace shows for each kind of frame.
struct DisplayWithChain {
  lumora::testing::EventLog log;
  lumora::testing::RecordingTrace trace{log};
  lumora::testing::FakeHost host{log};
  lumora::testing::FakeSnapshotWriter writer{log};
  std::atomic<bool> snapshotRequested{false};
  std::unique_ptr<lumora::Codec> codec = lumora::makeCodecChain();
  lumora::Display display{{host, trace, *codec, writer, snapshotRequested, "127.0.0.1"}};

  std::vector<std::string> traceOf(const Bytes& frame) {
    const std::size_t before = log.only("trace:").size();
    display.ShowFrame(lumora::testing::payloadOf(frame));
    auto lines = log.only("trace:");
    return {lines.begin() + long(before), lines.end()};
  }
};

TEST(JpegThroughTheDisplay, OnlyFramesNoMemberDecodesWriteTheFailureLine) {
  const int w = 64, h = 48;
  const auto source = camserver::testPattern(w, h, 0);
  auto pad = [](Bytes b) {
    b.resize(std::max<std::size_t>(b.size(), 500), 0);
    return b;
  };
  const Bytes good = pad(encodeJpeg(source, TJSAMP_422, false));
  const Bytes lossless = pad(encodeLosslessJpeg(source));
  const Bytes cut = pad(Bytes(good.begin(), good.begin() + long(good.size() / 2)));
  Bytes garbage(800);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = std::uint8_t(i * 37 + 11);

  DisplayWithChain d;
  ASSERT_TRUE(d.display.ApplyFormatHeader(
      lumora::testing::payloadOf(lumora::testing::headerRecord(w, h, 24, kMjpg))));
  const std::vector<std::string> decoded = {"trace:received a frame\n"};
  const std::vector<std::string> failed = {"trace:received a frame\n", "trace:Decompress error\n"};
  EXPECT_EQ(d.traceOf(good), decoded);
  EXPECT_EQ(d.traceOf(lossless), decoded);
  EXPECT_EQ(d.traceOf(cut), decoded);
  EXPECT_EQ(d.traceOf(garbage), failed);
  EXPECT_EQ(d.traceOf(std::vector<std::uint8_t>(600, 0)), failed);
  EXPECT_EQ(d.traceOf(good), decoded);
  ASSERT_EQ(d.host.frames.size(), 6u);
  EXPECT_LT(testsupport::compare(source, d.host.frames[1].pixels, true).mean, 0.5);
  EXPECT_LT(testsupport::compare(source, d.host.frames[0].pixels, true).mean, 6.0);
  // The same frame after the failures decodes as before: the same member, the same pixels.
  EXPECT_EQ(d.host.frames[5].pixels, d.host.frames[0].pixels);
  // A failed frame is drawn from zeros, not from the picture before it.
  EXPECT_EQ(std::count(d.host.frames[3].pixels.begin(), d.host.frames[3].pixels.end(), 0),
            long(d.host.frames[3].pixels.size()));
}

}  // namespace

namespace {

// A host whose video control never paints: it keeps every picture it is handed, unconverted.
class UnpaintedHost : public lumora::testing::FakeHost {
 public:
  using FakeHost::FakeHost;
  std::shared_ptr<lumora::DecodedPicture> lendPicture() override {
    return std::make_shared<lumora::DecodedPicture>();
  }
  bool presentPicture(std::shared_ptr<lumora::DecodedPicture> picture, int, int) override {
    pictures.push_back(std::move(picture));
    return true;
  }
  std::vector<std::shared_ptr<lumora::DecodedPicture>> pictures;
};

class UnpaintedFrames : public ::testing::TestWithParam<camserver::VideoCodec> {};

// Frames that are never painted are still each decoded, in order, and a snapshot requested at
// any moment holds the first frame decoded after the request; for H.264 also the frames between
// keyframes, which refer to pictures nobody converted.
TEST_P(UnpaintedFrames, AreAllDecodedAndASnapshotHoldsTheFirstFrameAfterTheRequest) {
  const int w = 160, h = 120, frames = 24;
  if (!camserver::canEncode(GetParam())) GTEST_SKIP() << "no encoder";
  for (int requestAt : {0, 5, 23}) {
    SCOPED_TRACE("request before frame " + std::to_string(requestAt));
    std::string error;
    // A keyframe every 10 frames; JPEG frames are all keyframes.
    auto encoder = camserver::VideoEncoder::open({GetParam(), w, h, 30, 10}, error);
    ASSERT_TRUE(encoder) << error;
    const Bytes header(encoder->formatHeader().begin(), encoder->formatHeader().end());
    lumora::testing::EventLog log;
    lumora::testing::RecordingTrace trace{log};
    UnpaintedHost host{log};
    lumora::testing::FakeSnapshotWriter writer{log};
    std::atomic<bool> snapshotRequested{false};
    auto codec = lumora::makeCodecChain();
    lumora::Display display{{host, trace, *codec, writer, snapshotRequested, "127.0.0.1"}};
    ASSERT_TRUE(display.ApplyFormatHeader(lumora::testing::payloadOf(header)));
    for (int n = 0; n < frames; ++n) {
      Bytes frame;
      ASSERT_TRUE(encoder->encode(camserver::testPattern(w, h, n), frame));
      if (n == requestAt) snapshotRequested = true;
      display.ShowFrame(lumora::testing::payloadOf(frame));
    }
    const auto lines = log.only("trace:");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "trace:received a frame\n"), frames);
    EXPECT_TRUE(log.only("trace:Decompress error").empty());
    ASSERT_EQ(host.pictures.size(), std::size_t(frames));
    for (int n = 0; n < frames; ++n) {
      EXPECT_EQ(host.pictures[std::size_t(n)]->sequence(), std::uint64_t(n));
      // camserver's 4:2:0 frames stay planes until someone looks at them.
      EXPECT_EQ(host.pictures[std::size_t(n)]->layout(), lumora::PictureLayout::Yuv420);
    }
    ASSERT_EQ(writer.files.size(), 1u);
    const Bytes& file = writer.files.at("127.0.0.1.bmp");
    ASSERT_EQ(file.size(), 54 + lumora::testing::outputBytes(w, h));
    const std::span<const std::uint8_t> saved(file.data() + 54, file.size() - 54);
    const double own =
        testsupport::compare(camserver::testPattern(w, h, requestAt), saved, true).mean;
    EXPECT_LT(own, 6.0);  // a small picture of sharp digits
    for (int other : {requestAt - 1, requestAt + 1}) {
      if (other < 0 || other >= frames) continue;
      EXPECT_GT(
          testsupport::compare(camserver::testPattern(w, h, other), saved, true).worstBlock,
          testsupport::compare(camserver::testPattern(w, h, requestAt), saved, true).worstBlock);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, UnpaintedFrames,
                         ::testing::Values(camserver::VideoCodec::Mjpeg,
                                           camserver::VideoCodec::H264),
                         [](const auto& info) {
                           return info.param == camserver::VideoCodec::H264 ? "h264" : "mjpeg";
                         });

}  // namespace
}  // namespace lumora
