// zoo: finds the tile game on the screen and plays it until it is stopped.
#include <iostream>
#include <string>
#include <vector>

#include "zoo/core/command_line.h"
#include "zoo/core/fail_safe.h"
#include "zoo/core/message_texts.h"
#include "zoo/core/play_cycle.h"
#include "zoo/platform/backends.h"

int main(int argc, char** argv) {
  // The command line is settled before the screen or the mouse is touched.
  const zoo::CommandLine commandLine =
      zoo::parseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
  switch (commandLine.action) {
    case zoo::CommandLineAction::Help:
      std::cout << zoo::usageText() << std::flush;
      return 0;
    case zoo::CommandLineAction::Version:
      std::cout << "zoo " << zoo::kVersion << "\n" << std::flush;
      return 0;
    case zoo::CommandLineAction::Refuse:
      std::cerr << "zoo: unexpected argument '" << commandLine.refused << "'\n" << zoo::usageText();
      return zoo::kUsageExitStatus;
    case zoo::CommandLineAction::Play:
      break;
  }

  std::string reason;
  auto backends = zoo::openBackends(reason);
  if (!backends) {
    std::cout << zoo::kInitFailedLine << std::flush;
    std::cerr << "zoo: " << reason << "\n";
    return 1;
  }
  const zoo::CycleEnd end = zoo::runBot(*backends->screen, *backends->stop, std::cout);
  std::cout.flush();
  if (end == zoo::CycleEnd::FailSafe) return zoo::kFailSafeExitStatus;
  return backends->stop->exitStatus();
}
