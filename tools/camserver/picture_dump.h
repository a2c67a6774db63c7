// Writes source pictures as 24-bit BMP files (frame-000042.bmp), so that tests outside the
// process can compare what a viewer shows with what was sent.
// Threading: any thread; each call writes its own file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camserver/test_pattern.h"

namespace camserver {

// The whole BMP file: the 14-byte file header, the 40-byte information header, bottom-up rows
// padded to 4 bytes.
std::vector<std::uint8_t> bmpFileBytes(const BgrPicture& picture);

bool dumpPicture(const std::string& dir, std::int64_t frameNumber, const BgrPicture& picture);

}  // namespace camserver
