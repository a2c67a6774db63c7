// The few socket calls that the portable helpers (scripted peers, slow receivers) make, on POSIX
// sockets or on Winsock. A socket is an int, as in loopback_listener.h: Windows gives handles
// that fit in 32 bits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace testsupport {

enum class Ready { ToRead, ToWrite };

// Waits up to `timeout` until `socket` can be read (or accepted from) or written.
bool waitUntil(int socket, Ready what, std::chrono::milliseconds timeout);
// The bytes moved without waiting: > 0 that many, 0 none at the moment, kClosed the other side
// closed its sending side (receiving only), kFailed the connection failed.
constexpr long kClosed = -1, kFailed = -2;
long sendSome(int socket, std::span<const std::uint8_t> bytes);
long receiveSome(int socket, std::span<std::uint8_t> buffer);

// A connection to 127.0.0.1:`port`; -1 when none could be made.
int connectToLoopback(std::uint16_t port);
void setNonBlocking(int socket);
// Sends small writes at once, as a camera does with each of its records.
void setNoDelay(int socket);
// Half-closes the sending side.
void finishSending(int socket);
void closeSocket(int socket);

}  // namespace testsupport
