// Lumora.exe (beside this program) on the video port 9046 of this machine: closing the main
// window while the receive thread waits in its message box ends the program with status 0, and
// the key I lays the stats overlay over the picture and takes it away again.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "loopback_server.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kVideoControl = 1000;
constexpr COLORREF kOverlayBackground = RGB(0x10, 0x10, 0x10);

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
}

std::wstring besideThisProgram(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

bool somethingListensOnTheVideoPort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9046);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
  closesocket(s);
  return connected;
}

// The program, started with no command line, ended when the test ends.
class Viewer {
 public:
  Viewer() {
    const std::wstring exe = besideThisProgram(L"Lumora.exe");
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process_)) {
      CloseHandle(process_.hThread);
    }
  }
  ~Viewer() {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hProcess);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool started() const { return process_.hProcess != nullptr; }

  // A visible dialog window of the program owned by `owner` (null: a window of its own).
  HWND dialogOwnedBy(HWND owner) const {
    struct Search {
      DWORD pid;
      HWND owner;
      HWND found;
    } search{process_.dwProcessId, owner, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(param);
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          if (pid != s.pid || !IsWindowVisible(window) || className(window) != L"#32770" ||
              GetWindow(window, GW_OWNER) != s.owner)
            return TRUE;
          s.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // The exit status once the program has ended within `timeout`.
  std::optional<DWORD> exitCodeWithin(std::chrono::milliseconds timeout) const {
    if (WaitForSingleObject(process_.hProcess, DWORD(timeout.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
};

// A pixel of the video control as the screen shows it (the window is always on top).
COLORREF videoPixel(HWND mainWindow, int x, int y) {
  HWND video = GetDlgItem(mainWindow, kVideoControl);
  POINT at{x, y};
  if (!video || !ClientToScreen(video, &at)) return CLR_INVALID;
  HDC screen = GetDC(nullptr);
  const COLORREF pixel = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return pixel;
}

TEST(LumoraExeSmoke, ClosingWhileTheReceiveThreadWaitsInItsMessageBoxEndsWithStatusZero) {
  ASSERT_FALSE(somethingListensOnTheVideoPort()) << "port 9046 is taken";
  Viewer viewer;
  ASSERT_TRUE(viewer.started());
  HWND window = nullptr;
  ASSERT_TRUE(eventually([&] { return (window = viewer.dialogOwnedBy(nullptr)) != nullptr; }, 30s))
      << "no main window";
  HWND box = nullptr;
  ASSERT_TRUE(eventually([&] { return (box = viewer.dialogOwnedBy(window)) != nullptr; }, 20s))
      << "no message box for the refused connection";
  EXPECT_FALSE(IsWindowEnabled(window)) << "the box is not modal to the main window";
  // What taskkill and the end of the session send (a disabled window takes no system command);
  // the box owned by the window goes with it.
  PostMessageW(window, WM_CLOSE, 0, 0);
  const std::optional<DWORD> status = viewer.exitCodeWithin(5s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0u);
}

TEST(LumoraExeSmoke, KeyILaysTheStatsOverlayOverThePictureAndTakesItAway) {
  constexpr int kWidth = 320, kHeight = 240;                   // larger than the overlay
  const Bytes frame(std::size_t(kWidth) * kHeight * 3, 0x80);  // mid grey, uncompressed
  // The port may still be held for a while by a connection a server closed before (TIME_WAIT).
  std::optional<LoopbackServer> server;
  ASSERT_TRUE(eventually(
      [&] {
        server.emplace(std::vector<Bytes>{record(testsupport::formatHeader(kWidth, kHeight, 0)),
                                          record(frame)},
                       LoopbackServer::Ending::StaySilent, std::uint16_t(9046));
        return server->listening();
      },
      60s))
      << "port 9046 is taken";
  Viewer viewer;
  ASSERT_TRUE(viewer.started());
  HWND window = nullptr;
  ASSERT_TRUE(eventually([&] { return (window = viewer.dialogOwnedBy(nullptr)) != nullptr; }, 30s))
      << "no main window";
  const COLORREF grey = RGB(0x80, 0x80, 0x80);
  ASSERT_TRUE(eventually([&] { return videoPixel(window, 5, 5) == grey; }, 20s))
      << "the frame was not painted";

  PostMessageW(window, WM_KEYDOWN, 'I', 1);
  PostMessageW(window, WM_KEYUP, 'I', 0xC0000001);
  EXPECT_TRUE(eventually([&] { return videoPixel(window, 5, 5) == kOverlayBackground; }, 5s))
      << "no overlay after the first I";
  EXPECT_EQ(videoPixel(window, kWidth - 2, kHeight - 2), grey) << "the overlay covers the picture";

  PostMessageW(window, WM_KEYDOWN, 'I', 1);
  PostMessageW(window, WM_KEYUP, 'I', 0xC0000001);
  EXPECT_TRUE(eventually([&] { return videoPixel(window, 5, 5) == grey; }, 5s))
      << "the overlay stayed after the second I";

  PostMessageW(window, WM_CLOSE, 0, 0);
  const std::optional<DWORD> status = viewer.exitCodeWithin(5s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0u);
}

}  // namespace
}  // namespace lumora::testing
