// printf-style formatting into a std::string, for the fixed texts and trace lines.
#pragma once

#include <cstdio>
#include <string>

namespace lumora {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  int n = std::snprintf(nullptr, 0, pattern, args...);
  if (n <= 0) return {};
  std::string out(std::size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, args...);
  out.resize(std::size_t(n));
  return out;
}

}  // namespace lumora
