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
// `onStart` runs when it does.
template <typename OnStart>
Feed feedStream(SOCKET viewer, const Stream& s, int warmUp, int count, OnStart onStart);

bool sendAll(SOCKET s, const Bytes& bytes);
void appendRecord(Bytes& out, const Bytes& payload);

template <typename OnStart>
Feed feedStream(SOCKET viewer, const Stream& s, int warmUp, int count, OnStart onStart) {
  Feed feed;
  Bytes chunk;
  appendRecord(chunk, s.header);
  bool ok = sendAll(viewer, chunk);
  chunk.clear();
  int inChunk = 0;
  for (int n = 0; ok && n < warmUp + count; ++n) {
    if (n == warmUp) {
      onStart();
      feed.start = Clock::now();
    }
    appendRecord(chunk, s.frames[std::size_t(n) % s.frames.size()]);
    ++inChunk;
    if (n < warmUp || chunk.size() >= 64 * 1024 || n + 1 == warmUp + count) {
      ok = sendAll(viewer, chunk);
      if (ok && n >= warmUp) feed.frames += inChunk;
      chunk.clear();
      inChunk = 0;
    }
  }
  feed.end = Clock::now();
  feed.ok = ok;
  return feed;
}

// A listening socket on 127.0.0.1: `port`, or an ephemeral one for 0. Waits up to 30 s for a
// fixed port that another program holds. INVALID_SOCKET on failure.
SOCKET listenOn(std::uint16_t port, std::uint16_t* bound = nullptr);

}  // namespace lumora::bench
