/*
 * Makes kProgramFontFamily the application font when it is installed, keeping the current font's
 * size; otherwise returns false.
 */
#include "lumora/app/qt/program_font.h"

#include <QApplication>
#include <QFontDatabase>

namespace lumora {

bool useProgramFont(QApplication& app) {
  if (!QFontDatabase::hasFamily(kProgramFontFamily)) return false;
  QFont font = QApplication::font();
  font.setFamilies({kProgramFontFamily});
  app.setFont(font);
  return true;
}

}  // namespace lumora
