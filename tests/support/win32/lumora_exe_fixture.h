// What the Lumora.exe suites share: a work folder on the Unix side that both Lumora.exe and the
// Linux camserver reach, the program's paths and ids, and the picture comparisons.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linux_camserver.h"
#include "lumora_app.h"

namespace lumora::testing {

inline const std::wstring kTitle = L"遠端影像: 127.0.0.1";
inline const std::wstring kBoxCaption = L"Lumora";  // the program's name
constexpr int kVideoControl = 1000, kCaptureButton = 1001, kSendButton = 1004;
// The keys that choose the viewer's own system-menu items, counted up from the menu's end: Wine's
// items take the mnemonics A (its about box) and C (Close) first, and runs the first it finds.
inline const std::vector<WORD> kAboutItemKeys{VK_UP, VK_UP, VK_RETURN};
inline const std::vector<WORD> kReconnectItemKeys{VK_UP, VK_UP, VK_UP, VK_UP, VK_RETURN};
inline const std::vector<WORD> kRecordItemKeys{VK_UP, VK_UP, VK_UP, VK_RETURN};
// The slow file receiver of these suites: 1 KiB every 20 ms through a 4 KiB buffer, so that a
// transfer is still under way when the test acts on it.
constexpr std::size_t kWineCrawlBytes = 1024;
constexpr int kWineReceiveBuffer = 4096;

// Lumora.exe beside this test program.
std::wstring lumoraExe();

// A fresh folder under /tmp, removed with everything in it when the object goes.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::string& unix() const { return unix_; }
  std::wstring windows() const { return windowsPathOf(unix_); }

 private:
  std::string unix_;
};

// The smallest mean absolute error per channel between screen pixels (0xRRGGBB, top-down) and
// camserver's pictures 0 to `frames` - 1 of that size.
double bestMatch(const std::vector<std::uint32_t>& screen, int width, int height, int frames);
// The same for the part of the picture at `rx`, `ry` of `rw` x `rh` pixels that `region` holds.
double bestRegionMatch(const std::vector<std::uint32_t>& region, int rx, int ry, int rw, int rh,
                       int width, int height, int frames);

class LumoraExeTest : public ::testing::Test {
 protected:
  WorkFolder folder;
  std::unique_ptr<LinuxCamserver> server;
  std::unique_ptr<LumoraApp> app;
  HWND window = nullptr;

  // WineLeavesFramesToTheWindowManager: with no window manager on the test's X server, nobody
  // would draw the windows' captions and frames; Wine is told to draw them itself for
  // Lumora.exe, as Windows does, so that the close box is there to be clicked.
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void TearDown() override;
  // camserver with `args`, taking files into folder/inbox when `files`.
  void startCamserver(std::vector<std::string> args, bool files = false);
  // Lumora.exe in the work folder with `args`, until its main window carries `title`.
  void startViewer(const std::vector<std::wstring>& args = {}, const std::wstring& title = kTitle);
  // The video control's rectangle in the main window's client area.
  RECT videoRect() const;
  // The client area holds a `width` x `height` video control at (0, 25).
  bool holdsFrame(int width, int height) const;
  bool pictureShown(int width, int height, double tolerance, int frames = 120) const;
  // The program's message box, once shown.
  HWND waitForBox(std::chrono::milliseconds timeout = 20s) const;
  // What a message box says (its static texts), for failure messages.
  static std::string boxText(HWND box);
  // The box is a warning with an OK button alone: its icon's pixels are the system's warning
  // icon drawn on the box's background, not the information icon.
  void expectWarningWithOk(HWND box) const;
  // A person's answer: a click on the box's OK button; true when the box has gone.
  bool answer(HWND box) const;
  bool topMost() const;
  // Opens the main window's system menu with Alt+Space and presses `keys` in it; true when the
  // menu has closed after them.
  bool chooseFromSystemMenu(const std::vector<WORD>& keys) const;
  // The send button, then `path` given in the Open dialog's file name field and its Open button.
  void sendFromTheOpenDialog(const std::wstring& path);
  // A click on the close box at the right end of the main window's caption.
  void clickCloseBox() const;
  // The program ends within a few seconds, with status 0.
  void expectExitZero();
};

}  // namespace lumora::testing
