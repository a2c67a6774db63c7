/*
 * Checks that parseCommandLine joins plain arguments with single spaces and keeps their inner
 * spaces, lets --help or --version win over any text or --reconnect, and treats --reconnect as a
 * flag only in that exact lowercase spelling. Also checks that remoteIPFrom falls back to loopback
 * only on empty text, and that the usage text names the program, the port and the option.
 */
#include "lumora/core/command_line.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

using lumora::CommandLineAction;

TEST(CommandLine, ArgumentsJoinedBySingleSpacesOrAnOption) {
  struct Case {
    std::vector<std::string> args;
    CommandLineAction action;
    std::string text;
    bool reconnect = false;
  };
  for (const auto& c : std::vector<Case>{
           {{}, CommandLineAction::Run, ""},
           {{"10.0.0.5"}, CommandLineAction::Run, "10.0.0.5"},
           {{"camera", "one"}, CommandLineAction::Run, "camera one"},
           {{" padded "}, CommandLineAction::Run, " padded "},
           {{"--help"}, CommandLineAction::Help, ""},
           {{"host", "--version"}, CommandLineAction::Version, ""},
           {{"--reconnect"}, CommandLineAction::Run, "", true},
           {{"camera", "--reconnect", "one"}, CommandLineAction::Run, "camera one", true},
           {{"--reconnect", "--help"}, CommandLineAction::Help, ""},
           {{"--Reconnect"}, CommandLineAction::Run, "--Reconnect"},
       }) {
    auto parsed = lumora::parseCommandLine(c.args);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.reconnect, c.reconnect) << c.text;
  }
}

TEST(CommandLine, RemoteIPIsTheTextUnchangedOrLoopback) {
  // Only an empty text becomes loopback; surrounding spaces are kept, not trimmed.
  EXPECT_EQ(lumora::remoteIPFrom(""), "127.0.0.1");
  EXPECT_EQ(lumora::remoteIPFrom("localhost"), "localhost");
  EXPECT_EQ(lumora::remoteIPFrom(" 10.0.0.5 "), " 10.0.0.5 ");
}

TEST(CommandLine, UsageNamesTheProgramAndPort) {
  std::string usage = lumora::usageText("Lumora");
  EXPECT_NE(usage.find("usage: Lumora"), std::string::npos);
  EXPECT_NE(usage.find("9046"), std::string::npos);
  EXPECT_NE(usage.find("--reconnect"), std::string::npos);
}

}  // namespace
}  // namespace lumora
