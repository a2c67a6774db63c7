/*
 * Loads a recorded stream from a file and plays it to a viewer over a Windows socket, and measures
 * processor time. loadStream() splits the file into length-prefixed records, and feedStream()
 * sends them back to the viewer in the same record form. listenOn() opens the loopback listener
 * the viewer connects to.
 */
#include "bench_stream.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/record.h"
#include "stream_records.h"

namespace lumora::bench {

bool loadStream(const char* path, Stream& stream) {
  std::ifstream in(path, std::ios::binary);
  Bytes all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t at = 0;
  // Each record is a four-byte length and then that many bytes; a record cut short at the file's
  // end stops the loop.
  while (at + 4 <= all.size()) {
    const std::size_t length = readLe32(all, at);
    if (at + 4 + length > all.size()) break;
    Bytes record(all.begin() + std::ptrdiff_t(at + 4),
                 all.begin() + std::ptrdiff_t(at + 4 + length));
    at += 4 + length;
    // The first short record becomes the header; later short ones and any frames before the header
    // are dropped.
    if (length <= kLargestFormatHeader) {
      if (stream.header.empty()) stream.header = std::move(record);
    } else if (!stream.header.empty()) {
      stream.frames.push_back(std::move(record));
    }
  }
  return !stream.header.empty() && !stream.frames.empty();
}

namespace {

bool sendAll(SOCKET s, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Capped at 1 MiB a call so the count fits send()'s int.
    const int n = send(s, reinterpret_cast<const char*>(bytes.data() + done),
                       int(std::min<std::size_t>(bytes.size() - done, 1 << 20)), 0);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

double seconds(FILETIME t) {
  // FILETIME counts 100 ns units: 25,000,000 gives 2.5 s.
  return double(ULONGLONG(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
}

}  // namespace

Feed feedStream(SOCKET viewer, const Stream& s, int warmUp, int count) {
  Feed feed;
  Bytes chunk;
  testsupport::appendRecord(chunk, s.header);
  bool ok = sendAll(viewer, chunk);
  chunk.clear();
  int inChunk = 0;
  // Frames cycle over the loaded set. Warm-up frames go one per send, so the chunk is empty when
  // timing starts at n == warmUp.
  for (int n = 0; ok && n < warmUp + count; ++n) {
    if (n == warmUp) feed.start = Clock::now();
    testsupport::appendRecord(chunk, s.frames[std::size_t(n) % s.frames.size()]);
    ++inChunk;
    if (n < warmUp || chunk.size() >= 64 * 1024 || n + 1 == warmUp + count) {
      ok = sendAll(viewer, chunk);
      // Only timed frames whose send succeeded are counted.
      if (ok && n >= warmUp) feed.frames += inChunk;
      chunk.clear();
      inChunk = 0;
    }
  }
  feed.end = Clock::now();
  feed.ok = ok;
  return feed;
}

double processCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return seconds(kernel) + seconds(user);
}

double threadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return seconds(kernel) + seconds(user);
}

SOCKET listenOn(std::uint16_t port, std::uint16_t* bound) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return listener;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = false;
  // Retries for about 30 s (300 × 100 ms) while the port is still held; port 0 takes an ephemeral
  // one.
  for (int tries = 0; !ok && tries < 300; ++tries) {
    ok = bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!ok) Sleep(100);
  }
  int length = sizeof a;
  if (!ok || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    closesocket(listener);
    return INVALID_SOCKET;
  }
  // getsockname gives the port actually bound.
  if (bound) *bound = ntohs(a.sin_port);
  return listener;
}

}  // namespace lumora::bench
