// The lines zoo prints on standard output, each named once: the failed start, the board search,
// the move of each cycle and the fail-safe's stop. Each line ends with its '\n'. A fixed line is a
// constant; a line around values is a function of those values.
#pragma once

#include <string>
#include <string_view>

namespace zoo {

// The class library's initialisation (the connection to the screen) failed.
inline constexpr std::string_view kInitFailedLine = "Fatal Error: MFC initialization failed\n";

// The board search found the signature, or found none and scans again.
inline constexpr std::string_view kBoardFoundLine = "find zoo keeper\n";
inline constexpr std::string_view kBoardNotFoundLine = "zoo keeper not found, scanning again\n";

// A cycle without a move: a cell could not be recognised, or no move was found.
inline constexpr std::string_view kNotReadyLine = "not ready\n";
inline constexpr std::string_view kNoMoveLine = "not find\n";

// A swap found by pattern `type` of cell (x, y) with its right or lower neighbour.
inline std::string swapMoveLine(int type, int x, int y, bool right) {
  return "type:" + std::to_string(type) + " move(" + std::to_string(x) + "," + std::to_string(y) +
         ") to " + (right ? "right\n" : "down\n");
}

// The single click on the special tile at (x, y): no pattern made it, so its type is 0.
inline std::string clickMoveLine(int x, int y) {
  return "type:0 move(" + std::to_string(x) + "," + std::to_string(y) + ") to click\n";
}

// The fail-safe found the pointer in a corner of the screen, at (x, y).
inline std::string failSafeLine(int x, int y) {
  return "stopped: the pointer is in a corner of the screen (" + std::to_string(x) + "," +
         std::to_string(y) + "), nothing more is clicked\n";
}

}  // namespace zoo
