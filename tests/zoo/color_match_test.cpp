/*
 * Checks colorMatch against a table of screen colours and reference RGB triples: a colour matches
 * only when every channel lies within 19 of the reference, bits 24 to 31 of the screen colour are
 * ignored, and the invalid colour compares as white. A second test passes reference channels as
 * plain ints and expects only their low eight bits to count.
 */
#include <gtest/gtest.h>

#include "zoo/core/color.h"

namespace zoo {
namespace {

struct MatchCase {
  Color screen;
  Rgb reference;
  bool matches;
};

class ColorMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ColorMatchTable, ChannelsWithinNineteen) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(colorMatch(c.screen, c.reference), c.matches)
      << std::hex << "screen 0x" << c.screen << std::dec << " reference (" << c.reference.red << ","
      << c.reference.green << "," << c.reference.blue << ")";
}

// Each single-channel case sits 20 off one channel of this reference, one step past the 19 that
// still matches.
constexpr Rgb kRef = {100, 150, 200};

INSTANTIATE_TEST_SUITE_P(
    Tolerance, ColorMatchTable,
    ::testing::Values(MatchCase{makeColor(100, 150, 200), kRef, true},
                      MatchCase{makeColor(119, 169, 219), kRef, true},  // 19 above in every channel
                      MatchCase{makeColor(81, 131, 181), kRef, true},   // 19 below in every channel
                      MatchCase{makeColor(120, 150, 200), kRef, false},
                      MatchCase{makeColor(80, 150, 200), kRef, false},
                      MatchCase{makeColor(100, 170, 200), kRef, false},
                      MatchCase{makeColor(100, 130, 200), kRef, false},
                      MatchCase{makeColor(100, 150, 220), kRef, false},
                      MatchCase{makeColor(100, 150, 180), kRef, false},
                      // Bits 24-31 take part in no comparison.
                      MatchCase{makeColor(100, 150, 200) | 0xFF000000u, kRef, true},
                      MatchCase{makeColor(119, 131, 219) | 0x5A000000u, kRef, true},
                      // Channels do not borrow from each other: 0 and 255 at the ends of the range.
                      MatchCase{makeColor(0, 0, 0), {19, 19, 19}, true},
                      MatchCase{makeColor(0, 0, 0), {20, 0, 0}, false},
                      MatchCase{makeColor(255, 255, 255), {236, 236, 236}, true},
                      MatchCase{makeColor(255, 255, 255), {255, 255, 235}, false},
                      // The invalid colour reads as white.
                      MatchCase{kInvalidColor, {255, 255, 255}, true}));

TEST(ColorMatch, OnlyTheLowEightBitsOfReferenceChannelsCount) {
  // Low eight bits: 356 gives 100, 662 gives 150, and -568 wraps to 200, so all three channels
  // equal.
  EXPECT_TRUE(colorMatch(makeColor(100, 150, 200), 100 + 256, 150 + 512, 200 - 256 * 3));
  // 376 keeps 120 in its low bits, 20 above the screen's red, so no match.
  EXPECT_FALSE(colorMatch(makeColor(100, 150, 200), 100 + 256 + 20, 150, 200));
}

}  // namespace
}  // namespace zoo
