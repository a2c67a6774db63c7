// Lumora.exe under Wine against the Linux camserver on loopback, as a person uses it: the
// picture of every codec the Windows set decodes, a size change, the capture, a file sent from
// the Open dialog, a refused connection, the system menu's items, the three ways to end it, and
// its end while the receive thread waits in a connect, a message box or a codec.
//
// Wine allowances:
//  - WineRunsUnixProgramsWithoutAHandle: camserver is started through Wine's CreateProcess,
//    which runs a Unix program but gives no process handle; a shell between them ends it when
//    the test closes the shell's input (linux_camserver.h).
//  - WineScreenIsTheXScreen: the picture is read from the screen's device context, which is
//    the X server's screen; the always-on-top window has nothing above it but its own boxes.
//  - WineShowsPaintLate: the picture reaches the screen a little after it is drawn; the tests
//    wait for it.
//  - WineCursorRace: a pause between moving the pointer and pressing the button (lumora_app.cpp).
//  - WineStartsSlowly: the first program of a run waits for Wine's desktop and services.
//  - WineLeavesFramesToTheWindowManager: Wine is told to draw Lumora.exe's frames itself
//    (lumora_exe_fixture.h), since no window manager runs on the test's X server.
//  - WineAddsAboutWineToTheSystemMenu: see the about box's case.
//  - WineLetsAnyProcessTakeTheForeground: before each key the test makes the main window the
//    foreground window (SetForegroundWindow), which Windows refuses a background process.
//  - WineMenusStayInTheirProcess: Wine keeps a menu in the process that made it, so the test
//    cannot read the system menu's check mark; it reads WS_EX_TOPMOST, which the mark follows.
// Winsock's headers before the one of Windows that the fixture brings.
#include <winsock2.h>

#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "lumora_exe_fixture.h"
#include "scripted_peer.h"
#include "slow_receiver.h"
#include "stream_records.h"
#include "stuck_codec.h"
#include "tools/camserver/test_pattern.h"
#include "winsock_start.h"

