/*
 * Makes cancellable non-blocking TCP client connections on Winsock. The connector owns a cancel
 * state, a manual-reset event that it shares with every socket it makes. Each socket also has its
 * own event, bound to its network events by WSAEventSelect. Every wait in connect, receive,
 * sendAll and finishSending waits on both events, so cancel() from another thread ends it. A
 * socket holds the cancel state through a shared pointer, so it stays usable after the connector
 * is gone.
 */
#include "lumora/platform/win32/winsock_connector.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <optional>

#include "lumora/platform/win32/wide_text.h"

namespace lumora {

// Created by the connector and shared with its sockets; a null event, left when CreateEventW
// fails, makes connect refuse to start.
struct WinsockCancelState {
  WinsockCancelState() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~WinsockCancelState() {
    if (event) CloseHandle(event);
  }
  WinsockCancelState(const WinsockCancelState&) = delete;
  WinsockCancelState& operator=(const WinsockCancelState&) = delete;

  bool cancelled() const { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

  // Manual reset and never reset: once set, every later wait ends at once too.
  HANDLE event;
};

WinsockSocket::WinsockSocket(SOCKET socket, WSAEVENT event,
                             std::shared_ptr<WinsockCancelState> cancel)
    : socket_(socket), event_(event), cancel_(std::move(cancel)) {}

WinsockSocket::~WinsockSocket() {
  closesocket(socket_);
  WSACloseEvent(event_);
}

bool WinsockSocket::waitForSocket() const {
  HANDLE events[2] = {cancel_->event, event_};
  DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
  // The cancel event comes first in the array, so when both events are set the wait reports the
  // cancel, not the socket.
  if (woken != WAIT_OBJECT_0 + 1) return false;
  // Reset before the next call on the socket, which re-arms its network events.
  WSAResetEvent(event_);
  return true;
}

bool WinsockSocket::inputWaiting() const {
  u_long waiting = 0;
  return ioctlsocket(socket_, FIONREAD, &waiting) == 0 && waiting > 0;
}

long WinsockSocket::receive(std::span<std::uint8_t> into) {
  // recv takes an int count, so one call asks for at most 0x7FFFFFFF bytes even when the buffer is
  // larger.
  const int ask = into.size() > 0x7FFFFFFF ? 0x7FFFFFFF : int(into.size());
  for (;;) {
    if (cancel_->cancelled()) return 0;
    int n = recv(socket_, reinterpret_cast<char*>(into.data()), ask, 0);
    if (n >= 0) return n;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    // A wait that ends without the socket's event reads as closed when cancelled, and as an error
    // otherwise.
    if (!waitForSocket()) return cancel_->cancelled() ? 0 : -1;
  }
}

bool WinsockSocket::sendAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (cancel_->cancelled()) return false;
    const int ask = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : int(bytes.size());
    int n = send(socket_, reinterpret_cast<const char*>(bytes.data()), ask, 0);
    if (n > 0) {
      bytes = bytes.subspan(std::size_t(n));
    } else if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      if (!waitForSocket()) return false;
    } else {
      return false;
    }
  }
  return true;
}

ServerAnswer WinsockSocket::finishSending(std::chrono::milliseconds bound) {
  if (shutdown(socket_, SD_SEND) != 0) return ServerAnswer::Reset;
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG(bound.count());
  // The close as the socket's events recorded it: an error code there is a reset, even where a
  // receive after it reads as a plain end.
  auto recordedClose = [this]() -> std::optional<ServerAnswer> {
    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(socket_, nullptr, &happened) != 0) return ServerAnswer::Reset;
    if (!(happened.lNetworkEvents & FD_CLOSE)) return std::nullopt;
    return happened.iErrorCode[FD_CLOSE_BIT] == 0 ? ServerAnswer::Closed : ServerAnswer::Reset;
  };
  char scratch[512];
  for (;;) {
    if (cancel_->cancelled()) return ServerAnswer::Reset;
    // The recorded events are checked before each receive, since a reset recorded there may read
    // as a plain end in the receive that follows.
    if (auto closed = recordedClose(); closed == ServerAnswer::Reset) return *closed;
    // Bytes received here are read only to reach the peer's close; they are dropped and the loop
    // goes on.
    int n = recv(socket_, scratch, sizeof scratch, 0);
    if (n == 0)
      return recordedClose() == ServerAnswer::Reset ? ServerAnswer::Reset : ServerAnswer::Closed;
    if (n > 0) continue;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return ServerAnswer::Reset;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return ServerAnswer::Silent;
    HANDLE events[2] = {cancel_->event, event_};
    // Waits only for the time left before the deadline: with a bound of 500 ms and 200 ms already
    // spent, it waits at most 300 ms.
    DWORD woken = WaitForMultipleObjects(2, events, FALSE, DWORD(deadline - now));
    if (woken == WAIT_TIMEOUT) return ServerAnswer::Silent;
    if (woken != WAIT_OBJECT_0 + 1) return ServerAnswer::Reset;
    WSAResetEvent(event_);
  }
}

WinsockConnector::WinsockConnector() : cancel_(std::make_shared<WinsockCancelState>()) {}

WinsockConnector::~WinsockConnector() = default;

std::unique_ptr<WinsockSocket> WinsockConnector::connect(const std::string& address,
                                                         std::uint16_t port) {
  // Without its event a connection could not be cancelled.
  if (!cancel_->event || cancel_->cancelled()) return nullptr;
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  if (GetAddrInfoW(toWide(address).c_str(), nullptr, &hints, &found) != 0 || !found) return nullptr;
  // Only the first IPv4 answer is used; the caller's port is set afterwards, since the lookup
  // names no service.
  sockaddr_in target = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  FreeAddrInfoW(found);
  target.sin_port = htons(port);

  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (s == INVALID_SOCKET) return nullptr;
  WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) {
    closesocket(s);
    return nullptr;
  }
  // Made before the event setup so that each later return of null destroys it, which closes the
  // socket and its event.
  auto socket = std::make_unique<WinsockSocket>(s, event, cancel_);
  // Makes the socket non-blocking; every wait goes through the event from here on.
  if (WSAEventSelect(s, event, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) return nullptr;
  BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  // A connect that completes at once returns the socket; WSAEWOULDBLOCK means the connect goes on,
  // and the loop waits for FD_CONNECT.
  if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return socket;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return nullptr;
  for (;;) {
    if (!socket->waitForSocket()) return nullptr;
    WSANETWORKEVENTS happened{};
    // WSAEnumNetworkEvents reads and clears the recorded events; a wake without FD_CONNECT sends
    // the loop back to wait.
    if (WSAEnumNetworkEvents(s, nullptr, &happened) != 0) return nullptr;
    if (happened.lNetworkEvents & FD_CONNECT) {
      if (happened.iErrorCode[FD_CONNECT_BIT] != 0) return nullptr;
      // The events read here are gone; a set event makes the first receive or send try at once.
      WSASetEvent(event);
      return socket;
    }
  }
}

void WinsockConnector::cancel() {
  if (cancel_->event) SetEvent(cancel_->event);
}

}  // namespace lumora
