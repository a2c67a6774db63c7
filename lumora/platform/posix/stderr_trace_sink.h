// The debug trace on standard error, one whole line per write; silent when disabled (release
// builds).
// Threading: any thread.
#pragma once

#include "lumora/core/trace_sink.h"

namespace lumora {

class StderrTraceSink : public TraceSink {
 public:
  explicit StderrTraceSink(bool enabled) : enabled_(enabled) {}
  void trace(std::string_view line) override;

 private:
  bool enabled_;
};

}  // namespace lumora
