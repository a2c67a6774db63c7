/*
 * Starts the viewer program for end-to-end tests and drives it as a person would. LumoraApp owns
 * the process handle from CreateProcessW, reads its exit status through waitForExit, and finds its
 * visible top-level windows by their owning process id. The free functions read window texts,
 * capture screen pixels into 0xRRGGBB buffers through a DIB section, write files and BMP
 * screenshots, and send real mouse and key input with SendInput. Every wait helper polls through
 * eventually, so a test calls it after the action that should open a window or dialog.
 */
#include "lumora_app.h"

#include <algorithm>
#include <thread>

#include "process_exit.h"

namespace lumora::testing {

// The condition is checked once more after the deadline, so one that becomes true during the last
// sleep still counts, and a zero timeout still tests it once.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

LumoraApp::LumoraApp(const std::wstring& program, const std::wstring& folder,
                     const std::vector<std::wstring>& args) {
  // The program path is quoted so a folder with spaces stays one argument; the args are appended
  // as given, unquoted, so an argument with spaces must carry its own quotes.
  std::wstring commandLine = L"\"" + program + L"\"";
  for (const std::wstring& a : args) commandLine += L" " + a;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Handles are not inherited and the child starts in `folder`; on failure process_ stays null and
  // started() is false.
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.c_str(), &startup, &info)) {
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
}

LumoraApp::~LumoraApp() {
  if (!process_) return;
  // A program that has not exited yet is terminated with code 99 and given up to five seconds to
  // go before its handle is closed.
  if (!waitFor(0ms)) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

bool LumoraApp::running() {
  return process_ && !waitFor(0ms);
}

std::optional<DWORD> LumoraApp::waitFor(std::chrono::milliseconds timeout) {
  // waitForExit is handed exitCode_ together with the handle; running() passes a zero timeout to
  // poll without waiting.
  return testsupport::waitForExit(process_, timeout, exitCode_);
}

std::vector<HWND> LumoraApp::windows() const {
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{id_, {}};
  // EnumWindows visits top-level windows only; the callback keeps the visible ones whose owning
  // process id is this program's and returns TRUE so that every window is visited.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s.process && IsWindowVisible(window)) s.found.push_back(window);
        return TRUE;
      },
      LPARAM(&search));
  return search.found;
}

HWND LumoraApp::windowTitled(const std::wstring& title) const {
  // The first window whose text equals the title is returned; null when none matches.
  for (HWND w : windows())
    if (windowText(w) == title) return w;
  return nullptr;
}

HWND LumoraApp::waitForWindow(const std::wstring& title, std::chrono::milliseconds timeout) const {
  HWND found = nullptr;
  // The lambda stores each lookup in found, so the window of the last try, or null after the
  // timeout, is returned.
  eventually([&] { return (found = windowTitled(title)) != nullptr; }, timeout);
  return found;
}

HWND LumoraApp::waitForNewWindow(const std::vector<HWND>& before,
                                 std::chrono::milliseconds timeout) const {
  HWND found = nullptr;
  eventually(
      [&] {
        // When several new windows have appeared, the last one enumerated is kept.
        for (HWND w : windows())
          if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
        return found != nullptr;
      },
      timeout);
  return found;
}

std::vector<std::uint8_t> readWholeFile(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  // Read and write sharing lets a file still open for writing elsewhere be read; a file that
  // cannot be opened gives an empty vector, the same as an empty file.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  std::uint8_t buffer[65536];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  CloseHandle(f);
  return bytes;
}

bool writeWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  // CREATE_ALWAYS truncates an existing file; each write is at most 1 MiB so its count fits the
  // DWORD that WriteFile takes.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  bool ok = true;
  // A write of zero bytes also counts as failure, so the loop cannot spin; the result is false
  // when any write or the closing fails.
  while (ok && done < bytes.size()) {
    DWORD n = 0;
    ok = WriteFile(f, bytes.data() + done,
                   DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 20)), &n, nullptr) &&
         n > 0;
    done += n;
  }
  return CloseHandle(f) && ok;
}

std::wstring windowText(HWND window) {
  // Text beyond 511 characters is cut off; a hung window or the two-second timeout leaves the
  // buffer empty.
  wchar_t text[512] = {};
  // WM_GETTEXT reads another process's window text as well (GetWindowText does not).
  SendMessageTimeoutW(window, WM_GETTEXT, 512, LPARAM(text), SMTO_ABORTIFHUNG, 2000, nullptr);
  return text;
}

std::string utf8(const std::wstring& text) {
  // The first call measures the UTF-8 length and the second fills the string; since the length
  // passed excludes a terminator, out holds no trailing null.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring className(HWND window) {
  wchar_t name[128] = {};
  // Names longer than 127 characters are truncated.
  GetClassNameW(window, name, 128);
  return name;
}