namespace lumora::testing {
namespace {

using testsupport::Peer;
using testsupport::ScriptedServer;
using testsupport::SlowReceiver;
using testsupport::startWinsock;

std::vector<std::uint8_t> fileBytes(const std::wstring& path) {
  return readWholeFile(path);
}

std::uint32_t le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint16_t(b[at] | b[at + 1] << 8);
}

// A 24-bit BMP's pixels in screen order (0xRRGGBB, top-down), for rows padded to 4 bytes.
std::vector<std::uint32_t> bmpPixels(const std::vector<std::uint8_t>& bytes, int width,
                                     int height) {
  std::vector<std::uint32_t> out;
  const std::size_t rowBytes = (std::size_t(width) * 3 + 3) / 4 * 4;
  if (bytes.size() != 54 + rowBytes * std::size_t(height)) return out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p =
          bytes.data() + 54 + std::size_t(height - 1 - y) * rowBytes + std::size_t(x) * 3;
      out.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
  return out;
}

struct CodecCase {
  const char* name;
  const char* codec;
  double tolerance;  // mean absolute error per channel
  int width, height;
};

class CodecPicture : public LumoraExeTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(CodecPicture, TitleAndTheFrameSentFillTheVideoAreaAtZero25) {
  const CodecCase& c = GetParam();
  const int w = c.width, h = c.height;
  ASSERT_NO_FATAL_FAILURE(startCamserver(
      {"--codec", c.codec, "--size", std::to_string(w) + "x" + std::to_string(h), "--rate", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  EXPECT_EQ(windowText(window), kTitle);
  EXPECT_TRUE(eventually([&] { return holdsFrame(w, h); }))
      << "video control at " << videoRect().left << "," << videoRect().top << " size "
      << videoRect().right - videoRect().left << "x" << videoRect().bottom - videoRect().top;
  EXPECT_TRUE(eventually([&] { return pictureShown(w, h, c.tolerance); }, 15s))
      << "the picture at (0, 25) is not a frame that was sent, error "
      << bestMatch(clientPixels(window, 0, 25, w, h), w, h, 120);
  // The video runs: the pictures change.
  std::set<std::vector<std::uint32_t>> seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen.insert(clientPixels(window, 0, 25, w, h));
        return seen.size() >= 3;
      },
      10s));
  HWND box = waitForBox(0ms);
  EXPECT_FALSE(box) << "a message box came: " << boxText(box);
  bringToFront(window);
  pressKey(VK_ESCAPE);
  expectExitZero();
}

// Raw frames of an odd size have rows padded to 4 bytes.
INSTANTIATE_TEST_SUITE_P(Codecs, CodecPicture,
                         ::testing::Values(CodecCase{"cinepak", "cinepak", 6.0, 320, 240},
                                           CodecCase{"msvideo1", "msvideo1", 8.0, 320, 240},
                                           CodecCase{"mjpeg", "mjpeg", 8.0, 320, 240},
                                           CodecCase{"raw", "raw", 1.0, 320, 240},
                                           CodecCase{"raw_161x121", "raw", 1.0, 161, 121}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LumoraExeTest, SizeChangeMidStreamRefitsTheWindowAndThePicture) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--codec", "cinepak", "--size", "160x120", "--rate", "5",
                                          "--resize-after", "15", "640x480"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return holdsFrame(160, 120); }));
  ASSERT_TRUE(eventually([&] { return pictureShown(160, 120, 6.0, 15); }, 15s));
  ASSERT_TRUE(eventually([&] { return holdsFrame(640, 480); }, 15s)) << "no size change";
  // Numbers go on counting across the change.
  EXPECT_TRUE(eventually([&] { return pictureShown(640, 480, 6.0, 80); }, 15s))
      << "error " << bestMatch(clientPixels(window, 0, 25, 640, 480), 640, 480, 80);
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(LumoraExeTest, CaptureWritesTheBmpOfTheFrameInTheWorkingFolder) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--codec", "raw", "--size", "320x240", "--rate", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(320, 240, 1.0); }, 15s));
  clickControl(GetDlgItem(window, kCaptureButton));
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "no message after the capture";
  EXPECT_EQ(GetWindow(box, GW_OWNER), window) << "the box is not owned by the main window";
  expectWarningWithOk(box);
  const std::wstring file = folder.windows() + L"\\127.0.0.1.bmp";
  const auto texts = staticTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"畫面已儲存至 " + file), texts.end())
      << "the message does not name " << utf8(file);

  const auto bytes = fileBytes(file);
  ASSERT_EQ(bytes.size(), 230454u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(le32At(bytes, 2), 230454u);  // the whole file
  EXPECT_EQ(le32At(bytes, 6), 0u);       // the reserved fields
  EXPECT_EQ(le32At(bytes, 10), 54u);     // the pixels' offset
  // camserver's header with the output format's fields.
  EXPECT_EQ(le32At(bytes, 14), 40u);
  EXPECT_EQ(le32At(bytes, 18), 320u);
  EXPECT_EQ(le32At(bytes, 22), 240u);
  EXPECT_EQ(le16At(bytes, 26), 1u);
  EXPECT_EQ(le16At(bytes, 28), 24u);
  EXPECT_EQ(le32At(bytes, 30), 0u);
  EXPECT_EQ(le32At(bytes, 34), 230400u);
  for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(le32At(bytes, at), 0u) << at;
  // A raw frame is kept exactly.
  EXPECT_LT(bestMatch(bmpPixels(bytes, 320, 240), 320, 240, 120), 0.01);

  ASSERT_TRUE(answer(box)) << "the box stayed";
  EXPECT_TRUE(app->running());
  EXPECT_TRUE(eventually([&] { return pictureShown(320, 240, 1.0); }));
  bringToFront(window);
  pressKey(VK_ESCAPE);
  expectExitZero();
}

