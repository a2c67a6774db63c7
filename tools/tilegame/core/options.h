// The game's command line: --at X,Y  --seed N  --board FILE  --help
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tilegame {

struct Options {
  // Screen point of the board origin: the cell point of cell (0, 0), which is also the
  // bottom-right pixel of the board signature.
  int x = 100;
  int y = 100;
  std::optional<std::uint64_t> seed;
  std::string layoutFile;  // empty: deal a board
  bool help = false;
};

inline constexpr const char* kUsage =
    "usage: tilegame [--at X,Y] [--seed N] [--board FILE]\n"
    "  --at X,Y      screen point of the board origin (default 100,100); the 2x2 board\n"
    "                signature lies at X-1..X, Y-1..Y\n"
    "  --seed N      seed of the tile generator (default: from the clock, printed)\n"
    "  --board FILE  starting layout: 8 lines of 8 digits 1-9, rows from the top\n"
    "Left click: select, then click a neighbour to swap; click a special tile to use it.\n"
    "Right click ends the game.\n";

// The options in `args` (without the program name), or nothing with the reason in `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

}  // namespace tilegame
