/*
 * Carries out the receive thread's window effects. Title, blocking message boxes, video control
 * placement and window size go through UiCalls, which waits until each has run. Pictures are
 * checked against the size that beginDrawing set and handed to the video control without waiting.
 * Status texts and recording failures are queued without waiting. shutDown stops UiCalls and ends
 * any box still open.
 */
#include "lumora/app/qt/qt_viewer_host.h"
#include "lumora/app/qt/caption_width.h"

#include <QMessageBox>

#include "lumora/app/qt/lumora_dlg.h"

namespace lumora {

QtViewerHost::QtViewerHost(CLumoraDlg& dialog, QString caption)
    : dialog_(dialog), caption_(std::move(caption)), ui_(dialog) {}

QtViewerHost::~QtViewerHost() = default;

void QtViewerHost::shutDown() {
  ui_.shutDown();
  // done() makes the box's exec() return on the user-interface thread, so the queued showMessage
  // lambda can finish. A null QPointer means no box is up.
  if (openBox_) openBox_->done(QMessageBox::Ok);
  if (recordingBox_) recordingBox_->done(QMessageBox::Ok);
}

void QtViewerHost::setTitle(const std::string& title) {
  ui_.call([this, text = QString::fromStdString(title)] { dialog_.setStreamTitle(text); });
}

void QtViewerHost::showMessage(const std::string& text) {
  ui_.call([this, text = QString::fromStdString(text)] {
    QMessageBox box(QMessageBox::Warning, caption_, text, QMessageBox::Ok, &dialog_);
    fitCaption(box);
    // The box lives on this lambda's stack, so the QPointer turns null on its own once the lambda
    // leaves; keeping it lets shutDown end the box.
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
  // A negative height is accepted because presentPicture reads it as a row count. For example,
  // beginDrawing(640, -480) expects pictures 640 wide and 480 rows tall.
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

std::shared_ptr<DecodedPicture> QtViewerHost::lendPicture() {
  return dialog_.videoControl()->lendPicture();
}

bool QtViewerHost::presentPicture(std::shared_ptr<DecodedPicture> picture, int width, int height) {
  // Sizes must match those from beginDrawing exactly. After endDrawing both sizes are 0, so every
  // picture is refused.
  if (width != drawingWidth_ || height != drawingHeight_ || width <= 0 || height == 0 || !picture)
    return false;
  // Either sign means the same row count: -480 and 480 both mean 480 rows.
  const int rows = height < 0 ? -height : height;
  if (picture->width() != width || picture->rows() != rows) return false;
  // The window outlives the receive thread, which is joined after shutDown().
  if (ui_.isShutDown()) return false;
  dialog_.videoControl()->offerFrame(std::move(picture));
  return true;
}

void QtViewerHost::showStatus(const std::string& text) {
  if (ui_.isShutDown()) return;
  VideoControl* video = dialog_.videoControl();
  // The text is converted on this thread and queued to the video control without waiting for it to
  // run.
  QMetaObject::invokeMethod(
      video, [video, status = QString::fromStdString(text)] { video->setStatusText(status); },
      Qt::QueuedConnection);
}

// Queued to the window without waiting: the receive thread goes on with the video while the box
// is open (window-modal, not a loop of its own).
void QtViewerHost::recordingFailed(const std::string& text) {
  if (ui_.isShutDown()) return;
  QMetaObject::invokeMethod(
      &dialog_,
      [this, message = QString::fromStdString(text)] {
        // Checked again because shutDown may have come between queuing this lambda and running it.
        if (ui_.isShutDown()) return;
        dialog_.showRecording(false);
        auto* box =
            new QMessageBox(QMessageBox::Warning, caption_, message, QMessageBox::Ok, &dialog_);
        // The box deletes itself when closed, which turns recordingBox_ null. open() returns at
        // once.
        box->setAttribute(Qt::WA_DeleteOnClose);
        fitCaption(*box);
        recordingBox_ = box;
        box->open();
      },
      Qt::QueuedConnection);
}

// True only while the video control has no paint pending for an offered picture.
bool QtViewerHost::pictureWanted() {
  return !dialog_.videoControl()->paintPending();
}

}  // namespace lumora
