/*
 * Feeds parseOptions a table of argument lists. For each accepted list it checks the parsed
 * position, seed and layout file; for each refused one, it checks that the error text holds an
 * expected fragment. A second test checks that --help sets the help flag.
 */
#include <gtest/gtest.h>

#include "tools/tilegame/core/options.h"

namespace tilegame {
namespace {

// x, y, seed and layout are checked only when ok is true; errorPart only when it is false.
struct OptionsCase {
  std::vector<std::string> args;
  bool ok;
  int x, y;
  std::optional<std::uint64_t> seed;
  std::string layout;
  const char* errorPart;
};

// Limits shown here: no arguments give 100,100 with no seed; a seed of 0 stays distinct from no
// seed; the largest 64-bit seed is accepted and one more is refused. A position of 100000 is
// refused even though it fits an int.
TEST(ParseOptions, Table) {
  const OptionsCase cases[] = {
      {{}, true, 100, 100, std::nullopt, "", ""},
      {{"--at", "500,400"}, true, 500, 400, std::nullopt, "", ""},
      {{"--at", "-5,7", "--seed", "18446744073709551615", "--board", "b.txt"},
       true,
       -5,
       7,
       18446744073709551615ull,
       "b.txt",
       ""},
      {{"--seed", "0"}, true, 100, 100, 0, "", ""},
      {{"--at", "5"}, false, 0, 0, std::nullopt, "", "X,Y"},
      {{"--at", "5,"}, false, 0, 0, std::nullopt, "", "X,Y"},
      {{"--at", "5,6x"}, false, 0, 0, std::nullopt, "", "X,Y"},
      {{"--at", "99999999999,1"}, false, 0, 0, std::nullopt, "", "X,Y"},
      {{"--at", "100000,1"}, false, 0, 0, std::nullopt, "", "X,Y"},
      {{"--seed", "-1"}, false, 0, 0, std::nullopt, "", "non-negative"},
      {{"--seed", "18446744073709551616"}, false, 0, 0, std::nullopt, "", "non-negative"},
      {{"--seed"}, false, 0, 0, std::nullopt, "", "needs a value"},
      {{"--colour", "red"}, false, 0, 0, std::nullopt, "", "unknown option '--colour'"},
  };
  for (const OptionsCase& c : cases) {
    std::string joined;
    // The joined text carries a trailing space and serves only to label failure messages.
    for (const auto& a : c.args) joined += a + " ";
    std::string error;
    auto options = parseOptions(c.args, error);
    ASSERT_EQ(options.has_value(), c.ok) << joined << ": " << error;
    if (!options) {
      // Only a fragment of the message is required, so the rest of its wording may change freely.
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << joined << ": " << error;
      continue;
    }
    EXPECT_EQ(options->x, c.x) << joined;
    EXPECT_EQ(options->y, c.y) << joined;
    EXPECT_EQ(options->seed, c.seed) << joined;
    EXPECT_EQ(options->layoutFile, c.layout) << joined;
  }
}

TEST(ParseOptions, Help) {
  std::string error;
  auto options = parseOptions({"--help"}, error);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->help);
}

}  // namespace
}  // namespace tilegame
