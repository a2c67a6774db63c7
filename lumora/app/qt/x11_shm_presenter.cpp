#include "lumora/app/qt/x11_shm_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

namespace lumora {

class X11ShmLink;

class ShmRows final : public ScreenRows {
 public:
  ShmRows(std::shared_ptr<X11ShmLink> link, xcb_shm_seg_t segment, std::uint8_t* memory, int width,
          int rows)
      : link_(std::move(link)), segment_(segment), memory_(memory), width_(width), rows_(rows) {}
  ~ShmRows() override;
  ShmRows(const ShmRows&) = delete;
  ShmRows& operator=(const ShmRows&) = delete;

  int width() const override { return width_; }
  int rows() const override { return rows_; }
  std::size_t stride() const override { return std::size_t(width_) * 4; }
  std::span<std::uint8_t> bytes() override { return {memory_, stride() * std::size_t(rows_)}; }
  xcb_shm_seg_t segment() const { return segment_; }
  const X11ShmLink* link() const { return link_.get(); }

 private:
  std::shared_ptr<X11ShmLink> link_;
  xcb_shm_seg_t segment_;
  std::uint8_t* memory_;
  int width_;
  int rows_;
};

// What the presenter's rows share: the connection, until the presenter ends (rows let go of
// later only unmap their memory), and the rows let go of, kept for the next frames: a new
// segment costs the server a mapping and the first frame into it a page fault for each page.
class X11ShmLink {
 public:
  explicit X11ShmLink(xcb_connection_t* connection) : connection_(connection) {}
  void detach(std::uint32_t segment) {
    std::lock_guard lock(mutex_);
    if (!connection_) return;
    xcb_shm_detach(connection_, segment);
    xcb_flush(connection_);
  }
  // Rows of this size let go of before, or null.
  std::unique_ptr<ShmRows> takeKept(int width, int rows);
  void keep(std::unique_ptr<ShmRows> rows);
  // Lets go of the rows kept, then of the connection.
  void end();

 private:
  static constexpr std::size_t kKept = 4;  // the pictures in flight between decoder and painter
  std::mutex mutex_;
  xcb_connection_t* connection_;
  std::vector<std::unique_ptr<ShmRows>> kept_;
};

ShmRows::~ShmRows() {
  link_->detach(segment_);
  ::shmdt(memory_);
}

std::unique_ptr<ShmRows> X11ShmLink::takeKept(int width, int rows) {
  std::vector<std::unique_ptr<ShmRows>> otherSizes;
  std::unique_ptr<ShmRows> found;
  {
    std::lock_guard lock(mutex_);
    std::vector<std::unique_ptr<ShmRows>> sameSize;
    for (auto& kept : kept_) {
      const bool same = kept->width() == width && kept->rows() == rows;
      if (same && !found)
        found = std::move(kept);
      else
        (same ? sameSize : otherSizes).push_back(std::move(kept));
    }
    kept_ = std::move(sameSize);
  }
  // Rows of another size will not be asked for again soon; they go outside the lock, as each
  // detaches itself.
  otherSizes.clear();
  return found;
}

void X11ShmLink::keep(std::unique_ptr<ShmRows> rows) {
  {
    std::lock_guard lock(mutex_);
    if (connection_ && kept_.size() < kKept) {
      kept_.push_back(std::move(rows));
      return;
    }
  }
  rows.reset();
}

void X11ShmLink::end() {
  std::vector<std::unique_ptr<ShmRows>> kept;
  {
    std::lock_guard lock(mutex_);
    kept.swap(kept_);
  }
  kept.clear();
  std::lock_guard lock(mutex_);
  connection_ = nullptr;
}

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// True when pixels of `depth` are 32 bits, B, G, R and a spare byte in memory, in `visual`.
bool takesBgrx(xcb_connection_t* c, std::uint8_t depth, xcb_visualid_t visual) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool thirtyTwoBits = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) thirtyTwoBits = f.data->bits_per_pixel == 32;
  if (!thirtyTwoBits) return false;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual)
          return v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                 v.data->blue_mask == 0xFF;
  return false;
}

}  // namespace

