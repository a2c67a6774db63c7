/*
 * Checks every argument for --help and --version first, since either one overrides the rest.
 * Otherwise it joins the remaining arguments, leaving out --reconnect, into the address text.
 */
#include "lumora/core/command_line.h"

namespace lumora {

namespace {
constexpr std::string_view kReconnectOption = "--reconnect";
}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  for (const auto& a : args) {
    // Whichever of the two comes first in args decides the action.
    if (a == "--help") return {CommandLineAction::Help, {}};
    if (a == "--version") return {CommandLineAction::Version, {}};
  }
  for (const auto& a : args) {
    if (a == kReconnectOption) {
      c.reconnect = true;
      continue;
    }
    // A single space goes before each argument after the first, so ["a", "b"] gives "a b". An
    // unknown option such as "--x" becomes part of the text.
    if (!c.text.empty()) c.text += ' ';
    c.text += a;
  }
  return c;
}

std::string usageText(std::string_view program) {
  std::string p(program);
  return "usage: " + p + " [ADDRESS]\n" +
         "Shows the live video of the camera server at ADDRESS (a dotted IPv4 address or a host\n"
         "name; 127.0.0.1 when none is given), port 9046.\n"
         "\n"
         "  --reconnect try again by itself when the connection is lost\n"
         "  --help      this text\n"
         "  --version   the version\n";
}

std::string remoteIPFrom(std::string_view commandLineText) {
  // Empty text comes from no arguments, or from --reconnect alone.
  if (commandLineText.empty()) return "127.0.0.1";
  return std::string(commandLineText);
}

}  // namespace lumora
