// A remote-desktop session of the desktop portal (org.freedesktop.portal.Desktop on the session
// bus): one monitor as a screen cast, the pointer as input. Opening it shows the portal's
// sharing dialog unless a remembered answer is restored. The restore token is asked for where
// the portal can remember (RemoteDesktop version 2 and later) and kept in the token file.
// Fails (open() returns null, with the reason) when there is no portal or no RemoteDesktop on
// it, when the user refuses, or when the portal answers with an error.
// Threading: one thread only. Calls block until the portal has taken them; open() waits for the
// user's answer as long as the portal is on the bus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zoo {

class PortalSession {
 public:
  struct Stream {
    std::uint32_t node = 0;  // PipeWire node of the monitor's stream
    int width = 0;           // its size, where the portal says (0 otherwise)
    int height = 0;
  };

  // `tokenPath`: where the restore token is read and written (empty: nowhere).
  static std::unique_ptr<PortalSession> open(const std::string& tokenPath, std::string& error);
  ~PortalSession();
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  const Stream& stream() const;
  // Whether the portal sends the pointer's position as stream metadata (else it is hidden).
  bool cursorAsMetadata() const;

  // A file descriptor of the PipeWire remote that carries the stream (the caller owns it); -1
  // with the reason on failure.
  int openPipeWireRemote(std::string& error);

  // Pointer input on the stream, in its pixels. False when the portal refused the call.
  bool movePointer(double x, double y);
  bool leftButton(bool pressed);

  struct State;

 private:
  explicit PortalSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zoo
