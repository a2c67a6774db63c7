// Lumora.exe under Wine set up as a Traditional Chinese Windows (LANG and LC_ALL zh_TW.UTF-8,
// given by CTest): the dialogs' Chinese texts are drawn as glyphs, not as empty boxes, and the
// message box's button reads "確定". A screenshot is left in the build folder.
//
// Wine allowances: WineStartsSlowly, WineCursorRace and WineScreenIsTheXScreen, as in
// lumora_exe_test.cpp; WineDrawsMissingGlyphsAsBoxes: without a Chinese locale Wine finds no
// font for these texts and draws every character as the same empty box, so a text that renders
// is told from one that does not by its characters' shapes differing;
// WineNamesFilesThroughTheUnixLocale: see the file name's case.
#include <gtest/gtest.h>

#include "lumora_exe_fixture.h"
#include "slow_receiver.h"
#include "text_ink.h"
#include "winsock_start.h"

namespace lumora::testing {
namespace {

using testsupport::SlowReceiver;
using testsupport::startWinsock;

TEST_F(LumoraExeTest, ZhTwAboutBoxAndProgressWindowTextsRender) {
  ASSERT_TRUE(startWinsock());
  SlowReceiver receiver(8850, kWineCrawlBytes, kWineReceiveBuffer);
  ASSERT_TRUE(receiver.bound()) << "port 8850 is taken";
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "320x240", "--rate", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(320, 240, 8.0); }, 15s));

  auto before = app->windows();
  ASSERT_TRUE(chooseFromSystemMenu(kAboutItemKeys)) << "no system menu";
  HWND about = app->waitForNewWindow(before);
  ASSERT_TRUE(about) << "no about box";
  HWND line = childWithText(about, L"遠端攝影機影像檢視程式");
  ASSERT_TRUE(line);
  const Ink lineInk = paintedInk(line, 0);
  EXPECT_TRUE(drawnAsGlyphs(lineInk))
      << "the about box's text is drawn as boxes: " << selfSimilarity(lineInk);
  HWND ok = GetDlgItem(about, IDOK);
  ASSERT_TRUE(ok);
  EXPECT_EQ(windowText(ok), L"確定");
  const Ink okInk = paintedInk(ok);
  EXPECT_TRUE(drawnAsGlyphs(okInk))
      << "the about box's 確定 is drawn as boxes: " << selfSimilarity(okInk);
  const std::string buildFolder = SCREENSHOT_FOLDER;
  EXPECT_TRUE(saveScreen(windowsPathOf(buildFolder + "/lumora-exe-zh-TW-about.bmp")));
  ASSERT_TRUE(answer(about));

  const std::wstring source = folder.windows() + L"\\big.bin";
  ASSERT_TRUE(writeWholeFile(source, std::vector<std::uint8_t>(32u << 20, 'z')));
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));
  HWND progress = app->waitForWindow(L"傳送檔案");
  ASSERT_TRUE(progress) << "no progress window";
  ASSERT_TRUE(eventually([&] { return receiver.received() > 0; }));
  HWND cancel = GetDlgItem(progress, IDCANCEL);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(windowText(cancel), L"取消");
  const Ink cancelInk = paintedInk(cancel);
  EXPECT_TRUE(drawnAsGlyphs(cancelInk)) << "取消 is drawn as boxes: " << selfSimilarity(cancelInk);
  HWND fileLabel = childWithText(progress, L"檔案:");
  HWND progressLabel = childWithText(progress, L"進度:");
  ASSERT_TRUE(fileLabel && progressLabel);
  const Ink fileInk = paintedInk(fileLabel, 0), progressInk = paintedInk(progressLabel, 0);
  EXPECT_GT(differences(fileInk, 0, progressInk, 0, std::min(fileInk.width, progressInk.width)), 15)
      << "檔案 and 進度 are drawn alike: boxes instead of glyphs";
  EXPECT_TRUE(saveScreen(windowsPathOf(buildFolder + "/lumora-exe-zh-TW-progress.bmp")));
  clickControl(cancel);
  EXPECT_TRUE(eventually([&] { return !IsWindow(progress) || !IsWindowVisible(progress); }));
  receiver.stopCrawling();
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(LumoraExeTest, ZhTwTextsRenderAndTheBoxButtonReadsQueDing) {
  ASSERT_NO_FATAL_FAILURE(
      startCamserver({"--codec", "cinepak", "--size", "320x240", "--rate", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(320, 240, 6.0); }, 15s));
  HWND capture = GetDlgItem(window, kCaptureButton), send = GetDlgItem(window, kSendButton);
  EXPECT_EQ(windowText(capture), L"擷取畫面(&S)");
  EXPECT_EQ(windowText(send), L"傳送檔案(&S)");
  Ink captureInk, sendInk;
  eventually([&] { return (captureInk = inkOf(capture)).count() > 40; }, 5s);
  eventually([&] { return (sendInk = inkOf(send)).count() > 40; }, 5s);
  EXPECT_GT(captureInk.count(), 40) << "no text drawn on the capture button";
  EXPECT_GT(sendInk.count(), 40) << "no text drawn on the send button";
  // Four different characters each; empty boxes would be the same on both buttons.
  const int chinese = std::min(captureInk.width, sendInk.width) * 2 / 3;
  EXPECT_GT(differences(captureInk, 0, sendInk, 0, chinese), 30)
      << "the buttons' characters are drawn alike: boxes instead of glyphs";

  clickControl(capture);
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "no message after the capture";
  HWND ok = GetDlgItem(box, IDOK);
  ASSERT_TRUE(ok);
  EXPECT_EQ(windowText(ok), L"確定");
  // WineShowsPaintLate: the box is visible a little before its texts are on the screen.
  Ink okInk;
  eventually([&] { return (okInk = inkOf(ok)).count() > 20; }, 5s);
  EXPECT_GT(okInk.count(), 20) << "no text drawn on the box's button";
  EXPECT_TRUE(drawnAsGlyphs(okInk))
      << "確 and 定 are drawn alike: boxes instead of glyphs: " << selfSimilarity(okInk);
  bool messageDrawn = false;
  const std::wstring saved = L"畫面已儲存至 ";
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring text = windowText(child);
    if (text.starts_with(saved))
      messageDrawn = eventually([&] { return inkOf(child, 0).count() > 40; }, 5s);
  }
  EXPECT_TRUE(messageDrawn) << "the message's text is not drawn";

  const std::string buildFolder = SCREENSHOT_FOLDER;
  const std::wstring shot = windowsPathOf(buildFolder + "/lumora-exe-zh-TW.bmp");
  EXPECT_TRUE(saveScreen(shot)) << "cannot save " << utf8(shot);
  ASSERT_TRUE(answer(box));
  bringToFront(window);
  pressKey(VK_ESCAPE);
  expectExitZero();
}