std::vector<std::wstring> staticTexts(HWND dialog) {
  std::vector<std::wstring> texts;
  // Only direct children are visited, in Z order; the class comparison ignores case.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (_wcsicmp(className(child).c_str(), L"Static") == 0) texts.push_back(windowText(child));
  return texts;
}

RECT rectInClient(HWND window, HWND parent) {
  RECT r{};
  GetWindowRect(window, &r);
  // Maps both corners of the screen rectangle, as two POINTs, into the parent's client
  // coordinates.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<std::uint32_t> drawnPixels(int width, int height,
                                       const std::function<bool(HDC, HDC)>& draw) {
  std::vector<std::uint32_t> out;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // With 32 bits per pixel each pixel is one uint32 in B, G, R, unused byte order, which read on
  // little-endian x86 is 0x00RRGGBB.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (draw(memory, screen)) {
      // Batched GDI drawing is flushed so it has reached the DIB bits before they are read
      // directly.
      GdiFlush();
      const auto* p = static_cast<const std::uint32_t*>(bits);
      out.assign(p, p + std::size_t(width) * std::size_t(height));
      // The unused top byte is cleared so comparisons see colour only.
      for (auto& v : out) v &= 0xFFFFFF;
    }
    // The earlier bitmap is selected back before deletion, since GDI does not delete a bitmap
    // still selected into a DC.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out;
}

std::vector<std::uint32_t> clientPixels(HWND window, int x, int y, int width, int height) {
  POINT origin{x, y};
  // An empty vector when the point cannot be converted or the size is not positive.
  if (!ClientToScreen(window, &origin) || width <= 0 || height <= 0) return {};
  return drawnPixels(width, height, [&](HDC memory, HDC screen) {
    return BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0;
  });
}

bool saveScreen(const std::wstring& path) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HWND desktop = GetDesktopWindow();
  auto pixels = clientPixels(desktop, 0, 0, width, height);
  if (pixels.empty()) return false;
  // BMP rows are padded to a multiple of four bytes: a width of 1025 gives 3075 bytes, rounded up
  // to 3076.
  const DWORD rowBytes = (DWORD(width) * 3 + 3) & ~3u;
  const DWORD imageBytes = rowBytes * DWORD(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + imageBytes;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  // A positive height makes the file bottom-up, so screen row y is written to file row height - 1
  // - y.
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = imageBytes;
  std::vector<std::uint8_t> image(imageBytes, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      std::uint8_t* bgr =
          image.data() + std::size_t(height - 1 - y) * rowBytes + std::size_t(x) * 3;
      bgr[0] = std::uint8_t(p);
      bgr[1] = std::uint8_t(p >> 8);
      bgr[2] = std::uint8_t(p >> 16);
    }
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Writing stops at the first failed write and leaves a partial file in place.
  bool ok = WriteFile(f, &file, sizeof file, &written, nullptr) &&
            WriteFile(f, &header, sizeof header, &written, nullptr) &&
            WriteFile(f, image.data(), imageBytes, &written, nullptr);
  CloseHandle(f);
  return ok;
}

namespace {

void mouseButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

}  // namespace

void click(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  // WineCursorRace: the pointer's new place reaches Wine's X11 driver a little after the call;
  // a pause before the button keeps the click on the point.
  std::this_thread::sleep_for(150ms);
  // Press and release go as separate inputs with a pause between, so each is seen as its own
  // event.
  mouseButton(MOUSEEVENTF_LEFTDOWN);
  std::this_thread::sleep_for(50ms);
  mouseButton(MOUSEEVENTF_LEFTUP);
}

void doubleClick(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  std::this_thread::sleep_for(150ms);  // WineCursorRace, as for click()
  // Two press-release pairs with 30 ms pauses, all sent after the one cursor move.
  for (int i = 0; i < 2; ++i) {
    mouseButton(MOUSEEVENTF_LEFTDOWN);
    std::this_thread::sleep_for(30ms);
    mouseButton(MOUSEEVENTF_LEFTUP);
    std::this_thread::sleep_for(30ms);
  }
}

void clickControl(HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  // Clicks the middle of the control's client rectangle.
  click(control, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void bringToFront(HWND window) {
  SetForegroundWindow(window);
  std::this_thread::sleep_for(100ms);
}

void pressKey(WORD virtualKey, bool alt) {
  std::vector<INPUT> inputs;
  auto key = [&](WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  // Alt goes down before and up after the key, so the key arrives as Alt plus key; each input is
  // sent on its own with 30 ms between.
  if (alt) key(VK_MENU, false);
  key(virtualKey, false);
  key(virtualKey, true);
  if (alt) key(VK_MENU, true);
  for (INPUT& input : inputs) {
    SendInput(1, &input, sizeof input);
    std::this_thread::sleep_for(30ms);
  }
}

}  // namespace lumora::testing
