/*
 * Records a GNOME mutter session's monitor and sends it input. Over D-Bus it opens a remote
 * desktop session, links a screen cast session to it and records the monitor, then reads the
 * recording as a PipeWire stream. startRecording must succeed before startStream, which needs the
 * node id delivered by mutter's PipeWireStreamAdded signal. Frames arrive on PipeWire's own
 * thread, are converted to 0xRRGGBB pixels and replace the newest frame under a mutex, waking any
 * caller in newerThan. Input goes out as Notify calls on the remote desktop session, and the
 * constructor leaves a reason in reason_ when a step fails.
 */
#include "mutter_screen.h"

#include <gio/gio.h>
#include <pipewire/pipewire.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
// The longest wait for mutter's stream signal and for the first frame.
constexpr auto kBound = std::chrono::seconds(15);

constexpr const char* kCastName = "org.gnome.Mutter.ScreenCast";
constexpr const char* kRemoteName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

int connectUnix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero, which the zeroed address supplies.
  if (path.size() >= sizeof(address.sun_path)) {
    close(fd);
    return -1;
  }
  path.copy(address.sun_path, path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void initPipewireOnce() {
  static std::once_flag once;
  // pw_init runs once per process, however many screens are made.
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

struct MutterScreen::Impl {
  // A private main context; the stream signal is dispatched only while startRecording iterates it.
  GMainContext* context = nullptr;
  GDBusConnection* bus = nullptr;
  std::string remoteSession;
  std::string streamPath;
  guint signalId = 0;
  // Set by onStreamAdded; startStream connects to this node.
  std::optional<std::uint32_t> nodeId;
  std::string error;

  pw_thread_loop* loop = nullptr;
  pw_context* pwContext = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook streamListener{};
  spa_video_info_raw format{};

  // Guards newest and states, which PipeWire's thread writes and the test's thread reads.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  Frame newest;
  std::string states;  // the stream's states so far, for a failure's reason

  // A method call on one of mutter's objects; null with `error` set when it fails.
  GVariant* call(const char* destination, const std::string& path, const char* interface,
                 const char* method, GVariant* args, const char* replyType) {
    GError* failure = nullptr;
    // Blocks for up to 10 s waiting for the reply; when a reply type is given, GLib checks the
    // reply against it.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, destination, path.c_str(), interface, method, args,
                                    replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &failure);
    if (!reply) {
      // For example "Start: " followed by GLib's message; error keeps only the latest failure.
      error = std::string(method) + ": " + (failure ? failure->message : "no reply");
      if (failure) g_error_free(failure);
    }
    return reply;
  }
  bool callVoid(const char* destination, const std::string& path, const char* interface,
                const char* method, GVariant* args) {
    GVariant* reply = call(destination, path, interface, method, args, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }
  std::string objectPath(GVariant* reply) {
    if (!reply) return {};
    const char* path = nullptr;
    // The "&o" format borrows the path from reply, so the path is copied before the unref.
    g_variant_get(reply, "(&o)", &path);
    std::string text = path;
    g_variant_unref(reply);
    return text;
  }
  void notify(const char* method, GVariant* args) {
    // Input calls report failure only through error; the caller gets nothing back.
    callVoid(kRemoteName, remoteSession, kRemoteSessionInterface, method, args);
  }

  static void onStreamAdded(GDBusConnection*, const char*, const char*, const char*, const char*,
                            GVariant* parameters, gpointer data) {
    guint32 node = 0;
    g_variant_get(parameters, "(u)", &node);
    // Runs on whichever thread iterates context, which is the loop in startRecording.
    static_cast<Impl*>(data)->nodeId = node;
  }

  static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Impl*>(data);
    // Only a negotiated format matters here; its size and pixel order are kept for onProcess.
    if (!param || id != SPA_PARAM_Format) return;
    if (spa_format_video_raw_parse(param, &self->format) < 0) return;
    std::uint8_t storage[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    // Answers the format with the buffer kinds accepted, memory pointers or memfds, which the
    // stream maps because of MAP_BUFFERS.
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))))};
    pw_stream_update_params(self->stream, params, 1);
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state,
                             const char* message) {
    auto* self = static_cast<Impl*>(data);
    std::lock_guard lock(self->mutex);
    // Each change appends the new state's name and any message, ending in "; ".
    self->states += std::string(pw_stream_state_as_string(state)) +
                    (message ? std::string(" (") + message + ")" : std::string()) + "; ";
  }

  static void onProcess(void* data) {
    auto* self = static_cast<Impl*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
    if (!buffer) return;
    const spa_data& plane = buffer->buffer->datas[0];
    const int width = int(self->format.size.width), height = int(self->format.size.height);
    // A stride of 0 falls back to four bytes a pixel with no padding.
    const int stride = plane.chunk->stride ? plane.chunk->stride : width * 4;
    // A frame is taken only when it is mapped, has a size, is not corrupted and is complete: 1024
    // by 768 with stride 4096 needs 3145728 bytes.
    const bool whole = plane.data && width > 0 && height > 0 &&
                       !(plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) &&
                       plane.chunk->size >= std::uint32_t(stride) * std::uint32_t(height);
    if (whole) {
      // All four offered formats use four bytes a pixel and differ only in where red and blue sit.
      const bool rgbOrder = self->format.format == SPA_VIDEO_FORMAT_RGBx ||
                            self->format.format == SPA_VIDEO_FORMAT_RGBA;
      Frame frame;
      frame.width = width;
      frame.height = height;
      frame.pixels.resize(std::size_t(width) * height);
      const auto* bytes = static_cast<const std::uint8_t*>(plane.data) + plane.chunk->offset;
      for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = bytes + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
          // For example BGRx bytes 10, 20, 30 give r 30, g 20, b 10, packed as 0x1E140A.
          const std::uint32_t r = rgbOrder ? p[0] : p[2], g = p[1], b = rgbOrder ? p[2] : p[0];
          frame.pixels[std::size_t(y) * width + x] = r << 16 | g << 8 | b;
        }
      }
      {
        std::lock_guard lock(self->mutex);
        // Each accepted frame is numbered one past the previous, so newerThan can tell new from
        // old.
        frame.sequence = self->newest.sequence + 1;
        self->newest = std::move(frame);
      }
      // Notified after the lock is released.
      self->arrived.notify_all();
    }
    // Every dequeued buffer is queued back, whether or not its frame was taken.
    pw_stream_queue_buffer(self->stream, buffer);
  }

  bool startRecording(const std::string& busAddress) {
    context = g_main_context_new();
    GError* failure = nullptr;
    // These flags make the connection authenticate and register with the bus at the given address,
    // as a bus client.
    bus = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    if (!bus) {
      error = std::string("the session bus: ") + (failure ? failure->message : "?");
      if (failure) g_error_free(failure);
      return false;
    }
    remoteSession = objectPath(call(kRemoteName, "/org/gnome/Mutter/RemoteDesktop", kRemoteName,
                                    "CreateSession", nullptr, "(o)"));
    if (remoteSession.empty()) return false;
    // The remote desktop session's SessionId property, which the screen cast session below is
    // created with to link the two.
    GVariant* idReply = call(kRemoteName, remoteSession, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", kRemoteSessionInterface, "SessionId"), "(v)");
    if (!idReply) return false;
    GVariant* idValue = nullptr;
    g_variant_get(idReply, "(v)", &idValue);
    const std::string sessionId = g_variant_get_string(idValue, nullptr);
    g_variant_unref(idValue);
    g_variant_unref(idReply);

    GVariantBuilder castOptions;
    g_variant_builder_init(&castOptions, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&castOptions, "{sv}", "remote-desktop-session-id",
                          g_variant_new_string(sessionId.c_str()));
    const std::string castSession =
        objectPath(call(kCastName, "/org/gnome/Mutter/ScreenCast", kCastName, "CreateSession",
                        g_variant_new("(a{sv})", &castOptions), "(o)"));
    if (castSession.empty()) return false;
    GVariantBuilder streamOptions;
    g_variant_builder_init(&streamOptions, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&streamOptions, "{sv}", "cursor-mode", g_variant_new_uint32(0));
    // "": the primary monitor, the session's only one.
    streamPath =
        objectPath(call(kCastName, castSession, "org.gnome.Mutter.ScreenCast.Session",
                        "RecordMonitor", g_variant_new("(sa{sv})", "", &streamOptions), "(o)"));
    if (streamPath.empty()) return false;

    // A signal subscription delivers through the thread-default context current when it is made,
    // so context is pushed around it.
    g_main_context_push_thread_default(context);
    // Subscribed before Start, so the stream signal that follows Start cannot be missed.
    signalId = g_dbus_connection_signal_subscribe(
        bus, kCastName, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded",
        streamPath.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::onStreamAdded, this, nullptr);
    g_main_context_pop_thread_default(context);
    // The remote desktop session starts the screen cast linked to it.
    if (!callVoid(kRemoteName, remoteSession, kRemoteSessionInterface, "Start", nullptr))
      return false;
    const auto deadline = Clock::now() + kBound;
    // Iterates context without blocking, sleeping 10 ms whenever nothing was dispatched, for at
    // most 15 s.
    while (!nodeId && Clock::now() < deadline) {
      if (!g_main_context_iteration(context, FALSE))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!nodeId) error = "no PipeWire stream for the recording";
    return nodeId.has_value();
  }

  bool startStream(const std::string& runtimeDir) {
    initPipewireOnce();
    // The PipeWire socket is looked for only in runtimeDir.
    const int fd = connectUnix(runtimeDir + "/pipewire-0");
    if (fd < 0) {
      error = "PipeWire's socket does not answer";
      return false;
    }
    loop = pw_thread_loop_new("test-screen", nullptr);
    pwContext = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    // On this failure nothing has taken fd, so it is closed here.
    if (pw_thread_loop_start(loop) < 0) {
      close(fd);
      error = "the PipeWire loop did not start";
      return false;
    }
    // The loop thread is running now, so the stream is set up and connected under its lock.
    pw_thread_loop_lock(loop);
    core = pw_context_connect_fd(pwContext, fd, nullptr, 0);
    bool connected = false;
    if (core) {
      pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                               "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr);
      stream = pw_stream_new(core, "test-screen", props);
      // Static because the listener keeps a pointer to this table for as long as the stream lives.
      static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &Impl::onStateChanged;
        e.param_changed = &Impl::onParamChanged;
        e.process = &Impl::onProcess;
        return e;
      }();
      pw_stream_add_listener(stream, &streamListener, &events, this);
      std::uint8_t storage[1024];
      spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
      spa_rectangle size{1024, 768}, minSize{1, 1}, maxSize{16384, 16384};
      spa_fraction rate{0, 1}, minRate{0, 1}, maxRate{1000, 1};
      // The enum choice holds 5 values: the preferred BGRx first, then the four accepted. The size
      // defaults to 1024 by 768 within 1 to 16384, and the framerate may be anything from 0/1 to
      // 1000/1.
      const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
          SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
          SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
          SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                 SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                 SPA_VIDEO_FORMAT_RGBA),
          SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
          SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)))};
      // The node's id as the target (target.object would want its serial).
      connected = pw_stream_connect(
                      stream, PW_DIRECTION_INPUT, *nodeId,
                      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                      params, 1) == 0;
    } else {
      close(fd);
    }
    pw_thread_loop_unlock(loop);
    if (!connected) error = "the PipeWire stream did not connect";
    return connected;
  }

  ~Impl() {
    if (loop) {
      // Stream and core are torn down under the loop lock before the loop thread stops; the
      // context is destroyed only after that.
      pw_thread_loop_lock(loop);
      if (stream) pw_stream_destroy(stream);
      if (core) pw_core_disconnect(core);
      pw_thread_loop_unlock(loop);
      pw_thread_loop_stop(loop);
      if (pwContext) pw_context_destroy(pwContext);
      pw_thread_loop_destroy(loop);
    }
    if (bus) {
      // Stop is sent only for a session that was created.
      if (!remoteSession.empty())
        callVoid(kRemoteName, remoteSession, kRemoteSessionInterface, "Stop", nullptr);
      if (signalId) g_dbus_connection_signal_unsubscribe(bus, signalId);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (context) {
      // Dispatches whatever is still pending in the private context before releasing it.
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_unref(context);
    }
  }
};

