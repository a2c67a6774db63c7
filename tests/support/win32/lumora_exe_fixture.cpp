/*
 * Runs the Windows viewer against the Linux camserver under Wine and judges what reaches the
 * screen. Each test gets a scratch folder under /tmp, reached from Windows through its Z: path;
 * startCamserver launches the server and waits for its readiness lines, startViewer launches
 * Lumora.exe in that folder and waits for its titled window, and TearDown ends the viewer before
 * stopping the server. Picture checks compare captured pixels with the server's own test pattern
 * frames, and message-box checks find the dialog, read its texts, compare its icon with system
 * icons drawn alike, and press OK.
 */
#include "lumora_exe_fixture.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "picture_compare.h"
#include "tools/camserver/test_pattern.h"

namespace lumora::testing {

std::wstring lumoraExe() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring self(path, n);
  // The viewer is looked for beside the test executable: the path is kept up to its last slash or
  // backslash.
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"Lumora.exe";
}

WorkFolder::WorkFolder() {
  // Wine numbers the processes of each prefix's server from the same small values, so suites
  // of other prefixes may have this process id: a name taken is passed over.
  static std::atomic<int> count{0};
  std::error_code ec;
  // Names are tried with a growing counter until a directory is created, for at most 10000 tries;
  // the counter is static, so folders made by one process differ as well.
  do {
    unix_ =
        "/tmp/lumora-exe-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++);
  } while (!std::filesystem::create_directory(std::filesystem::path(windows()), ec) &&
           count < 10000);
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  // Errors land in ec, so a folder that cannot be removed is left behind without throwing.
  std::filesystem::remove_all(std::filesystem::path(windows()), ec);
}

// The smallest error over pattern frames 0 to frames - 1, lower meaning closer; 1e9 when the
// capture's size does not match width x height.
double bestMatch(const std::vector<std::uint32_t>& screen, int width, int height, int frames) {
  if (screen.size() != std::size_t(width) * std::size_t(height)) return 1e9;
  // The pictures are drawn once per size and number for the whole run.
  static std::mutex lock;
  // Keyed by width, height and frame number; the mutex guards the map, and the pointer stays valid
  // after unlocking since inserting into a std::map moves no element.
  static std::map<std::tuple<int, int, int>, camserver::BgrPicture> pictures;
  double best = 1e9;
  for (int n = 0; n < frames; ++n) {
    const camserver::BgrPicture* source = nullptr;
    {
      std::lock_guard guard(lock);
      auto& p = pictures[{width, height, n}];
      // An empty bgr marks an entry just inserted by operator[].
      if (p.bgr.empty()) p = camserver::testPattern(width, height, n);
      source = &p;
    }
    best = std::min(best, testsupport::screenError(*source, screen));
  }
  return best;
}

double bestRegionMatch(const std::vector<std::uint32_t>& region, int rx, int ry, int rw, int rh,
                       int width, int height, int frames) {
  if (region.size() != std::size_t(rw) * std::size_t(rh)) return 1e9;
  double best = 1e9;
  for (int n = 0; n < frames; ++n) {
    // Unlike bestMatch, each whole frame is drawn afresh on every call, and only the rw x rh
    // window at (rx, ry) is compared.
    const auto source = camserver::testPattern(width, height, n);
    double sum = 0;
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) {
        // Captured pixels are 0xRRGGBB, so their low byte is blue and is compared with bgr[0].
        const std::uint8_t* bgr = source.row(ry + y) + (rx + x) * 3;
        const std::uint32_t p = region[std::size_t(y) * std::size_t(rw) + std::size_t(x)];
        sum += std::abs(int(p & 0xFF) - bgr[0]) + std::abs(int(p >> 8 & 0xFF) - bgr[1]) +
               std::abs(int(p >> 16 & 0xFF) - bgr[2]);
      }
    // Mean absolute difference per channel: a 1x1 region off by 30 in red only gives 30 / 3 = 10.
    best = std::min(best, sum / (3.0 * rw * rh));
  }
  return best;
}

