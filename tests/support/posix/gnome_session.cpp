/*
 * Builds a session step by step: a runtime directory, a private dbus-daemon, optionally PipeWire
 * and WirePlumber, then mutter with Xwayland, then optionally the portal services, each launched
 * as a Piece and polled with waitUntil until it answers or its process exits. Each step fills a
 * field (busAddress_, display_, xauthority_, waylandDisplay_) that env() passes to every later
 * piece, so the order of steps matters. The first failure is kept in reason_ and stops the chain;
 * pieces already started are ended in reverse by the destructor.
 */
#include "gnome_session.h"

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "child_process.h"
#include "net_wm.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartBound = std::chrono::seconds(20);

// Polls `ready` every 20 ms until it holds (true) or `bound` passes or `alive` fails (false).
template <typename Ready, typename Alive>
bool waitUntil(Ready ready, Alive alive, std::chrono::milliseconds bound = kStartBound) {
  auto deadline = Clock::now() + bound;
  for (;;) {
    // ready is tried before the deadline is checked, so it is always tried at least once; alive is
    // checked only after a failed try, so a piece that answered and then exited still counts as
    // ready.
    if (ready()) return true;
    if (Clock::now() >= deadline || !alive()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool socketAnswers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed, so a shorter path keeps its terminating zero after the copy; a path
  // that would fill sun_path is refused.
  if (path.size() >= sizeof(address.sun_path)) {
    close(fd);
    return false;
  }
  path.copy(address.sun_path, path.size());
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// A bus of ours: a session bus on a socket in the runtime directory, no service activation
// (every service is a piece the session starts itself), everything allowed.
std::string busConfig(const std::string& socketPath) {
  // Only the socket path varies; with --print-address dbus-daemon prints the resulting address,
  // which startBus reads from its output.
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" +
         socketPath +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// A connection to the session's bus that asks whether a name has an owner.
class BusProbe {
 public:
  explicit BusProbe(const std::string& address) {
    // The message-bus flag makes the connection register with the bus, which NameHasOwner needs;
    // any failure leaves connection_ null and ok() false.
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  ~BusProbe() {
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
  }
  BusProbe(const BusProbe&) = delete;
  BusProbe& operator=(const BusProbe&) = delete;
  bool ok() const { return connection_ != nullptr; }
  bool owned(const std::string& name) {
    if (!connection_) return false;
    // Blocks at most 2000 ms; an error or a time-out gives null, counted as not owned.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
  }

 private:
  GDBusConnection* connection_ = nullptr;
};

// Opens Xwayland's display with its cookie and lifts its access control, so that the test's own
// X connections (NetWm, XInput), which carry no cookie, are let in as on the tests' Xvfb.
bool openXwaylandToAll(const std::string& display, const std::string& xauthority) {
  // XOpenDisplay reads XAUTHORITY, so it points at mutter's cookie for that one call and is then
  // restored, or unset again if it was unset.
  const char* saved = getenv("XAUTHORITY");
  std::string savedValue = saved ? saved : "";
  setenv("XAUTHORITY", xauthority.c_str(), 1);
  Display* x = XOpenDisplay(display.c_str());
  if (saved)
    setenv("XAUTHORITY", savedValue.c_str(), 1);
  else
    unsetenv("XAUTHORITY");
  if (!x) return false;
  XDisableAccessControl(x);
  XSync(x, False);
  XCloseDisplay(x);
  return true;
}

}  // namespace

struct GnomeSession::Piece {
  std::string name;
  std::unique_ptr<ChildProcess> process;
};

GnomeSession::GnomeSession(Options options) {
  char pattern[] = "/tmp/gnome-session-XXXXXX";
  if (!mkdtemp(pattern)) {
    fail("cannot make a runtime directory");
    return;
  }
  runtimeDir_ = pattern;  // mkdtemp makes it 0700, as XDG_RUNTIME_DIR must be
  std::filesystem::create_directories(runtimeDir_ + "/home");
  if (options.portal) options.pipewire = true;
  // Each step returns false after fail() has set reason_, so later steps never run on a broken
  // session.
  if (!startBus()) return;
  if (options.pipewire && !startPipewire()) return;
  if (!startMutter(options)) return;
  if (options.portal) startPortal();
}

GnomeSession::~GnomeSession() {
  // Each piece gets a polite end first, so that mutter takes its Xwayland and its lock files
  // with it; whatever still runs after that is killed by ChildProcess.
  for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) {
    (*it)->process->signal(SIGTERM);
    (*it)->process->waitFor(std::chrono::seconds(5));
    (*it)->process.reset();
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_, ec);
}

bool GnomeSession::fail(const std::string& why) {
  // Only the first reason is kept: it names the step that broke the chain.
  if (reason_.empty()) reason_ = why;
  return false;
}

ChildProcess& GnomeSession::launch(const std::string& name, std::vector<std::string> argv,
                                   std::vector<std::string> extraEnv) {
  // Before mutter's step has set display_ and waylandDisplay_, the bare names appended here remove
  // the test's own DISPLAY, XAUTHORITY and WAYLAND_DISPLAY from what the piece inherits.
  std::vector<std::string> environment = env();
  if (display_.empty()) environment.insert(environment.end(), {"DISPLAY", "XAUTHORITY"});
  if (waylandDisplay_.empty()) environment.push_back("WAYLAND_DISPLAY");
  environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
  auto piece = std::make_unique<Piece>();
  piece->name = name;
  // Each piece runs in the runtime directory. The returned reference stays valid as pieces_ grows,
  // because the Piece lives on the heap and only its pointer moves.
  piece->process = std::make_unique<ChildProcess>(std::move(argv), environment, runtimeDir_);
  pieces_.push_back(std::move(piece));
  return *pieces_.back()->process;
}

bool GnomeSession::startBus() {
  const std::string config = runtimeDir_ + "/bus.conf";
  std::ofstream(config) << busConfig(runtimeDir_ + "/bus");
  ChildProcess& bus = launch("dbus-daemon", {"/usr/bin/dbus-daemon", "--config-file=" + config,
                                             "--nofork", "--print-address"});
  // The printed line looks like "unix:path=...,guid=..."; only its first line is kept as the
  // address.
  if (!bus.waitForOutput("unix:", kStartBound)) return fail("the session bus did not start");
  std::string address = bus.stdoutText();
  address = address.substr(0, address.find('\n'));
  if (!waitUntil([&] { return BusProbe(address).ok(); }, [&] { return bus.running(); }))
    return fail("the session bus does not answer");
  busAddress_ = address;
  return true;
}

bool GnomeSession::startPipewire() {
  ChildProcess& pipewire = launch("pipewire", {"/usr/bin/pipewire"});
  const std::string socketPath = runtimeDir_ + "/pipewire-0";
  if (!waitUntil([&] { return socketAnswers(socketPath); }, [&] { return pipewire.running(); }))
    return fail("PipeWire did not start");
  ChildProcess& wireplumber = launch("wireplumber", {"/usr/bin/wireplumber"});
  // WirePlumber is ready once it is a client of PipeWire.
  auto listed = [&] {
    // Each try runs pw-cli to its end, for at most 5 s, and searches its list of clients.
    ChildProcess list({"/usr/bin/pw-cli", "ls", "Client"}, env(), runtimeDir_);
    list.waitFor(std::chrono::seconds(5));
    return list.stdoutText().find("WirePlumber") != std::string::npos;
  };
  if (!waitUntil(listed, [&] { return wireplumber.running(); }))
    return fail("WirePlumber did not join PipeWire");
  return true;
}

bool GnomeSession::startMutter(const Options& options) {
  // The Wayland socket's name is ours to choose: it lives in our runtime directory. Xwayland's
  // display number is mutter's choice, read from its log.
  const std::string wayland = "wayland-0";
  // --wayland-display fixes the socket's name, so its path in the runtime directory is known
  // before mutter starts.
  ChildProcess& mutter =
      launch("mutter", {"/usr/bin/mutter", "--headless", "--wayland", "--virtual-monitor",
                        std::to_string(options.width) + "x" + std::to_string(options.height),
                        "--wayland-display=" + wayland});
  // The capture includes the colon, such as ":1", and is used as is for XOpenDisplay and DISPLAY.
  const std::regex publicDisplay("Using public X11 display (:[0-9]+)");
  std::smatch match;
  std::string log;
  auto announced = [&] {
    log = mutter.stderrText();
    return std::regex_search(log, match, publicDisplay);
  };
  if (!waitUntil(announced, [&] { return mutter.running(); }))
    return fail("mutter did not start Xwayland");
  const std::string display = match[1];
  // With more than one cookie file, the last one the iteration yields wins.
  for (const auto& entry : std::filesystem::directory_iterator(runtimeDir_)) {
    if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0)
      xauthority_ = entry.path().string();
  }
  if (xauthority_.empty()) return fail("mutter left no Xwayland cookie");
  // Retried until Xwayland accepts the cookie; the try that opens the display also lifts access
  // control.
  if (!waitUntil([&] { return openXwaylandToAll(display, xauthority_); },
                 [&] { return mutter.running(); }))
    return fail("Xwayland does not answer on " + display);
  // NetWm connects without the cookie, which works only because access control was lifted just
  // above.
  NetWm wm(display);
  if (!wm.ok() ||
      !waitUntil([&] { return wm.windowManagerRunning(); }, [&] { return mutter.running(); }))
    return fail("mutter does not manage Xwayland's screen");
  // display_ is set only after the window manager answers, so later pieces get DISPLAY and
  // XAUTHORITY only for a working Xwayland.
  display_ = display;
  if (!waitUntil([&] { return socketAnswers(runtimeDir_ + "/" + wayland); },
                 [&] { return mutter.running(); }))
    return fail("mutter's Wayland socket does not answer");
  waylandDisplay_ = wayland;
  if (options.pipewire) {
    BusProbe bus(busAddress_);
    // With pipewire the step also waits until mutter owns its screen cast name on the bus.
    if (!waitUntil([&] { return bus.owned("org.gnome.Mutter.ScreenCast"); },
                   [&] { return mutter.running(); }))
      return fail("mutter offers no screen cast on the bus");
  }
  return true;
}

bool GnomeSession::startPortal() {
  BusProbe bus(busAddress_);
  // The portal reads its backend's interfaces when it starts, so the backend comes first.
  const std::pair<const char*, const char*> services[] = {
      {"/usr/libexec/xdg-permission-store", "org.freedesktop.impl.portal.PermissionStore"},
      {"/usr/libexec/xdg-desktop-portal-gnome", "org.freedesktop.impl.portal.desktop.gnome"},
      {"/usr/libexec/xdg-desktop-portal", "org.freedesktop.portal.Desktop"},
  };
  for (const auto& [path, name] : services) {
    ChildProcess& service = launch(std::filesystem::path(path).filename(), {path});
    if (!waitUntil([&] { return bus.owned(name); }, [&] { return service.running(); }))
      return fail(std::string(name) + " did not appear on the session bus");
  }
  return true;
}

std::vector<std::string> GnomeSession::env() const {
  const std::string home = runtimeDir_ + "/home";
  // Each entry overrides the test's own value in ChildProcess; GSETTINGS_BACKEND=memory keeps
  // setting changes in memory.
  std::vector<std::string> entries = {
      "XDG_RUNTIME_DIR=" + runtimeDir_,
      "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
      "XDG_CURRENT_DESKTOP=GNOME",
      "XDG_SESSION_TYPE=wayland",
      "XDG_SESSION_DESKTOP=gnome",
      "HOME=" + home,
      "XDG_CONFIG_HOME=" + home + "/.config",
      "XDG_DATA_HOME=" + home + "/.local/share",
      "XDG_STATE_HOME=" + home + "/.local/state",
      "XDG_CACHE_HOME=" + home + "/.cache",
      "GSETTINGS_BACKEND=memory",
      // No accessibility bus: nothing here would start one.
      "NO_AT_BRIDGE=1",
      "GTK_A11Y=none",
  };
  if (!display_.empty()) {
    entries.push_back("DISPLAY=" + display_);
    entries.push_back("XAUTHORITY=" + xauthority_);
  }
  if (!waylandDisplay_.empty()) entries.push_back("WAYLAND_DISPLAY=" + waylandDisplay_);
  return entries;
}

std::vector<std::string> GnomeSession::waylandOnlyEnv() const {
  std::vector<std::string> entries = env();
  // Prefix matching on "DISPLAY=" leaves WAYLAND_DISPLAY in place.
  std::erase_if(entries, [](const std::string& e) {
    return e.rfind("DISPLAY=", 0) == 0 || e.rfind("XAUTHORITY=", 0) == 0;
  });
  // The bare names also remove the test's own values, which the child would otherwise inherit.
  entries.insert(entries.end(), {"DISPLAY", "XAUTHORITY"});
  return entries;
}

std::string GnomeSession::logs() const {
  std::string text;
  for (const auto& piece : pieces_) {
    if (!piece->process) continue;
    text += "--- " + piece->name + " (pid " + std::to_string(piece->process->pid()) + ")\n" +
            piece->process->stderrText();
  }
  return text;
}

}  // namespace testsupport
