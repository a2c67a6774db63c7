/*
 * Assembles a whole bitmap file in one zero-filled buffer: the file header's signature, size and
 * pixel offset, then the information header and the pixels copied after them.
 */
#include "libs/bmp_file/bmp_file.h"

#include <algorithm>

namespace bmp_file {
namespace {

void writeLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> fileBytes(std::span<const std::uint8_t> infoHeader,
                                    std::span<const std::uint8_t> pixels) {
  const std::size_t headers = kFileHeaderSize + kInfoHeaderSize;
  std::vector<std::uint8_t> file(headers + pixels.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  // The size counts both headers, so 100 pixel bytes give 154; bytes 6 to 9 stay zero from the
  // fill.
  writeLe32(file, 2, std::uint32_t(file.size()));
  writeLe32(file, 10, std::uint32_t(headers));
  std::copy_n(infoHeader.begin(), kInfoHeaderSize, file.begin() + kFileHeaderSize);
  std::copy(pixels.begin(), pixels.end(), file.begin() + long(headers));
  return file;
}

}  // namespace bmp_file
