// A recorded stream for the Windows benchmark, and the server side that feeds it to a viewer.
#pragma once

#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace lumora::bench {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

struct Stream {
  Bytes header;
  std::vector<Bytes> frames;
};

// Records as camserver sends them (4-byte length, payload): the first format header and the
// frames after it. False when the file holds no header or no frame.
bool loadStream(const char* path, Stream& stream);

struct Feed {
  int frames = 0;  // counted after the warm-up
  Clock::time_point start, end;
  bool ok = false;
  double seconds() const { return std::chrono::duration<double>(end - start).count(); }
};

// Sends the header, `warmUp` frames one by one, then `count` frames in sends of about 64 KiB,
// as a server streaming small frames fills its socket; the clock starts after the warm-up.
Feed feedStream(SOCKET viewer, const Stream& s, int warmUp, int count);

// A listening socket on 127.0.0.1: `port`, or an ephemeral one for 0. Waits up to 30 s for a
// fixed port that another program holds. INVALID_SOCKET on failure.
SOCKET listenOn(std::uint16_t port, std::uint16_t* bound = nullptr);

// Processor time, user and kernel, in seconds: of this process, and of the calling thread.
double processCpuSeconds();
double threadCpuSeconds();

}  // namespace lumora::bench
