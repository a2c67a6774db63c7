#include "lumora/app/qt/send_file_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "lumora/app/qt/dialog_units.h"

namespace lumora {
namespace {

// The transfer page: a light grey area; at the top right an "OK" and below it a "Cancel"
// button, 100 pixels wide; at the bottom of a 75-pixel row, centred, its line of text.
QWidget* makePage(QDialog& dialog) {
  auto* page = new QWidget(&dialog);
  page->setObjectName("CSendFileDlg");
  page->setAutoFillBackground(true);
  QPalette grey = page->palette();
  grey.setColor(QPalette::Window, QColor(0xD3, 0xD3, 0xD3));
  page->setPalette(grey);

  auto* ok = new QPushButton("OK", page);
  ok->setObjectName("ButtonOK");
  ok->setFixedWidth(100);
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton("Cancel", page);
  cancel->setObjectName("ButtonCancel");
  cancel->setFixedWidth(100);
  cancel->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  auto* todo = new QLabel("TODO: Place controls here.", page);
  todo->setObjectName("pageText");
  todo->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  todo->setFixedHeight(75);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(0);
  layout->addWidget(ok, 0, Qt::AlignRight);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  layout->addWidget(todo);
  layout->addStretch();
  return page;
}

}  // namespace

CSendFileDlg::CSendFileDlg(QWidget* owner) : QDialog(owner) {
  QFont dialogFont = font();
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  setWindowTitle("傳送檔案");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  DialogUnits du(dialogFont);
  setFixedSize(du.x(186), du.y(68));

  // The page lies under the template's controls, so the path and the progress bar stay visible.
  QWidget* page = makePage(*this);
  page->setGeometry(rect());

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("control1");
  ok->setGeometry(du.rect(129, 7, 50, 14));
  ok->setDefault(true);
  ok->hide();
  auto* cancel = new QPushButton("取消", this);
  cancel->setObjectName("control2");
  cancel->setGeometry(du.rect(66, 47, 50, 14));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fileLabel = new QLabel("檔案:", this);
  fileLabel->setGeometry(du.rect(7, 10, 20, 8));
  auto* progressLabel = new QLabel("進度:", this);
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
