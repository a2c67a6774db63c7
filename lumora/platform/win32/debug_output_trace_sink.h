// The debug trace through OutputDebugStringW, one whole line per call (a debugger, or Wine's
// +debugstr channel, shows it); silent when disabled (release builds).
// Threading: any thread.
#pragma once

#include "lumora/core/trace_sink.h"

namespace lumora {

class DebugOutputTraceSink : public TraceSink {
 public:
  explicit DebugOutputTraceSink(bool enabled) : enabled_(enabled) {}
  void trace(std::string_view line) override;

 private:
  bool enabled_;
};

}  // namespace lumora
