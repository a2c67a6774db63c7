// Starting layouts for repeatable games: a text of 8 lines of 8 digits 1 to 9, rows from the top.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/tilegame/core/grid.h"

namespace tilegame {

// The layout in `text`, or nothing with the reason in `error`. Line ends may be "\n" or "\r\n";
// blank lines after the eighth row are allowed.
std::optional<Grid> parseLayout(std::string_view text, std::string& error);

// Reads and parses the file at `path`; the error names the file.
std::optional<Grid> readLayoutFile(const std::string& path, std::string& error);

}  // namespace tilegame
