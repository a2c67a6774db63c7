// The codec chain: which member serves a format, which one decodes each frame, and when the
// members are asked.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "codec_members.h"
#include "lumora/core/codec_chain.h"
#include "test_formats.h"

namespace lumora {
namespace {

using Log = std::vector<std::string>;

// A member that takes formats of one FourCC and declines the frames whose first byte is listed;
// a decoded frame gets the member's letter in every pixel byte.
class FakeMember : public lumora::Codec {
 public:
  FakeMember(char letter, std::uint32_t takes, std::set<std::uint8_t> declines, Log& log)
      : letter_(letter), takes_(takes), declines_(std::move(declines)), log_(log) {}

  std::unique_ptr<lumora::CodecSession> locate(std::span<const std::uint8_t> in,
                                               std::span<const std::uint8_t> out) override {
    log_.push_back(std::string(1, letter_) + " locate");
    EXPECT_EQ(out.size(), in.size());
    if (lumora::parseBitmapInfoHeader(in)->biCompression != takes_) return nullptr;
    return std::make_unique<Session>(*this);
  }

 private:
  struct Session : lumora::CodecSession {
    explicit Session(FakeMember& m) : m(m) {}
    bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
      const bool decline = m.declines_.contains(frame[0]);
      m.log_.push_back(std::string(1, m.letter_) + (decline ? " declines " : " decodes ") +
                       std::to_string(frame[0]));
      if (decline) return false;
      std::fill(pixels.begin(), pixels.end(), std::uint8_t(m.letter_));
      return true;
    }
    bool decode(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
      return decompress(f, p.dib());
    }
    bool decodeUnseen(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
      return decode(f, p);
    }
    // Members named by a lower-case letter keep no state between frames.
    bool keepsStateBetweenFrames() override { return !std::islower(m.letter_); }
    // They cannot tell key frames either; the others take frames of an odd first byte as key.
    lumora::KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
      if (std::islower(m.letter_)) return lumora::KeyFrame::Unknown;
      return frame[0] % 2 ? lumora::KeyFrame::Yes : lumora::KeyFrame::No;
    }
    FakeMember& m;
  };

  char letter_;
  std::uint32_t takes_;
  std::set<std::uint8_t> declines_;
  Log& log_;
};

const std::uint32_t kMjpg = lumora::fourcc('M', 'J', 'P', 'G');
const std::uint32_t kH264 = lumora::fourcc('H', '2', '6', '4');

struct Chain {
  Log log;
  std::unique_ptr<lumora::Codec> codec;
  std::vector<std::uint8_t> in;
  std::unique_ptr<lumora::CodecSession> session;

  // Members given as (letter, FourCC taken, first bytes declined).
  Chain(std::vector<std::tuple<char, std::uint32_t, std::set<std::uint8_t>>> members,
        std::uint32_t format) {
    std::vector<std::unique_ptr<lumora::Codec>> list;
    for (auto& [letter, takes, declines] : members)
      list.push_back(std::make_unique<FakeMember>(letter, takes, declines, log));
    list.push_back(nullptr);  // left out
    codec = std::make_unique<lumora::CodecChain>(std::move(list));
    in = lumora::testing::headerRecord(8, 2, 24, format);
    session = codec->locate(in, lumora::testing::outputFormatFor(in));
  }
  // The letter the frame was decoded with, or '-' when it failed.
  char decode(std::uint8_t first) {
    std::vector<std::uint8_t> frame(500, first), pixels(lumora::testing::outputBytes(8, 2), 0);
    return session->decompress(frame, pixels) ? char(pixels[0]) : '-';
  }
};

TEST(CodecChain, TheFirstMemberThatTakesTheFormatServesIt) {
  Chain chain({{'A', kH264, {}}, {'B', kMjpg, {}}, {'C', kMjpg, {}}}, kMjpg);
  ASSERT_TRUE(chain.session);
  EXPECT_EQ(chain.decode(1), 'B');
  EXPECT_EQ(chain.decode(2), 'B');
  EXPECT_EQ(chain.log, (Log{"A locate", "B locate", "B decodes 1", "B decodes 2"}));
}

TEST(CodecChain, NoSessionWhenNoMemberTakesTheFormat) {
  Chain chain({{'A', kH264, {}}, {'B', kH264, {}}}, kMjpg);
  EXPECT_EQ(chain.session, nullptr);
  EXPECT_EQ(chain.log, (Log{"A locate", "B locate"}));
  lumora::CodecChain empty({});
  auto in = lumora::testing::headerRecord(8, 2, 24, kMjpg);
  EXPECT_EQ(empty.locate(in, lumora::testing::outputFormatFor(in)), nullptr);
}

TEST(CodecChain, AFrameTheFirstDeclinesGoesToTheNextMemberThatTakesTheFormat) {
  Chain chain({{'A', kMjpg, {2, 4}}, {'B', kH264, {}}, {'C', kMjpg, {}}}, kMjpg);
  ASSERT_TRUE(chain.session);
  EXPECT_EQ(chain.decode(1), 'A');
  EXPECT_EQ(chain.decode(2), 'C');
  EXPECT_EQ(chain.decode(3), 'A');
  EXPECT_EQ(chain.decode(4), 'C');
  // The fallback members are asked for a session once, when the first frame is declined; the
  // first member still sees every frame, in order.
  EXPECT_EQ(chain.log, (Log{"A locate", "A decodes 1", "A declines 2", "B locate", "C locate",
                            "C decodes 2", "A decodes 3", "A declines 4", "C decodes 4"}));
}

TEST(CodecChain, AFrameEveryMemberDeclinesFails) {
  Chain chain({{'A', kMjpg, {2}}, {'B', kMjpg, {2}}}, kMjpg);
  ASSERT_TRUE(chain.session);
  EXPECT_EQ(chain.decode(2), '-');
  EXPECT_EQ(chain.decode(1), 'A');
  EXPECT_EQ(chain.decode(2), '-');
  EXPECT_EQ(chain.log, (Log{"A locate", "A declines 2", "B locate", "B declines 2", "A decodes 1",
                            "A declines 2", "B declines 2"}));
}

TEST(CodecChain, AFallbackThatDoesNotTakeTheFormatIsAskedOnce) {
  Chain chain({{'A', kMjpg, {2}}, {'B', kH264, {}}}, kMjpg);
  ASSERT_TRUE(chain.session);
  EXPECT_EQ(chain.decode(2), '-');
  EXPECT_EQ(chain.decode(2), '-');
  EXPECT_EQ(chain.log, (Log{"A locate", "A declines 2", "B locate", "A declines 2"}));
}

// The chain keeps state between frames when any member that takes the format does: any of
// them may decode a frame. Members not yet asked are asked then.
TEST(CodecChain, KeepsStateWhenAnyMemberThatTakesTheFormatDoes) {
  struct Row {
    std::vector<std::tuple<char, std::uint32_t, std::set<std::uint8_t>>> members;
    bool keepsState;
  };
  const Row rows[] = {
      {{{'a', kMjpg, {}}, {'b', kMjpg, {}}}, false},
      {{{'a', kMjpg, {}}, {'B', kMjpg, {}}}, true},
      {{{'A', kMjpg, {}}, {'b', kMjpg, {}}}, true},
      {{{'a', kMjpg, {}}, {'B', kH264, {}}, {'c', kMjpg, {}}}, false},  // B never takes it
      {{{'a', kMjpg, {}}}, false},
      {{{'A', kMjpg, {}}}, true},
  };
  for (const Row& r : rows) {
    Chain chain(r.members, kMjpg);
    ASSERT_TRUE(chain.session);
    SCOPED_TRACE(::testing::PrintToString(chain.log));
    EXPECT_EQ(chain.session->keepsStateBetweenFrames(), r.keepsState);
    // Asking the later members changes nothing about who decodes.
    EXPECT_EQ(chain.decode(1), std::get<0>(r.members[0]));
  }
}

