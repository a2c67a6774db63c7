/*
 * Sets up a remote-desktop session of the desktop portal on the session bus and then serves
 * pointer input and the PipeWire connection for its screen cast. open() runs the whole setup on a
 * private GLib main context: it connects to the bus, checks the portal's interface versions and
 * capabilities, and then makes the CreateSession, SelectDevices, SelectSources and Start requests
 * in that order. Each request waits for its Response signal by iterating that context. The session
 * handle and stream node that open() stores in State are what openPipeWireRemote(), movePointer()
 * and leftButton() send with every later call. The destructor closes the portal session only while
 * the portal is still on the bus.
 */
#include "zoo/platform/portal/portal_session.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <vector>

#include "zoo/platform/portal/token_file.h"

namespace zoo {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";

constexpr guint32 kDevicePointer = 2;
constexpr guint32 kSourceMonitor = 1;
constexpr guint32 kCursorHidden = 1;
constexpr guint32 kCursorMetadata = 4;
constexpr guint32 kPersistUntilRevoked = 2;
constexpr gint32 kButtonLeft = 0x110;  // the evdev code of the left button

// Portal requests other than Start answer without the user; this bounds them.
constexpr int kRequestTimeoutMs = 10000;

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

struct ObjectDeleter {
  void operator()(gpointer o) const { g_object_unref(o); }
};

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error ? error->message : "unknown error"; }
};

// Together with the process id, this makes every request and session token distinct within the
// process, for example "zoo1234_1" and then "zoo1234_2".
std::atomic<unsigned> tokenCounter{0};

// The session bus from the environment, or the runtime folder's bus socket. Never autolaunched:
// zoo starts no bus of its own.
std::string sessionBusAddress() {
  // The environment's address wins even when the runtime folder also has a bus socket; an empty
  // variable counts as unset.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::string path = std::string(runtime) + "/bus";
    if (access(path.c_str(), F_OK) == 0) return "unix:path=" + path;
  }
  return {};
}

std::string newToken() {
  return "zoo" + std::to_string(getpid()) + "_" + std::to_string(++tokenCounter);
}

// What a portal request's Response signal carried.
struct Response {
  bool arrived = false;
  // The code only keeps this default while arrived is false, and request() returns nothing in that
  // case, so callers never read it.
  guint32 code = 2;
  Variant results;
};

}  // namespace

struct PortalSession::State {
  std::unique_ptr<GMainContext, void (*)(GMainContext*)> context{g_main_context_new(),
                                                                 g_main_context_unref};
  std::unique_ptr<GDBusConnection, ObjectDeleter> bus;
  // For example, the unique name ":1.42" becomes "1_42"; open() drops the colon and turns dots
  // into underscores.
  std::string senderPath;  // the unique name as request paths spell it
  guint32 remoteDesktopVersion = 0;
  guint32 screenCastVersion = 0;
  guint32 cursorModes = 0;
  bool cursorMetadata = false;
  std::string sessionHandle;
  Stream stream;
  bool portalGone = false;

  // The Close call is skipped once the portal has left the bus. It is bounded to 2 s so that
  // teardown cannot hang, and its reply or error is discarded.
  ~State() {
    if (bus && !sessionHandle.empty() && !portalGone) {
      GVariant* r = g_dbus_connection_call_sync(
          bus.get(), kPortalName, sessionHandle.c_str(), "org.freedesktop.portal.Session", "Close",
          nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  }

  // Reads one uint32 property of the portal object through Properties.Get. It returns nothing,
  // with the reason in `error`, when the call fails or the value is of another type.
  std::optional<guint32> property(const char* interface, const char* name, std::string& error) {
    ErrorHolder e;
    GVariant* r = g_dbus_connection_call_sync(
        bus.get(), kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kRequestTimeoutMs, nullptr, &e.error);
    if (!r) {
      error = e.text();
      return std::nullopt;
    }
    // `result` and `value` own the reply and the unpacked variant, so both are released on every
    // return path.
    Variant result(r);
    GVariant* inner = nullptr;
    g_variant_get(r, "(v)", &inner);
    Variant value(inner);
    if (!g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
      error = std::string("the portal's ") + interface + "." + name + " is not a number";
      return std::nullopt;
    }
    return g_variant_get_uint32(inner);
  }

  static void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
    auto* response = static_cast<Response*>(data);
    GVariant* results = nullptr;
    // `results` is stored before `arrived` is set, so a waiter that sees `arrived` also finds the
    // results.
    g_variant_get(parameters, "(u@a{sv})", &response->code, &results);
    response->results.reset(results);
    response->arrived = true;
  }

  static void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer data) {
    const gchar *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    // The subscription matches only the portal's name, so an empty new owner means the portal has
    // left the bus; the flag is State::portalGone.
    if (newOwner[0] == '\0') *static_cast<bool*>(data) = true;
  }