MutterScreen::MutterScreen(const std::string& busAddress, const std::string& runtimeDir)
    : impl_(std::make_unique<Impl>()) {
  // startStream runs only after startRecording has found the node id.
  if (!impl_->startRecording(busAddress) || !impl_->startStream(runtimeDir)) {
    reason_ = impl_->error;
    return;
  }
  // Waits for the first frame, meaning any frame with a sequence above 0.
  if (!newerThan(0, kBound)) {
    // states is written on PipeWire's thread, so it is read under the lock.
    std::lock_guard lock(impl_->mutex);
    reason_ = "no frame of the monitor came; the stream was: " + impl_->states;
    return;
  }
  // The first input of a new session is lost on mutter: a harmless first one of each device
  // goes ahead.
  impl_->notify("NotifyPointerMotionRelative", g_variant_new("(dd)", 0.0, 0.0));
  key(0xffe1);  // Shift_L
}

MutterScreen::~MutterScreen() = default;

MutterScreen::Frame MutterScreen::latest() const {
  std::lock_guard lock(impl_->mutex);
  // A copy, taken under the lock.
  return impl_->newest;
}

std::optional<MutterScreen::Frame> MutterScreen::newerThan(std::uint64_t after,
                                                           std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex);
  // The predicate guards against spurious wakeups and returns at once when a newer frame is
  // already there.
  if (!impl_->arrived.wait_for(lock, bound, [&] { return impl_->newest.sequence > after; }))
    return std::nullopt;
  return impl_->newest;
}

void MutterScreen::moveTo(double x, double y) {
  // Absolute coordinates on the recorded stream, which streamPath names.
  impl_->notify("NotifyPointerMotionAbsolute",
                g_variant_new("(sdd)", impl_->streamPath.c_str(), x, y));
}

void MutterScreen::click(double x, double y, int button) {
  moveTo(x, y);
  // Presses and then releases the button at the new position.
  impl_->notify("NotifyPointerButton", g_variant_new("(ib)", button, TRUE));
  impl_->notify("NotifyPointerButton", g_variant_new("(ib)", button, FALSE));
}

void MutterScreen::key(unsigned keysym, const std::vector<unsigned>& held) {
  // Held keys go down in order and come up in reverse: held {Shift_L, Control_L} gives Shift down,
  // Control down, key down, key up, Control up, Shift up.
  for (unsigned h : held) impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", h, TRUE));
  impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, TRUE));
  impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, FALSE));
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", *it, FALSE));
}

}  // namespace testsupport
