/*
 * Drives a GNOME session through mutter's D-Bus remote-desktop and screen-cast services. State
 * opens a private bus connection, creates a remote-desktop session and a screen cast linked to it,
 * records the monitor, waits for the PipeWire node of that stream and then reads frames over the
 * given PipeWire socket. Each step of open needs the object path of the one before, and any
 * failure returns a message that becomes error_. Input goes out as synchronous calls on the remote
 * session, and State's destructor stops that session before closing the bus.
 */
#include "mutter_desktop.h"

#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "zoo/platform/portal/pipewire_frames.h"

namespace testsupport {
namespace {

// Timeout of each synchronous D-Bus call.
constexpr int kCallTimeoutMs = 10000;
constexpr unsigned kShiftL = 0xffe1;  // XK_Shift_L

// -1 when the socket can't be made or reached, or when the path leaves no room for a terminating
// zero in sun_path.
int connectSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    close(fd);
    return -1;
  }
  // `address` was zero-initialised and the length check keeps one byte free, so copying without a
  // terminator still leaves one.
  path.copy(address.sun_path, path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Everything behind MutterDesktop; its own GMainContext lets open wait for the stream's signal
// without running the caller's default context.
struct MutterDesktop::State {
  GMainContext* context = g_main_context_new();
  GDBusConnection* bus = nullptr;
  std::string remoteSession;  // object paths
  std::string castSession;
  std::string stream;
  // The PipeWire node id from PipeWireStreamAdded; meaningful only once nodeArrived is set.
  std::uint32_t node = 0;
  bool nodeArrived = false;
  std::unique_ptr<zoo::PipeWireFrames> frames;
  zoo::Frame frame;

  ~State() {
    // Frames are released first; Stop needs the bus, so it runs before the connection is closed
    // and released.
    frames.reset();
    if (bus && !remoteSession.empty())
      call("org.gnome.Mutter.RemoteDesktop", remoteSession.c_str(),
           "org.gnome.Mutter.RemoteDesktop.Session", "Stop", nullptr, nullptr);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_unref(context);
  }

  // A method call; its reply (null on failure, with the message in `error` when given).
  GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* parameters, std::string* error) {
    GError* e = nullptr;
    // A floating `parameters` variant is consumed by the call, so callers pass g_variant_new
    // results straight in without releasing them.
    GVariant* r =
        g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &e);
    // The error text is the method name followed by GLib's message, or "failed" when there is
    // none.
    if (!r && error) *error = std::string(method) + ": " + (e ? e->message : "failed");
    if (e) g_error_free(e);
    return r;
  }

  bool callAndDrop(const char* name, const char* path, const char* interface, const char* method,
                   GVariant* parameters, std::string* error = nullptr) {
    // True when any reply came; the reply itself is released.
    GVariant* r = call(name, path, interface, method, parameters, error);
    if (r) g_variant_unref(r);
    return r != nullptr;
  }

  // Takes ownership of `reply`: "&o" borrows a pointer into it, so the path is copied before the
  // unref; a null reply or a missing path gives an empty string.
  std::string objectPath(GVariant* reply) {
    if (!reply) return {};
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path ? path : "";
    g_variant_unref(reply);
    return result;
  }

  static void onStreamAdded(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<State*>(data);
    // Dispatched only while open iterates `context`; the signal carries the node id as a single
    // uint32.
    g_variant_get(parameters, "(u)", &self->node);
    self->nodeArrived = true;
  }

