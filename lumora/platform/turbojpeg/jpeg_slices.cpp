#include "lumora/platform/turbojpeg/jpeg_slices.h"

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

constexpr std::uint8_t kSoi = 0xd8, kEoi = 0xd9, kSos = 0xda, kDri = 0xdd;
constexpr std::uint8_t kSof0 = 0xc0, kSof1 = 0xc1, kDht = 0xc4;
constexpr std::uint8_t kRst0 = 0xd0, kRst7 = 0xd7;

int readBe16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] << 8 | b[at + 1];
}

struct FrameLayout {
  int width = 0, height = 0, components = 0;
  int mcuWidth = 0, mcuHeight = 0;
  int restartInterval = 0;
  std::size_t heightFieldAt = 0;
  std::size_t headerEnd = 0;
};

// The headers up to the start of the entropy-coded data; nothing for frames that are not
// single-scan baseline with restart markers.
std::optional<FrameLayout> readHeaders(std::span<const std::uint8_t> f) {
  if (f.size() < 4 || f[0] != 0xff || f[1] != kSoi) return std::nullopt;
  FrameLayout layout;
  bool haveFrame = false;
  std::size_t at = 2;
  while (at + 4 <= f.size()) {
    if (f[at] != 0xff) return std::nullopt;
    std::uint8_t marker = f[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = std::size_t(readBe16(f, at + 2));
    const std::size_t body = at + 4;
    if (length < 2 || at + 2 + length > f.size()) return std::nullopt;
    const std::size_t end = at + 2 + length;
    if (marker == kSof0 || marker == kSof1) {
      if (haveFrame || length < 8) return std::nullopt;
      const int precision = f[body];
      layout.height = readBe16(f, body + 1);
      layout.width = readBe16(f, body + 3);
      layout.components = f[body + 5];
      if (precision != 8 || layout.height == 0 || layout.width == 0 ||
          (layout.components != 1 && layout.components != 3) ||
          length != 8 + 3 * std::size_t(layout.components))
        return std::nullopt;
      int hMax = 1, vMax = 1;
      for (int c = 0; c < layout.components; ++c) {
        const int factors = f[body + 7 + 3 * std::size_t(c)];
        const int h = factors >> 4, v = factors & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return std::nullopt;
        hMax = std::max(hMax, h);
        vMax = std::max(vMax, v);
      }
      // A lone component is coded block by block, whatever its factors say.
      if (layout.components == 1) hMax = vMax = 1;
      layout.mcuWidth = 8 * hMax;
      layout.mcuHeight = 8 * vMax;
      layout.heightFieldAt = body + 1;
      haveFrame = true;
    } else if (marker >= 0xc2 && marker <= 0xcf && marker != kDht) {
      return std::nullopt;  // progressive, lossless, hierarchical or arithmetic frames
    } else if (marker == kDri) {
      if (length != 4) return std::nullopt;
      layout.restartInterval = readBe16(f, body);
    } else if (marker == kSos) {
      if (!haveFrame || length < 6 || f[body] != layout.components) return std::nullopt;
      if (layout.restartInterval == 0) return std::nullopt;
      layout.headerEnd = end;
      return layout;
    } else if (marker == kSoi || marker == kEoi || (marker >= kRst0 && marker <= kRst7) ||
               marker == 0x01 || marker < 0xc0) {
      return std::nullopt;  // no standalone marker belongs before the scan
    }
    at = end;
  }
  return std::nullopt;
}

}  // namespace

