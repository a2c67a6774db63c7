// lumora_ico_writer: draws the program's icon and writes it as the Windows icon file of icon
// 128: 48, 32 and 16 pixels, each at 4, 8 and 24 bits per pixel. A build step of the Windows
// build, run on the build machine.
//
//   lumora_ico_writer FILE.ico

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <fstream>

#include "lumora/app/qt/lumora_icon.h"
#include "lumora/app/win32/icon/ico_file.h"

namespace {
// Qt's notes about the session (no runtime folder, no screen) do not concern a build step.
void dropQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.ico\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(dropQtNotes);
  QGuiApplication app(argc, argv);

  std::vector<lumora::RgbaPicture> pictures;
  for (int size : {48, 32, 16}) {
    const QImage image =
        lumora::drawLumoraIcon(size).toImage().convertToFormat(QImage::Format_ARGB32);
    lumora::RgbaPicture picture{size, {}};
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) picture.argb.push_back(image.pixel(x, y));
    pictures.push_back(std::move(picture));
  }
  const std::vector<std::uint8_t> bytes = lumora::makeIcoFile(pictures, {4, 8, 24});
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  if (bytes.empty() ||
      !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())) ||
      !out.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
