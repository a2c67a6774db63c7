/*
 * Both streams share one mutex, so no two lines run together, even across stdout and stderr. Each
 * line is flushed before the lock is released.
 */
#include "tools/camserver/event_log.h"

#include <cstdio>
#include <mutex>

namespace camserver {

namespace {
std::mutex logMutex;

void write(std::FILE* to, std::string_view line) {
  std::lock_guard lock(logMutex);
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}
}  // namespace

void logLine(std::string_view line) {
  write(stdout, line);
}
void logError(std::string_view line) {
  write(stderr, line);
}

}  // namespace camserver
