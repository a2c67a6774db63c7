// Lumora: shows the live video of a camera server and saves snapshots of it.
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumora/app/qt/display_platform.h"
#include "lumora/app/qt/lumora_app.h"
#include "lumora/app/qt/lumora_icon.h"
#include "lumora/app/qt/program_font.h"
#include "lumora/app/qt/qt_translations.h"
#include "lumora/app/qt/resources.h"
#include "lumora/app/qt/runtime_dir_note.h"
#include "lumora/core/command_line.h"
#include "lumora/platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  const std::string program = lumora::programFileName(argv[0]);
  std::vector<std::string> raw(argv + 1, argv + argc);
  lumora::CommandLine early = lumora::parseCommandLine(raw);
  if (early.action == lumora::CommandLineAction::Help) {
    std::fputs(lumora::usageText(program).c_str(), stdout);
    return 0;
  }
  if (early.action == lumora::CommandLineAction::Version) {
    std::printf("%s %s\n", program.c_str(), std::string(lumora::kVersion).c_str());
    return 0;
  }
  const lumora::DisplayChoice display = lumora::chooseDisplayPlatform(argc, argv);
  if (!display.ok) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), display.error.c_str());
    return 1;
  }

  lumora::dropRuntimeDirNote();
  QApplication app(argc, argv);
  // The installed desktop entry's name: the Wayland app ID, so the desktop shows the entry's
  // icon and name for the windows (on X11 the entry's StartupWMClass matches WM_CLASS).
  QGuiApplication::setDesktopFileName(QString::fromUtf8(lumora::kDesktopFileName));
  lumora::installQtTranslations(app);
  lumora::useProgramFont(app);
  app.setWindowIcon(lumora::makeLumoraIcon());  // every window of the program carries it
  // Qt has taken its own options out of argv; the rest is the server address.
  lumora::CommandLine commandLine =
      lumora::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));

  lumora::AppServices services;
  services.commandLineText = commandLine.text;
  services.reconnect = commandLine.reconnect;
  services.caption = QString::fromStdString(program);
  services.platform = lumora::makeLinuxPlatformSet();
#ifdef NDEBUG
  services.traceEnabled = false;
#else
  services.traceEnabled = true;
#endif
  {
    lumora::CLumoraApp theApp(std::move(services));

    lumora::StopSignalPipe stopSignals;
    if (!stopSignals.valid()) return 1;
    QSocketNotifier notifier(stopSignals.readFd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
      stopSignals.drain();
      theApp.requestClose();
    });

    theApp.InitInstance();
  }
  // The program's windows, threads and files are gone here. Qt 6.4's Wayland platform can fail
  // an assertion of libwayland-client in its teardown (wl_proxy_unref; seen once, on a busy
  // two-core machine): on Wayland the program ends without Qt's teardown.
  if (QGuiApplication::platformName().startsWith("wayland")) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}
