// The transfer's name in the ANSI code page of a Traditional Chinese Windows (950, Big5): the
// test runs with LANG and LC_ALL zh_TW.UTF-8, as such a Windows under Wine.
#include "lumora/platform/win32/ansi_file_name.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace lumora::testing {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The parts one after another, appended: GCC 12 warns wrongly (-Wrestrict) of a text put before
// a string with +.
std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) out += part;
  return out;
}

TEST(AnsiFileName, NamesInBig5ThoseWithoutAFormGetTheDefaultCharacterCutAtCharacters) {
  ASSERT_EQ(GetACP(), 950u) << "the test needs the Traditional Chinese code page";
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const std::string kFile = "\xE6\xAA\x94\xE6\xA1\x88";  // 檔案, Big5 C0 C9 AE D7
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"", ""},
      {kFile + ".txt", "\xC0\xC9\xAE\xD7.txt"},
      {"\xED\x95\x9C.txt", "?.txt"},  // 한: no Big5 form
      {repeat("a", 99), repeat("a", 99)},
      {repeat("a", 120), repeat("a", 99)},
      // 50 double-byte characters are 100 bytes: the 50th does not fit whole.
      {repeat(kFile, 25), repeat("\xC0\xC9\xAE\xD7", 24) + "\xC0\xC9"},
      {joined({"a", repeat(kFile, 25)}), joined({"a", repeat("\xC0\xC9\xAE\xD7", 24), "\xC0\xC9"})},
  };
  for (const Case& c : cases) {
    std::string got = lumora::toAnsiFileName(c.utf8);
    EXPECT_EQ(got, c.ansi) << c.utf8;
    EXPECT_LE(got.size(), 99u);
  }
}

}  // namespace
}  // namespace lumora::testing
