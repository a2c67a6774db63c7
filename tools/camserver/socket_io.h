// Blocking-style I/O on non-blocking sockets (as TcpListener accepts them) that gives up as soon as
// the stop signal fires, so no thread ever stays stuck on a peer that stopped reading or writing.
// Threading: each call uses only its own socket; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/camserver/stop_signal.h"

namespace camserver {

enum class IoStatus { Ok, Closed, Stopped };

// Sends every byte (MSG_NOSIGNAL). Closed when the peer is gone or the socket fails.
IoStatus sendAll(int fd, std::span<const std::uint8_t> bytes, const StopSignal& stop);

// Waits until `deadline` without reading anything; Closed as soon as the peer closes
// (a hang-up or a half-close; a peer that only writes to us does not wake it).
IoStatus waitUntil(int fd, std::chrono::steady_clock::time_point deadline, const StopSignal& stop);

// Receives at most buffer.size() bytes, waiting while none are there. Returns the count,
// 0 when the peer closed, or -1 on a socket error or stop.
long receiveSome(int fd, std::span<std::uint8_t> buffer, const StopSignal& stop);

// Receives exactly buffer.size() bytes; Closed when the peer closes first.
IoStatus receiveAll(int fd, std::span<std::uint8_t> buffer, const StopSignal& stop);

}  // namespace camserver
