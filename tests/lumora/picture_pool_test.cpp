// The pool of pictures for frames in flight: a picture comes back when its last holder lets go,
// with its memory, and is lent again; no more than the pool keeps are kept; a picture let go
// after the pool is freed (the sanitizer pass sees a leak or a use after free).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lumora/core/picture_pool.h"

namespace lumora {
namespace {

TEST(PicturePool, APictureLetGoIsLentAgainWithItsMemory) {
  auto pool = PicturePool::make(2);
  auto first = pool->lend();
  first->useDib(64, 32, true);
  const std::uint8_t* bytes = first->dib().data();
  DecodedPicture* address = first.get();
  auto held = first;  // the host's copy
  first.reset();
  EXPECT_EQ(pool->kept(), 0u);  // still held
  auto other = pool->lend();
  EXPECT_NE(other.get(), address);
  held.reset();
  EXPECT_EQ(pool->kept(), 1u);
  auto again = pool->lend();
  EXPECT_EQ(again.get(), address);
  again->useDib(64, 32, true);
  EXPECT_EQ(again->dib().data(), bytes);  // same size: no new allocation
}

TEST(PicturePool, KeepsNoMoreThanItsCountAndFreesPicturesLetGoAfterIt) {
  auto pool = PicturePool::make(2);
  std::vector<std::shared_ptr<DecodedPicture>> lent;
  for (int i = 0; i < 5; ++i) lent.push_back(pool->lend());
  lent.clear();
  EXPECT_EQ(pool->kept(), 2u);
  auto outlives = pool->lend();
  outlives->useDib(16, 16, true);
  pool.reset();
  // Let go on another thread, as a painter does, after the pool has gone.
  std::thread([p = std::move(outlives)]() mutable { p.reset(); }).join();
}

}  // namespace
}  // namespace lumora
