// The Video for Windows member against the codecs Wine installs: camserver's Cinepak and
// MS Video 1 streams (recorded in streams/) decode to the pictures camserver drew, across a
// size change and through inter frames, one session per format; hostile frames and headers
// neither crash the codec nor make it write past the pixel buffer.
#include "lumora/platform/win32/vfw_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "guarded_memory.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/output_format.h"
#include "picture_compare.h"
#include "recorded_streams.h"
#include "tools/camserver/test_pattern.h"

namespace lumora::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::GuardedMemory;

struct StreamCase {
  const char* name;
  std::uint32_t fourcc;
  double maxMeanError;
};

class VfwStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(VfwStream, EveryFrameShowsItsPictureAcrossASizeChange) {
  const StreamCase& c = GetParam();
  const std::vector<Bytes> records = recordsOf(c.name);
  ASSERT_EQ(records.size(), 12u) << "two headers and ten frames in streams/" << c.name;
  auto codec = lumora::makeVfwCodec();
  std::unique_ptr<lumora::CodecSession> session;
  std::optional<lumora::FrameSize> size;
  int frameNumber = 0, headers = 0;
  for (const Bytes& record : records) {
    if (record.size() < 500) {
      ASSERT_EQ(lumora::readLe32(record, lumora::kOffsetCompression), c.fourcc);
      size = lumora::frameSizeOf(record);
      ASSERT_TRUE(size);
      session.reset();  // the earlier format's session ends before the next one starts
      session = codec->locate(record, outputFor(record));
      ASSERT_TRUE(session) << "no installed codec took header " << headers;
      ++headers;
      continue;
    }
    Bytes pixels(lumora::pixelBytes(*size), 0);
    ASSERT_TRUE(session->decompress(record, pixels)) << "frame " << frameNumber;
    auto own = testsupport::compare(camserver::testPattern(size->width, size->height, frameNumber),
                                    pixels, true);
    EXPECT_LT(own.mean, c.maxMeanError) << "frame " << frameNumber;
    if (frameNumber > 0) {
      auto previous = testsupport::compare(
          camserver::testPattern(size->width, size->height, frameNumber - 1), pixels, true);
      EXPECT_LT(own.worstBlock, previous.worstBlock) << "frame " << frameNumber;
    }
    ++frameNumber;
  }
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(frameNumber, 10);
}

