// The installer and the uninstaller as a person runs them, without /S, under Wine set up as a
// Traditional Chinese Windows: every page's button clicked, the texts in Traditional Chinese
// and drawn as glyphs, the choice of who to install for, the folder offered; the install it
// makes (for the user alone, after a look at the all-users choice and back), and the
// uninstaller's pages, after which nothing of it is left. Screenshots of the
// pages are left in the build folder as PNG files.
//
// Wine allowances: WineStartsSlowly, WineCursorRace, WineScreenIsTheXScreen and
// WineDrawsMissingGlyphsAsBoxes as in lumora_exe_zh_tw_test.cpp; WineIsAnAdministrator and
// WineRunsTheUninstallerCopy as in installer_test.cpp (so the page that asks who to install
// for, shown to administrators only, is shown here).
#include <gtest/gtest.h>

#include "installer_support.h"
#include "linux_camserver.h"
#include "lumora_app.h"
#include "screen_png.h"
#include "text_ink.h"

namespace lumora::testing {
namespace {

// A visible window under `root`, at any depth, whose text is `text`.
HWND descendantWithText(HWND root, const std::wstring& text) {
  struct Search {
    const std::wstring& text;
    HWND found;
  } search{text, nullptr};
  EnumChildWindows(
      root,
      [](HWND child, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        if (!IsWindowVisible(child) || windowText(child) != s.text) return TRUE;
        s.found = child;
        return FALSE;
      },
      LPARAM(&search));
  return search.found;
}

HWND waitForText(HWND root, const std::wstring& text, std::chrono::milliseconds timeout = 20s) {
  HWND found = nullptr;
  eventually([&] { return (found = descendantWithText(root, text)) != nullptr; }, timeout);
  return found;
}

// The visible top-level windows' titles, for failure messages.
std::string topLevelTitles() {
  std::string titles;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        if (!IsWindowVisible(window)) return TRUE;
        auto& titles = *reinterpret_cast<std::string*>(data);
        titles += '"';
        titles += utf8(windowText(window));
        titles += "\" ";
        return TRUE;
      },
      LPARAM(&titles));
  return titles;
}

// A visible top-level window of any process titled `title` (the uninstaller runs as a copy),
// spaces at the end aside (the uninstaller's pages add one to its caption).
HWND waitForTopLevel(const std::wstring& title, std::chrono::milliseconds timeout = 30s) {
  struct Search {
    const std::wstring& title;
    HWND found;
  } search{title, nullptr};
  eventually(
      [&] {
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
              auto& s = *reinterpret_cast<Search*>(data);
              std::wstring text = windowText(window);
              while (!text.empty() && text.back() == L' ') text.pop_back();
              if (!IsWindowVisible(window) || text != s.title) return TRUE;
              s.found = window;
              return FALSE;
            },
            LPARAM(&search));
        return search.found != nullptr;
      },
      timeout);
  return search.found;
}

void shoot(const char* page) {
  const std::string path =
      std::string(SCREENSHOT_FOLDER) + "/windows-installer-zh-TW-" + page + ".png";
  EXPECT_TRUE(saveScreenPng(windowsPathOf(path))) << "cannot save " << path;
}

// The text is there and drawn as glyphs.
void expectRendered(HWND root, const std::wstring& text, int inset = 0) {
  HWND control = waitForText(root, text);
  ASSERT_TRUE(control) << "no text " << utf8(text);
  // WineShowsPaintLate: the text is on the screen a little after its control.
  Ink ink;
  eventually([&] { return drawnAsGlyphs(ink = inkOf(control, inset)); }, 5s);
  EXPECT_TRUE(drawnAsGlyphs(ink)) << utf8(text) << " is drawn as boxes: " << selfSimilarity(ink);
}

// The wizard's button `id` reads `text`; a click on it.
void press(HWND wizard, int id, const std::wstring& text) {
  HWND button = GetDlgItem(wizard, id);
  ASSERT_TRUE(button) << "no button " << id;
  ASSERT_TRUE(eventually([&] { return windowText(button) == text && IsWindowEnabled(button); }))
      << "button " << id << " reads " << utf8(windowText(button)) << ", not " << utf8(text);
  bringToFront(wizard);
  clickControl(button);
}

class InstallerWindow : public ::testing::Test {
 protected:
  void SetUp() override { removeEveryInstall(); }
  void TearDown() override { removeEveryInstall(); }
};

