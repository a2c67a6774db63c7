#include "zoo/platform/portal/pipewire_frames.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace zoo {
namespace {

struct Deinit {
  ~Deinit() { pw_deinit(); }
};

void initOnce() {
  static std::once_flag once;
  static std::unique_ptr<Deinit> deinit;
  std::call_once(once, [] {
    pw_init(nullptr, nullptr);
    deinit = std::make_unique<Deinit>();
  });
}

std::optional<PixelLayout> layoutOf(spa_video_format format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
      return PixelLayout::kBGRX;
    case SPA_VIDEO_FORMAT_BGRA:
      return PixelLayout::kBGRA;
    case SPA_VIDEO_FORMAT_RGBx:
      return PixelLayout::kRGBX;
    case SPA_VIDEO_FORMAT_RGBA:
      return PixelLayout::kRGBA;
    case SPA_VIDEO_FORMAT_xRGB:
      return PixelLayout::kXRGB;
    case SPA_VIDEO_FORMAT_ARGB:
      return PixelLayout::kARGB;
    case SPA_VIDEO_FORMAT_xBGR:
      return PixelLayout::kXBGR;
    case SPA_VIDEO_FORMAT_ABGR:
      return PixelLayout::kABGR;
    default:
      return std::nullopt;
  }
}

constexpr std::size_t kCursorMetaSize(int w, int h) {
  return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + std::size_t(w) * std::size_t(h) * 4;
}

}  // namespace

struct PipeWireFrames::State {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook streamListener{};

  // Written on the stream's thread only.
  int width = 0, height = 0;
  std::optional<PixelLayout> layout;
  Frame scratch;

  // Shared: everything below under `mutex`.
  mutable std::mutex mutex;
  std::condition_variable arrived;
  Frame latest;
  bool latestIsNew = false;
  std::uint64_t frames = 0;
  std::optional<StreamPoint> pointer;
  std::optional<std::string> ended;

  ~State() {
    if (loop) pw_thread_loop_stop(loop);
    if (stream) pw_stream_destroy(stream);
    if (core) pw_core_disconnect(core);
    if (context) pw_context_destroy(context);
    if (loop) pw_thread_loop_destroy(loop);
  }

  void end(std::string why) {
    {
      std::lock_guard lock(mutex);
      if (!ended) ended = std::move(why);
    }
    arrived.notify_all();
  }

  static void onCoreError(void* data, uint32_t id, int, int res, const char* message) {
    if (id != PW_ID_CORE) return;
    static_cast<State*>(data)->end(std::string("PipeWire: ") + (message ? message : "") + " (" +
                                   spa_strerror(res) + ")");
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state,
                             const char* error) {
    auto* self = static_cast<State*>(data);
    if (state == PW_STREAM_STATE_ERROR)
      self->end(std::string("the screen stream failed: ") + (error ? error : "unknown error"));
    else if (state == PW_STREAM_STATE_UNCONNECTED)
      self->end("the screen stream was disconnected");
  }

  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<State*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    self->layout = layoutOf(info.format);
    self->width = int(info.size.width);
    self->height = int(info.size.height);

    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[2];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        // Compositors offer room for bitmaps of their own choice (mutter: 384 x 384).
        SPA_POD_CHOICE_RANGE_Int(int(kCursorMetaSize(384, 384)), int(kCursorMetaSize(1, 1)),
                                 int(kCursorMetaSize(1024, 1024)))));
    pw_stream_update_params(self->stream, params, 2);
  }

  // Copies the buffer's picture into `scratch` and swaps it in as the newest frame.
  static void onProcess(void* data) {
    auto* self = static_cast<State*>(data);
    pw_buffer* newest = nullptr;
    // Only the last queued buffer matters; older ones go straight back.
    while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream)) {
      if (newest) pw_stream_queue_buffer(self->stream, newest);
      newest = b;
    }
    if (!newest) return;
    self->takeIn(*newest->buffer);
    pw_stream_queue_buffer(self->stream, newest);
  }

  void takeIn(const spa_buffer& buffer) {
    std::optional<StreamPoint> cursorAt;
    if (auto* cursor = static_cast<spa_meta_cursor*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        cursor && spa_meta_cursor_is_valid(cursor))
      cursorAt = StreamPoint{cursor->position.x, cursor->position.y};

    bool picture = false;
    if (buffer.n_datas > 0 && layout && width > 0 && height > 0) {
      const spa_data& d = buffer.datas[0];
      // Buffers that carry only cursor metadata have an empty or corrupted chunk.
      if (d.data && d.chunk && d.chunk->size > 0 && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
        int stride = d.chunk->stride > 0 ? d.chunk->stride : width * 4;
        std::size_t offset = d.chunk->offset % (d.maxsize ? d.maxsize : 1);
        std::size_t need = std::size_t(stride) * std::size_t(height - 1) + std::size_t(width) * 4;
        if (stride >= width * 4 && offset + need <= d.maxsize) {
          scratch.width = width;
          scratch.height = height;
          scratch.stride = stride;
          scratch.layout = *layout;
          scratch.bytes.resize(need);
          std::memcpy(scratch.bytes.data(), static_cast<const std::uint8_t*>(d.data) + offset,
                      need);
          picture = true;
        }
      }
    }
    if (!picture && !cursorAt) return;
    {
      std::lock_guard lock(mutex);
      if (cursorAt) pointer = cursorAt;
      if (picture) {
        std::swap(scratch, latest);
        latestIsNew = true;
        ++frames;
      }
    }
    arrived.notify_all();
  }
};