TEST_F(LumoraExeTest, KeyIShowsTheStatsOverlayOnScreenOnlyAndTakesItAway) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--codec", "raw", "--size", "320x240", "--rate", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(320, 240, 1.0); }, 15s));
  // The overlay's corner, inside its box.
  constexpr int kX = 8, kY = 8, kW = 100, kH = 30;
  auto cornerMatch = [&] {
    return bestRegionMatch(clientPixels(window, kX, 25 + kY, kW, kH), kX, kY, kW, kH, 320, 240,
                           120);
  };
  EXPECT_LT(cornerMatch(), 1.0) << "an overlay before the key";
  bringToFront(window);
  pressKey('I');
  ASSERT_TRUE(eventually([&] { return cornerMatch() > 30.0; })) << "no overlay came";
  EXPECT_TRUE(app->running());

  // A snapshot while the overlay shows holds the frame alone.
  clickControl(GetDlgItem(window, kCaptureButton));
  HWND box = waitForBox();
  ASSERT_TRUE(box);
  const auto picture = bmpPixels(fileBytes(folder.windows() + L"\\127.0.0.1.bmp"), 320, 240);
  EXPECT_LT(bestMatch(picture, 320, 240, 120), 0.01) << "the overlay went into the snapshot";
  EXPECT_GT(cornerMatch(), 30.0) << "the overlay went with the snapshot";
  ASSERT_TRUE(answer(box));

  bringToFront(window);
  pressKey('I');
  EXPECT_TRUE(eventually([&] { return cornerMatch() < 1.0; })) << "the overlay stayed";
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

// The file transfer's cases.
class Transfer : public LumoraExeTest {};

TEST_F(Transfer, FileOf4GiBIsRefusedWithTheMessageAndNothingIsSent) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "5"}, true));
  // A sparse file one byte over the largest length the 4-byte field can carry.
  const std::wstring source = folder.windows() + L"\\huge.bin";
  {
    HANDLE f = CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = 0x100000000LL;
    const bool sized = SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    ASSERT_TRUE(sized);
  }
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "no message for a file of 4 GiB";
  const auto texts = staticTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"檔案太大 (4 GB 以上)，無法傳送: " + source),
            texts.end());
  ASSERT_TRUE(answer(box));
  // Every connection to the file port gives camserver a line of one of these two kinds.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server->output().find("received file"), std::string::npos) << server->output();
  EXPECT_EQ(server->output().find("refused file"), std::string::npos) << server->output();
  EXPECT_TRUE(app->running());
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(Transfer, FileSentFromTheOpenDialogArrivesWhole) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "5"}, true));
  const std::wstring source = folder.windows() + L"\\payload.bin";
  std::vector<std::uint8_t> data(3 * 1024 * 1024 + 123);
  std::mt19937 random(13);
  for (auto& b : data) b = std::uint8_t(random());
  ASSERT_TRUE(writeWholeFile(source, data));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  const auto before = app->windows();
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));

  const std::string line = "received file: payload.bin (" + std::to_string(data.size()) + " bytes)";
  ASSERT_TRUE(server->waitForOutput(line, 30s)) << server->output();
  EXPECT_EQ(fileBytes(folder.windows() + L"\\inbox\\payload.bin"), data);
  EXPECT_TRUE(eventually([&] { return app->windows().size() == before.size(); }))
      << "the progress window stayed";
  HWND box = waitForBox(500ms);
  EXPECT_FALSE(box) << "a message followed the transfer: " << boxText(box);
  EXPECT_TRUE(app->running());
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

