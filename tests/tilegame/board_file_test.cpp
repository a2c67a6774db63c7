/*
 * Checks that board layouts of eight rows of eight nonzero digits are read from text and from
 * files. A table of texts each expects either the same 64 digits or a failure whose message
 * contains a given piece. The file tests check that errors name the path, that a missing file
 * cannot be opened, and that an oversized file is refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tools/tilegame/core/board_file.h"

namespace tilegame {
namespace {

// Nine characters per row, 72 in all. substr(9) drops the first row, substr(0, 63) keeps seven
// rows, and substr(0, 18) plus substr(27) surround a replaced third row.
const std::string kEight =
    "12345679\n81234567\n91234567\n12345678\n23456791\n34567912\n45679123\n56791234\n";

struct LayoutCase {
  const char* name;
  std::string text;
  bool ok;
  const char* errorPart;  // a piece of the message when it fails
};

// gtest prints the case's name instead of its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ParseLayoutTable, AcceptsEightRowsOfEightDigits) {
  const LayoutCase& c = GetParam();
  std::string error;
  auto grid = parseLayout(c.text, error);
  EXPECT_EQ(grid.has_value(), c.ok) << c.name << ": " << error;
  if (grid) {
    // Every accepted variant, whatever its line ends or trailing blank lines, must give this very
    // board.
    EXPECT_EQ(grid->digits(), "1234567981234567912345671234567823456791345679124567912356791234");
  } else {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
  }
}

// Case names contain spaces, which gtest does not allow in parameter names, so cases are named
// case0, case1 and so on. The garbage case uses the length constructor so that its embedded zero
// byte is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseLayoutTable,
    ::testing::Values(
        LayoutCase{"plain", kEight, true, ""},
        LayoutCase{"no final line end", kEight.substr(0, kEight.size() - 1), true, ""},
        LayoutCase{"CRLF line ends",
                   [] {
                     // Every \n becomes \r\n.
                     std::string t;
                     for (char ch : kEight)
                       t += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                     return t;
                   }(),
                   true, ""},
        LayoutCase{"blank lines after the board", kEight + "\n  \n", true, ""},
        LayoutCase{"a ninth row", kEight + "12345678\n", false, "more than 8 rows"},
        LayoutCase{"seven rows", kEight.substr(0, 63), false, "expected 8 rows, found 7"},
        LayoutCase{"empty", "", false, "found 0"},
        LayoutCase{"short row", "1234567\n" + kEight.substr(9), false, "line 1"},
        LayoutCase{"long row", "123456789\n" + kEight.substr(9), false, "found 9"},
        LayoutCase{"zero is no tile", "02345679\n" + kEight.substr(9), false, "'0'"},
        LayoutCase{"letters", kEight.substr(0, 18) + "9123x567\n" + kEight.substr(27), false,
                   "line 3, column 5"},
        LayoutCase{"a blank line inside", kEight.substr(0, 9) + "\n" + kEight.substr(9), false,
                   "line 2"},
        LayoutCase{"binary garbage", std::string("\x01\xff\x00\x80zz\n", 7), false, "line 1"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ReadLayoutFile, ReadsAFileAndNamesItInErrors) {
  std::string path = ::testing::TempDir() + "tilegame_layout.txt";
  {
    std::ofstream out(path);
    out << kEight;
  }
  std::string error;
  auto grid = readLayoutFile(path, error);
  ASSERT_TRUE(grid) << error;
  // Column 0 of row 1 ("81234567") is 8.
  EXPECT_EQ(grid->at({0, 1}), 8);
  {
    std::ofstream out(path);
    // A one-row file makes reading fail, and the message must contain the file's path.
    out << "1234\n";
  }
  EXPECT_FALSE(readLayoutFile(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  std::remove(path.c_str());
  // Once removed, the file cannot be opened.
  EXPECT_FALSE(readLayoutFile(path, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(ReadLayoutFile, RefusesAHugeFileWithoutReadingItAll) {
  std::string path = ::testing::TempDir() + "tilegame_huge.txt";
  {
    std::ofstream out(path);
    // 100000 lines of 9 bytes give 900000 bytes, which must be refused as too large.
    for (int i = 0; i < 100000; ++i) out << "12345678\n";
  }
  std::string error;
  EXPECT_FALSE(readLayoutFile(path, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tilegame
