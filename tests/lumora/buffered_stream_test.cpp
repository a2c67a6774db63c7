// The buffered reader under the record loop: bytes come out in order whatever the inner stream's
// chunks, large requests bypass the buffer, and a close or an error reaches the caller only once
// the buffered bytes are read.
#include "lumora/core/buffered_stream.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "lumora/core/read_exactly.h"

namespace lumora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out its chunks one receive at a time (cut to the caller's size), then `end`.
class ChunkedStream : public ByteStream {
 public:
  // Receive appends each requested size to `asked`, so a test can see whether the buffered stream
  // read into its own buffer or straight into the caller's span. It gives at most one chunk's
  // bytes per call, even with room to spare, so readers must loop.
  ChunkedStream(std::deque<Bytes> chunks, long end) : chunks_(std::move(chunks)), end_(end) {}
  long receive(std::span<std::uint8_t> into) override {
    asked.push_back(into.size());
    if (chunks_.empty()) return end_;
    Bytes& chunk = chunks_.front();
    const std::size_t n = std::min(chunk.size(), into.size());
    std::copy_n(chunk.begin(), n, into.begin());
    // Drops the bytes just handed out, so the next receive resumes inside the same chunk.
    chunk.erase(chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
    if (chunk.empty()) chunks_.pop_front();
    return long(n);
  }
  // Reports input while any chunk remains, even before `end_` has been returned.
  bool inputWaiting() override { return !chunks_.empty(); }
  std::vector<std::size_t> asked;

 private:
  std::deque<Bytes> chunks_;
  long end_;
};

Bytes counting(std::size_t n, std::uint8_t from = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(from + i);
  return b;
}

TEST(BufferedStream, ReadsComeOutInOrderWhateverTheChunks) {
  struct Case {
    const char* name;
    std::deque<Bytes> chunks;
    std::vector<std::size_t> reads;
  };
  const Bytes all = counting(300);
  // Cuts `all` into consecutive chunks of the given sizes; the sizes must add up to 300, or the
  // iterators run past the end.
  auto split = [&](std::vector<std::size_t> sizes) {
    std::deque<Bytes> chunks;
    std::size_t at = 0;
    for (std::size_t s : sizes) {
      chunks.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + s));
      at += s;
    }
    return chunks;
  };
  // Every case's reads add up to 300, e.g. 4+100+4+192 or 2+200+98; reads of 100 and 200 exceed
  // the 64-byte buffer.
  const std::vector<Case> cases = {
      {"one chunk, many small reads", split({300}), {4, 100, 4, 192}},
      {"a byte at a time", split(std::vector<std::size_t>(300, 1)), {4, 100, 4, 192}},
      {"records across chunk edges", split({3, 150, 7, 140}), {4, 100, 4, 192}},
      {"reads larger than the buffer", split({10, 290}), {2, 200, 98}},
  };
  for (const Case& c : cases) {
    // An end value of 0 makes receive return 0 once the chunks are gone, which readExactly reports
    // as failure on the extra byte below.
    ChunkedStream inner(c.chunks, 0);
    BufferedStream stream(inner, 64);
    Bytes got;
    for (std::size_t n : c.reads) {
      Bytes part(n);
      ASSERT_TRUE(readExactly(stream, part)) << c.name;
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, all) << c.name;
    Bytes more(1);
    EXPECT_FALSE(readExactly(stream, more)) << c.name << ": the close comes after the bytes";
  }
}

TEST(BufferedStream, LargeRequestsGoStraightToTheCallerAndSmallOnesFillTheBuffer) {
  ChunkedStream inner({counting(500)}, 0);
  BufferedStream stream(inner, 64);
  Bytes big(200), small(4);
  ASSERT_TRUE(readExactly(stream, big));
  ASSERT_TRUE(readExactly(stream, small));
  // Tracing: 200 is at least the 64-byte buffer, so the request goes to the inner stream whole;
  // then 4 is smaller, so the buffer asks for a full 64 and keeps 60 bytes for later reads.
  EXPECT_EQ(inner.asked, (std::vector<std::size_t>{200, 64}));
  EXPECT_EQ(small, counting(4, 200));
}

TEST(BufferedStream, AnErrorReachesTheCallerAfterTheBufferedBytes) {
  // After its 10 bytes the inner stream returns -1; the first read takes exactly those bytes, and
  // only the next receive sees the error.
  ChunkedStream inner({counting(10)}, -1);
  BufferedStream stream(inner, 64);
  Bytes first(10);
  ASSERT_TRUE(readExactly(stream, first));
  std::uint8_t byte;
  EXPECT_EQ(stream.receive({&byte, 1}), -1);
}

}  // namespace
}  // namespace lumora