// camserver's inbox on a full disk (a 1 MB tmpfs of camserver's own mount namespace): it
// refuses the 5 MB file and resets the connection, and the viewer says so, though the last
// chunks were handed to the socket without an error.
TEST_F(Transfer, AFileCamserverRefusesForAFullDiskGivesTheFailureMessage) {
  const std::string inbox = folder.unix() + "/inbox";
  ASSERT_TRUE(CreateDirectoryW(windowsPathOf(inbox).c_str(), nullptr));
  server = std::make_unique<LinuxCamserver>(
      "/usr/bin/unshare", folder.unix(),
      std::vector<std::string>{
          "-m", "/bin/sh", "-c", "mount -t tmpfs -o size=1m full \"$0\" && exec \"$@\"", inbox,
          LINUX_CAMSERVER, "--size", "160x120", "--rate", "5", "--inbox", inbox});
  ASSERT_TRUE(server->started());
  ASSERT_TRUE(server->waitForOutput("receiving files on 8850", 15s)) << server->output();
  const std::wstring source = folder.windows() + L"\\clip.bin";
  ASSERT_TRUE(writeWholeFile(source, std::vector<std::uint8_t>(5u << 20, 'f')));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  const auto before = app->windows();
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));
  ASSERT_TRUE(server->waitForOutput("refused file clip.bin", 30s)) << server->output();
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "no message for the refused file";
  const auto texts = staticTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"傳送檔案失敗"), texts.end()) << boxText(box);
  ASSERT_TRUE(answer(box));
  // The progress window goes after the message; until then it keeps the main window's input.
  EXPECT_TRUE(eventually([&] { return app->windows().size() == before.size(); }))
      << "the progress window stayed";
  EXPECT_TRUE(app->running());
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(LumoraExeTest, DoubleClickOnTheVideoAreaSavesASnapshotToo) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--codec", "raw", "--size", "160x120", "--rate", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(160, 120, 1.0); }, 15s));
  bringToFront(window);
  doubleClick(GetDlgItem(window, kVideoControl), 80, 60);
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "no message after the double click";
  const std::wstring file = folder.windows() + L"\\127.0.0.1.bmp";
  const auto texts = staticTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"畫面已儲存至 " + file), texts.end());
  EXPECT_EQ(fileBytes(file).size(), 57654u);
  ASSERT_TRUE(answer(box));
  bringToFront(window);
  pressKey(VK_ESCAPE);
  expectExitZero();
}

TEST_F(Transfer, CancelInTheProgressWindowStopsTheTransferQuietlyWhileTheVideoRuns) {
  ASSERT_TRUE(startWinsock());
  SlowReceiver receiver(8850, kWineCrawlBytes, kWineReceiveBuffer);
  ASSERT_TRUE(receiver.bound()) << "port 8850 is taken";
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "320x240", "--rate", "10"}));
  const std::wstring source = folder.windows() + L"\\big.bin";
  constexpr std::size_t kSize = 32u << 20;
  ASSERT_TRUE(writeWholeFile(source, std::vector<std::uint8_t>(kSize, 'b')));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(320, 240, 8.0, 200); }, 15s));
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));

  HWND progress = app->waitForWindow(L"傳送檔案");
  ASSERT_TRUE(progress) << "no progress window";
  EXPECT_EQ(GetWindow(progress, GW_OWNER), window);
  ASSERT_TRUE(eventually([&] { return receiver.received() > 0; }));
  // The progress window lies over the top of the video; the rows below it go on changing.
  RECT covered = rectInClient(progress, window);
  const int top = std::max<int>(0, covered.bottom - 25) + 4;
  ASSERT_LT(top, 230) << "the progress window hides the whole video";
  std::set<std::vector<std::uint32_t>> seen;
  EXPECT_TRUE(eventually(
      [&] {
        seen.insert(clientPixels(window, 0, 25 + top, 320, 240 - top));
        return seen.size() >= 3;
      },
      10s))
      << "the video stood still during the transfer";

  clickControl(GetDlgItem(progress, IDCANCEL));
  EXPECT_TRUE(eventually([&] { return !IsWindow(progress) || !IsWindowVisible(progress); }))
      << "the progress window stayed";
  receiver.stopCrawling();
  EXPECT_TRUE(eventually([&] { return receiver.senderClosed(); }, 20s)) << "the transfer went on";
  EXPECT_LT(receiver.received(), kSize + 104);
  HWND cancelBox = waitForBox(1s);
  EXPECT_FALSE(cancelBox) << "a message followed the cancel: " << boxText(cancelBox);
  EXPECT_TRUE(app->running());
  // The main window takes input again: a capture and its box.
  clickControl(GetDlgItem(window, kCaptureButton));
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "the capture's box did not come after the cancel";
  ASSERT_TRUE(answer(box));
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

