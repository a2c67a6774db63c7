/*
 * Classifies zoo's arguments as play, help, version or refusal, and holds the usage text.
 */
#include "zoo/core/command_line.h"

namespace zoo {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  // No arguments means play, the default action.
  if (args.empty()) return {};
  if (args.size() == 1 && args[0] == "--help") return {CommandLineAction::Help, {}};
  if (args.size() == 1 && args[0] == "--version") return {CommandLineAction::Version, {}};
  // Several arguments are always refused: the first unknown one is named, or, when all are --help
  // or --version, the second.
  for (const std::string& a : args)
    if (a != "--help" && a != "--version") return {CommandLineAction::Refuse, a};
  return {CommandLineAction::Refuse, args[1]};  // more than one option
}

std::string usageText() {
  return "usage: zoo [--help | --version]\n"
         "Finds the 8 x 8 tile game on the screen by its board signature and plays it with the\n"
         "mouse until it is stopped. Throw the mouse pointer into a corner of the screen to stop\n"
         "it before its next click.\n"
         "\n"
         "  --help      this text\n"
         "  --version   the version\n";
}

}  // namespace zoo
