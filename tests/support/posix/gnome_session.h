// A headless GNOME session for one test: a private session bus, a runtime directory of its own,
// mutter headless on a virtual monitor with Xwayland and, on request, PipeWire with WirePlumber
// and the desktop portal with its GNOME backend on that bus. Each piece is started in order,
// waited for until it answers, and ended by its pid in reverse order when the object goes.
// Nothing of the test's own session (its DISPLAY, WAYLAND_DISPLAY or bus) reaches the pieces.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess;

class GnomeSession {
 public:
  struct Options {
    int width = 1024;
    int height = 768;
    // PipeWire and WirePlumber, for mutter's screen casts.
    bool pipewire = false;
    // The permission store, xdg-desktop-portal-gnome and xdg-desktop-portal (implies pipewire).
    bool portal = false;
  };
  explicit GnomeSession(Options options);
  GnomeSession() : GnomeSession(Options{}) {}
  ~GnomeSession();
  GnomeSession(const GnomeSession&) = delete;
  GnomeSession& operator=(const GnomeSession&) = delete;

  // True when every piece asked for answers; otherwise reason() says which did not.
  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

  const std::string& runtimeDir() const { return runtimeDir_; }
  const std::string& busAddress() const { return busAddress_; }
  // Xwayland's display (":N") and the Wayland socket's name in runtimeDir().
  const std::string& display() const { return display_; }
  const std::string& waylandDisplay() const { return waylandDisplay_; }

  // "NAME=value" entries for a client of this session: DISPLAY, XAUTHORITY, WAYLAND_DISPLAY,
  // XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE, a private
  // HOME and XDG directories, GSETTINGS_BACKEND=memory.
  std::vector<std::string> env() const;
  // The same for a client that sees only Wayland: DISPLAY and XAUTHORITY are taken away (an
  // entry without '=' removes that variable, see ChildProcess).
  std::vector<std::string> waylandOnlyEnv() const;

  // The standard error of every piece, for a failure message.
  std::string logs() const;

 private:
  struct Piece;
  bool startBus();
  bool startPipewire();
  bool startMutter(const Options& options);
  bool startPortal();
  ChildProcess& launch(const std::string& name, std::vector<std::string> argv,
                       std::vector<std::string> extraEnv = {});
  bool fail(const std::string& why);

  std::string runtimeDir_;
  std::string busAddress_;
  std::string display_;
  std::string xauthority_;
  std::string waylandDisplay_;
  std::string reason_;
  std::vector<std::unique_ptr<Piece>> pieces_;  // in start order
};

}  // namespace testsupport
