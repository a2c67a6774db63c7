// Lumora.exe under Wine reconnecting by itself: the system menu's reconnect item and the
// --reconnect option, against the Linux camserver killed and started again and against a port
// nothing listens on; the status line drawn in the middle of the video area and taken away.
//
// Wine allowances (see lumora_exe_test.cpp for the others):
//  - WinePicksTheFirstMnemonic: Wine's system menu runs the first item whose mnemonic is the key
//    pressed, and its "Close" takes C first; the reconnect item is reached with the arrow key
//    from the menu's end (kReconnectItemKeys).
//  - WineMenusStayInTheirProcess: the item's check mark cannot be read from the test; what it
//    turns (a box or none after a loss) is.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "lumora_exe_fixture.h"

namespace lumora::testing {
namespace {

constexpr int kWidth = 160, kHeight = 120;
const std::vector<std::string> kCamserverArgs = {"--codec", "raw",    "--size",
                                                 "160x120", "--rate", "10"};

// The middle of the video area, where the status line's box lies, and its top-left corner,
// which the box leaves alone: both on the test pattern's still bars, the same in every frame.
constexpr RECT kMiddle{60, 54, 100, 66};
constexpr RECT kCorner{4, 4, 44, 24};

std::vector<std::uint32_t> videoPixels(HWND window, const RECT& r) {
  return clientPixels(window, r.left, 25 + r.top, r.right - r.left, r.bottom - r.top);
}

double frameError(HWND window, const RECT& r) {
  return bestRegionMatch(videoPixels(window, r), r.left, r.top, r.right - r.left, r.bottom - r.top,
                         kWidth, kHeight, 1);
}

class Reconnect : public LumoraExeTest {
 protected:
  // A status over a frame: the middle is no frame's, the corner still the last frame's.
  bool statusOverTheFrame() const {
    return frameError(window, kMiddle) > 30.0 && frameError(window, kCorner) < 1.0;
  }
  bool frameWithNoStatus() const { return frameError(window, kMiddle) < 1.0; }
};

TEST_F(Reconnect, ServerKilledAndStartedAgainComesBackWithNoBoxAndTheSnapshotAskedMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(startCamserver(kCamserverArgs));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(kWidth, kHeight, 1.0, 200); }, 15s));
  ASSERT_TRUE(chooseFromSystemMenu(kReconnectItemKeys)) << "no system menu";

  ASSERT_TRUE(server->stop());
  EXPECT_TRUE(eventually([&] { return statusOverTheFrame(); })) << "no status over the frame";
  HWND box = waitForBox(2s);
  EXPECT_FALSE(box) << "a box came: " << boxText(box);
  // Asked for while disconnected: the snapshot is of the first frame after the reconnect.
  clickControl(GetDlgItem(window, kCaptureButton));
  const std::wstring snapshot = folder.windows() + L"\\127.0.0.1.bmp";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(GetFileAttributesW(snapshot.c_str()), INVALID_FILE_ATTRIBUTES)
      << "a snapshot without a frame";

  ASSERT_NO_FATAL_FAILURE(startCamserver(kCamserverArgs));
  box = waitForBox(15s);
  ASSERT_TRUE(box) << "no snapshot after the reconnect";
  const auto bytes = readWholeFile(snapshot);
  ASSERT_EQ(bytes.size(), 54u + kWidth * kHeight * 3);
  std::vector<std::uint32_t> picture;
  for (int y = kHeight - 1; y >= 0; --y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = bytes.data() + 54 + (std::size_t(y) * kWidth + std::size_t(x)) * 3;
      picture.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
  EXPECT_LT(bestMatch(picture, kWidth, kHeight, 200), 0.01) << "the status went into the snapshot";
  ASSERT_TRUE(answer(box));
  EXPECT_TRUE(eventually([&] { return frameWithNoStatus(); })) << "the status stayed";
  std::set<std::vector<std::uint32_t>> seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen.insert(clientPixels(window, 0, 25, kWidth, kHeight));
        return seen.size() >= 3;
      },
      10s))
      << "the video stood still";

  // Turned off while waiting: the lost connection's box, as without reconnecting.
  ASSERT_TRUE(server->stop());
  ASSERT_TRUE(eventually([&] { return statusOverTheFrame(); })) << "no status over the frame";
  ASSERT_TRUE(chooseFromSystemMenu(kReconnectItemKeys)) << "no system menu";
  box = waitForBox(5s);
  ASSERT_TRUE(box) << "no box after the item was turned off";
  const auto texts = staticTexts(box);
  EXPECT_TRUE(std::find(texts.begin(), texts.end(), L"連線中斷") != texts.end() ||
              std::find(texts.begin(), texts.end(), L"127.0.0.1 連線失敗!") != texts.end())
      << boxText(box);
  ASSERT_TRUE(answer(box));
  EXPECT_TRUE(eventually([&] { return frameError(window, kMiddle) < 1.0; }))
      << "the status stayed after the box";
  EXPECT_TRUE(app->running());
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

// Light letters in the middle of the black video area, which has the dialog's size before the
// first frame.
bool statusOnBlack(HWND window) {
  const RECT video = rectInClient(GetDlgItem(window, kVideoControl), window);
  const int x = (video.left + video.right) / 2, y = (video.top + video.bottom) / 2;
  const auto pixels = clientPixels(window, x - 20, y - 6, 40, 12);
  return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
           return (p & 0xFF) > 0xA0 && (p >> 8 & 0xFF) > 0xA0 && (p >> 16 & 0xFF) > 0xA0;
         }) > 5;
}

TEST_F(Reconnect, OptionWithNoServerShowsTheStatusNoBoxAndTheCloseEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(startViewer({L"--reconnect"}));
  EXPECT_TRUE(eventually([&] { return statusOnBlack(window); })) << "no status";
  // The waits of 1 and 2 s and the connects after them.
  HWND box = waitForBox(3500ms);
  EXPECT_FALSE(box) << "a box came: " << boxText(box);
  EXPECT_TRUE(statusOnBlack(window));
  clickCloseBox();
  expectExitZero();
}

}  // namespace
}  // namespace lumora::testing