// Every control of the progress window lies whole on the page's grey, none drawn over another;
// 取消 is its one button (the page's OK and Cancel would only repeat it).
TEST_F(Transfer, ProgressWindowControlsLieWholeSideBySide) {
  ASSERT_TRUE(startWinsock());
  SlowReceiver receiver(8850, kWineCrawlBytes, kWineReceiveBuffer);
  ASSERT_TRUE(receiver.bound()) << "port 8850 is taken";
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "5"}));
  const std::wstring source = folder.windows() + L"\\big.bin";
  ASSERT_TRUE(writeWholeFile(source, std::vector<std::uint8_t>(32u << 20, 'p')));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));
  HWND progress = app->waitForWindow(L"傳送檔案");
  ASSERT_TRUE(progress) << "no progress window";
  ASSERT_TRUE(eventually([&] { return receiver.received() > 0; }));

  // Every visible window inside it (the page's own children too), but the page itself.
  constexpr int kPage = 1100;
  std::vector<HWND> controls;
  EnumChildWindows(
      progress,
      [](HWND child, LPARAM into) {
        if (IsWindowVisible(child) && GetDlgCtrlID(child) != kPage)
          reinterpret_cast<std::vector<HWND>*>(into)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  EXPECT_EQ(controls.size(), 5u) << "two labels, the path, the bar and 取消";
  int buttons = 0;
  for (HWND c : controls) buttons += _wcsicmp(className(c).c_str(), L"Button") == 0;
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(windowText(GetDlgItem(progress, IDCANCEL)), L"取消");

  RECT client{};
  GetClientRect(progress, &client);
  std::vector<RECT> rects;
  for (HWND c : controls) rects.push_back(rectInClient(c, progress));
  for (std::size_t i = 0; i < rects.size(); ++i) {
    RECT inside{};
    IntersectRect(&inside, &rects[i], &client);
    EXPECT_TRUE(EqualRect(&inside, &rects[i])) << "control " << i << " leaves the window";
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      RECT both{};
      EXPECT_FALSE(IntersectRect(&both, &rects[i], &rects[j]))
          << "controls " << GetDlgCtrlID(controls[i]) << " and " << GetDlgCtrlID(controls[j])
          << " overlap";
    }
  }
  // On the screen: the page's grey wherever no control lies, and something drawn (a frame, a
  // text) inside each control.
  const int width = client.right, height = client.bottom;
  const auto pixels = clientPixels(progress, 0, 0, width, height);
  ASSERT_EQ(pixels.size(), std::size_t(width) * std::size_t(height));
  constexpr std::uint32_t kGrey = 0xD3D3D3;
  std::vector<int> drawn(rects.size(), 0);
  int strayPixels = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      bool onControl = false;
      for (std::size_t i = 0; i < rects.size(); ++i) {
        if (PtInRect(&rects[i], POINT{x, y})) {
          onControl = true;
          drawn[i] += p != kGrey;
        }
      }
      strayPixels += !onControl && p != kGrey;
    }
  EXPECT_EQ(strayPixels, 0) << "something is drawn outside the controls";
  for (std::size_t i = 0; i < rects.size(); ++i)
    EXPECT_GT(drawn[i], 10) << "control " << GetDlgCtrlID(controls[i]) << " is not drawn";
  const std::string buildFolder = SCREENSHOT_FOLDER;
  EXPECT_TRUE(saveScreen(windowsPathOf(buildFolder + "/lumora-exe-progress-window.bmp")));

  clickControl(GetDlgItem(progress, IDCANCEL));
  EXPECT_TRUE(eventually([&] { return !IsWindow(progress) || !IsWindowVisible(progress); }));
  receiver.stopCrawling();
  EXPECT_TRUE(eventually([&] { return receiver.senderClosed(); }, 20s));
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

