/*
 * Drops Qt's warning about an unset XDG_RUNTIME_DIR and forwards every other message to the
 * handler that was installed before this one.
 */
#include "lumora/app/qt/runtime_dir_note.h"

#include <QString>
#include <QtGlobal>

namespace lumora {
namespace {

QtMessageHandler previousHandler = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
  previousHandler(type, context, message);
}

}  // namespace

void dropRuntimeDirNote() {
  // The returned handler is kept so that filterMessage can pass every other message on.
  previousHandler = qInstallMessageHandler(filterMessage);
}

}  // namespace lumora
