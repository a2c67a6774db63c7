// camserver's streams recorded in streams/ (record_stream.py), record by record, and the output
// format the viewer derives for a header.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/output_format.h"

namespace lumora::testing {

// The file is a run of records, each a 4-byte little-endian length and then that many bytes; a
// missing file yields no records.
inline std::vector<std::vector<std::uint8_t>> recordsOf(const std::string& name) {
  std::ifstream in(std::string(STREAMS_FOLDER) + "/" + name + ".stream", std::ios::binary);
  std::vector<std::uint8_t> all{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  std::vector<std::vector<std::uint8_t>> records;
  std::size_t at = 0;
  while (at + 4 <= all.size()) {
    std::size_t length = lumora::readLe32(all, at);
    // A record cut short is dropped along with all that follows: in a 10-byte file whose first
    // length is 8, 0 + 4 + 8 = 12 exceeds 10 and the loop stops.
    if (at + 4 + length > all.size()) break;
    records.emplace_back(all.begin() + std::ptrdiff_t(at + 4),
                         all.begin() + std::ptrdiff_t(at + 4 + length));
    at += 4 + length;
  }
  return records;
}

inline std::vector<std::uint8_t> outputFor(const std::vector<std::uint8_t>& header) {
  // The frame size is dereferenced without a check, so the header must be one that frameSizeOf
  // accepts.
  return lumora::makeOutputFormat(header, *lumora::frameSizeOf(header));
}

}  // namespace lumora::testing