PipeWireFrames::PipeWireFrames(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeWireFrames::~PipeWireFrames() = default;

std::unique_ptr<PipeWireFrames> PipeWireFrames::open(int fd, std::uint32_t node,
                                                     std::string& error) {
  initOnce();
  auto s = std::make_unique<State>();
  s->loop = pw_thread_loop_new("zoo-screen", nullptr);
  if (!s->loop) {
    if (fd >= 0) close(fd);
    error = "cannot start PipeWire's thread";
    return nullptr;
  }
  s->context = pw_context_new(pw_thread_loop_get_loop(s->loop), nullptr, 0);
  if (!s->context || pw_thread_loop_start(s->loop) < 0) {
    if (fd >= 0) close(fd);
    error = "cannot set up PipeWire";
    return nullptr;
  }

  static const pw_core_events coreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = State::onCoreError;
    return e;
  }();
  static const pw_stream_events streamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = State::onStateChanged;
    e.param_changed = State::onParamChanged;
    e.process = State::onProcess;
    return e;
  }();

  pw_thread_loop_lock(s->loop);
  s->core = fd >= 0 ? pw_context_connect_fd(s->context, fd, nullptr, 0)
                    : pw_context_connect(s->context, nullptr, 0);
  if (!s->core) {
    pw_thread_loop_unlock(s->loop);
    error = std::string("cannot connect to PipeWire: ") + std::strerror(errno);
    return nullptr;
  }
  pw_core_add_listener(s->core, &s->coreListener, &coreEvents, s.get());
  s->stream = pw_stream_new(s->core, "zoo screen",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                              "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!s->stream) {
    pw_thread_loop_unlock(s->loop);
    error = "cannot create a PipeWire stream";
    return nullptr;
  }
  pw_stream_add_listener(s->stream, &s->streamListener, &streamEvents, s.get());

  std::uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_rectangle defSize{1024, 768}, minSize{1, 1}, maxSize{16384, 16384};
  spa_fraction defRate{30, 1}, minRate{0, 1}, maxRate{1000, 1};
  const spa_pod* params[1];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                             SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));
  int res = pw_stream_connect(
      s->stream, PW_DIRECTION_INPUT, node,
      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  pw_thread_loop_unlock(s->loop);
  if (res < 0) {
    error = std::string("cannot connect to the screen stream: ") + spa_strerror(res);
    return nullptr;
  }
  return std::unique_ptr<PipeWireFrames>(new PipeWireFrames(std::move(s)));
}

std::uint64_t PipeWireFrames::frameCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->frames;
}

bool PipeWireFrames::waitForFrameAfter(std::uint64_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->arrived.wait_for(lock, timeout, [&] {
    return state_->frames > count || state_->ended.has_value();
  }) && state_->frames > count;
}

bool PipeWireFrames::takeNewest(Frame& frame) {
  std::lock_guard lock(state_->mutex);
  if (!state_->latestIsNew) return false;
  std::swap(frame, state_->latest);
  state_->latestIsNew = false;
  return true;
}

std::optional<StreamPoint> PipeWireFrames::pointer() const {
  std::lock_guard lock(state_->mutex);
  return state_->pointer;
}

bool PipeWireFrames::waitForPointerAt(StreamPoint point, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->arrived.wait_for(lock, timeout, [&] {
    return state_->pointer == point || state_->ended.has_value();
  }) && state_->pointer == point;
}

std::optional<std::string> PipeWireFrames::ended() const {
  std::lock_guard lock(state_->mutex);
  return state_->ended;
}

bool awaitPointerInput(PipeWireFrames& frames, const std::function<void(StreamPoint)>& move,
                       int width, int height, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + bound;
  std::optional<StreamPoint> start = frames.pointer();
  // The first metadata may come after the first frame; a pointer that never moved may have none.
  const auto settle = std::min(deadline, Clock::now() + std::chrono::milliseconds(300));
  while (!start && Clock::now() < settle) {
    frames.waitForFrameAfter(frames.frameCount(), std::chrono::milliseconds(50));
    start = frames.pointer();
  }
  StreamPoint target = start ? StreamPoint{start->x + 1 < width ? start->x + 1 : start->x - 1,
                                           std::clamp(start->y, 0, std::max(0, height - 1))}
                             : StreamPoint{width / 2, height / 2};
  while (Clock::now() < deadline) {
    move(target);
    if (frames.waitForPointerAt(target, std::chrono::milliseconds(200))) return true;
  }
  return false;
}

}  // namespace zoo
