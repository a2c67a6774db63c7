/*
 * Reads the thread-count variable and otherwise derives the count from the processors.
 */
#include "lumora/core/decode_threads.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace lumora {

std::optional<unsigned> decodeThreadSetting(const char* setting) {
  if (!setting || !*setting) return std::nullopt;
  unsigned value = 0;
  const char* end = setting + std::strlen(setting);
  auto [at, error] = std::from_chars(setting, end, value);
  // from_chars takes no sign or space, and at != end rejects trailing characters, so "4x" and "0"
  // both give nothing.
  if (error != std::errc() || at != end || value < 1 || value > 64) return std::nullopt;
  return value;
}

unsigned decodeThreadCount(unsigned processors, const char* setting) {
  if (auto value = decodeThreadSetting(setting)) return *value;
  // For example, 0 processors give 1 and 8 processors give 4.
  return std::clamp(processors, 1u, kMostDecodeThreads);
}

}  // namespace lumora
