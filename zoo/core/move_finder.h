// Deciding the next move on `board`: not ready, the special tile, the first of sixteen ordered
// swap patterns that fits, or no move.
#pragma once

#include <cstdint>

namespace zoo {

// Values of `turn`.
inline constexpr std::int32_t kTurnNotReady = -1;
inline constexpr std::int32_t kTurnClick = 0;  // a single click; no move when movX is -1
inline constexpr std::int32_t kTurnRight = 3;  // swap with the right-hand neighbour
inline constexpr std::int32_t kTurnDown = 4;   // swap with the neighbour below

// Reads `board` only. `type` is written only when a pattern matched.
void findMove(std::int32_t& movX, std::int32_t& movY, std::int32_t& turn, std::int32_t& type);

}  // namespace zoo
