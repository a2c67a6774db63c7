#include "lumora/platform/posix/stderr_trace_sink.h"

#include <unistd.h>

namespace lumora {

void StderrTraceSink::trace(std::string_view line) {
  if (!enabled_) return;
  // One write per line keeps lines of different threads apart.
  [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace lumora
