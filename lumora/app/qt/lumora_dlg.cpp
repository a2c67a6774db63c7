#include "lumora/app/qt/lumora_dlg.h"

#include <QContextMenuEvent>

#include "lumora/app/qt/about_dlg.h"
#include "lumora/app/qt/dialog_units.h"
#include "lumora/app/qt/lumora_icon.h"
#include "lumora/app/qt/resources.h"

namespace lumora {

namespace {
QPushButton* makeButton(QWidget* parent, const char* text, int id, QRect where, bool flat) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName("control" + QString::number(id));
  button->setGeometry(where);
  button->setFlat(flat);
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
  setWindowTitle("Lumora");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  DialogUnits du(dialogFont);
  // A modal frame: the user does not resize the window; the stream does.
  setFixedSize(du.x(119), du.y(105));
  move(0, 0);

  auto* ok = makeButton(this, "確定", kIdOk, du.rect(73, 90, 50, 16), false);
  ok->setDefault(true);
  ok->hide();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = makeButton(this, "取消", kIdCancel, du.rect(62, 25, 50, 16), false);
  cancel->hide();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  video_ = new VideoControl(this);
  video_->setObjectName("control" + QString::number(kIdcVideo));
  video_->setGeometry(du.rect(-2, 16, 128, 95));
  // The video area also takes a double click as a snapshot request.
  video_->setDoubleClickHandler([this] { OnSnapshotRequest(); });

  auto* snapshot = makeButton(this, "擷取畫面(&S)", kIdcSnapshot, du.rect(0, 0, 50, 14), true);
  connect(snapshot, &QPushButton::clicked, this, [this] { OnSnapshotRequest(); });

  m_checkTopMost = new QCheckBox("最上層顯示", this);
  m_checkTopMost->setObjectName("control" + QString::number(kIdcTopMost));
  m_checkTopMost->setGeometry(du.rect(7, 32, 56, 10));
  m_checkTopMost->hide();
  connect(m_checkTopMost, &QCheckBox::clicked, this, [this] { OnCheckTopMost(); });

  auto* send = makeButton(this, "傳送檔案(&S)", kIdcSendFile, du.rect(51, 0, 50, 14), true);
  connect(send, &QPushButton::clicked, this, [this] { OnSendFile(); });

  // The video control lies under the buttons, as in the template's order of drawing.
  video_->lower();
}

int CLumoraDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CLumoraDlg::OnInitDialog() {
  systemMenu_ = new QMenu(this);
  systemMenu_->addSeparator();
  systemMenu_->addAction(QString::fromUtf8(kIdsAboutBox), this,
                         [this] { OnSysCommand(kIdmAboutBox); });
  systemMenu_->addSeparator();
  topMostItem_ = systemMenu_->addAction(QString::fromUtf8(kIdsTopMost), this,
                                        [this] { OnSysCommand(kIdmTopMost); });
  topMostItem_->setCheckable(true);
  topMostItem_->setChecked(true);

  setWindowIcon(m_hIcon);
  m_checkTopMost->setChecked(true);
  setTopMost(true);
  m_bTopMost = true;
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

void CLumoraDlg::setTopMost(bool on) {
  if (isTopMost() == on) return;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) show();
}

void CLumoraDlg::OnCheckTopMost() {
  setTopMost(m_checkTopMost->isChecked());
}

void CLumoraDlg::OnSnapshotRequest() {
  snapshotRequested_.store(true);
}

void CLumoraDlg::OnSendFile() {
  if (runFileTransfer) runFileTransfer(*this);
}

}  // namespace lumora
