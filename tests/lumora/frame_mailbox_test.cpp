#include "lumora/core/frame_mailbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace lumora {
namespace {

std::shared_ptr<DecodedPicture> pictureOf(int width) {
  auto p = std::make_shared<DecodedPicture>();
  p->useDib(width, 2, true);
  return p;
}

TEST(FrameMailbox, TheNewestOfferedIsTakenOnce) {
  FrameMailbox box;
  EXPECT_EQ(box.takeNewest(), nullptr);
  auto a = pictureOf(1), b = pictureOf(2);
  box.offer(a);
  box.offer(b);
  EXPECT_EQ(box.takeNewest(), b);
  EXPECT_EQ(box.taken(), b);
  EXPECT_EQ(box.takeNewest(), nullptr) << "nothing newer since";
  EXPECT_EQ(box.taken(), b);
}

// A replaced picture and the one painted before come back from lend() only when nobody else
// holds them; a picture somebody holds is never lent.
TEST(FrameMailbox, PicturesReturnAsSparesOnlyWhenNobodyHoldsThem) {
  struct Case {
    const char* name;
    bool taken;     // the painter took the first picture before the second came
    bool held;      // somebody besides the mailbox still holds the first picture
    bool recycled;  // lend() hands the first picture out again
  };
  const Case cases[] = {
      {"replaced before its paint", false, false, true},
      {"replaced before its paint, still held", false, true, false},
      {"painted, then a newer one painted", true, false, true},
      {"painted, still held", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameMailbox box;
    auto first = pictureOf(1);
    DecodedPicture* firstAddress = first.get();
    box.offer(first);
    if (!c.held) first.reset();
    if (c.taken) box.takeNewest();
    box.offer(pictureOf(2));
    if (c.taken) {
      EXPECT_EQ(box.lend().get() == firstAddress, false) << "taken and on screen: not lent";
      box.takeNewest();
    }
    std::shared_ptr<DecodedPicture> lent = box.lend();
    EXPECT_EQ(lent.get() == firstAddress, c.recycled);
    EXPECT_NE(lent, box.taken());
    EXPECT_NE(box.lend(), lent) << "a spare is lent once";
  }
}

TEST(FrameMailbox, LendNeverHandsOutTheNewestOrThePaintedPicture) {
  FrameMailbox box;
  box.offer(box.lend());
  auto painted = box.takeNewest();
  box.offer(box.lend());
  auto newest = box.lend();
  box.offer(newest);
  // The painted picture is still held by its painter here; the second was replaced.
  for (int i = 0; i < 3; ++i) {
    auto lent = box.lend();
    EXPECT_NE(lent, painted);
    EXPECT_NE(lent, newest);
    EXPECT_EQ(lent.use_count(), 1);
  }
}

// One paint request per batch: the first offer asks for it, later ones until the paint settles
// do not; the paint stays pending while a newer picture waits.
TEST(FrameMailbox, OnePaintIsAskedForPerBatchAndStaysPendingUntilSettled) {
  FrameMailbox box;
  EXPECT_FALSE(box.paintPending());
  EXPECT_FALSE(box.settle()) << "nothing offered";
  EXPECT_TRUE(box.offer(pictureOf(1)));
  EXPECT_TRUE(box.paintPending());
  EXPECT_FALSE(box.offer(pictureOf(2)));
  EXPECT_TRUE(box.settle()) << "a picture waits untaken";
  EXPECT_TRUE(box.paintPending());
  box.takeNewest();
  EXPECT_TRUE(box.paintPending()) << "taking alone settles nothing";
  EXPECT_FALSE(box.settle());
  EXPECT_FALSE(box.paintPending());
  EXPECT_TRUE(box.offer(pictureOf(3))) << "the next batch asks again";
  box.takeNewest();
  EXPECT_FALSE(box.offer(pictureOf(4)));
  EXPECT_TRUE(box.settle()) << "offered after the take";
  box.takeNewest();
  EXPECT_FALSE(box.settle());
}

// A decoding thread fills lent pictures with their frame number while a painting thread takes
// and reads them: a picture lent while the painter still reads it shows as torn bytes.
TEST(FrameMailbox, ConcurrentOffersAndTakesNeverShareAPicture) {
  constexpr int kFrames = 20000;
  FrameMailbox box;
  std::atomic<bool> done{false};
  std::atomic<int> requests{0};
  std::thread decoder([&] {
    for (int n = 1; n <= kFrames; ++n) {
      auto p = box.lend();
      p->useDib(16, 4, true);
      p->setSequence(std::uint64_t(n));
      std::ranges::fill(p->dib(), std::uint8_t(n));
      if (box.offer(std::move(p))) requests++;
    }
    done = true;
  });
  std::uint64_t last = 0;
  int torn = 0, backwards = 0, paints = 0;
  for (;;) {
    const bool finished = done.load();
    while (auto p = box.takeNewest()) {
      ++paints;
      if (p->sequence() <= last) ++backwards;
      last = p->sequence();
      const auto bytes = p->dib();
      for (int pass = 0; pass < 3; ++pass)
        if (std::ranges::any_of(bytes, [&](std::uint8_t b) { return b != std::uint8_t(last); }))
          ++torn;
      box.settle();
    }
    if (finished) break;
  }
  decoder.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(last, std::uint64_t(kFrames)) << "the last picture offered is taken in the end";
  EXPECT_GE(requests.load(), 1);
  EXPECT_LE(requests.load(), paints) << "a request only for a batch the painter then took";
  EXPECT_FALSE(box.settle());
  EXPECT_FALSE(box.paintPending());
}

}  // namespace
}  // namespace lumora
