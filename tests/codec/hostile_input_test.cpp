// Formats that no session can serve, and frames that no decoder can decode: null or false,
// nothing written outside the output, and the next good frame decodes as before; for every
// codec member.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "codec_members.h"
#include "guarded_memory.h"
#include "test_formats.h"
#include "tools/camserver/video_encoder.h"

namespace lumora {
namespace {

using camserver::VideoCodec;
using lumora::fourcc;
using lumora::testing::headerRecord;
using lumora::testing::outputFormatFor;

const std::uint32_t kMjpg = fourcc('M', 'J', 'P', 'G');

// Seeding std::mt19937 makes each seed give the same bytes on every run, so a failing case can be
// run again. Each byte is the low 8 bits of one 32-bit draw.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = std::uint8_t(random());
  return bytes;
}

// A pair of format records that locate() must turn down: the input header and the output header
// asked for. The name only labels the failure.
struct UnusableCase {
  const char* name;
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> out;
};

// Takes the record by value and returns the changed copy, so one good record can be spoiled in
// several ways. A `bytes` of 2 writes a 16-bit little-endian field; any other value writes 32
// bits.
std::vector<std::uint8_t> withField(std::vector<std::uint8_t> record, std::size_t offset,
                                    std::uint32_t value, int bytes = 4) {
  if (bytes == 2)
    lumora::writeLe16(record, offset, std::uint16_t(value));
  else
    lumora::writeLe32(record, offset, value);
  return record;
}

// Each case starts from a good 64x48, 24-bit MJPG header and its matching output, and spoils one
// thing. That gives 12 listed cases plus 9 sizes times 2 compressions, 30 in all.
std::vector<UnusableCase> unusableCases() {
  auto good = headerRecord(64, 48, 24, kMjpg);
  auto goodOut = outputFormatFor(good);
  // Patches the output's width (offset 4) and height (offset 8) to the same numbers as the input.
  // Input and output then agree, and only the size itself can be refused. The name is left empty
  // for the caller to set.
  auto bad = [&](std::int32_t w, std::int32_t h, std::uint32_t compression = kMjpg,
                 std::uint16_t bits = 24) {
    auto in = headerRecord(w, h, bits, compression);
    return UnusableCase{"", in,
                        withField(withField(goodOut, 4, std::uint32_t(w)), 8, std::uint32_t(h))};
  };
  // The cut records are one byte shorter than a full header; the empty pair has no header at all.
  std::vector<UnusableCase> cases = {
      {"no_decoder_for_ABCD", headerRecord(64, 48, 24, fourcc('A', 'B', 'C', 'D')), goodOut},
      {"input_shorter_than_a_header", std::vector<std::uint8_t>(good.begin(), good.end() - 1),
       goodOut},
      {"output_shorter_than_a_header", good,
       std::vector<std::uint8_t>(goodOut.begin(), goodOut.end() - 1)},
      {"empty_records", {}, {}},
      {"output_not_24_bits", good, withField(goodOut, lumora::kOffsetBitCount, 32, 2)},
      {"output_compressed", good, withField(goodOut, lumora::kOffsetCompression, kMjpg)},
      {"output_of_another_width", good, withField(goodOut, lumora::kOffsetWidth, 65)},
      {"output_of_another_height", good, withField(goodOut, lumora::kOffsetHeight, 47)},
      {"raw_1_bit", headerRecord(64, 48, 1, 0), goodOut},
      {"raw_4_bits", headerRecord(64, 48, 4, 0), goodOut},
      {"raw_7_bits", headerRecord(64, 48, 7, 0), goodOut},
      {"raw_8_bits_without_palette", headerRecord(64, 48, 8, 0), goodOut},
  };
  struct Size {
    const char* name;
    std::int32_t w, h;
  };
  // The sizes cover zero, negative, one past 16384 and the int extremes. A height of -16385 is a
  // top-down picture one row too tall.
  for (Size s : {Size{"width_0", 0, 48}, Size{"width_negative", -64, 48}, Size{"height_0", 64, 0},
                 Size{"width_16385", 16385, 48}, Size{"height_16385", 64, 16385},
                 Size{"height_minus_16385", 64, -16385}, Size{"height_int_min", 64, INT_MIN},
                 Size{"width_int_min", INT_MIN, 48}, Size{"width_int_max", INT_MAX, 48}}) {
    // Compression 0 is uncompressed rows, so each size is tried against both the compressed and
    // the uncompressed path.
    for (std::uint32_t compression : {kMjpg, 0u}) {
      UnusableCase c = bad(s.w, s.h, compression);
      c.name = s.name;
      cases.push_back(c);
    }
  }
  return cases;
}

using lumora::testing::CodecMember;

// GetParam() is usable in the member initializer, so each test gets a fresh codec from the
// member's factory.
class HostileFormats : public ::testing::TestWithParam<const CodecMember*> {
 protected:
  std::unique_ptr<lumora::Codec> codec_ = GetParam()->make();
};

TEST_P(HostileFormats, LocateGivesNullForFormatsNoSessionCanServe) {
  auto& codec = codec_;
  for (const UnusableCase& c : unusableCases())
    EXPECT_EQ(codec->locate(c.in, c.out), nullptr) << c.name;
}

// Random format bytes and random 600-byte frames. Whatever the decoder makes of them, it must not
// write into the 64 sentinel bytes on either side of the output.
TEST_P(HostileFormats, RandomCodecBytesAndFramesStayInsideTheOutput) {
  struct TagCase {
    std::uint32_t tag;
    bool framesHaveSyntax;  // random bytes cannot pass as a frame
  };
  const TagCase tags[] = {{fourcc('H', '2', '6', '4'), true},  {fourcc('F', 'M', 'P', '4'), true},
                          {fourcc('X', 'V', 'I', 'D'), true},  {kMjpg, true},
                          {fourcc('c', 'v', 'i', 'd'), false}, {fourcc('M', 'S', 'V', 'C'), false},
                          {fourcc('W', 'M', 'V', '3'), false}};
  auto& codec = codec_;
  const std::size_t size = lumora::testing::outputBytes(64, 48), guard = 64;
  for (const TagCase& t : tags) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      // The random bytes given to the header grow with the seed (1 + seed * 23): 24 bytes at seed
      // 1, 461 at seed 20.
      auto in = headerRecord(64, 48, 24, t.tag, randomBytes(1 + seed * 23, seed));
      auto session = codec->locate(in, outputFormatFor(in));
      if (!session) continue;  // turned down at the header: fine
      // Every byte starts as 0xa5. A changed byte in the first or last 64 is a write outside the
      // output; writes farther away are not seen here.
      std::vector<std::uint8_t> memory(size + 2 * guard, 0xa5);
      bool decoded =
          session->decompress(randomBytes(600, seed + 100), {memory.data() + guard, size});
      // Only formats whose frames have a checkable structure must refuse random bytes. For the
      // others, any result is accepted as long as the guards hold.
      if (t.framesHaveSyntax) {
        EXPECT_FALSE(decoded) << "tag " << std::hex << t.tag << " seed " << seed;
      }
      for (std::size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(memory[i], 0xa5);
        ASSERT_EQ(memory[guard + size + i], 0xa5);
      }
    }
  }
}