TEST_F(InstallerWindow, EveryPageInTraditionalChineseInstallsThenTheUninstallerRemovesIt) {
  const InstallMode mode = currentUserMode();
  LumoraApp setup(setupExe(), parentOf(setupExe()));
  ASSERT_TRUE(setup.started());
  HWND wizard = setup.waitForWindow(L"Lumora 安裝", 30s);
  ASSERT_TRUE(wizard) << "no window titled Lumora 安裝";

  ASSERT_NO_FATAL_FAILURE(expectRendered(wizard, L"歡迎使用 Lumora 安裝精靈"));
  const Ink welcome = inkOf(descendantWithText(wizard, L"歡迎使用 Lumora 安裝精靈"), 0);
  shoot("welcome");
  EXPECT_EQ(windowText(GetDlgItem(wizard, IDCANCEL)), L"取消");
  ASSERT_NO_FATAL_FAILURE(press(wizard, IDOK, L"下一步(&N) >"));

  HWND justMe = waitForText(wizard, L"只為我安裝(&M)");
  ASSERT_TRUE(justMe) << "no page asking who to install for";
  HWND everyone = descendantWithText(wizard, L"為這部電腦的所有使用者安裝(&A)");
  ASSERT_TRUE(everyone);
  EXPECT_EQ(SendMessageW(justMe, BM_GETCHECK, 0, 0), BST_CHECKED) << "not for the user by default";
  EXPECT_EQ(SendMessageW(everyone, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_NO_FATAL_FAILURE(expectRendered(wizard, L"安裝在您的使用者資料夾，只有您能使用。"));
  ASSERT_NO_FATAL_FAILURE(expectRendered(wizard, L"選擇安裝對象"));
  shoot("mode");
  // For all users the folder offered is Program Files'; back, the page keeps the choice, and
  // the user alone again.
  clickControl(everyone);
  EXPECT_TRUE(
      eventually([&] { return SendMessageW(everyone, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5s));
  ASSERT_NO_FATAL_FAILURE(press(wizard, IDOK, L"下一步(&N) >"));
  const std::wstring everyonesFolder = allUsersMode().folder;
  ASSERT_TRUE(waitForText(wizard, everyonesFolder))
      << "the folder offered for all users is not " << utf8(everyonesFolder);
  ASSERT_NO_FATAL_FAILURE(press(wizard, 3, L"< 上一步(&B)"));
  justMe = waitForText(wizard, L"只為我安裝(&M)");
  ASSERT_TRUE(justMe) << "Back did not return to the page asking who to install for";
  everyone = descendantWithText(wizard, L"為這部電腦的所有使用者安裝(&A)");
  ASSERT_TRUE(everyone);
  EXPECT_EQ(SendMessageW(everyone, BM_GETCHECK, 0, 0), BST_CHECKED);
  clickControl(justMe);
  EXPECT_TRUE(
      eventually([&] { return SendMessageW(justMe, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5s));
  ASSERT_NO_FATAL_FAILURE(press(wizard, IDOK, L"下一步(&N) >"));

  HWND folder = waitForText(wizard, mode.folder);
  ASSERT_TRUE(folder) << "the folder offered is not " << utf8(mode.folder);
  ASSERT_NO_FATAL_FAILURE(expectRendered(wizard, L"選取安裝位置"));
  shoot("folder");
  ASSERT_NO_FATAL_FAILURE(press(wizard, IDOK, L"安裝(&I)"));

  HWND finished = waitForText(wizard, L"即將完成安裝 Lumora", 60s);
  ASSERT_TRUE(finished) << "the install did not finish";
  // The bold title repeats itself more than the smaller texts do: its first four characters are
  // told from the welcome title's instead, which empty boxes would match.
  Ink finishedInk;
  EXPECT_TRUE(eventually(
      [&] {
        finishedInk = inkOf(finished, 0);
        return differences(welcome, 0, finishedInk, 0,
                           std::min(welcome.width, finishedInk.width) / 3) > 30;
      },
      5s))
      << "the titles are drawn alike: boxes instead of glyphs";
  shoot("finished");
  ASSERT_NO_FATAL_FAILURE(press(wizard, IDOK, L"完成(&F)"));
  const auto status = setup.waitFor(20s);
  ASSERT_TRUE(status) << "the installer did not end";
  EXPECT_EQ(*status, 0u);
  for (const std::wstring& name : kInstalledFiles)
    EXPECT_TRUE(exists(mode.folder + L"\\" + name)) << "no " << utf8(name);
  EXPECT_TRUE(exists(mode.menu + L"\\Lumora.lnk"));
  ASSERT_TRUE(entryExists(mode.root));

  const auto uninstallString = entryString(mode.root, L"UninstallString");
  ASSERT_TRUE(uninstallString);
  ProcessTree uninstall(*uninstallString);
  ASSERT_TRUE(uninstall.started());
  HWND remover = waitForTopLevel(L"Lumora 解除安裝");
  ASSERT_TRUE(remover) << "no window titled Lumora 解除安裝 among " << topLevelTitles();
  ASSERT_NO_FATAL_FAILURE(expectRendered(remover, L"解除安裝 Lumora"));
  shoot("uninstall");
  ASSERT_NO_FATAL_FAILURE(press(remover, IDOK, L"解除安裝(&U)"));
  ASSERT_NO_FATAL_FAILURE(press(remover, IDOK, L"關閉(&C)"));
  EXPECT_EQ(uninstall.waitForAll(20s), 0u);
  EXPECT_FALSE(exists(mode.folder));
  EXPECT_FALSE(exists(mode.menu));
  EXPECT_FALSE(entryExists(mode.root));
}

}  // namespace
}  // namespace lumora::testing