TEST_F(LumoraExeTest, ZhTwFileNameTravelsInTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 950u) << "Wine is not set up as a Traditional Chinese Windows";
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "5"}, true));
  const std::wstring name = L"影像報告.txt";
  const std::wstring source = folder.windows() + L"\\" + name;
  const std::string content = "twelve bytes";
  // WineNamesFilesThroughTheUnixLocale: Wine makes a Unix file name in the Unix locale's
  // character set, so a name in Chinese needs the zh_TW.UTF-8 locale installed (Debian's
  // locales-all); without it the file cannot be made at all.
  ASSERT_TRUE(writeWholeFile(source, {content.begin(), content.end()}))
      << "cannot make a file named in Chinese: is the zh_TW.UTF-8 locale installed "
         "(locales-all)?";
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));
  // camserver stores and prints the name field's bytes as they came: code page 950's.
  char big5[64] = {};
  const int n = WideCharToMultiByte(950, 0, name.c_str(), int(name.size()), big5, sizeof big5,
                                    nullptr, nullptr);
  ASSERT_EQ(n, 12);
  const std::string line = "received file: " + std::string(big5, std::size_t(n)) + " (12 bytes)";
  EXPECT_TRUE(server->waitForOutput(line, 20s)) << server->output();
  HWND box = waitForBox(500ms);
  EXPECT_FALSE(box) << "a message followed the transfer: " << boxText(box);
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

}  // namespace
}  // namespace lumora::testing