// Any bit count with formats whose decoders trust it (uncompressed and run-length rows, packed
// YUV): random frames of many lengths, the frame and the output each against an inaccessible
// page. A read or write outside them crashes the test; the sanitizer build sees the rest.
TEST_P(HostileFormats, AnyBitCountWithRandomFramesStaysInsideFrameAndOutput) {
  const std::uint32_t tags[] = {0,
                                1,  // run-length 8 bits
                                2,  // run-length 4 bits
                                3,  // bit fields
                                fourcc('Y', 'U', 'Y', '2'),
                                fourcc('U', 'Y', 'V', 'Y'),
                                fourcc('I', '4', '2', '0'),
                                fourcc('Y', '8', '0', '0'),
                                fourcc('R', 'G', 'B', ' '),
                                fourcc('c', 'v', 'i', 'd'),
                                fourcc('M', 'S', 'V', 'C')};
  // 0 and 65535 test bit counts no format uses, at both ends of the 16-bit field.
  const std::uint16_t bitCounts[] = {0, 1, 4, 8, 15, 16, 24, 32, 48, 64, 65535};
  struct Size {
    std::int32_t w, h;
  };
  // A negative height (-5) asks for a top-down picture. 1x1 and 17x9 give rows that are not a
  // multiple of 4 bytes.
  const Size sizes[] = {{1, 1}, {3, -5}, {17, 9}};
  auto& codec = codec_;
  // The seed is bumped before every use, so each header and each frame gets different bytes, yet
  // the whole run repeats exactly.
  unsigned seed = 0;
  int sessions = 0, decoded = 0;
  for (std::uint32_t tag : tags) {
    for (std::uint16_t bits : bitCounts) {
      for (Size size : sizes) {
        // At 8 bits the 64 random header bytes act as the palette the final comment refers to.
        auto in = headerRecord(size.w, size.h, bits, tag, randomBytes(64, ++seed));
        auto session = codec->locate(in, outputFormatFor(in));
        if (!session) continue;
        ++sessions;
        // Frames of 1 and 7 bytes are shorter than most rows. 3000 bytes covers the largest output
        // here: 17x9 at 32 bits is 612 bytes.
        for (std::size_t length :
             {std::size_t(1), std::size_t(7), std::size_t(500), std::size_t(3000)}) {
          auto bytes = randomBytes(length, ++seed);
          // A fresh frame and output are placed once against their end and once against their
          // start, so both overruns and underruns hit an inaccessible page.
          for (auto against : {testsupport::GuardedMemory::Against::End,
                               testsupport::GuardedMemory::Against::Start}) {
            testsupport::GuardedMemory frame(length, against);
            testsupport::GuardedMemory pixels(lumora::testing::outputBytes(size.w, size.h),
                                              against);
            ASSERT_TRUE(frame.valid() && pixels.valid());
            frame.fill(bytes);
            // The bool counts as 1 on success.
            decoded += session->decompress(frame.span(), pixels.span());
          }
        }
      }
    }
  }
  // A member of uncompressed rows always serves 8 (with the random palette), 16, 24 and 32
  // bits, and long enough frames of them always decode.
  if (GetParam()->decodes(VideoCodec::Raw)) {
    // Tag 0 alone gives 4 served bit counts times 3 sizes, 12 sessions. Each decodes at least the
    // 3000-byte frame in both placements, so at least 24.
    EXPECT_GE(sessions, 4 * 3);
    EXPECT_GE(decoded, 4 * 3 * 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Members, HostileFormats,
                         ::testing::ValuesIn(lumora::testing::allMembers()),
                         [](const auto& info) { return info.param->name; });

class MjpegSizes : public ::testing::TestWithParam<const CodecMember*> {};

// One real 160x120 JPEG under headers that claim a larger size, a smaller one and one row more.
// locate() accepts these valid headers, so only the frame's own size can cause the refusal.
TEST_P(MjpegSizes, FramesOfAnotherSizeThanTheHeaderAreRefused) {
  std::string error;
  auto encoder = camserver::VideoEncoder::open({VideoCodec::Mjpeg, 160, 120, 30, 30}, error);
  ASSERT_TRUE(encoder) << error;
  std::vector<std::uint8_t> frame;
  ASSERT_TRUE(encoder->encode(camserver::testPattern(160, 120, 0), frame));
  auto codec = GetParam()->make();
  for (auto [w, h] : {std::pair{320, 240}, std::pair{80, 60}, std::pair{160, 121}}) {
    auto in = headerRecord(w, h, 24, kMjpg);
    auto session = codec->locate(in, outputFormatFor(in));
    ASSERT_TRUE(session);
    std::vector<std::uint8_t> pixels(lumora::testing::outputBytes(w, h));
    EXPECT_FALSE(session->decompress(frame, pixels)) << w << "x" << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Members, MjpegSizes,
                         ::testing::ValuesIn(lumora::testing::membersDecoding(VideoCodec::Mjpeg)),
                         [](const auto& info) { return info.param->name; });

struct GarbageCase {
  std::string name;
  VideoCodec codec;
};

// SetUp encodes 12 test-pattern frames and decodes them once through an untouched session. That
// gives the reference pixels each test compares against.
class GarbageFrames : public ::testing::TestWithParam<lumora::testing::MemberCase<GarbageCase>> {
 protected:
  // 12 frames with a keyframe interval of 4 put keyframes at 0, 4 and 8.
  static constexpr int kW = 160, kH = 120, kFrames = 12;

  void SetUp() override {
    const GarbageCase& c = GetParam().figures;
    if (!camserver::canEncode(c.codec)) GTEST_SKIP() << "no encoder for " << c.name;
    std::string error;
    // A keyframe every 4 frames: 0, 4, 8.
    auto encoder = camserver::VideoEncoder::open({c.codec, kW, kH, 30, 4}, error);
    ASSERT_TRUE(encoder) << error;
    in_.assign(encoder->formatHeader().begin(), encoder->formatHeader().end());
    for (int n = 0; n < kFrames; ++n) {
      frames_.emplace_back();
      ASSERT_TRUE(encoder->encode(camserver::testPattern(kW, kH, n), frames_.back()));
    }
    // What a session that never sees a bad frame makes of the stream.
    auto clean = open();
    ASSERT_TRUE(clean);
    for (const auto& frame : frames_) {
      clean_.emplace_back(lumora::testing::outputBytes(kW, kH));
      ASSERT_TRUE(clean->decompress(frame, clean_.back()));
    }
  }

  // The codec is made once and reused, so the reference session and the tested one come from the
  // same codec object. Each call locates a new session with its own decoder state.
  std::unique_ptr<lumora::CodecSession> open() {
    if (!codec_) codec_ = GetParam().member->make();
    return codec_->locate(in_, outputFormatFor(in_));
  }

  std::unique_ptr<lumora::Codec> codec_;
  std::vector<std::uint8_t> in_;
  std::vector<std::vector<std::uint8_t>> frames_;
  std::vector<std::vector<std::uint8_t>> clean_;
};

// Output with guard bytes on both sides.
struct GuardedPixels {
  static constexpr std::size_t kGuard = 64;
  explicit GuardedPixels(std::size_t size) : memory(size + 2 * kGuard, 0xa5), size(size) {}
  std::span<std::uint8_t> pixels() { return {memory.data() + kGuard, size}; }
  bool guardsIntact() const {
    for (std::size_t i = 0; i < kGuard; ++i)
      if (memory[i] != 0xa5 || memory[kGuard + size + i] != 0xa5) return false;
    return true;
  }
  std::vector<std::uint8_t> memory;
  std::size_t size;
};

// Garbage, the empty frame included, comes before frames 2, 5, 8 and 11. The byte-for-byte match
// after it shows a refused frame left the decoder's reference state as it was.
TEST_P(GarbageFrames, AreRefusedAndLeaveTheFollowingFramesExactlyAsWithout) {
  const std::vector<std::vector<std::uint8_t>> garbage = {randomBytes(5000, 7),
                                                          std::vector<std::uint8_t>(1000, 0),
                                                          std::vector<std::uint8_t>(1, 0xff),
                                                          {}};
  auto session = open();
  ASSERT_TRUE(session);
  GuardedPixels out(lumora::testing::outputBytes(kW, kH));
  for (int n = 0; n < kFrames; ++n) {
    // Of these, only frame 8 is a keyframe, so at 2, 5 and 11 the next frame still depends on what
    // came before the garbage.
    if (n % 3 == 2) {
      for (const auto& bad : garbage) {
        EXPECT_FALSE(session->decompress(bad, out.pixels())) << "garbage of " << bad.size();
        EXPECT_TRUE(out.guardsIntact());
      }
    }
    ASSERT_TRUE(session->decompress(frames_[std::size_t(n)], out.pixels())) << "frame " << n;
    EXPECT_TRUE(std::ranges::equal(out.pixels(), clean_[std::size_t(n)])) << "frame " << n;
    EXPECT_TRUE(out.guardsIntact());
  }
}

// Frame 5 is cut in half and its result ignored. Frame 6 then refers to the damaged picture, and
// the keyframe at 8 must restore exact output.
TEST_P(GarbageFrames, AFrameCutShortSpoilsNothingAfterTheNextKeyframe) {
  auto session = open();
  ASSERT_TRUE(session);
  GuardedPixels out(lumora::testing::outputBytes(kW, kH));
  for (int n = 0; n < kFrames; ++n) {
    const auto& frame = frames_[std::size_t(n)];
    if (n == 5) {
      // Decoders may conceal the missing part or refuse the frame; that result is theirs.
      std::vector<std::uint8_t> half(frame.begin(), frame.begin() + frame.size() / 2);
      session->decompress(half, out.pixels());
      EXPECT_TRUE(out.guardsIntact());
      continue;
    }
    ASSERT_TRUE(session->decompress(frame, out.pixels())) << "frame " << n;
    EXPECT_TRUE(out.guardsIntact());
    // Frames 6 and 7 of an inter-frame codec refer to the damaged picture; the keyframe at 8
    // ends that.
    bool mayDiffer = n == 6 || n == 7;
    // MJPEG frames stand alone, so for MJPEG every frame after the cut must match exactly, 6 and 7
    // included.
    if (!mayDiffer || GetParam().figures.codec == VideoCodec::Mjpeg) {
      EXPECT_TRUE(std::ranges::equal(out.pixels(), clean_[std::size_t(n)])) << "frame " << n;
    }
  }
}

// The same through decode(), as the viewer takes frames: garbage fails without touching the
// picture's neighbours, and the good frames after it convert to the pixels of a clean run.
TEST_P(GarbageFrames, AreRefusedByDecodeAndLeaveTheFollowingPicturesAsWithout) {
  // No empty frame here. Garbage comes before frames 1, 4, 7 and 10.
  const std::vector<std::vector<std::uint8_t>> garbage = {randomBytes(5000, 11),
                                                          std::vector<std::uint8_t>(1000, 0),
                                                          std::vector<std::uint8_t>(1, 0xff)};
  auto session = open();
  ASSERT_TRUE(session);
  const std::size_t stride = lumora::paddedRowBytes24(kW);
  lumora::DecodedPicture picture;
  for (int n = 0; n < kFrames; ++n) {
    if (n % 3 == 1) {
      for (const auto& bad : garbage) {
        // The picture is lent again before every call, garbage included, as the viewer does; a
        // refused decode must not spoil the next one.
        picture.useDib(kW, kH, true);
        EXPECT_FALSE(session->decode(bad, picture)) << "garbage of " << bad.size();
      }
    }
    picture.useDib(kW, kH, true);
    ASSERT_TRUE(session->decode(frames_[std::size_t(n)], picture)) << "frame " << n;
    // A fresh guarded output for each frame. The bottom-up flag matches the one given to useDib().
    GuardedPixels out(lumora::testing::outputBytes(kW, kH));
    ASSERT_TRUE(picture.toBgr(out.pixels(), stride, true)) << "frame " << n;
    EXPECT_TRUE(out.guardsIntact());
    // TurboJPEG's planes convert within a level of its own BGR; FFmpeg's exactly.
    int largest = 0;
    for (std::size_t i = 0; i < out.size; ++i)
      largest = std::max(largest, std::abs(int(out.pixels()[i]) - int(clean_[std::size_t(n)][i])));
    EXPECT_LE(largest, 2) << "frame " << n;
  }
}

// Only MJPEG, MPEG-4 and H.264 streams are paired, so the uncompressed member gets no case in this
// suite.
INSTANTIATE_TEST_SUITE_P(Members, GarbageFrames,
                         ::testing::ValuesIn(lumora::testing::memberCases<GarbageCase>({
                             {"mjpeg", VideoCodec::Mjpeg},
                             {"mpeg4", VideoCodec::Mpeg4},
                             {"h264", VideoCodec::H264},
                         })),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace lumora
