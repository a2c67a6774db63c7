// How many threads decode frames that stand alone: the processors, capped, unless the
// environment variable says otherwise.
#include <gtest/gtest.h>

#include "lumora/core/decode_threads.h"

namespace lumora {
namespace {

struct CountCase {
  unsigned processors;
  const char* setting;
  unsigned threads;
};

class DecodeThreads : public ::testing::TestWithParam<CountCase> {};

TEST_P(DecodeThreads, FromProcessorsAndSetting) {
  const CountCase& c = GetParam();
  EXPECT_EQ(decodeThreadCount(c.processors, c.setting), c.threads)
      << c.processors << " processors, setting " << (c.setting ? c.setting : "(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeThreads,
    ::testing::Values(CountCase{0, nullptr, 1}, CountCase{1, nullptr, 1}, CountCase{2, nullptr, 2},
                      CountCase{3, "", 3}, CountCase{64, nullptr, kMostDecodeThreads},
                      // One core's path on a machine of many, and more than the cap when asked.
                      CountCase{8, "1", 1}, CountCase{2, "6", 6}, CountCase{2, "64", 64},
                      // What is no count of threads is left aside.
                      CountCase{2, "0", 2}, CountCase{2, "65", 2}, CountCase{2, "-1", 2},
                      CountCase{2, "2x", 2}, CountCase{2, " 2", 2}, CountCase{2, "two", 2},
                      CountCase{2, "99999999999", 2}));

}  // namespace
}  // namespace lumora
