// A baseline JPEG frame cut at its restart markers into horizontal slices that can be decoded
// apart: each slice is a run of restart intervals that starts at the left edge of an MCU row.
// Each slice becomes a frame of its own (the original's tables and headers, a frame header of
// the slice's height, the slice's entropy-coded data with its restart markers numbered from 0)
// whose decoded rows are those of the whole frame at the slice's place: restart markers reset
// the DC prediction, and every block decodes alone.
// Only single-scan baseline frames (8-bit Huffman, every component in the one scan) whose
// restart markers are all present and in order are cut; any other frame yields nothing.
// Threading: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumora {

struct JpegSlice {
  int firstRow = 0;  // the first picture row, a multiple of the MCU height
  int rows = 0;
  std::size_t dataBegin = 0;  // the slice's entropy-coded bytes in the frame
  std::size_t dataEnd = 0;
  int firstInterval = 0;  // the frame's numbers of the slice's first restart interval
  int endInterval = 0;    // and of the first after it
};

struct JpegSlicePlan {
  int width = 0;
  int height = 0;
  std::size_t headerEnd = 0;      // everything before the entropy-coded data
  std::size_t heightFieldAt = 0;  // where the frame header's 16-bit height lies
  std::vector<JpegSlice> slices;  // top to bottom, covering every row
  // Where each restart interval's data begins (just after the marker that ends the last one).
  std::vector<std::size_t> intervalStarts;
};

// The frame cut into at most `maxSlices` slices of about equal compressed size; nothing when
// the frame cannot be cut in two or more.
std::optional<JpegSlicePlan> planJpegSlices(std::span<const std::uint8_t> frame, int maxSlices);

// Replaces `out` with slice `index` of `plan` as a frame of its own.
void buildSliceFrame(std::span<const std::uint8_t> frame, const JpegSlicePlan& plan,
                     std::size_t index, std::vector<std::uint8_t>& out);

}  // namespace lumora
