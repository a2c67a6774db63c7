// The Start-menu shortcuts of a silent install, started as the shell starts them (their target,
// arguments and folder read from the .lnk files): Lumora shows camserver's stream from
// 127.0.0.1 and saves its snapshot in the Documents folder, which the uninstaller leaves;
// zoo's console says how to stop it, then zoo looks for the game.
//
// Wine allowances: those of lumora_exe_test.cpp, and WineIsAnAdministrator and
// WineRunsTheUninstallerCopy as in installer_test.cpp.
#include <gtest/gtest.h>

#include "installer_support.h"
#include "lumora_exe_fixture.h"
#include "shell_link.h"

namespace lumora::testing {
namespace {

class InstalledShortcuts : public LumoraExeTest {
 protected:
  void SetUp() override {
    removeEveryInstall();
    ASSERT_EQ(runSetup(L"/S"), 0u);
  }
  void TearDown() override {
    LumoraExeTest::TearDown();
    removeEveryInstall();
  }

  ShellLink link(const std::wstring& name) {
    std::string error;
    auto parsed = parseShellLink(readWholeFile(mode.menu + L"\\" + name), error);
    EXPECT_TRUE(parsed) << utf8(name) << ": " << error;
    return parsed.value_or(ShellLink{});
  }

  const InstallMode mode = currentUserMode();
};

TEST_F(InstalledShortcuts, LumoraShowsTheStreamOf127001AndSavesItsSnapshotInDocuments) {
  const ShellLink lumora = link(L"Lumora.lnk");
  ASSERT_FALSE(lumora.target.empty());
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--codec", "raw", "--size", "320x240", "--rate", "5"}));
  app = std::make_unique<LumoraApp>(lumora.target, lumora.workingDirectory);
  ASSERT_TRUE(app->started()) << "cannot start " << utf8(lumora.target);
  window = app->waitForWindow(kTitle, 30s);
  ASSERT_TRUE(window) << "no window titled " << utf8(kTitle);
  EXPECT_TRUE(eventually([&] { return pictureShown(320, 240, 1.0); }, 15s))
      << "not camserver's picture, error "
      << bestMatch(clientPixels(window, 0, 25, 320, 240), 320, 240, 120);

  const std::wstring snapshot = mode.documents + L"\\127.0.0.1.bmp";
  DeleteFileW(snapshot.c_str());
  clickControl(GetDlgItem(window, kCaptureButton));
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "no message after the capture";
  const auto texts = staticTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"畫面已儲存至 " + snapshot), texts.end())
      << boxText(box);
  ASSERT_TRUE(answer(box));
  const auto saved = readWholeFile(snapshot);
  EXPECT_EQ(saved.size(), 230454u) << "no snapshot of 320 x 240 in " << utf8(mode.documents);
  bringToFront(window);
  pressKey(VK_ESCAPE);
  expectExitZero();

  ASSERT_EQ(runQuietUninstall(HKEY_CURRENT_USER), 0u);
  EXPECT_FALSE(exists(mode.folder));
  EXPECT_EQ(readWholeFile(snapshot), saved) << "the uninstaller took the user's snapshot";
  DeleteFileW(snapshot.c_str());
}

// The bytes of `text` in code page `page`.
std::string encoded(const std::wstring& text, UINT page) {
  const int n =
      WideCharToMultiByte(page, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(page, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

TEST_F(InstalledShortcuts, ZooSaysHowToStopItThenLooksForTheGame) {
  const ShellLink zoo = link(L"zoo.lnk");
  ASSERT_FALSE(zoo.target.empty());
  const std::wstring output = folder.windows() + L"\\zoo-console.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  ProcessTree console(L"\"" + zoo.target + L"\" " + zoo.arguments, zoo.workingDirectory, out);
  CloseHandle(out);
  ASSERT_TRUE(console.started()) << "cannot start " << utf8(zoo.target);
  auto text = [&] {
    const auto bytes = readWholeFile(output);
    return std::string(bytes.begin(), bytes.end());
  };
  // cmd writes to a file in the console's code page (950 here); either form is the line.
  const std::string oem = encoded(kZooStopLine, GetOEMCP()), utf = utf8(kZooStopLine);
  const std::string searching = "zoo keeper not found, scanning again";
  EXPECT_TRUE(eventually(
      [&] {
        const std::string t = text();
        return t.find(searching) != std::string::npos;
      },
      20s))
      << "zoo did not start looking for the game: " << text();
  const std::string t = text();
  const auto line = std::min(t.find(oem), t.find(utf));
  EXPECT_NE(line, std::string::npos) << "no line on how to stop zoo: " << t;
  EXPECT_LT(line, t.find(searching)) << "the line comes after zoo's output";
  console.end();
}

}  // namespace
}  // namespace lumora::testing
