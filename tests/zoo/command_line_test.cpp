/*
 * Table-drives parseCommandLine: no arguments means Play, a single exact "--help" or "--version"
 * means Help or Version, and anything else means Refuse with the first unacceptable argument in
 * `refused`, even a valid option given second. Then it checks that usageText begins with the usage
 * line and mentions both options and the corner fail-safe.
 */
#include <gtest/gtest.h>

#include "zoo/core/command_line.h"

namespace zoo {
namespace {

TEST(CommandLine, PlaysWithoutArgumentsAndRefusesAnythingButOneOption) {
  const struct {
    std::vector<std::string> args;
    CommandLineAction action;
    std::string refused;
  } cases[] = {
      {{}, CommandLineAction::Play, ""},
      {{"--help"}, CommandLineAction::Help, ""},
      {{"--version"}, CommandLineAction::Version, ""},
      {{"-h"}, CommandLineAction::Refuse, "-h"},
      {{"--Help"}, CommandLineAction::Refuse, "--Help"},
      {{""}, CommandLineAction::Refuse, ""},
      {{"board"}, CommandLineAction::Refuse, "board"},
      {{"--help", "x"}, CommandLineAction::Refuse, "x"},
      {{"x", "--help"}, CommandLineAction::Refuse, "x"},
      {{"--help", "--version"}, CommandLineAction::Refuse, "--version"},
      {{"--version", "--version"}, CommandLineAction::Refuse, "--version"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.refused, c.refused) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, TheUsageNamesBothOptionsAndTheFailSafe) {
  const std::string usage = usageText();
  // rfind from position 0 finds the line only as a prefix, so this asserts the text starts with
  // it.
  EXPECT_EQ(usage.rfind("usage: zoo [--help | --version]\n", 0), 0u);
  EXPECT_NE(usage.find("--help"), std::string::npos);
  EXPECT_NE(usage.find("--version"), std::string::npos);
  EXPECT_NE(usage.find("corner"), std::string::npos);
}

}  // namespace
}  // namespace zoo
