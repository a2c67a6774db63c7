// The programs' typeface: Noto Sans CJK TC, whose Traditional Chinese stays legible at the
// small sizes of the dialogs; the system's default where it is not installed.
// Threading: the user-interface thread, after the application object exists.
#pragma once

#include <QString>

class QApplication;

namespace lumora {

inline const QString kProgramFontFamily = QStringLiteral("Noto Sans CJK TC");

// Makes it the application's font (keeping the default size); false when it is not installed.
bool useProgramFont(QApplication& app);

}  // namespace lumora
