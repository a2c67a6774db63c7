// One line per event on standard output, flushed at once so that scripts and tests can follow.
// Threading: any thread; lines never interleave.
#pragma once

#include <string_view>

namespace camserver {

void logLine(std::string_view line);
void logError(std::string_view line);  // on standard error

}  // namespace camserver
