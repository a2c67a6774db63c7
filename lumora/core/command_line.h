// The viewer's command line: the arguments joined by single spaces are the server address, apart
// from the options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

enum class CommandLineAction { Run, Help, Version };

struct CommandLine {
  CommandLineAction action = CommandLineAction::Run;
  std::string text;        // the arguments joined by single spaces
  bool reconnect = false;  // --reconnect: start with reconnecting on
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText(std::string_view program);
inline constexpr std::string_view kVersion = "1.0.0.1";

// The server address: the command-line text unchanged, or "127.0.0.1" when it is empty.
std::string remoteIPFrom(std::string_view commandLineText);

}  // namespace lumora
