// A continuable diagnostic of debug builds: reports a broken expectation on standard error and
// goes on. Release builds check nothing.
#pragma once

#include <cstdio>

namespace lumora {

inline void debugCheck([[maybe_unused]] bool holds, [[maybe_unused]] const char* what) {
#ifndef NDEBUG
  if (!holds) std::fprintf(stderr, "debug check failed: %s\n", what);
#endif
}

}  // namespace lumora