std::unique_ptr<X11ShmPresenter> X11ShmPresenter::create() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return nullptr;
  auto version = owned(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
  if (!version) return nullptr;
  return std::make_unique<X11ShmPresenter>(c);
}

X11ShmPresenter::X11ShmPresenter(xcb_connection_t* connection)
    : connection_(connection), link_(std::make_shared<X11ShmLink>(connection)) {}

X11ShmPresenter::~X11ShmPresenter() {
  if (putPending_) xcb_discard_reply(connection_, pendingSequence_);
  if (context_) xcb_free_gc(connection_, context_);
  xcb_flush(connection_);
  link_->end();
}

std::shared_ptr<ScreenRows> X11ShmPresenter::makeRows(int width, int rows) {
  std::unique_ptr<ShmRows> made = link_->takeKept(width, rows);
  if (!made) made = newRows(width, rows);
  if (!made) return nullptr;
  // Rows let go of go back to the link for the next frames.
  return std::shared_ptr<ScreenRows>(made.release(), [link = link_](ScreenRows* let) {
    link->keep(std::unique_ptr<ShmRows>(static_cast<ShmRows*>(let)));
  });
}

std::unique_ptr<ShmRows> X11ShmPresenter::newRows(int width, int rows) {
  if (!makesRows_ || width <= 0 || rows <= 0 || width > std::numeric_limits<std::uint16_t>::max() ||
      rows > std::numeric_limits<std::uint16_t>::max())
    return nullptr;
  const std::size_t size = std::size_t(width) * 4 * std::size_t(rows);
  const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) {
    makesRows_ = false;
    return nullptr;
  }
  void* memory = ::shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(connection_);
  xcb_generic_error_t* error =
      memory == reinterpret_cast<void*>(-1)
          ? nullptr
          : xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, id, 1));
  // Removed now, the memory goes when both sides have let go of it, even if this process dies.
  ::shmctl(id, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1) || error) {
    std::free(error);
    if (memory != reinterpret_cast<void*>(-1)) ::shmdt(memory);
    makesRows_ = false;
    return nullptr;
  }
  return std::make_unique<ShmRows>(link_, segment, static_cast<std::uint8_t*>(memory), width, rows);
}

bool X11ShmPresenter::owns(const ScreenRows& rows) const {
  const auto* shm = dynamic_cast<const ShmRows*>(&rows);
  return shm && shm->link() == link_.get();
}

bool X11ShmPresenter::takesRows(std::uint32_t window) {
  if (window == window_) return windowTakesRows_;
  window_ = window;
  windowTakesRows_ = false;
  if (context_) xcb_free_gc(connection_, context_);
  context_ = 0;
  auto geometry =
      owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  auto attributes = owned(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr));
  if (!geometry || !attributes || !takesBgrx(connection_, geometry->depth, attributes->visual))
    return false;
  depth_ = geometry->depth;
  context_ = xcb_generate_id(connection_);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection_, context_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  windowTakesRows_ = true;
  return true;
}

bool X11ShmPresenter::put(const ScreenRows& rows, std::uint32_t window, int x, int y) {
  const auto* shm = dynamic_cast<const ShmRows*>(&rows);
  if (!shm || shm->link() != link_.get() || !takesRows(window)) return false;
  const auto width = std::uint16_t(rows.width());
  const auto height = std::uint16_t(rows.rows());
  xcb_shm_put_image(connection_, window, context_, width, height, 0, 0, width, height,
                    std::int16_t(x), std::int16_t(y), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                    shm->segment(), 0);
  // Its reply comes once the server has handled the put before it.
  waitForPuts();
  pendingSequence_ = xcb_get_input_focus(connection_).sequence;
  putPending_ = true;
  xcb_flush(connection_);
  return true;
}

void X11ShmPresenter::waitForPuts() {
  if (!putPending_) return;
  putPending_ = false;
  std::free(xcb_get_input_focus_reply(connection_, {pendingSequence_}, nullptr));
}

}  // namespace lumora