  // Calls a portal method that answers through a Request object, and waits for the answer
  // (`timeoutMs` < 0: as long as the portal is there, for the user's dialog). `head` are the
  // arguments before the options; the options get the request's handle token.
  std::optional<Response> request(const char* interface, const char* method,
                                  std::vector<GVariant*> head, GVariantBuilder* options,
                                  int timeoutMs, std::string& error) {
    // For example, sender "1_42" and token "zoo1234_3" give ".../request/1_42/zoo1234_3". The
    // portal names its Request object this way, so the Response can be matched before the call
    // returns the path.
    std::string token = newToken();
    std::string path = "/org/freedesktop/portal/desktop/request/" + senderPath + "/" + token;
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

    Response response;
    // Both subscriptions are made before the method call, so a Response or name change sent right
    // after the call is not missed. They go to the thread-default context, which open() has
    // pushed.
    guint responseId = g_dbus_connection_signal_subscribe(
        bus.get(), kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &response, nullptr);
    guint ownerId = g_dbus_connection_signal_subscribe(
        bus.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged, &portalGone,
        nullptr);

    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
    for (GVariant* v : head) g_variant_builder_add_value(&args, v);
    // Ending `options` here consumes the caller's builder, which is why open() initialises it
    // again before each request.
    g_variant_builder_add_value(&args, g_variant_builder_end(options));
    ErrorHolder e;
    GVariant* r = g_dbus_connection_call_sync(
        bus.get(), kPortalName, kPortalPath, interface, method, g_variant_builder_end(&args),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kRequestTimeoutMs, nullptr, &e.error);
    bool timedOut = false;
    GSource* timer = nullptr;
    if (r) {
      g_variant_unref(r);
      // Without a timer, the loop below ends only on a Response or when the portal leaves the bus.
      if (timeoutMs >= 0) {
        timer = g_timeout_source_new(guint(timeoutMs));
        g_source_set_callback(
            timer,
            [](gpointer flag) -> gboolean {
              *static_cast<bool*>(flag) = true;
              return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        g_source_attach(timer, context.get());
      }
      // A portal that left before or during the call ends the wait at once, because portalGone
      // stays set.
      while (!response.arrived && !timedOut && !portalGone)
        g_main_context_iteration(context.get(), TRUE);
    }
    // The timer is destroyed whether or not it fired, so the callback cannot later write to the
    // dead `timedOut`.
    if (timer) {
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    g_dbus_connection_signal_unsubscribe(bus.get(), responseId);
    g_dbus_connection_signal_unsubscribe(bus.get(), ownerId);
    if (!r) {
      error = std::string("the portal refused ") + method + ": " + e.text();
      return std::nullopt;
    }
    if (!response.arrived) {
      error = portalGone ? std::string("the desktop portal went away during ") + method
                         : std::string("the desktop portal did not answer ") + method;
      return std::nullopt;
    }
    return response;
  }

  // A call whose reply is only a success or failure. The reply's contents and any error text are
  // discarded.
  bool notify(const char* method, GVariant* parameters) {
    GVariant* r = g_dbus_connection_call_sync(bus.get(), kPortalName, kPortalPath, kRemoteDesktop,
                                              method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                              kRequestTimeoutMs, nullptr, nullptr);
    if (!r) return false;
    g_variant_unref(r);
    return true;
  }
};

PortalSession::PortalSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

PortalSession::~PortalSession() = default;

std::unique_ptr<PortalSession> PortalSession::open(const std::string& tokenPath,
                                                   std::string& error) {
  auto s = std::make_unique<State>();
  // Signals are delivered to the thread-default context at subscription time: ours.
  g_main_context_push_thread_default(s->context.get());
  struct Pop {
    GMainContext* c;
    ~Pop() { g_main_context_pop_thread_default(c); }
  } pop{s->context.get()};

  ErrorHolder e;
  std::string address = sessionBusAddress();
  if (address.empty()) {
    error = "no session bus for the desktop portal (DBUS_SESSION_BUS_ADDRESS is not set)";
    return nullptr;
  }
  // MESSAGE_BUS_CONNECTION makes the connection register with the bus, which is what gives it the
  // unique name that is read below.
  s->bus.reset(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e.error));
  if (!s->bus) {
    error = "cannot connect to the session bus: " + e.text();
    return nullptr;
  }
  // Set explicitly so that a closed bus connection never ends the process.
  g_dbus_connection_set_exit_on_close(s->bus.get(), FALSE);
  std::string unique = g_dbus_connection_get_unique_name(s->bus.get());
  s->senderPath = unique.substr(1);
  for (char& c : s->senderPath)
    if (c == '.') c = '_';

  std::string why;
  // A missing RemoteDesktop version is reported first, since nothing else can work without it.
  auto rdVersion = s->property(kRemoteDesktop, "version", why);
  if (!rdVersion) {
    error =
        "no desktop portal with remote desktop (org.freedesktop.portal.RemoteDesktop) on the "
        "session bus: " +
        why;
    return nullptr;
  }
  // `why` is overwritten by each failed read, so the reported reason is the last failure.
  // AvailableCursorModes is asked for only when the ScreenCast version was read; otherwise the
  // empty scVersion is copied.
  auto devices = s->property(kRemoteDesktop, "AvailableDeviceTypes", why);
  auto scVersion = s->property(kScreenCast, "version", why);
  auto cursorModes = scVersion ? s->property(kScreenCast, "AvailableCursorModes", why) : scVersion;
  if (!scVersion || !cursorModes) {
    error = "the desktop portal offers no screen cast: " + why;
    return nullptr;
  }
  // The device types and cursor modes are tested as bit masks against the constants above.
  if (!devices || !(*devices & kDevicePointer)) {
    error = "the desktop portal's remote desktop offers no pointer";
    return nullptr;
  }
  s->remoteDesktopVersion = *rdVersion;
  s->screenCastVersion = *scVersion;
  s->cursorModes = *cursorModes;
  // Metadata is preferred, and hidden is accepted without it. A portal offering neither is
  // refused, because the pointer would then be drawn into the pixels.
  if (s->cursorModes & kCursorMetadata)
    s->cursorMetadata = true;
  else if (!(s->cursorModes & kCursorHidden)) {
    error = "the desktop portal can only draw the pointer into the screen's picture";
    return nullptr;
  }

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  std::string sessionToken = newToken();
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(sessionToken.c_str()));
  auto created = s->request(kRemoteDesktop, "CreateSession", {}, &options, kRequestTimeoutMs, why);
  if (!created || created->code != 0) {
    error = created ? "the desktop portal could not create a session" : why;
    return nullptr;
  }
  const gchar* handle = nullptr;
  // `handle` points into `created`'s results, which stay alive until open() returns. It is copied
  // here and used directly below for the object paths.
  if (!g_variant_lookup(created->results.get(), "session_handle", "&s", &handle) || !handle) {
    error = "the desktop portal created a session without a handle";
    return nullptr;
  }
  s->sessionHandle = handle;

  // Remembering the answer is a matter of the remote-desktop request from version 2 on.
  const bool canRemember = s->remoteDesktopVersion >= 2 && !tokenPath.empty();
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kDevicePointer));
  if (canRemember) {
    g_variant_builder_add(&options, "{sv}", "persist_mode",
                          g_variant_new_uint32(kPersistUntilRevoked));
    // A missing or malformed token file simply means no restore_token, and the dialog is shown.
    if (auto token = readToken(tokenPath))
      g_variant_builder_add(&options, "{sv}", "restore_token",
                            g_variant_new_string(token->c_str()));
  }
  auto selected = s->request(kRemoteDesktop, "SelectDevices", {g_variant_new_object_path(handle)},
                             &options, kRequestTimeoutMs, why);
  if (!selected || selected->code != 0) {
    error = selected ? "the desktop portal refused the pointer" : why;
    return nullptr;
  }

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
  // Only one monitor is asked for, matching the single stream read below.
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "cursor_mode",
                        g_variant_new_uint32(s->cursorMetadata ? kCursorMetadata : kCursorHidden));
  selected = s->request(kScreenCast, "SelectSources", {g_variant_new_object_path(handle)}, &options,
                        kRequestTimeoutMs, why);
  if (!selected || selected->code != 0) {
    error = selected ? "the desktop portal refused to cast a monitor" : why;
    return nullptr;
  }

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  auto started =
      s->request(kRemoteDesktop, "Start",
                 {g_variant_new_object_path(handle), g_variant_new_string("")}, &options, -1, why);
  if (!started) {
    error = why;
    return nullptr;
  }
  // Response code 1 is treated as the user cancelling the dialog; every other nonzero code is a
  // general failure.
  if (started->code == 1) {
    error = "the user refused to share the screen (the portal's dialog was cancelled)";
    return nullptr;
  }
  if (started->code != 0) {
    error = "the desktop portal could not start sharing the screen";
    return nullptr;
  }
  guint32 granted = 0;
  // A reply without "devices" leaves `granted` at 0, which counts as no pointer.
  g_variant_lookup(started->results.get(), "devices", "u", &granted);
  if (!(granted & kDevicePointer)) {
    error = "the user shared the screen without allowing the pointer";
    return nullptr;
  }
  GVariant* streams =
      g_variant_lookup_value(started->results.get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
  Variant streamsHeld(streams);
  if (!streams || g_variant_n_children(streams) == 0) {
    error = "the desktop portal started no screen stream";
    return nullptr;
  }
  GVariant* properties = nullptr;
  // Only the first stream is used.
  g_variant_get_child(streams, 0, "(u@a{sv})", &s->stream.node, &properties);
  Variant propertiesHeld(properties);
  // Without a "size" entry, width and height keep their default of 0.
  g_variant_lookup(properties, "size", "(ii)", &s->stream.width, &s->stream.height);

  const gchar* restoreToken = nullptr;
  if (canRemember &&
      g_variant_lookup(started->results.get(), "restore_token", "&s", &restoreToken)) {
    std::string writeError;
    // A failed write is only printed; the session itself is still returned.
    if (!writeToken(tokenPath, restoreToken, writeError))
      g_printerr("zoo: the answer cannot be remembered: %s\n", writeError.c_str());
  }
  return std::unique_ptr<PortalSession>(new PortalSession(std::move(s)));
}

