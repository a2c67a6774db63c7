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

#include <algorithm>

#include "lumora_exe_fixture.h"

namespace lumora::testing {
namespace {

// The text's pixels in a control: those that differ clearly from the face colour inside its
// border, as a mask cut to their bounding box.
struct Ink {
  int width = 0, height = 0;
  std::vector<bool> mask;
  int count() const { return int(std::count(mask.begin(), mask.end(), true)); }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && mask[std::size_t(y * width + x)];
  }
};

Ink inkOf(HWND control, int inset = 5) {
  RECT r{};
  GetClientRect(control, &r);
  const int w = r.right - 2 * inset, h = r.bottom - 2 * inset;
  const auto pixels = clientPixels(control, inset, inset, w, h);
  Ink ink;
  if (pixels.empty()) return ink;
  const std::uint32_t face = pixels[0];
  auto isInk = [&](int x, int y) {
    const std::uint32_t p = pixels[std::size_t(y * w + x)];
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int(p >> shift & 0xFF) - int(face >> shift & 0xFF));
    return d > 150;
  };
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (isInk(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return ink;
  ink.width = right - left + 1;
  ink.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) ink.mask.push_back(isInk(x, y));
  return ink;
}

// Pixels where two texts' inks differ, the first `columns` of each compared.
int differences(const Ink& a, int ax, const Ink& b, int bx, int columns) {
  int n = 0;
  for (int y = 0; y < std::max(a.height, b.height); ++y)
    for (int x = 0; x < columns; ++x) n += a.at(ax + x, y) != b.at(bx + x, y);
  return n;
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
  const int half = okInk.width / 2;
  EXPECT_GT(differences(okInk, 0, okInk, okInk.width - half, half), 15)
      << "確 and 定 are drawn alike: boxes instead of glyphs";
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
