// Qt's own texts (the Open dialog, the standard buttons of message boxes) in Traditional
// Chinese, like the rest of the program, whatever the user's locale: Qt's zh_TW translations
// from its translations folder. Without them installed, Qt's English texts stay.
#pragma once

#include <QCoreApplication>

namespace lumora {

// Loads the translations into `app`, which owns them; false when they are not installed.
bool installQtTranslations(QCoreApplication& app);

}  // namespace lumora
