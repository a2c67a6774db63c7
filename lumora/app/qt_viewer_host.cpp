/*
 * Carries the viewer's calls from other threads to the Qt dialog: runOnUi queues each piece of
 * work onto the dialog's thread and blocks the caller until it has run or shutDown() has been
 * called. The shared State lets queued work outlive the host. presentFrame turns a 24-bit frame of
 * the size set by beginDrawing into a QImage for the video control.
 */
#include "lumora/app/qt_viewer_host.h"

#include <QMessageBox>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "lumora/app/lumora_dlg.h"
#include "lumora/core/bitmap_info_header.h"

namespace lumora {

// Shared with every queued lambda; the mutex guards the flag, the open box and each caller's
// finished flag, and changed wakes the callers waiting in runOnUi.
struct QtViewerHost::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool shutDown = false;
  QMessageBox* openBox = nullptr;
};

QtViewerHost::QtViewerHost(CLumoraDlg& dialog, QString caption)
    : dialog_(dialog), caption_(std::move(caption)), state_(std::make_shared<State>()) {}

QtViewerHost::~QtViewerHost() = default;

bool QtViewerHost::runOnUi(std::function<void()> work) {
  // Held by a shared pointer rather than on the stack: once shutDown has woken this caller, the
  // queued lambda may still run later and write it.
  auto finished = std::make_shared<bool>(false);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->shutDown) return false;
    QMetaObject::invokeMethod(
        &dialog_,
        [state = state_, finished, work = std::move(work)] {
          {
            std::lock_guard lock(state->mutex);
            // Work queued before shutDown but run after it is skipped; its caller was already
            // woken by shutDown.
            if (state->shutDown) return;
          }
          work();
          std::lock_guard lock(state->mutex);
          *finished = true;
          state->changed.notify_all();
        },
        Qt::QueuedConnection);
  }
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return *finished || state_->shutDown; });
  // True only when the work ran; false when shutDown came first.
  return *finished;
}

void QtViewerHost::shutDown() {
  QMessageBox* box = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    state_->shutDown = true;
    box = state_->openBox;
    state_->changed.notify_all();
  }
  // done() is called with the lock let go, as the lambda in showMessage takes the same mutex once
  // exec() returns.
  if (box) box->done(QMessageBox::Ok);
}

void QtViewerHost::setTitle(const std::string& title) {
  runOnUi([this, text = QString::fromStdString(title)] { dialog_.setWindowTitle(text); });
}

void QtViewerHost::showMessage(const std::string& text) {
  runOnUi([this, text = QString::fromStdString(text)] {
    QMessageBox box(QMessageBox::Warning, caption_, text, QMessageBox::Ok, &dialog_);
    {
      std::lock_guard lock(state_->mutex);
      if (state_->shutDown) return;
      // Recorded so that shutDown can close the box; if shutDown has already run, no box is shown.
      state_->openBox = &box;
    }
    box.exec();
    std::lock_guard lock(state_->mutex);
    state_->openBox = nullptr;
  });
}

void QtViewerHost::moveVideoControl(int x, int y, int width, int height) {
  runOnUi(
      [this, x, y, width, height] { dialog_.videoControl()->setGeometry(x, y, width, height); });
}

void QtViewerHost::sizeMainWindow(int outerWidth, int outerHeight) {
  runOnUi([this, outerWidth, outerHeight] {
    // The frame that the window manager adds is not part of the client size.
    QSize frame = dialog_.frameGeometry().size() - dialog_.geometry().size();
    // For example, outer 1000 x 700 with a 16 x 39 frame gives a client of 984 x 661, and never
    // less than 1 x 1.
    dialog_.setFixedSize(std::max(1, outerWidth - frame.width()),
                         std::max(1, outerHeight - frame.height()));
  });
}

bool QtViewerHost::beginDrawing(int width, int height) {
  if (width <= 0 || height == 0) return false;
  drawingWidth_ = width;
  drawingHeight_ = height;
  return true;
}

// The last frame stays on screen (and is repainted on expose) until a new one replaces it.
void QtViewerHost::endDrawing() {
  drawingWidth_ = 0;
  drawingHeight_ = 0;
}

bool QtViewerHost::presentFrame(std::span<const std::uint8_t> pixels, int width, int height) {
  // Only frames of the size given to beginDrawing are taken; a negative height means top-down
  // rows, and after endDrawing the stored 0 x 0 refuses every frame.
  if (width != drawingWidth_ || height != drawingHeight_ || width <= 0 || height == 0) return false;
  const int rows = height < 0 ? -height : height;
  const std::size_t rowBytes = paddedRowBytes24(width);
  if (pixels.size() < rowBytes * std::size_t(rows)) return false;
  auto image = std::make_shared<QImage>(width, rows, QImage::Format_BGR888);
  if (image->isNull()) return false;
  const std::size_t copy = std::size_t(width) * 3;
  for (int row = 0; row < rows; ++row) {
    // Bottom-up rows: the first row in the buffer is the bottom of the picture.
    const int source = height > 0 ? rows - 1 - row : row;
    std::memcpy(image->scanLine(row), pixels.data() + std::size_t(source) * rowBytes, copy);
  }
  std::lock_guard lock(state_->mutex);
  if (state_->shutDown) return false;
  dialog_.videoControl()->offerFrame(std::move(image));
  return true;
}

}  // namespace lumora
