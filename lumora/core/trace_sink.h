// The debug trace: fixed English lines ending in a line feed.
// Threading: may be called from any thread; implementations keep whole lines together.
#pragma once

#include <string_view>

namespace lumora {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void trace(std::string_view line) = 0;
};

}  // namespace lumora