// The progress window is modal: the main window's close box does nothing while a transfer runs,
// as for any owner of a modal window. A close the system asks for (log-off, taskkill) still ends
// the program at once, and the server gets the close.
TEST_F(Transfer, MainWindowIgnoresItsCloseBoxDuringATransferButEndsWhenTheSystemClosesIt) {
  ASSERT_TRUE(startWinsock());
  SlowReceiver receiver(8850, kWineCrawlBytes, kWineReceiveBuffer);
  ASSERT_TRUE(receiver.bound()) << "port 8850 is taken";
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "10"}));
  const std::wstring source = folder.windows() + L"\\big.bin";
  ASSERT_TRUE(writeWholeFile(source, std::vector<std::uint8_t>(32u << 20, 'c')));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  HWND main = app->waitForWindow(L"遠端影像: 127.0.0.1");
  ASSERT_TRUE(main);
  ASSERT_NO_FATAL_FAILURE(sendFromTheOpenDialog(source));
  ASSERT_TRUE(app->waitForWindow(L"傳送檔案")) << "no progress window";
  ASSERT_TRUE(eventually([&] { return receiver.received() > 0; }));

  clickCloseBox();
  const std::size_t before = receiver.received();
  EXPECT_TRUE(eventually([&] { return receiver.received() > before; }, 10s))
      << "the transfer stopped";
  EXPECT_TRUE(IsWindow(main) && IsWindowVisible(main));
  EXPECT_TRUE(FindWindowW(nullptr, L"傳送檔案")) << "the progress window went";
  EXPECT_FALSE(app->waitFor(0s).has_value()) << "the program ended";

  // The sender waits on the slow receiver while the main window is closed.
  PostMessageW(main, WM_CLOSE, 0, 0);
  expectExitZero();
  receiver.stopCrawling();
  EXPECT_TRUE(eventually([&] { return receiver.senderClosed(); }, 20s));
  EXPECT_LT(receiver.received(), (32u << 20) + 104u) << "the whole file went";
}