std::optional<JpegSlicePlan> planJpegSlices(std::span<const std::uint8_t> frame, int maxSlices) {
  if (maxSlices < 2) return std::nullopt;
  auto layout = readHeaders(frame);
  if (!layout) return std::nullopt;
  const long mcusPerRow = (layout->width + layout->mcuWidth - 1) / layout->mcuWidth;
  const long mcuRows = (layout->height + layout->mcuHeight - 1) / layout->mcuHeight;
  const long interval = layout->restartInterval;
  const long intervals = (mcusPerRow * mcuRows + interval - 1) / interval;
  if (intervals < 2) return std::nullopt;

  // Where each interval's data begins; the markers must all be there, numbered in turn.
  // Grown marker by marker, never from the header's figures: a hostile header cannot make it
  // large.
  std::vector<std::size_t> starts;
  starts.push_back(layout->headerEnd);
  std::size_t dataEnd = 0;
  const std::uint8_t* base = frame.data();
  std::size_t at = layout->headerEnd;
  while (at < frame.size()) {
    const void* hit = std::memchr(base + at, 0xff, frame.size() - at);
    if (!hit) return std::nullopt;  // no end of image
    at = std::size_t(static_cast<const std::uint8_t*>(hit) - base);
    std::size_t next = at + 1;
    while (next < frame.size() && frame[next] == 0xff) ++next;  // fill bytes
    if (next >= frame.size()) return std::nullopt;
    const std::uint8_t marker = frame[next];
    if (marker == 0x00) {
      at = next + 1;
      continue;
    }
    if (marker >= kRst0 && marker <= kRst7) {
      if (long(starts.size()) >= intervals || marker - kRst0 != int((starts.size() - 1) % 8))
        return std::nullopt;
      // The fill bytes before a marker belong to no interval.
      starts.push_back(next + 1);
      at = next + 1;
      continue;
    }
    if (marker != kEoi) return std::nullopt;  // another scan, or a line count: not cut
    dataEnd = at;
    break;
  }
  if (dataEnd == 0 || long(starts.size()) != intervals) return std::nullopt;

  // Intervals that start at the left edge of a row can start a slice; of those, the ones
  // nearest to equal shares of the data.
  const std::size_t dataBegin = layout->headerEnd;
  const std::size_t total = dataEnd - dataBegin;
  std::vector<long> cuts;  // interval numbers where slices start, after the first
  long candidate = 1;
  for (int share = 1; share < maxSlices; ++share) {
    const std::size_t target = dataBegin + total * std::size_t(share) / std::size_t(maxSlices);
    long best = -1;
    for (long j = candidate; j < intervals; ++j) {
      if (j * interval % mcusPerRow != 0) continue;
      if (best >= 0 && starts[std::size_t(j)] > target) {
        if (starts[std::size_t(j)] - target < target - starts[std::size_t(best)]) best = j;
        break;
      }
      best = j;
      if (starts[std::size_t(j)] > target) break;
    }
    if (best < 0) break;
    cuts.push_back(best);
    candidate = best + 1;
  }
  if (cuts.empty()) return std::nullopt;

  JpegSlicePlan plan;
  plan.width = layout->width;
  plan.height = layout->height;
  plan.headerEnd = layout->headerEnd;
  plan.heightFieldAt = layout->heightFieldAt;
  plan.intervalStarts = std::move(starts);
  long first = 0;
  cuts.push_back(intervals);
  for (long cut : cuts) {
    JpegSlice s;
    s.firstInterval = int(first);
    s.firstRow = int(first * interval / mcusPerRow) * layout->mcuHeight;
    const int endRow =
        cut == intervals ? layout->height : int(cut * interval / mcusPerRow) * layout->mcuHeight;
    s.rows = endRow - s.firstRow;
    s.dataBegin = plan.intervalStarts[std::size_t(first)];
    // Up to the marker that ends the slice's last interval, fill bytes included: decoders
    // skip them.
    s.dataEnd = cut == intervals ? dataEnd : plan.intervalStarts[std::size_t(cut)] - 2;
    s.endInterval = int(cut);
    plan.slices.push_back(s);
    first = cut;
  }
  return plan;
}

void buildSliceFrame(std::span<const std::uint8_t> frame, const JpegSlicePlan& plan,
                     std::size_t index, std::vector<std::uint8_t>& out) {
  const JpegSlice& s = plan.slices[index];
  out.resize(plan.headerEnd + (s.dataEnd - s.dataBegin) + 2);
  std::memcpy(out.data(), frame.data(), plan.headerEnd);
  out[plan.heightFieldAt] = std::uint8_t(s.rows >> 8);
  out[plan.heightFieldAt + 1] = std::uint8_t(s.rows);
  std::memcpy(out.data() + plan.headerEnd, frame.data() + s.dataBegin, s.dataEnd - s.dataBegin);
  // The markers between the slice's intervals, numbered again from the slice's start.
  const int shift = s.firstInterval % 8;
  if (shift != 0) {
    for (int j = s.firstInterval + 1; j < s.endInterval; ++j) {
      std::uint8_t& marker =
          out[plan.intervalStarts[std::size_t(j)] - 1 - s.dataBegin + plan.headerEnd];
      marker = std::uint8_t(kRst0 + (marker - kRst0 - shift + 8) % 8);
    }
  }
  out[out.size() - 2] = 0xff;
  out[out.size() - 1] = kEoi;
}

}  // namespace lumora
