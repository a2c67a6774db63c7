/*
 * Reads starting layouts. readLayoutFile loads at most 4096 bytes of a file and passes the text to
 * parseLayout, which checks each line and fills a Grid row by row, stopping at the first problem
 * and naming its line. Errors from either step are prefixed with the file's path.
 */
#include "tools/tilegame/core/board_file.h"

#include <fstream>

namespace tilegame {
namespace {

constexpr std::size_t kMaxFileBytes = 4096;

}  // namespace

std::optional<Grid> parseLayout(std::string_view text, std::string& error) {
  Grid grid;
  int row = 0;
  std::size_t pos = 0;
  int lineNumber = 0;
  // A last line with no newline is still read, and text ending in '\n' gives no extra empty line
  // because pos then equals the size.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Once eight rows are in, only lines of spaces and tabs are accepted. Before that, a blank
    // line fails the length check below.
    if (row == kBoardSize) {
      if (line.find_first_not_of(" \t") != std::string_view::npos) {
        error = "line " + std::to_string(lineNumber) + ": more than 8 rows";
        return std::nullopt;
      }
      continue;
    }
    if (line.size() != kBoardSize) {
      error = "line " + std::to_string(lineNumber) + ": expected 8 digits 1-9, found " +
              std::to_string(line.size()) + " characters";
      return std::nullopt;
    }
    for (int c = 0; c < kBoardSize; ++c) {
      char ch = line[std::size_t(c)];
      if (ch < '1' || ch > '9') {
        error = "line " + std::to_string(lineNumber) + ", column " + std::to_string(c + 1) + ": '" +
                std::string(1, ch) + "' is not a tile code 1-9";
        return std::nullopt;
      }
      // row counts the accepted lines, so the first line is row 0 (the top).
      grid.set({c, row}, ch - '0');
    }
    ++row;
  }
  if (row < kBoardSize) {
    error = "expected 8 rows, found " + std::to_string(row);
    return std::nullopt;
  }
  return grid;
}

std::optional<Grid> readLayoutFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open";
    return std::nullopt;
  }
  // The buffer holds one byte more than the limit. A 4096-byte file reads fully and passes; a
  // larger one fills 4097 bytes and is refused without reading the rest.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  if (text.size() > kMaxFileBytes) {
    error = path + ": too large for a board layout";
    return std::nullopt;
  }
  std::string reason;
  auto grid = parseLayout(text, reason);
  if (!grid) error = path + ": " + reason;
  return grid;
}

}  // namespace tilegame
