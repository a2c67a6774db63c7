// Outside a desktop session (no XDG_RUNTIME_DIR) Qt uses a runtime folder of its own under the
// temporary folder and says so on standard error, a note the user can do nothing about.
#pragma once

namespace lumora {

// Installs a Qt message handler that drops that one note and passes every other message on to
// the handler before it. Qt's choice of folder is left as it is. Call before QApplication.
void dropRuntimeDirNote();

}  // namespace lumora