TEST_F(LumoraExeTest, HostNameOnTheCommandLineIsLookedUpAndNamesTheTitleAndTheSnapshot) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--codec", "raw", "--size", "160x120", "--rate", "5"}));
  ASSERT_NO_FATAL_FAILURE(startViewer({L"localhost"}, L"遠端影像: localhost"));
  ASSERT_TRUE(eventually([&] { return pictureShown(160, 120, 1.0); }, 15s));
  clickControl(GetDlgItem(window, kCaptureButton));
  HWND box = waitForBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(fileBytes(folder.windows() + L"\\localhost.bmp").size(), 54u + 160 * 120 * 3);
  ASSERT_TRUE(answer(box));
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(LumoraExeTest, NothingListeningGivesTheMessageAndTheWindowStays) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  HWND box = waitForBox();
  ASSERT_TRUE(box) << "no message for the refused connection";
  EXPECT_EQ(className(box), L"#32770");
  EXPECT_EQ(GetWindow(box, GW_OWNER), window) << "the box is not owned by the main window";
  const auto texts = staticTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"127.0.0.1 連線失敗!"), texts.end());
  EXPECT_EQ(windowText(box), kBoxCaption);
  expectWarningWithOk(box);
  ASSERT_TRUE(answer(box));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(app->running());
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(windowText(window), kTitle);
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(LumoraExeTest, TopMostSwitchedOffAndOnKeepsTheProgramAndTheVideo) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "10"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  EXPECT_TRUE(eventually([&] { return topMost(); }, 5s)) << "not on top at start";
  // The window has its size for the frames before its place and size are taken.
  ASSERT_TRUE(eventually([&] { return pictureShown(160, 120, 8.0, 200); }, 15s));
  RECT before{};
  GetWindowRect(window, &before);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "switched on" : "switched off");
    ASSERT_TRUE(chooseFromSystemMenu({'T'})) << "no system menu";
    EXPECT_TRUE(eventually([&] { return topMost() == on; }, 5s));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(app->running()) << "the program ended";
    EXPECT_TRUE(IsWindowVisible(window));
    RECT now{};
    GetWindowRect(window, &now);
    EXPECT_EQ(now.left, before.left);
    EXPECT_EQ(now.top, before.top);
    EXPECT_EQ(now.right, before.right);
    EXPECT_EQ(now.bottom, before.bottom);
    std::set<std::vector<std::uint32_t>> seen;
    EXPECT_TRUE(eventually(
        [&] {
          seen.insert(clientPixels(window, 0, 25, 160, 120));
          return seen.size() >= 3;
        },
        10s))
        << "the video stood still";
  }
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(LumoraExeTest, AboutBoxOpensFromTheSystemMenuAndCloses) {
  ASSERT_NO_FATAL_FAILURE(startCamserver({"--size", "160x120", "--rate", "10"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  const auto before = app->windows();
  // WineAddsAboutWineToTheSystemMenu: Wine's own "About Wine" item takes the mnemonic A first,
  // so the item is reached from the menu's end (kAboutItemKeys).
  ASSERT_TRUE(chooseFromSystemMenu(kAboutItemKeys)) << "no system menu";
  HWND about = app->waitForNewWindow(before);
  ASSERT_TRUE(about) << "no about box";
  EXPECT_EQ(windowText(about), L"關於 Lumora");
  EXPECT_EQ(GetWindow(about, GW_OWNER), window);
  ASSERT_TRUE(answer(about)) << "the about box stayed";
  EXPECT_TRUE(app->running());
  EXPECT_EQ(app->windows().size(), before.size());
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

enum class Ending { Escape, CloseBox, SystemMenuClose };

class EndingTest : public LumoraExeTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, EndsTheProgramWithStatusZeroWhileTheVideoRuns) {
  ASSERT_NO_FATAL_FAILURE(
      startCamserver({"--codec", "cinepak", "--size", "160x120", "--rate", "10"}));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(160, 120, 6.0, 200); }, 15s));
  switch (GetParam()) {
    case Ending::Escape:
      bringToFront(window);
      pressKey(VK_ESCAPE);
      break;
    case Ending::CloseBox:
      clickCloseBox();
      break;
    case Ending::SystemMenuClose:
      ASSERT_TRUE(chooseFromSystemMenu({'C'})) << "no system menu";
      break;
  }
  expectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest,
                         ::testing::Values(Ending::Escape, Ending::CloseBox,
                                           Ending::SystemMenuClose),
                         [](const auto& info) {
                           switch (info.param) {
                             case Ending::Escape:
                               return std::string("Escape");
                             case Ending::CloseBox:
                               return std::string("CloseBox");
                             case Ending::SystemMenuClose:
                               return std::string("SystemMenuClose");
                           }
                           return std::string("?");
                         });

// Where the receive thread is when the main window closes: in a connect that is never
// answered, in the refused connection's message box, inside a codec that never returns. (Closing
// while it receives is EndingTest above.)
enum class Waiting { InAConnect, InAMessageBox, InACodec };

struct ClosingCase {
  const char* name;
  Waiting waiting;
};

