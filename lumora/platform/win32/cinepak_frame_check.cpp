#include "lumora/platform/win32/cinepak_frame_check.h"

namespace lumora {
namespace {

constexpr int kMaxStrips = 32;  // decoders keep codebooks for fewer strips than this
constexpr std::uint32_t kCodebookEntries = 256;

// A cursor over one chunk's bytes: every read must stay inside them.
class ChunkReader {
 public:
  explicit ChunkReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool take(std::size_t n, std::uint32_t* value = nullptr) {
    if (bytes_.size() - at_ < n) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | bytes_[at_ + i];
    at_ += n;
    if (value) *value = v;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The block position a decoder writes next, over the whole frame.
struct Blocks {
  int width;
  int x = 0;
  int y = 0;
  int bottom = 0;  // strip heights added up
  void advance() {
    x += 4;
    if (x >= width) {
      x = 0;
      y += 4;
    }
  }
};

// Codebook chunks that set every entry in turn: `entrySize` bytes each.
bool checkFullCodebook(std::size_t bytes, std::size_t entrySize) {
  return bytes / entrySize <= kCodebookEntries;
}

// Codebook chunks with a flag word before each 32 entries: a set bit reads one entry.
bool checkPartialCodebook(std::span<const std::uint8_t> data, std::size_t entrySize) {
  ChunkReader in(data);
  long left = long(data.size());
  std::uint32_t index = 0;
  while (left > 0) {
    std::uint32_t flag = 0;
    if (!in.take(4, &flag)) return false;
    left -= 4;
    for (int i = 0; i < 32; ++i, ++index, flag <<= 1) {
      if (!(flag & 0x80000000u)) continue;
      if (index >= kCodebookEntries || !in.take(entrySize)) return false;
      left -= long(entrySize);
    }
  }
  return true;
}

// Key vectors: a flag word before each 32 blocks, 4 bytes for a set bit, 1 otherwise.
bool checkKeyVectors(std::span<const std::uint8_t> data, Blocks& b) {
  ChunkReader in(data);
  long left = long(data.size());
  while (left > 0 && b.y < b.bottom) {
    std::uint32_t flag = 0;
    if (!in.take(4, &flag)) return false;
    left -= 4;
    for (int i = 0; i < 32 && b.y < b.bottom; ++i, flag <<= 1) {
      std::size_t n = (flag & 0x80000000u) ? 4 : 1;
      if (!in.take(n)) return false;
      left -= long(n);
      b.advance();
    }
  }
  return true;
}

// Inter vectors: per block 0 skips, 10 one vector, 11 four; flag words read as they run out.
bool checkInterVectors(std::span<const std::uint8_t> data, Blocks& b) {
  ChunkReader in(data);
  long left = long(data.size());
  while (left > 0 && b.y < b.bottom) {
    std::uint32_t flag = 0;
    if (!in.take(4, &flag)) return false;
    left -= 4;
    std::uint32_t mask = 0x80000000u;
    while (mask && b.y < b.bottom) {
      if (flag & mask) {
        if (mask == 1) {
          if (left < 0) break;
          if (!in.take(4, &flag)) return false;
          left -= 4;
          mask = 0x80000000u;
        } else {
          mask >>= 1;
        }
        std::size_t n = (flag & mask) ? 4 : 1;
        if (!in.take(n)) return false;
        left -= long(n);
      }
      mask >>= 1;
      b.advance();
    }
  }
  return true;
}

// One byte, one vector, per block.
bool checkV1Vectors(std::span<const std::uint8_t> data, Blocks& b) {
  for (std::size_t i = 0; i < data.size() && b.y < b.bottom; ++i) b.advance();
  return true;
}

bool checkChunk(std::uint32_t id, std::span<const std::uint8_t> data, Blocks& b) {
  switch (id) {
    case 0x2000:
    case 0x2200:
      return checkFullCodebook(data.size(), 6);
    case 0x2400:
    case 0x2600:
      return checkFullCodebook(data.size(), 4);
    case 0x2100:
    case 0x2300:
      return checkPartialCodebook(data, 6);
    case 0x2500:
    case 0x2700:
      return checkPartialCodebook(data, 4);
    case 0x3000:
      return checkKeyVectors(data, b);
    case 0x3100:
      return checkInterVectors(data, b);
    case 0x3200:
      return checkV1Vectors(data, b);
    default:
      return true;  // skipped by its size
  }
}

std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) << 8 | b[at + 1];
}

}  // namespace

bool isSafeCinepakFrame(std::span<const std::uint8_t> frame, int width, int rows) {
  if (width <= 0 || rows <= 0 || width % 4 != 0 || rows % 4 != 0) return false;
  if (frame.size() < 10) return false;
  const std::uint32_t strips = be16(frame, 8);
  if (strips >= kMaxStrips) return false;
  Blocks blocks{width};
  std::size_t at = 10;
  for (std::uint32_t s = 0; s < strips; ++s) {
    if (frame.size() - at < 12) return false;
    const std::uint32_t stripSize = be16(frame, at + 2);
    const std::uint32_t stripHeight = be16(frame, at + 8);
    if (stripSize < 12 || stripSize > frame.size() - at) return false;
    blocks.bottom += int(stripHeight);
    if (blocks.bottom > rows) return false;
    blocks.x = 0;
    std::size_t chunkAt = at + 12;
    const std::size_t stripEnd = at + stripSize;
    while (chunkAt < stripEnd) {
      if (stripEnd - chunkAt < 4) return false;
      const std::uint32_t id = be16(frame, chunkAt);
      const std::uint32_t chunkSize = be16(frame, chunkAt + 2);
      if (chunkSize < 4 || chunkSize > stripEnd - chunkAt) return false;
      if (!checkChunk(id, frame.subspan(chunkAt + 4, chunkSize - 4), blocks)) return false;
      chunkAt += chunkSize;
    }
    at = stripEnd;
  }
  return true;
}

}  // namespace lumora
