#include "lumora/app/qt/send_file_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "lumora/app/qt/dialog_units.h"
#include "lumora/app/qt/resources.h"

namespace lumora {
namespace {

// The transfer page, as the window's light grey background. Its own OK and Cancel buttons and
// its placeholder line are left out: both buttons would only end the window, which stops the
// transfer as 取消 does (an "OK" that cancels misleads), and the template's controls fill the
// window, so they could only be drawn half under them.
QWidget* makePage(QDialog& dialog) {
  auto* page = new QWidget(&dialog);
  page->setObjectName("CSendFileDlg");
  page->setAutoFillBackground(true);
  QPalette grey = page->palette();
  grey.setColor(QPalette::Window, QColor(0xD3, 0xD3, 0xD3));
  page->setPalette(grey);
  return page;
}

}  // namespace

CSendFileDlg::CSendFileDlg(QWidget* owner) : QDialog(owner) {
  QFont dialogFont = font();
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  setWindowTitle(QString::fromUtf8(kSendFileCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  DialogUnits du(dialogFont);
  setFixedSize(du.x(186), du.y(68));

  // The page lies under the template's controls, none of which overlaps another.
  QWidget* page = makePage(*this);
  page->setGeometry(rect());

  auto* ok = new QPushButton(QString::fromUtf8(kSendFileOkText), this);
  ok->setObjectName("control1");
  ok->setGeometry(du.rect(129, 7, 50, 14));
  ok->setDefault(true);
  ok->hide();
  auto* cancel = new QPushButton(QString::fromUtf8(kCancelText), this);
  cancel->setObjectName("control2");
  cancel->setGeometry(du.rect(66, 47, 50, 14));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fileLabel = new QLabel(QString::fromUtf8(kFileLabelText), this);
  fileLabel->setGeometry(du.rect(7, 10, 20, 8));
  auto* progressLabel = new QLabel(QString::fromUtf8(kProgressLabelText), this);
  progressLabel->setGeometry(du.rect(7, 28, 20, 8));

  path_ = new QLineEdit(this);
  path_->setObjectName("control1005");
  path_->setReadOnly(true);
  path_->setGeometry(du.rect(32, 7, 147, 14));

  m_progress = new QProgressBar(this);
  m_progress->setObjectName("control1006");
  m_progress->setTextVisible(false);  // a smooth bar without a percentage
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setGeometry(du.rect(31, 25, 147, 14));
}

void CSendFileDlg::OnInitDialog() {
  path_->setText(m_strFile);
  path_->setCursorPosition(0);
}

void CSendFileDlg::done(int result) {
  if (onStopRequested) onStopRequested();
  QDialog::done(result);
}

}  // namespace lumora
