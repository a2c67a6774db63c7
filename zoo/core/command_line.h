// zoo's command line: no arguments to play; --help and --version print and end; anything else
// is refused with the usage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zoo {

enum class CommandLineAction { Play, Help, Version, Refuse };

struct CommandLine {
  CommandLineAction action = CommandLineAction::Play;
  std::string refused;  // Refuse: the argument that was not understood
};

// `args` without the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();
inline constexpr std::string_view kVersion = "1.0.0.1";

// The exit status of a refused command line.
inline constexpr int kUsageExitStatus = 2;

}  // namespace zoo