namespace {

const wchar_t kWineX11Settings[] = L"Software\\Wine\\AppDefaults\\Lumora.exe\\X11 Driver";

}  // namespace

// Sets Wine's per-program X11 Driver value Decorated to N for Lumora.exe before the suite's tests
// start it; when the key cannot be created the setting stays as it was.
void LumoraExeTest::SetUpTestSuite() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kWineX11Settings, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  const wchar_t no[] = L"N";
  // sizeof no counts the terminating null, which REG_SZ data includes.
  RegSetValueExW(key, L"Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>(no), sizeof no);
  RegCloseKey(key);
}

void LumoraExeTest::TearDownTestSuite() {
  // The key is removed again when the suite ends.
  RegDeleteKeyW(HKEY_CURRENT_USER, kWineX11Settings);
}

void LumoraExeTest::TearDown() {
  // The viewer is ended first, so it has gone before the server is stopped; a failed stop is
  // reported with the server's output.
  app.reset();
  if (server) {
    EXPECT_TRUE(server->stop()) << "camserver did not end: " << server->output();
    server.reset();
  }
}

void LumoraExeTest::startCamserver(std::vector<std::string> args, bool files) {
  if (files) {
    // With files the server gets an inbox inside the work folder; otherwise file receiving is
    // turned off.
    args.insert(args.end(), {"--inbox", folder.unix() + "/inbox"});
  } else {
    args.push_back("--no-files");
  }
  // The Linux binary is checked through its Z: path before launching, so a missing build fails
  // with directions instead of a timeout.
  ASSERT_NE(GetFileAttributesW(windowsPathOf(LINUX_CAMSERVER).c_str()), INVALID_FILE_ATTRIBUTES)
      << "no Linux camserver at " LINUX_CAMSERVER
         ": build it first (cmake --build build --target camserver), or give its path in the "
         "cache variable LUMORA_LINUX_CAMSERVER";
  server = std::make_unique<LinuxCamserver>(LINUX_CAMSERVER, folder.unix(), args);
  ASSERT_TRUE(server->started()) << "Wine did not start " LINUX_CAMSERVER;
  // Readiness is read from the server's output text; the files line is waited for only when files
  // were asked for.
  ASSERT_TRUE(server->waitForOutput("listening on 9046", 15s)) << server->output();
  if (files) {
    ASSERT_TRUE(server->waitForOutput("receiving files on 8850", 5s)) << server->output();
  }
}

void LumoraExeTest::startViewer(const std::vector<std::wstring>& args, const std::wstring& title) {
  app = std::make_unique<LumoraApp>(lumoraExe(), folder.windows(), args);
  ASSERT_TRUE(app->started()) << "cannot start " << utf8(lumoraExe());
  // WineStartsSlowly: the first program of a run waits for Wine's desktop and services.
  window = app->waitForWindow(title, 30s);
  ASSERT_TRUE(window) << "no window titled " << utf8(title);
}

RECT LumoraExeTest::videoRect() const {
  // The video control's rectangle in the main window's client coordinates.
  return rectInClient(GetDlgItem(window, kVideoControl), window);
}

bool LumoraExeTest::holdsFrame(int width, int height) const {
  RECT client{};
  GetClientRect(window, &client);
  const RECT video = videoRect();
  // True when the video control sits at the left edge 25 pixels down with exactly the frame's
  // size, and the client area is big enough to hold all of it.
  return video.left == 0 && video.top == 25 && video.right - video.left == width &&
         video.bottom - video.top == height && client.right >= width &&
         client.bottom >= 25 + height;
}

bool LumoraExeTest::pictureShown(int width, int height, double tolerance, int frames) const {
  // Captures the area at (0, 25) of the client area, where holdsFrame expects the video, and
  // compares it with the pattern frames.
  return bestMatch(clientPixels(window, 0, 25, width, height), width, height, frames) < tolerance;
}

