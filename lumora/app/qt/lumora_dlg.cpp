#include "lumora/app/qt/lumora_dlg.h"

#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "lumora/app/qt/about_dlg.h"
#include "lumora/app/qt/dialog_units.h"
#include "lumora/app/qt/lumora_icon.h"
#include "lumora/app/qt/resources.h"
#include "lumora/core/recorder.h"

namespace lumora {

namespace {
// A flat button as the desktop draws one: a thin frame on the window's colour, lighter under
// the pointer, darker while pressed, and a frame in the highlight colour while it has the
// keyboard focus (Qt's own flat button draws none of these).
constexpr char kFlatButtonStyle[] =
    "QPushButton { border: 1px solid palette(mid); border-radius: 2px;"
    " background: palette(window); padding: 0px 2px; }"
    "QPushButton:hover { background: palette(light); }"
    "QPushButton:pressed { background: palette(midlight); }"
    "QPushButton:focus { border: 2px solid palette(highlight); }";

bool platformKeepsWindowsAbove() {
  return !QGuiApplication::platformName().startsWith("wayland");
}

QPushButton* makeButton(QWidget* parent, const char* text, int id, QRect where, bool flat) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName("control" + QString::number(id));
  button->setGeometry(where);
  button->setFlat(flat);
  if (flat) button->setStyleSheet(kFlatButtonStyle);
  button->setAutoDefault(false);
  return button;
}
}  // namespace

CLumoraDlg::CLumoraDlg(std::atomic<bool>& snapshotRequested,
                       std::function<void(CLumoraDlg&)> startReceiveThread)
    : QDialog(nullptr),
      m_hIcon(makeLumoraIcon()),
      snapshotRequested_(snapshotRequested),
      startReceiveThread_(std::move(startReceiveThread)) {
  QFont dialogFont = font();
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  setWindowTitle(QString::fromUtf8(kMainDialogCaption));
  // The application's own top-level window (a taskbar entry, no owner), though a dialog.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  DialogUnits du(dialogFont);
  // A modal frame: the user does not resize the window; the stream does.
  setFixedSize(du.x(119), du.y(105));
  move(0, 0);

  auto* ok = makeButton(this, kOkText, kIdOk, du.rect(73, 90, 50, 16), false);
  ok->setDefault(true);
  ok->hide();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = makeButton(this, kCancelText, kIdCancel, du.rect(62, 25, 50, 16), false);
  cancel->hide();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  video_ = new VideoControl(this);
  video_->setObjectName("control" + QString::number(kIdcVideo));
  video_->setGeometry(du.rect(-2, 16, 128, 95));
  // The video area also takes a double click as a snapshot request.
  video_->setDoubleClickHandler([this] { OnSnapshotRequest(); });
  video_->setStreamStats(&stats_);
  overlayTimer_.setInterval(500);
  connect(&overlayTimer_, &QTimer::timeout, this, [this] { updateStatsOverlay(); });

  auto* snapshot = makeButton(this, kSnapshotText, kIdcSnapshot, du.rect(0, 0, 50, 14), true);
  connect(snapshot, &QPushButton::clicked, this, [this] { OnSnapshotRequest(); });

  m_checkTopMost = new QCheckBox(QString::fromUtf8(kTopMostCheckText), this);
  m_checkTopMost->setObjectName("control" + QString::number(kIdcTopMost));
  m_checkTopMost->setGeometry(du.rect(7, 32, 56, 10));
  m_checkTopMost->hide();
  connect(m_checkTopMost, &QCheckBox::clicked, this, [this] { OnCheckTopMost(); });

  auto* send = makeButton(this, kSendFileText, kIdcSendFile, du.rect(51, 0, 50, 14), true);
  connect(send, &QPushButton::clicked, this, [this] { OnSendFile(); });

  // The video control lies under the buttons, as in the template's order of drawing.
  video_->lower();
}

// A modal loop of its own rather than exec(): the window has no owner to be modal to, and a
// window manager would mark an exec()'d window modal and give it no taskbar entry.
int CLumoraDlg::DoModal() {
  OnInitDialog();
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  setResult(0);
  show();
  loop.exec();
  return result();
}

