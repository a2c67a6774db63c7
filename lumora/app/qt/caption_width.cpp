#include "lumora/app/qt/caption_width.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace lumora {
namespace {
// The title bar's icon, its three buttons and the margins between them, with room to spare.
constexpr int kTitleBarExtras = 160;
}  // namespace

void fitCaption(QMessageBox& box) {
  QFont titleFont = box.font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
  const int needed =
      QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) * 5 / 4 + kTitleBarExtras;
  // QMessageBox sizes itself from its layout: a spacer across the grid sets the least width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

}  // namespace lumora
