// Cinepak frames that a Video for Windows Cinepak decoder could be handed safely, built chunk by
// chunk: each faulty row breaks exactly one rule that keeps such a decoder inside its buffers.
#include "lumora/platform/win32/cinepak_frame_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of v, high byte first. Wider values are split by the caller, as frame
// does with its 24-bit length.
void be16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}

// A chunk is a 16-bit id, then a 16-bit size that counts its own 4-byte header, then data.
// sizeAdjust makes the stated size disagree with the real data; for example, -4 on empty data
// states size 0.
Bytes chunk(std::uint32_t id, const Bytes& data, int sizeAdjust = 0) {
  Bytes c;
  be16(c, id);
  be16(c, std::uint32_t(int(data.size() + 4) + sizeAdjust));
  c.insert(c.end(), data.begin(), data.end());
  return c;
}

// A strip header is id 0x1000, a size that includes the 12-byte header, two zero words, then
// height and width, followed by the chunks. sizeAdjust overstates the size (40) or understates it
// (-1).
Bytes strip(int height, int width, const std::vector<Bytes>& chunks, int sizeAdjust = 0) {
  Bytes body;
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes s;
  be16(s, 0x1000);
  be16(s, std::uint32_t(int(body.size() + 12) + sizeAdjust));
  be16(s, 0);
  be16(s, 0);
  be16(s, std::uint32_t(height));
  be16(s, std::uint32_t(width));
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

// The frame header is 10 bytes: a zero flag byte, a 24-bit length that includes the header, width,
// height and strip count. The count defaults to the strips given; any other value makes it
// disagree with them.
Bytes frame(int width, int height, const std::vector<Bytes>& strips,
            std::uint32_t stripCount = ~0u) {
  Bytes body;
  for (const Bytes& s : strips) body.insert(body.end(), s.begin(), s.end());
  Bytes f{0x00};
  std::uint32_t length = std::uint32_t(body.size() + 10);
  f.push_back(std::uint8_t(length >> 16));
  be16(f, length & 0xFFFF);
  be16(f, std::uint32_t(width));
  be16(f, std::uint32_t(height));
  be16(f, stripCount == ~0u ? std::uint32_t(strips.size()) : stripCount);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// A 16 x 8 picture is 8 blocks: 2 rows of 4.
constexpr int kWidth = 16, kRows = 8;

// Entries are 6 bytes each: 256 fill a codebook, and 257 are one too many.
Bytes codebook(std::size_t entries) {
  return chunk(0x2200, Bytes(entries * 6, 0x40));
}
// One byte per 4 x 4 block: 8 cover the whole 16 x 8 picture, and 4 cover a strip of 4 rows.
Bytes v1Vectors(std::size_t blocks) {
  return chunk(0x3200, Bytes(blocks, 1));
}
// Key vectors for 8 blocks: one flag word, all four-vector blocks.
Bytes keyVectors(std::size_t dataBytes) {
  // Flag word 0xFF000000 sets 8 bits, one per block, each block reading 4 bytes: 8 x 4 = 32 data
  // bytes. 32 fills the chunk exactly, and 31 leaves the last block one byte short.
  Bytes d(4 + dataBytes, 2);
  d[0] = 0xFF;
  d[1] = d[2] = d[3] = 0x00;
  return chunk(0x3000, d);
}

// width and rows are the picture size handed to the check, apart from the frame's own header, so a
// good frame can be checked against a picture it does not fit.
struct FrameCase {
  std::string name;
  Bytes frame;
  int width, rows;
  bool safe;
};

TEST(CinepakFrameCheck, AcceptsWellFormedFramesAndRefusesEachBrokenRule) {
  // A single strip of all 8 rows with a full codebook and one vector per block matches a 16 x 8
  // picture exactly.
  const Bytes good = frame(kWidth, kRows, {strip(8, kWidth, {codebook(256), v1Vectors(8)})});
  const std::vector<FrameCase> cases = {
      {"one strip", good, kWidth, kRows, true},
      {"two strips of 4 rows",
       frame(kWidth, kRows,
             {strip(4, kWidth, {codebook(4), v1Vectors(4)}), strip(4, kWidth, {v1Vectors(4)})}),
       kWidth, kRows, true},
      {"key vectors filling their chunk",
       frame(kWidth, kRows, {strip(8, kWidth, {keyVectors(32)})}), kWidth, kRows, true},
      {"no strips", frame(kWidth, kRows, {}), kWidth, kRows, true},
      {"unknown chunk skipped", frame(kWidth, kRows, {strip(8, kWidth, {chunk(0x7777, Bytes(9))})}),
       kWidth, kRows, true},
      {"zero bytes after the frame",
       [&] {
         // Pads 100 zero bytes past the frame's stated length.
         Bytes padded = good;
         padded.resize(padded.size() + 100, 0);
         return padded;
       }(),
       kWidth, kRows, true},
      {"shorter than its header", Bytes(good.begin(), good.begin() + 9), kWidth, kRows, false},
      {"picture width not a multiple of 4", good, 18, kRows, false},
      {"picture height not a multiple of 4", good, kWidth, 10, false},
      {"32 strips", frame(kWidth, kRows, {}, 32), kWidth, kRows, false},
      {"strip count beyond the strips", frame(kWidth, kRows, {}, 1), kWidth, kRows, false},
      {"strip longer than the frame", frame(kWidth, kRows, {strip(8, kWidth, {v1Vectors(8)}, 40)}),
       kWidth, kRows, false},
      {"strip shorter than its header", frame(kWidth, kRows, {strip(8, kWidth, {}, -1)}), kWidth,
       kRows, false},
      {"strip heights below the picture",
       frame(kWidth, kRows, {strip(8, kWidth, {v1Vectors(8)}), strip(4, kWidth, {v1Vectors(4)})}),
       kWidth, kRows, false},
      {"chunk of size 0", frame(kWidth, kRows, {strip(8, kWidth, {chunk(0x3200, {}, -4)})}), kWidth,
       kRows, false},
      {"chunk longer than its strip",
       frame(kWidth, kRows, {strip(8, kWidth, {chunk(0x3200, Bytes(8, 1), 20)}, 0)}), kWidth, kRows,
       false},
      {"codebook of 257 entries", frame(kWidth, kRows, {strip(8, kWidth, {codebook(257)})}), kWidth,
       kRows, false},
      {"partial codebook past entry 255",
       frame(kWidth, kRows,
             {strip(8, kWidth,
                    {chunk(0x2300,
                           [] {
                             // The eight zero flag words cover entries 0 to 255 (8 x 32 bits) and
                             // select none. The next word's top bit selects the entry after them,
                             // followed by 6 bytes of its data.
                             Bytes d;
                             for (int word = 0; word < 8; ++word) d.insert(d.end(), {0, 0, 0, 0});
                             d.insert(d.end(), {0x80, 0, 0, 0});  // entry 256
                             d.resize(d.size() + 6, 1);
                             return d;
                           }())})}),
       kWidth, kRows, false},
      {"key vectors reading past their chunk",
       frame(kWidth, kRows, {strip(8, kWidth, {keyVectors(31)})}), kWidth, kRows, false},
  };
  // Each frame is checked against its case's own picture size, and the case name is printed on a
  // mismatch.
  for (const FrameCase& c : cases)
    EXPECT_EQ(lumora::isSafeCinepakFrame(c.frame, c.width, c.rows), c.safe) << c.name;
}

}  // namespace
}  // namespace lumora::testing