// The first member with a session that can tell says whether a frame is a key frame; a
// fallback is not opened to be asked, only once a frame has gone to it.
TEST(CodecChain, KeyFrameComesFromTheFirstMemberWithASessionThatCanTell) {
  using lumora::KeyFrame;
  struct Row {
    std::vector<std::tuple<char, std::uint32_t, std::set<std::uint8_t>>> members;
    bool fallbackUsed;  // a frame declined by the first member first
    KeyFrame odd, even;
  };
  const Row rows[] = {
      {{{'a', kMjpg, {}}, {'b', kMjpg, {}}}, false, KeyFrame::Unknown, KeyFrame::Unknown},
      {{{'A', kMjpg, {}}, {'b', kMjpg, {}}}, false, KeyFrame::Yes, KeyFrame::No},
      {{{'a', kMjpg, {}}, {'B', kMjpg, {}}}, false, KeyFrame::Unknown, KeyFrame::Unknown},
      {{{'a', kMjpg, {9}}, {'B', kMjpg, {}}}, true, KeyFrame::Yes, KeyFrame::No},
      {{{'a', kMjpg, {9}}, {'B', kH264, {}}}, true, KeyFrame::Unknown, KeyFrame::Unknown},
  };
  for (const Row& r : rows) {
    Chain chain(r.members, kMjpg);
    ASSERT_TRUE(chain.session);
    if (r.fallbackUsed) chain.decode(9);
    const std::size_t asked = chain.log.size();
    SCOPED_TRACE(::testing::PrintToString(chain.log));
    EXPECT_EQ(chain.session->keyFrame(std::vector<std::uint8_t>(500, 3)), r.odd);
    EXPECT_EQ(chain.session->keyFrame(std::vector<std::uint8_t>(500, 4)), r.even);
    EXPECT_EQ(chain.log.size(), asked) << "a member was asked for a session";
  }
}

// The Linux chain: uncompressed rows never reach FFmpeg, compressed formats never reach the
// uncompressed member.
TEST(LinuxCodecChain, EachMemberTakesOnlyItsOwnFormats) {
  struct Row {
    std::uint32_t compression;
    std::uint16_t bitCount;
    bool uncompressed, ffmpeg;
  };
  const Row rows[] = {
      {0, 24, true, false},     {0, 32, true, false},
      {0, 16, true, false},     {kMjpg, 24, false, true},
      {kH264, 24, false, true}, {lumora::fourcc('A', 'B', 'C', 'D'), 24, false, false}};
  auto uncompressed = lumora::makeUncompressedCodec();
  auto ffmpeg = lumora::makeFfmpegCodec();
  auto chain = lumora::makeCodecChain();
  for (const Row& r : rows) {
    auto in = lumora::testing::headerRecord(64, 48, r.bitCount, r.compression);
    auto out = lumora::testing::outputFormatFor(in);
    SCOPED_TRACE(std::to_string(r.compression) + " " + std::to_string(r.bitCount));
    EXPECT_EQ(uncompressed->locate(in, out) != nullptr, r.uncompressed);
    EXPECT_EQ(ffmpeg->locate(in, out) != nullptr, r.ffmpeg);
    EXPECT_EQ(chain->locate(in, out) != nullptr, r.uncompressed || r.ffmpeg);
  }
}

// Formats whose every frame is a key frame keep no state; inter-frame codecs do.
TEST(LinuxCodecChain, OnlyIntraOnlyFormatsKeepNoStateBetweenFrames) {
  struct Row {
    std::uint32_t compression;
    std::uint16_t bitCount;
    bool keepsState;
  };
  const Row rows[] = {{0, 24, false},
                      {kMjpg, 24, false},
                      {kH264, 24, true},
                      {lumora::fourcc('F', 'M', 'P', '4'), 24, true},
                      {lumora::fourcc('c', 'v', 'i', 'd'), 24, true},
                      {lumora::fourcc('C', 'R', 'A', 'M'), 16, true}};
  auto chain = lumora::makeCodecChain();
  for (const Row& r : rows) {
    auto in = lumora::testing::headerRecord(64, 48, r.bitCount, r.compression);
    SCOPED_TRACE(std::to_string(r.compression));
    auto session = chain->locate(in, lumora::testing::outputFormatFor(in));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->keepsStateBetweenFrames(), r.keepsState);
  }
}

}  // namespace
}  // namespace lumora
