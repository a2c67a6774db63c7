// Names a snapshot may not take on Windows.
#include "lumora/platform/win32/windows_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expectation: the name as UTF-8 and whether isPlainWindowsFileName should accept it.
struct NameCase {
  std::string name;
  bool plain;
};

TEST(WindowsFileName, ForbiddenCharactersDevicesAndTrailingDotsAreNotPlainNames) {
  // Device names fail in any letter case and with any extension, even after a further dot or a
  // trailing space (aux.x.bmp, AUX .bmp), while longer stems such as CONSOLE, COM0 and LPT10 pass;
  // a colon, a tab, a trailing dot or space and the empty name all fail.
  const NameCase cases[] = {
      {"127.0.0.1.bmp", true},
      {"camera-2.local.bmp", true},
      {"\xE6\x94\x9D\xE5\xBD\xB1\xE6\xA9\x9F.bmp", true},  // 攝影機.bmp
      {"CONSOLE.bmp", true},
      {"COM0.bmp", true},
      {"LPT10.bmp", true},
      {"", false},
      {"a<b.bmp", false},
      {"a>b.bmp", false},
      {"fe80::1.bmp", false},
      {"a\"b.bmp", false},
      {"a/b.bmp", false},
      {"a\\b.bmp", false},
      {"a|b.bmp", false},
      {"a?b.bmp", false},
      {"a*b.bmp", false},
      {"tab\there.bmp", false},
      {"CON.bmp", false},
      {"con.bmp", false},
      {"Nul.bmp", false},
      {"NUL", false},
      {"PRN.bmp", false},
      {"aux.x.bmp", false},
      {"AUX .bmp", false},
      {"COM1.bmp", false},
      {"lpt9.bmp", false},
      {"name.", false},
      {"name ", false},
  };
  // The name is quoted in the failure message so an empty name or one holding a tab stays visible.
  for (const NameCase& c : cases)
    EXPECT_EQ(lumora::isPlainWindowsFileName(c.name), c.plain) << '"' << c.name << '"';
}

}  // namespace
