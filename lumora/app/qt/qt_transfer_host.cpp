/*
 * Shows a file transfer to the user for code off the user-interface thread: each method hands its
 * work to ui_, through call where a result or the window's existence must be settled, and through
 * post for progress updates. progress_ holds the progress window from showProgress to
 * closeProgress. openModal_ names the dialog whose blocking exec is running, so that stop can
 * reject it.
 */
#include "lumora/app/qt/qt_transfer_host.h"
#include "lumora/app/qt/caption_width.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "lumora/core/message_texts.h"

namespace lumora {

QtTransferHost::QtTransferHost(QWidget& owner, QString caption, std::function<void()> onStop)
    : owner_(owner), caption_(std::move(caption)), onStop_(std::move(onStop)), ui_(owner) {}

QtTransferHost::~QtTransferHost() {
  // Deletes a progress window that closeProgress never took down.
  delete progress_.data();
}

std::optional<ChosenFile> QtTransferHost::chooseFile() {
  std::optional<ChosenFile> chosen;
  ui_.call([&] {
    // Owned by the main window, so that the window manager keeps it above that window.
    QFileDialog dialog(
        &owner_, QString(), QString(),
        QString::fromUtf8(kAllFilesFilter.data(), qsizetype(kAllFilesFilter.size())));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Recorded so that stop can end this exec by rejecting the dialog.
    openModal_ = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    openModal_ = nullptr;
    // A cancel, or an accept with no file, leaves chosen empty; otherwise it holds the absolute
    // path and the bare file name.
    if (!accepted) return;
    const QString path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    chosen = ChosenFile{path.toStdString(), QFileInfo(path).fileName().toStdString()};
  });
  return chosen;
}

void QtTransferHost::showProgress(const std::string& path) {
  ui_.call([this, path = QString::fromStdString(path)] {
    auto* dialog = new CSendFileDlg(&owner_);
    dialog->m_strFile = path;
    dialog->OnInitDialog();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->onStopRequested = [this] {
      cancelled_.store(true);
      if (onStop_) onStop_();
    };
    dialog->move(owner_.mapToGlobal(QPoint(0, 0)));
    dialog->show();
    progress_ = dialog;
  });
}

void QtTransferHost::setProgressRange(int maximum) {
  ui_.post([this, maximum] {
    // A posted update may run after closeProgress, so each update checks that the window is still
    // there.
    if (progress_) progress_->m_progress->setRange(0, maximum);
  });
}

void QtTransferHost::setProgressPosition(int position) {
  ui_.post([this, position] {
    if (progress_) progress_->m_progress->setValue(position);
  });
}

void QtTransferHost::closeProgress() {
  ui_.call([this] {
    if (!progress_) return;
    CSendFileDlg* dialog = progress_;
    progress_ = nullptr;
    // The dialog lives on until deleteLater runs, so its stop callback, which captures this host,
    // is cleared first.
    dialog->onStopRequested = nullptr;
    dialog->hide();
    dialog->deleteLater();
  });
}

void QtTransferHost::showMessage(const std::string& text) {
  ui_.call([this, text = QString::fromStdString(text)] {
    // The progress window owns the box while it is on screen; once it has gone (a cancel hides
    // it at once), a box it owned would be stacked with a window nobody sees.
    QWidget* boxOwner =
        progress_ && progress_->isVisible() ? static_cast<QWidget*>(progress_.data()) : &owner_;
    QMessageBox box(QMessageBox::Warning, caption_, text, QMessageBox::Ok, boxOwner);
    box.setWindowModality(Qt::ApplicationModal);
    fitCaption(box);
    openModal_ = &box;
    box.exec();
    openModal_ = nullptr;
  });
}

void QtTransferHost::stop() {
  cancelled_.store(true);
  ui_.shutDown();
  // Ends a file chooser or message box that is blocking in exec, so that its exec returns.
  if (auto* modal = qobject_cast<QDialog*>(openModal_.data())) modal->reject();
  if (progress_) progress_->hide();
}

}  // namespace lumora