HWND LumoraExeTest::waitForBox(std::chrono::milliseconds timeout) const {
  // The main window's own caption is "Lumora" too until the title is set: a box is another
  // dialog window.
  HWND found = nullptr;
  eventually(
      [&] {
        for (HWND w : app->windows())
          if (w != window && className(w) == L"#32770" && windowText(w) == kBoxCaption) found = w;
        return found != nullptr;
      },
      timeout);
  return found;
}

std::string LumoraExeTest::boxText(HWND box) {
  std::string text;
  // A null box gives an empty string.
  if (!box) return text;
  // Each text is quoted and followed by a space: texts Hello and Bye become "Hello" "Bye" with a
  // trailing space, readable in a failure message.
  for (const std::wstring& t : staticTexts(box)) {
    text += '"';
    text += utf8(t);
    text += "\" ";
  }
  return text;
}

namespace {

// The system icon `id` (32515 the warning, 32516 the information icon) drawn at `size` on
// `background`, as 0xRRGGBB pixels, top-down.
std::vector<std::uint32_t> drawnIcon(LPCWSTR id, int size, std::uint32_t background) {
  return drawnPixels(size, size, [&](HDC memory, HDC) {
    RECT all{0, 0, size, size};
    HBRUSH brush =
        CreateSolidBrush(RGB(background >> 16, background >> 8 & 0xFF, background & 0xFF));
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    // The icon is stretched to size x size over the filled background.
    DrawIconEx(memory, 0, 0, LoadIconW(nullptr, id), size, size, 0, nullptr, DI_NORMAL);
    return true;
  });
}

double meanDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  // Mismatched or empty inputs give 255, the largest per-channel difference, so they pass no
  // threshold.
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16})
      sum += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
  return sum / (3.0 * double(a.size()));
}

}  // namespace

void LumoraExeTest::expectWarningWithOk(HWND box) const {
  EXPECT_TRUE(GetDlgItem(box, IDOK)) << "no OK button";
  EXPECT_FALSE(GetDlgItem(box, IDCANCEL)) << "a Cancel button";
  EXPECT_FALSE(GetDlgItem(box, IDYES)) << "a Yes button";
  HWND icon = nullptr;
  // The last static control with the SS_ICON style is taken as the box's icon.
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (_wcsicmp(className(child).c_str(), L"Static") == 0 &&
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      icon = child;
  ASSERT_TRUE(icon) << "the box has no icon";
  const int size = GetSystemMetrics(SM_CXICON);
  double warning = 255, information = 255;
  // WineShowsPaintLate: a box is visible a little before its icon is on the screen.
  eventually(
      [&] {
        const auto shown = clientPixels(icon, 0, 0, size, size);
        if (shown.empty()) return false;
        // The top-left pixel is taken as the box's background, so both reference icons are drawn
        // over the same colour and only the icons themselves differ.
        const std::uint32_t background = shown[0];
        warning = meanDifference(shown, drawnIcon(MAKEINTRESOURCEW(32515), size, background));
        information = meanDifference(shown, drawnIcon(MAKEINTRESOURCEW(32516), size, background));
        // Polling stops once the warning icon is close; the checks after it also require warning
        // to be closer than the information icon.
        return warning < 4.0;
      },
      5s);
  EXPECT_LT(warning, 4.0) << "the icon is not the warning icon";
  EXPECT_LT(warning, information);
}

bool LumoraExeTest::answer(HWND box) const {
  HWND ok = GetDlgItem(box, IDOK);
  if (!ok) return false;
  clickControl(ok);
  // Succeeds when the box is destroyed or hidden within five seconds of the click on OK.
  return eventually([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5s);
}

bool LumoraExeTest::topMost() const {
  return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool LumoraExeTest::chooseFromSystemMenu(const std::vector<WORD>& keys) const {
  // Alt+Space opens the window's system menu; success needs the menu window to appear within five
  // seconds and to close within five seconds after the keys.
  bringToFront(window);
  pressKey(VK_SPACE, true);
  auto menuShown = [&] {
    for (HWND w : app->windows())
      if (className(w) == L"#32768") return true;
    return false;
  };
  if (!eventually(menuShown, 5s)) return false;
  for (WORD key : keys) pressKey(key);
  return eventually([&] { return !menuShown(); }, 5s);
}

namespace {

// The file name field of the Open dialog: the explorer style's combo box (cmb13) holds an edit
// control; the old style has edit control edt1; otherwise the first visible edit control.
HWND fileNameEdit(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, 0x47C))
    if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
  if (HWND edit = GetDlgItem(dialog, 0x480)) return edit;
  HWND found = nullptr;
  // The callback returns FALSE at the first visible edit control, which ends the enumeration.
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        if (_wcsicmp(className(child).c_str(), L"Edit") != 0 || !IsWindowVisible(child))
          return TRUE;
        *reinterpret_cast<HWND*>(data) = child;
        return FALSE;
      },
      LPARAM(&found));
  return found;
}

}  // namespace