// Frames nobody sees still bring the codec's picture up to date: the next seen frame, an inter
// frame that updates only what changed, shows its own picture.
TEST_P(VfwStream, FramesDecodedUnseenKeepTheNextSeenFrameRight) {
  const StreamCase& c = GetParam();
  const std::vector<Bytes> records = recordsOf(c.name);
  auto codec = lumora::makeVfwCodec();
  auto size = lumora::frameSizeOf(records.at(0));
  ASSERT_TRUE(size);
  auto session = codec->locate(records[0], outputFor(records[0]));
  ASSERT_TRUE(session);
  lumora::DecodedPicture scratch;
  for (int n = 0; n < 5; ++n) {
    const Bytes& frame = records.at(std::size_t(1 + n));
    ASSERT_GE(frame.size(), 500u);
    scratch.useDib(size->width, int(size->rows()), size->height > 0);
    std::ranges::fill(scratch.dib(), std::uint8_t(0x5A));
    if (n % 2 == 0) {
      ASSERT_TRUE(session->decodeUnseen(frame, scratch)) << "frame " << n;
      EXPECT_EQ(Bytes(scratch.dib().begin(), scratch.dib().end()),
                Bytes(scratch.dib().size(), 0x5A))
          << "no copy out, frame " << n;
      continue;
    }
    Bytes pixels(lumora::pixelBytes(*size), 0);
    ASSERT_TRUE(session->decompress(frame, pixels)) << "frame " << n;
    auto own =
        testsupport::compare(camserver::testPattern(size->width, size->height, n), pixels, true);
    EXPECT_LT(own.mean, c.maxMeanError) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wine, VfwStream,
    ::testing::Values(StreamCase{"cinepak", lumora::fourcc('c', 'v', 'i', 'd'), 6.0},
                      StreamCase{"msvideo1", lumora::fourcc('M', 'S', 'V', 'C'), 8.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VfwCodec, FormatsNoCodecTakesOrWhoseSizesDisagreeFindNone) {
  auto codec = lumora::makeVfwCodec();
  const Bytes cinepak = recordsOf("cinepak").at(0);
  Bytes unknown = cinepak;
  lumora::writeLe32(unknown, lumora::kOffsetCompression, lumora::fourcc('Z', 'Z', 'Z', 'Z'));
  EXPECT_FALSE(codec->locate(unknown, outputFor(unknown)));
  // An output of another width, or not 24-bit rows, is refused before a codec is asked.
  Bytes wider = outputFor(cinepak);
  lumora::writeLe32(wider, lumora::kOffsetWidth, 164);
  EXPECT_FALSE(codec->locate(cinepak, wider));
  Bytes sixteen = outputFor(cinepak);
  lumora::writeLe16(sixteen, lumora::kOffsetBitCount, 16);
  EXPECT_FALSE(codec->locate(cinepak, sixteen));
  EXPECT_FALSE(codec->locate(Bytes(cinepak.begin(), cinepak.begin() + 39), outputFor(cinepak)));
  // A pixel buffer of another size than the output format's is never handed to the codec.
  auto session = codec->locate(cinepak, outputFor(cinepak));
  ASSERT_TRUE(session);
  Bytes small(lumora::pixelBytes(*lumora::frameSizeOf(cinepak)) - 4);
  EXPECT_FALSE(session->decompress(recordsOf("cinepak").at(1), small));
}

// Garbage, cut and foreign frames for each format, into a pixel buffer against an inaccessible
// page: whatever the codec answers, it writes nothing past the buffer, and the stream's real
// frames still decode afterwards in a new session.
TEST(VfwCodec, HostileFramesNeverWritePastThePixels) {
  std::mt19937 random(13);
  for (const char* name : {"cinepak", "msvideo1"}) {
    SCOPED_TRACE(name);
    const std::vector<Bytes> records = recordsOf(name);
    const Bytes& header = records.at(0);
    const Bytes& firstFrame = records.at(1);
    const Bytes& foreign = records.at(7);  // a frame of the other size
    auto codec = lumora::makeVfwCodec();
    auto session = codec->locate(header, outputFor(header));
    ASSERT_TRUE(session);
    GuardedMemory pixels(lumora::pixelBytes(*lumora::frameSizeOf(header)),
                         GuardedMemory::Against::End);
    ASSERT_TRUE(pixels.valid());

    std::vector<Bytes> frames;
    frames.push_back(Bytes(500, 0));
    frames.push_back(Bytes(700, 0xFF));
    frames.push_back(Bytes(firstFrame.begin(), firstFrame.begin() + 500));
    frames.push_back(foreign);
    Bytes noise(60000);
    for (auto& b : noise) b = std::uint8_t(random());
    frames.push_back(noise);
    Bytes flipped = firstFrame;
    for (std::size_t i = 10; i < flipped.size(); i += 37) flipped[i] ^= 0xA5;
    frames.push_back(flipped);
    // Every real frame of the stream with bytes overwritten, the sizes near its start most often.
    for (std::size_t r = 1; r < records.size(); ++r) {
      if (records[r].size() < 500) continue;
      for (int variant = 0; variant < 40; ++variant) {
        Bytes mutated = records[r];
        std::size_t span = variant % 2 ? 64 : mutated.size();
        for (int k = 0; k < 1 + variant % 5; ++k) mutated[random() % span] = std::uint8_t(random());
        frames.push_back(std::move(mutated));
      }
    }
    for (const Bytes& frame : frames) session->decompress(frame, pixels.span());

    auto fresh = codec->locate(header, outputFor(header));
    ASSERT_TRUE(fresh);
    Bytes good(lumora::pixelBytes(*lumora::frameSizeOf(header)));
    ASSERT_TRUE(fresh->decompress(firstFrame, good));
    auto size = *lumora::frameSizeOf(header);
    EXPECT_LT(
        testsupport::compare(camserver::testPattern(size.width, size.height, 0), good, true).mean,
        8.0);
  }
}

// Headers whose fields claim more than the record holds: the codec is given sizes that agree
// with the buffers, so locating and decoding neither crash nor read past them.
TEST(VfwCodec, HeadersClaimingMoreThanTheyHoldAreMadeToAgree) {
  for (const char* name : {"cinepak", "msvideo1"}) {
    SCOPED_TRACE(name);
    const std::vector<Bytes> records = recordsOf(name);
    struct Claim {
      std::size_t offset;
      std::uint32_t value;
    };
    for (Claim claim : {Claim{0, 0xFFFFFFFFu}, Claim{0, 400}, Claim{0, 12}, Claim{32, 0xFFFFFFFFu},
                        Claim{36, 0xFFFFFFFFu}, Claim{20, 0xFFFFFFFFu}}) {
      Bytes header = records.at(0);
      lumora::writeLe32(header, claim.offset, claim.value);
      auto codec = lumora::makeVfwCodec();
      auto session = codec->locate(header, outputFor(header));
      if (!session) continue;  // a codec may refuse such a header; it must not crash
      GuardedMemory pixels(lumora::pixelBytes(*lumora::frameSizeOf(header)),
                           GuardedMemory::Against::End);
      session->decompress(records.at(1), pixels.span());
    }
  }
}

}  // namespace
}  // namespace lumora::testing
