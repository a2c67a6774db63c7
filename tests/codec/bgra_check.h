// The 32-bit conversion of a decoded picture, checked against its 24-bit one: the same blue,
// green and red bytes, opaque, written inside an output that lies against an inaccessible page.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guarded_memory.h"
#include "lumora/core/decoded_picture.h"

namespace lumora::testing {

inline void expectBgraLikeBgr(const lumora::DecodedPicture& picture, bool bottomUp) {
  const std::size_t w = std::size_t(picture.width()), h = std::size_t(picture.rows());
  const std::size_t stride24 = (w * 3 + 3) / 4 * 4, stride32 = w * 4;
  std::vector<std::uint8_t> bgr(stride24 * h);
  ASSERT_TRUE(picture.toBgr(bgr, stride24, bottomUp));
  using testsupport::GuardedMemory;
  for (auto side : {GuardedMemory::Against::End, GuardedMemory::Against::Start}) {
    GuardedMemory out(stride32 * h, side);
    ASSERT_TRUE(out.valid());
    ASSERT_TRUE(picture.toBgra(out.span(), stride32, bottomUp));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = out.span().data() + y * stride32 + x * 4;
        const std::uint8_t* q = bgr.data() + y * stride24 + x * 3;
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == 0xFF)
            << "row " << y << " pixel " << x;
      }
  }
  // Rows shorter than the pixels take nothing.
  std::vector<std::uint8_t> narrow(stride32 * h);
  EXPECT_FALSE(picture.toBgra(narrow, stride32 - 1, bottomUp));
}

}  // namespace lumora::testing