void LumoraExeTest::sendFromTheOpenDialog(const std::wstring& path) {
  // The window list is taken before the click so the dialog can be told apart as the new window.
  const auto before = app->windows();
  clickControl(GetDlgItem(window, kSendButton));
  HWND open = app->waitForNewWindow(before);
  ASSERT_TRUE(open) << "no Open dialog";
  EXPECT_EQ(className(open), L"#32770");
  // Above the always-on-top main window: owned by it, or on top itself.
  EXPECT_TRUE(GetWindow(open, GW_OWNER) == window ||
              (GetWindowLongW(open, GWL_EXSTYLE) & WS_EX_TOPMOST))
      << "the Open dialog can be hidden behind the main window";
  HWND edit = nullptr;
  // The field can appear after the dialog itself, so it is polled for.
  ASSERT_TRUE(eventually([&] { return (edit = fileNameEdit(open)) != nullptr; }, 5s))
      << "no file name field in the dialog titled " << utf8(windowText(open)) << " of class "
      << utf8(className(open));
  // WM_SETTEXT fills the field directly, with no typed keys; clicking OK then asks the dialog to
  // take that path.
  SendMessageW(edit, WM_SETTEXT, 0, LPARAM(path.c_str()));
  clickControl(GetDlgItem(open, IDOK));
}

void LumoraExeTest::clickCloseBox() const {
  TITLEBARINFOEX bar{};
  bar.cbSize = sizeof bar;
  SendMessageW(window, WM_GETTITLEBARINFOEX, 0, LPARAM(&bar));
  RECT close = bar.rgrect[5];
  // When the title bar info gives an empty rectangle, the close button's place is computed from
  // the window's frame instead.
  if (IsRectEmpty(&close)) {
    // Where the system draws it: a caption-high square inside the right end of the frame.
    RECT outer{};
    GetWindowRect(window, &outer);
    const int size = GetSystemMetrics(SM_CYCAPTION);
    const int frameX = GetSystemMetrics(SM_CXFIXEDFRAME),
              frameY = GetSystemMetrics(SM_CYFIXEDFRAME);
    close = {outer.right - frameX - size, outer.top + frameY, outer.right - frameX,
             outer.top + frameY + size};
  }
  POINT p{(close.left + close.right) / 2, (close.top + close.bottom) / 2};
  // click takes client coordinates and turns them back into screen ones, so a point above the
  // client area still lands on the caption.
  ScreenToClient(window, &p);
  click(window, p.x, p.y);
}

void LumoraExeTest::expectExitZero() {
  // The viewer must end within ten seconds, and with status zero.
  auto status = app->waitFor(10s);
  ASSERT_TRUE(status.has_value()) << "Lumora.exe did not end";
  EXPECT_EQ(*status, 0u);
}

}  // namespace lumora::testing