  std::string open(const std::string& busAddress, const std::string& pipewireSocket) {
    std::string error;
    GError* e = nullptr;
    // A connection of its own to the given address, authenticating and registering as a bus
    // client, apart from any bus the test process uses.
    bus = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!bus) {
      error = std::string("cannot connect to the session's bus: ") + (e ? e->message : "");
      if (e) g_error_free(e);
      return error;
    }
    // Keeps the bus closing from ending the test process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    // Step 1: the remote-desktop session, whose path every later input call uses.
    remoteSession =
        objectPath(call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                        "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, &error));
    if (remoteSession.empty()) return "mutter's remote desktop: " + error;
    // Properties.Get answers "(v)", a variant wrapping the SessionId string.
    GVariant* id =
        call("org.gnome.Mutter.RemoteDesktop", remoteSession.c_str(),
             "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.gnome.Mutter.RemoteDesktop.Session", "SessionId"), &error);
    if (!id) return "mutter's remote desktop session: " + error;
    GVariant* inner = nullptr;
    g_variant_get(id, "(v)", &inner);
    std::string sessionId = g_variant_get_string(inner, nullptr);
    g_variant_unref(inner);
    g_variant_unref(id);

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    // The screen cast names the remote session's id, so its picture and the input belong to one
    // session.
    g_variant_builder_add(&properties, "{sv}", "remote-desktop-session-id",
                          g_variant_new_string(sessionId.c_str()));
    castSession = objectPath(call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast",
                                  "org.gnome.Mutter.ScreenCast", "CreateSession",
                                  g_variant_new("(a{sv})", &properties), &error));
    if (castSession.empty()) return "mutter's screen cast: " + error;

    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    // The pointer as metadata, not in the picture: its position tells when input arrives.
    g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(2));
    stream = objectPath(call("org.gnome.Mutter.ScreenCast", castSession.c_str(),
                             "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                             g_variant_new("(sa{sv})", "", &properties), &error));
    if (stream.empty()) return "mutter's screen cast of the monitor: " + error;

    // Pushed before subscribing, so the callback is dispatched in `context`, which the loop below
    // iterates.
    g_main_context_push_thread_default(context);
    guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", stream.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onStreamAdded, this, nullptr);
    // Start is called only after the subscription exists, so the stream signal that follows it
    // can't be missed.
    bool started = callAndDrop("org.gnome.Mutter.RemoteDesktop", remoteSession.c_str(),
                               "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, &error);
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // Polls for up to 10 s; the `||` sleeps 5 ms only when an iteration dispatched nothing.
    while (started && !nodeArrived && g_get_monotonic_time() < deadline)
      g_main_context_iteration(context, FALSE) || (g_usleep(5000), true);
    // Unsubscribed and popped on every path, whether Start failed, the node came or time ran out.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_context_pop_thread_default(context);
    if (!started) return "mutter's remote desktop session: " + error;
    if (!nodeArrived) return "mutter's screen cast sent no PipeWire stream";

    int fd = connectSocket(pipewireSocket);
    if (fd < 0) return "cannot connect to PipeWire at " + pipewireSocket;
    frames = zoo::PipeWireFrames::open(fd, node, error);
    if (!frames) return error;
    // Waits for a first frame (any count after 0), then keeps it, so frame() has a picture before
    // anything on screen changes.
    if (!frames->waitForFrameAfter(0, std::chrono::seconds(10)))
      return "no frame of mutter's monitor within 10 s";
    frames->takeNewest(frame);
    // The motion callback and the frame's size go to awaitPointerInput; a false result within 5 s
    // fails open.
    if (!zoo::awaitPointerInput(
            *frames, [&](zoo::StreamPoint p) { motion(p.x, p.y); }, frame.width, frame.height,
            std::chrono::seconds(5)))
      return "mutter's remote desktop did not move the pointer within 5 s";
    // The keyboard's first input is lost too, and no stream shows a key: a Shift tap goes ahead.
    keysym(kShiftL, true);
    keysym(kShiftL, false);
    // An empty message means success, which makes ok() true.
    return {};
  }

  // Absolute coordinates on the recorded stream, sent as doubles.
  void motion(int x, int y) {
    callAndDrop("org.gnome.Mutter.RemoteDesktop", remoteSession.c_str(),
                "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerMotionAbsolute",
                g_variant_new("(sdd)", stream.c_str(), double(x), double(y)));
  }

  // The evdev code and the pressed flag, as "(ib)".
  void button(int code, bool pressed) {
    callAndDrop("org.gnome.Mutter.RemoteDesktop", remoteSession.c_str(),
                "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerButton",
                g_variant_new("(ib)", code, gboolean(pressed)));
  }

  // The X keysym as a uint32 and the pressed flag.
  void keysym(unsigned keysym, bool pressed) {
    callAndDrop("org.gnome.Mutter.RemoteDesktop", remoteSession.c_str(),
                "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
                g_variant_new("(ub)", guint32(keysym), gboolean(pressed)));
  }
};

MutterDesktop::MutterDesktop(const std::string& busAddress, const std::string& pipewireSocket)
    : state_(std::make_unique<State>()) {
  // state_ is kept even when open fails, so its destructor undoes whatever part of the setup was
  // done.
  error_ = state_->open(busAddress, pipewireSocket);
}

MutterDesktop::~MutterDesktop() = default;

// Refreshes the kept frame from the stream when there is one; without a stream it returns the
// frame State was built with.
const zoo::Frame& MutterDesktop::frame() {
  if (state_->frames) state_->frames->takeNewest(state_->frame);
  return state_->frame;
}

std::uint64_t MutterDesktop::frameCount() const {
  // 0 when no stream was opened.
  return state_->frames ? state_->frames->frameCount() : 0;
}

bool MutterDesktop::waitForFrameAfter(std::uint64_t count, std::chrono::milliseconds timeout) {
  return state_->frames && state_->frames->waitForFrameAfter(count, timeout);
}

void MutterDesktop::movePointer(int x, int y) {
  state_->motion(x, y);
}

// One pixel left and back, or right and back at x 0: a pointer at (0, 5) goes to (1, 5) and then
// to (0, 5). Does nothing without a stream or a known pointer position.
void MutterDesktop::nudge() {
  if (!state_->frames) return;
  auto p = state_->frames->pointer();
  if (!p) return;
  state_->motion(p->x > 0 ? p->x - 1 : p->x + 1, p->y);
  state_->motion(p->x, p->y);
}

// The pointer moves first, so the press and release land at (x, y).
void MutterDesktop::click(int x, int y, int button) {
  state_->motion(x, y);
  state_->button(button, true);
  state_->button(button, false);
}

// Held keys go down in order and up in reverse: with held {A, B}, the sequence is A down, B down,
// key down, key up, B up, A up.
void MutterDesktop::key(unsigned keysym, const std::vector<unsigned>& held) {
  for (unsigned h : held) state_->keysym(h, true);
  state_->keysym(keysym, true);
  state_->keysym(keysym, false);
  for (auto it = held.rbegin(); it != held.rend(); ++it) state_->keysym(*it, false);
}

}  // namespace testsupport
