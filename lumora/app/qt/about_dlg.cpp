/*
 * Builds the about box at a fixed size, placed by dialog units measured from its 9-point font,
 * with an icon, two plain-text lines and a default OK button that accepts the dialog.
 */
#include "lumora/app/qt/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "lumora/app/qt/dialog_units.h"
#include "lumora/app/qt/lumora_icon.h"
#include "lumora/app/qt/resources.h"

namespace lumora {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  QFont dialogFont = font();
  dialogFont.setPointSize(9);
  setFont(dialogFont);
  setWindowTitle(QString::fromUtf8(kAboutCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Every size and position below goes through these units, so the layout follows the 9-point
  // font's letter width and line height.
  DialogUnits du(dialogFont);
  setFixedSize(du.x(235), du.y(55));

  // Each child takes this dialog as parent, which deletes it along with the dialog.
  auto* icon = new QLabel(this);
  icon->setObjectName("icon128");
  QRect iconRect = du.rect(11, 17, 20, 20);
  icon->setGeometry(iconRect);
  icon->setPixmap(makeLumoraIcon().pixmap(32));

  auto* version = new QLabel(QString::fromUtf8(kAboutVersionText), this);
  version->setObjectName("versionText");
  version->setTextFormat(Qt::PlainText);
  version->setGeometry(du.rect(40, 10, 119, 8));

  auto* second = new QLabel(QString::fromUtf8(kAboutProgramText), this);
  second->setObjectName("secondText");
  second->setTextFormat(Qt::PlainText);
  second->setGeometry(du.rect(40, 25, 119, 8));

  auto* ok = new QPushButton(QString::fromUtf8(kOkText), this);
  ok->setObjectName("control" + QString::number(kIdOk));
  ok->setGeometry(du.rect(178, 7, 50, 16));
  // As the default button, it is pressed by Enter.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumora
