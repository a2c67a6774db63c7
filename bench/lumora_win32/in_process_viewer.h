// The viewer's own dialog, receive thread and codec chain in the benchmark's process, fed over
// loopback: the frame rate with processor time per frame (receive and user-interface threads),
// and the time from a frame's last byte to the end of the paint that shows it.
#pragma once

#include "bench_stream.h"

namespace lumora::bench {

struct InProcessResult {
  int frames = 0;
  double fps = 0;
  double cpuMsPerFrame = 0;
  int painted = 0;
  double medianMs = 0, p99Ms = 0;
  bool ok = false;
};

InProcessResult runInProcess(const Stream& stream, int count);

}  // namespace lumora::bench