void CLumoraDlg::OnInitDialog() {
  systemMenu_ = new QMenu(this);
  // The viewer's own items come first, so that the about and always-on-top items keep their
  // places at the end of the menu.
  reconnectItem_ = systemMenu_->addAction(QString::fromUtf8(kIdsReconnect));
  reconnectItem_->setCheckable(true);
  reconnectItem_->setChecked(reconnectAtStart);
  connect(reconnectItem_, &QAction::toggled, this, [this](bool on) {
    if (onReconnectChanged) onReconnectChanged(on);
  });
  recordItem_ = systemMenu_->addAction(QString::fromUtf8(kIdsRecord));
  recordItem_->setCheckable(true);
  connect(recordItem_, &QAction::triggered, this, [this](bool on) {
    if (onRecordingChanged) onRecordingChanged(on);
    showRecording(on);
  });
  systemMenu_->addSeparator();
  systemMenu_->addAction(QString::fromUtf8(kIdsAboutBox), this,
                         [this] { OnSysCommand(kIdmAboutBox); });
  systemMenu_->addSeparator();
  topMostItem_ = systemMenu_->addAction(QString::fromUtf8(kIdsTopMost), this,
                                        [this] { OnSysCommand(kIdmTopMost); });
  topMostItem_->setCheckable(true);
  // No Wayland protocol lets a window keep itself above others: there the item stays off and
  // disabled rather than claim what the compositor does not do.
  const bool canKeepAbove = platformKeepsWindowsAbove();
  topMostItem_->setChecked(canKeepAbove);
  topMostItem_->setEnabled(canKeepAbove);

  setWindowIcon(m_hIcon);
  m_checkTopMost->setChecked(canKeepAbove);
  m_checkTopMost->setEnabled(canKeepAbove);
  setTopMost(canKeepAbove);
  m_bTopMost = canKeepAbove;
  if (startReceiveThread_) startReceiveThread_(*this);
}

void CLumoraDlg::OnSysCommand(unsigned nID) {
  if ((nID & 0xFFF0) == kIdmAboutBox) {
    CAboutDlg dlgAbout(this);
    dlgAbout.exec();
  } else if (nID == kIdmTopMost) {
    if (m_bTopMost) {
      topMostItem_->setChecked(false);
      setTopMost(false);
      m_bTopMost = false;
    } else {
      topMostItem_->setChecked(true);
      setTopMost(true);
      m_bTopMost = true;
    }
  } else if ((nID & 0xFFF0) == kScClose) {
    reject();
  }
}

QWidget* CLumoraDlg::control(int id) const {
  return findChild<QWidget*>("control" + QString::number(id), Qt::FindDirectChildrenOnly);
}

void CLumoraDlg::contextMenuEvent(QContextMenuEvent* event) {
  if (systemMenu_) systemMenu_->popup(event->globalPos());
}

// setWindowFlag() would re-create the window: hidden and shown again, it could end the modal
// loop, move and lose its place. The flags are changed in place instead, and Qt passes the
// new always-on-top state to the window manager (_NET_WM_STATE_ABOVE).
void CLumoraDlg::setTopMost(bool on) {
  if (isTopMost() == on) return;
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void CLumoraDlg::setOuterSize(int width, int height) {
  requestedOuter_ = QSize(width, height);
  fitToFrame();
}

// The client area is the asked-for outer size less the window manager's frame, but never too
// small for the video control: a thicker frame makes the window grow instead.
void CLumoraDlg::fitToFrame() {
  if (requestedOuter_.isEmpty()) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  const QRect video = video_->geometry();
  const QSize client(std::max({1, requestedOuter_.width() - frame.width(), video.right() + 1}),
                     std::max({1, requestedOuter_.height() - frame.height(), video.bottom() + 1}));
  if (client != size()) setFixedSize(client);
}

bool CLumoraDlg::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // The window manager's frame is known only once it has taken the window, and it may change
  // (another theme): each move or show of the window checks the fit again.
  if (event->type() == QEvent::Move || event->type() == QEvent::Show ||
      event->type() == QEvent::WindowStateChange) {
    QTimer::singleShot(0, this, [this] { fitToFrame(); });
  }
  return handled;
}

void CLumoraDlg::OnCheckTopMost() {
  setTopMost(m_checkTopMost->isChecked());
}

void CLumoraDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_I && !(event->modifiers() & ~Qt::KeypadModifier)) {
    toggleStatsOverlay();
    return;
  }
  if (event->key() == Qt::Key_R && !(event->modifiers() & ~Qt::KeypadModifier) && recordItem_) {
    recordItem_->trigger();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CLumoraDlg::showRecording(bool on) {
  recording_ = on;
  if (recordItem_) recordItem_->setChecked(on);
  video_->setRecordingMark(on);
  setStreamTitle(streamTitle_.isNull() ? windowTitle() : streamTitle_);
}

void CLumoraDlg::setStreamTitle(const QString& title) {
  streamTitle_ = title;
  setWindowTitle(QString::fromStdString(recordingTitle(title.toStdString(), recording_)));
}

void CLumoraDlg::toggleStatsOverlay() {
  if (overlayTimer_.isActive()) {
    overlayTimer_.stop();
    video_->setOverlayText(QString());
    return;
  }
  lastReading_ = stats_.read();
  overlayTimer_.start();
  video_->setOverlayText(QString::fromStdString(overlayText(lastReading_, StreamRates{})));
}

void CLumoraDlg::updateStatsOverlay() {
  const StreamStats::Reading now = stats_.read();
  video_->setOverlayText(QString::fromStdString(overlayText(now, ratesBetween(lastReading_, now))));
  lastReading_ = now;
}

void CLumoraDlg::OnSnapshotRequest() {
  snapshotRequested_.store(true);
}

void CLumoraDlg::OnSendFile() {
  if (runFileTransfer) runFileTransfer(*this);
}

}  // namespace lumora
