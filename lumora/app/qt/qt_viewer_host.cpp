#include "lumora/app/qt/qt_viewer_host.h"

#include <QMessageBox>
#include <cstring>

#include "lumora/app/qt/lumora_dlg.h"
#include "lumora/core/bitmap_info_header.h"

namespace lumora {

QtViewerHost::QtViewerHost(CLumoraDlg& dialog, QString caption)
    : dialog_(dialog), caption_(std::move(caption)), ui_(dialog) {}

QtViewerHost::~QtViewerHost() = default;

void QtViewerHost::shutDown() {
  ui_.shutDown();
  if (openBox_) openBox_->done(QMessageBox::Ok);
}

void QtViewerHost::setTitle(const std::string& title) {
  ui_.call([this, text = QString::fromStdString(title)] { dialog_.setWindowTitle(text); });
}

void QtViewerHost::showMessage(const std::string& text) {
  ui_.call([this, text = QString::fromStdString(text)] {
    QMessageBox box(QMessageBox::Warning, caption_, text, QMessageBox::Ok, &dialog_);
    openBox_ = &box;
    box.exec();
    openBox_ = nullptr;
  });
}

void QtViewerHost::moveVideoControl(int x, int y, int width, int height) {
  ui_.call(
      [this, x, y, width, height] { dialog_.videoControl()->setGeometry(x, y, width, height); });
}

void QtViewerHost::sizeMainWindow(int outerWidth, int outerHeight) {
  ui_.call([this, outerWidth, outerHeight] { dialog_.setOuterSize(outerWidth, outerHeight); });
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
  if (width != drawingWidth_ || height != drawingHeight_ || width <= 0 || height == 0) return false;
  const int rows = height < 0 ? -height : height;
  const std::size_t rowBytes = paddedRowBytes24(width);
  if (pixels.size() < rowBytes * std::size_t(rows)) return false;
  std::shared_ptr<QImage> image = dialog_.videoControl()->frameBuffer(width, rows);
  if (image->isNull()) return false;
  const std::size_t copy = std::size_t(width) * 3;
  for (int row = 0; row < rows; ++row) {
    // Bottom-up rows: the first row in the buffer is the bottom of the picture.
    const int source = height > 0 ? rows - 1 - row : row;
    std::memcpy(image->scanLine(row), pixels.data() + std::size_t(source) * rowBytes, copy);
  }
  // The window outlives the receive thread, which is joined after shutDown().
  if (ui_.isShutDown()) return false;
  dialog_.videoControl()->offerFrame(std::move(image));
  return true;
}

}  // namespace lumora
