// lumora_icon_writer: writes the program's icon as PNG files for a desktop icon theme, at build
// time, so the installed icons are the picture the windows carry.
//
//   lumora_icon_writer DIR NAME SIZE...   writes DIR/SIZExSIZE/apps/NAME.png for each SIZE
//
// Each size is drawn afresh, so theme sizes above the ones the windows use stay sharp.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumora/app/qt/lumora_icon.h"

namespace {

constexpr int kMaxSize = 1024;

// Qt's notes about the session (no runtime folder, no screen) do not concern a build step; its
// errors still show.
void dropQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

bool parseSize(const char* text, int& size) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > kMaxSize) return false;
  size = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 3; i < argc; ++i) {
    int size = 0;
    if (!parseSize(argv[i], size)) {
      std::fprintf(stderr, "%s: '%s' is not a size from 1 to %d\n", argv[0], argv[i], kMaxSize);
      return 2;
    }
    sizes.push_back(size);
  }
  // Drawing needs a GUI application but no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(dropQtNotes);
  QGuiApplication app(argc, argv);

  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int size : sizes) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    const QImage image =
        lumora::drawLumoraIcon(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (!QDir().mkpath(folder) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
      return 1;
    }
  }
  return 0;
}
