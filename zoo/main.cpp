// zoo: finds the tile game on the screen and plays it until it is stopped.
#include <iostream>
#include <string>

#include "core/play_cycle.h"
#include "platform/x11/stop_signals.h"
#include "platform/x11/x11_screen.h"

int main() {
  std::string reason;
  auto screen = zoo::X11Screen::open(reason);
  if (!screen) {
    std::cout << "Fatal Error: MFC initialization failed\n" << std::flush;
    std::cerr << "zoo: " << reason << "\n";
    return 1;
  }
  zoo::installStopSignals();
  zoo::runBot(*screen, std::cout);
  std::cout.flush();
  return zoo::stopSignal() ? 128 + zoo::stopSignal() : 0;
}
