// zoo: finds the tile game on the screen and plays it until it is stopped.
#include <iostream>
#include <string>

#include "core/play_cycle.h"
#include "platform/backends.h"

int main() {
  std::string reason;
  auto backends = zoo::openBackends(reason);
  if (!backends) {
    std::cout << "Fatal Error: MFC initialization failed\n" << std::flush;
    std::cerr << "zoo: " << reason << "\n";
    return 1;
  }
  zoo::runBot(*backends->screen, *backends->stop, std::cout);
  std::cout.flush();
  return backends->stop->exitStatus();
}
