// Helpers of the install tests: the files of a tree, a desktop entry's keys, a PNG's header, and
// a program run to its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

// Every regular file and symbolic link under root, as paths relative to it, sorted.
std::vector<std::string> filesUnder(const std::string& root);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// The keys of the [Desktop Entry] group; a key given twice keeps its first value.
std::map<std::string, std::string> desktopEntryKeys(const std::string& text);

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;  // 6: RGB with alpha
};
// The image header of a PNG file, or nothing when the file does not begin as a PNG does.
std::optional<PngHeader> readPngHeader(const std::string& path);

struct RunResult {
  int exitCode = -1;  // -1: killed, or did not end in time
  std::string out;
  std::string err;
};
// Runs argv (argv[0] a path) with extra "NAME=value" entries, waits up to `timeout`.
RunResult run(std::vector<std::string> argv, std::vector<std::string> env = {},
              std::chrono::seconds timeout = std::chrono::minutes(1));

}  // namespace lumora::testing
