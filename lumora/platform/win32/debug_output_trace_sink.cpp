/*
 * Sends each trace line to OutputDebugStringW as UTF-16, unless the sink was built disabled.
 */
#include "lumora/platform/win32/debug_output_trace_sink.h"

#include <windows.h>

#include "lumora/platform/win32/wide_text.h"

namespace lumora {

void DebugOutputTraceSink::trace(std::string_view line) {
  if (!enabled_) return;
  OutputDebugStringW(toWide(line).c_str());
}

}  // namespace lumora
