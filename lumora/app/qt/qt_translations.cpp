/*
 * Loads Qt's own "qtbase" texts for Traditional Chinese (Taiwan) from Qt's translations folder and
 * installs them into the application, which then owns them.
 */
#include "lumora/app/qt/qt_translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace lumora {

bool installQtTranslations(QCoreApplication& app) {
  auto translator = std::make_unique<QTranslator>();
  // On a failed load the unique_ptr deletes the translator, and nothing is installed.
  if (!translator->load(
          QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), "qtbase",
          "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  translator->setParent(&app);  // from here on `app` owns it
  return QCoreApplication::installTranslator(translator.release());
}

}  // namespace lumora
