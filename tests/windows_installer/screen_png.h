// The whole screen saved as a PNG file (RGB, its image data in stored deflate blocks: larger
// than a compressed one, and needing no compressor).
#pragma once

#include <string>

namespace lumora::testing {

bool saveScreenPng(const std::wstring& path);

}  // namespace lumora::testing