const PortalSession::Stream& PortalSession::stream() const {
  return state_->stream;
}
bool PortalSession::cursorAsMetadata() const {
  return state_->cursorMetadata;
}

// Nothing is cached: each call asks the portal for a new connection.
int PortalSession::openPipeWireRemote(std::string& error) {
  GUnixFDList* fdsOut = nullptr;
  ErrorHolder e;
  GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
      state_->bus.get(), kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
      g_variant_new("(o@a{sv})", state_->sessionHandle.c_str(),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kRequestTimeoutMs, nullptr, &fdsOut, nullptr,
      &e.error);
  if (!r) {
    error = "the desktop portal gave no PipeWire connection: " + e.text();
    return -1;
  }
  Variant held(r);
  std::unique_ptr<GUnixFDList, ObjectDeleter> fds(fdsOut);
  gint32 index = -1;
  g_variant_get(r, "(h)", &index);
  // g_unix_fd_list_get returns a duplicate of the descriptor, so the caller owns it, while the
  // list's own copy closes with `fds`.
  int fd = fds ? g_unix_fd_list_get(fds.get(), index, &e.error) : -1;
  if (fd < 0) error = "the desktop portal's PipeWire connection came without a descriptor";
  return fd;
}

// The stream node tells the portal which stream the coordinates belong to, so x and y are in that
// stream's pixels.
bool PortalSession::movePointer(double x, double y) {
  return state_->notify("NotifyPointerMotionAbsolute",
                        g_variant_new("(o@a{sv}udd)", state_->sessionHandle.c_str(),
                                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                      state_->stream.node, x, y));
}

bool PortalSession::leftButton(bool pressed) {
  return state_->notify("NotifyPointerButton",
                        g_variant_new("(o@a{sv}iu)", state_->sessionHandle.c_str(),
                                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                      kButtonLeft, guint32(pressed ? 1 : 0)));
}

}  // namespace zoo
