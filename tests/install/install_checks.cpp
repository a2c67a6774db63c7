/*
 * Reads facts about an installed tree for the install tests: a sorted list of the files under a
 * directory, a whole file, the keys of a desktop entry's main group, the size and colour type from
 * a PNG's first chunk, and the exit status and output of a program run as a child process. The
 * functions share no state and may be called in any order.
 */
#include "install_checks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"

namespace lumora::testing {

namespace fs = std::filesystem;

std::vector<std::string> filesUnder(const std::string& root) {
  std::vector<std::string> files;
  std::error_code error;
  // The walk ends at the first error, so a missing root gives an empty list.
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Links are listed but not followed, so a link to a directory counts as one file.
    if (it->is_symlink() || it->is_regular_file())
      files.push_back(fs::relative(it->path(), root).string());
  }
  // Sorted so that callers can compare lists without depending on directory order.
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> desktopEntryKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool inEntry = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header switches collection off until the next header.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!inEntry || equals == std::string::npos) continue;
    keys.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return keys;
}

std::optional<PngHeader> readPngHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // 33 bytes: an 8-byte signature, then IHDR's 4-byte length, 4-byte type, 13 data bytes and
  // 4-byte CRC. A shorter file fails the read.
  std::array<unsigned char, 33> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
  const std::array<unsigned char, 16> start = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // Once this matches, width sits at offset 16, height at 20, bit depth at 24 and colour type at
  // 25.
  if (!std::equal(start.begin(), start.end(), head.begin())) return std::nullopt;
  // For example, the bytes 00 00 01 00 give 256.
  auto bigEndian = [&](int at) {
    return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
           std::uint32_t(head[at + 2]) << 8 | std::uint32_t(head[at + 3]);
  };
  return PngHeader{bigEndian(16), bigEndian(20), head[24], head[25]};
}

RunResult run(std::vector<std::string> argv, std::vector<std::string> env,
              std::chrono::seconds timeout) {
  testsupport::ChildProcess child(std::move(argv), std::move(env));
  RunResult result;
  // When the wait times out, exitCode keeps its default of -1.
  if (auto status = child.waitFor(timeout)) result.exitCode = testsupport::exitCode(*status);
  result.out = child.stdoutText();
  result.err = child.stderrText();
  return result;
}

}  // namespace lumora::testing
