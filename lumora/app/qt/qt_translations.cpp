#include "lumora/app/qt/qt_translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumora {

bool installQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);  // owned by `app`
  if (!translator->load(
          QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), "qtbase",
          "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace lumora
