// Lumora: shows the live video of a camera server and saves snapshots of it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumora/app/qt/lumora_app.h"
#include "lumora/app/qt/lumora_icon.h"
#include "lumora/app/qt/qt_translations.h"
#include "lumora/app/qt/x_display_probe.h"
#include "lumora/core/command_line.h"
#include "lumora/platform/ffmpeg/linux_codec_chain.h"
#include "lumora/platform/posix/tcp_network.h"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int) {
  char c = 1;
  [[maybe_unused]] auto ignored = ::write(signalPipe[1], &c, 1);
}

std::string baseName(const char* path) {
  std::string p = path ? path : "Lumora";
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = baseName(argv[0]);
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
  if (!lumora::displayReachable()) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open the X display \"%s\"\n", program.c_str(),
                 name ? name : "");
    return 1;
  }

  QApplication app(argc, argv);
  lumora::installQtTranslations(app);
  app.setWindowIcon(lumora::makeLumoraIcon());  // every window of the program carries it
  // Qt has taken its own options out of argv; the rest is the server address.
  lumora::CommandLine commandLine =
      lumora::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));

  lumora::AppServices services;
  services.commandLineText = commandLine.text;
  services.caption = QString::fromStdString(program);
  services.startSockets = lumora::startSocketSupport;
#ifdef NDEBUG
  services.traceEnabled = false;
#else
  services.traceEnabled = true;
#endif
  services.makeCodec = lumora::makeCodecChain;
  lumora::CLumoraApp theApp(std::move(services));

  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    while (::read(signalPipe[0], &c, 1) == 1) {
    }
    theApp.requestClose();
  });

  theApp.InitInstance();
  return 0;
}