// A listener on the video port whose queue of one connection is full: the system drops each
// further connection request, so a connect to it waits and retries without an answer, as one to
// a host that never answers.
class UnansweredPort {
 public:
  explicit UnansweredPort(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL on = TRUE;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 0) != 0)
      return;
    filler_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ok_ = connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~UnansweredPort() {
    if (filler_ != INVALID_SOCKET) closesocket(filler_);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
  }
  bool ok() const { return ok_; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET filler_ = INVALID_SOCKET;
  bool ok_ = false;
};

// Some socket is sending a connection request to 127.0.0.1:`port` that has had no answer.
bool connectWaitingFor(std::uint16_t port) {
  ULONG size = 0;
  GetTcpTable(nullptr, &size, FALSE);
  std::vector<std::uint8_t> buffer(size + 4096);
  size = ULONG(buffer.size());
  auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
  if (GetTcpTable(table, &size, FALSE) != NO_ERROR) return false;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW& row = table->table[i];
    if (row.dwState == MIB_TCP_STATE_SYN_SENT && ntohs(WORD(row.dwRemotePort)) == port &&
        row.dwRemoteAddr == htonl(INADDR_LOOPBACK))
      return true;
  }
  return false;
}

// A format header and one frame of the stuck codec's format; the connection stays open.
void sendStuckFormat(Peer& peer) {
  testsupport::Bytes stream =
      testsupport::record(testsupport::formatHeader(160, 120, kStuckFourcc));
  testsupport::append(stream, testsupport::record(testsupport::Bytes(600, 0x5A)));
  peer.send(stream);
}

class ClosingTest : public LumoraExeTest, public ::testing::WithParamInterface<ClosingCase> {
 protected:
  static void SetUpTestSuite() {
    LumoraExeTest::SetUpTestSuite();
    ASSERT_TRUE(startWinsock());
  }
};

TEST_P(ClosingTest, MainWindowClosedEndsTheProgramWithStatusZero) {
  switch (GetParam().waiting) {
    case Waiting::InAConnect: {
      UnansweredPort unanswered(9046);
      ASSERT_TRUE(unanswered.ok()) << "cannot fill the port's queue: " << WSAGetLastError();
      ASSERT_NO_FATAL_FAILURE(startViewer());
      ASSERT_TRUE(eventually([] { return connectWaitingFor(9046); })) << "no connect waits";
      clickCloseBox();
      expectExitZero();
      return;
    }
    case Waiting::InAMessageBox: {
      // Nothing listens on the video port. The box disables the main window, so its close box
      // and its system menu's Close do nothing; the system's close (WM_CLOSE, as at the end of
      // the session) does.
      ASSERT_NO_FATAL_FAILURE(startViewer());
      ASSERT_TRUE(waitForBox()) << "no message for the refused connection";
      PostMessageW(window, WM_CLOSE, 0, 0);
      expectExitZero();
      return;
    }
    case Waiting::InACodec: {
      InstalledStuckCodec codec(windowsPathOf(STUCK_CODEC_DLL));
      ASSERT_TRUE(codec.ok()) << "cannot install the stuck codec";
      HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, kStuckCodecEntered);
      ASSERT_TRUE(entered);
      ScriptedServer server(9046, sendStuckFormat);
      ASSERT_TRUE(server.listening()) << "cannot listen on 9046: " << server.error();
      ASSERT_NO_FATAL_FAILURE(startViewer());
      const DWORD waited = WaitForSingleObject(entered, 20000);
      CloseHandle(entered);
      ASSERT_EQ(waited, WAIT_OBJECT_0) << "the codec was never entered";
      clickCloseBox();
      expectExitZero();
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(States, ClosingTest,
                         ::testing::Values(ClosingCase{"InAConnect", Waiting::InAConnect},
                                           ClosingCase{"InAMessageBox", Waiting::InAMessageBox},
                                           ClosingCase{"InACodec", Waiting::InACodec}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora::testing
