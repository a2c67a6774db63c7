// Lumora.exe started by a test as a person starts it, and its windows as a person meets them:
// found by title among the program's own top-level windows, read from the screen, driven with
// real mouse clicks and keys.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora::testing {

using namespace std::chrono_literals;

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

class LumoraApp {
 public:
  // Starts `program` in `folder` with `args`.
  LumoraApp(const std::wstring& program, const std::wstring& folder,
            const std::vector<std::wstring>& args = {});
  ~LumoraApp();  // a program still running is killed
  LumoraApp(const LumoraApp&) = delete;
  LumoraApp& operator=(const LumoraApp&) = delete;

  bool started() const { return process_ != nullptr; }
  bool running();
  // The exit status once it has ended within `timeout`.
  std::optional<DWORD> waitFor(std::chrono::milliseconds timeout);

  // The program's visible top-level windows, and the one titled `title`.
  std::vector<HWND> windows() const;
  HWND windowTitled(const std::wstring& title) const;
  HWND waitForWindow(const std::wstring& title, std::chrono::milliseconds timeout = 20s) const;
  // A visible window of the program that is not in `before` (a dialog that has just opened).
  HWND waitForNewWindow(const std::vector<HWND>& before,
                        std::chrono::milliseconds timeout = 10s) const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  std::optional<DWORD> exitCode_;
};

// A file's bytes, and a file written whole (wide paths, so any name works); false on an error.
std::vector<std::uint8_t> readWholeFile(const std::wstring& path);
bool writeWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes);

std::wstring windowText(HWND window);
std::string utf8(const std::wstring& text);
std::wstring className(HWND window);
// The texts of a dialog's static controls, in order (a message box's message among them).
std::vector<std::wstring> staticTexts(HWND dialog);
// The rectangle of a window in the client coordinates of `parent`.
RECT rectInClient(HWND window, HWND parent);

// Screen pixels as 0xRRGGBB, top-down, of `width` x `height` at (`x`, `y`) of the client area.
std::vector<std::uint32_t> clientPixels(HWND window, int x, int y, int width, int height);
// What `draw` paints (true when it did) on a width x height bitmap of the screen's kind, given
// that bitmap's memory DC and the screen's DC: 0xRRGGBB pixels, top-down.
std::vector<std::uint32_t> drawnPixels(int width, int height,
                                       const std::function<bool(HDC, HDC)>& draw);
// The whole screen, as a 24-bit BMP file.
bool saveScreen(const std::wstring& path);

// Real input: a left click at a point of a window's client area, a click in the middle of a
// control, a key pressed and released (with Alt held when asked) for the foreground window.
void click(HWND window, int x, int y);
void clickControl(HWND control);
// Two clicks at one point, as quick as a person's double click.
void doubleClick(HWND window, int x, int y);
void bringToFront(HWND window);
void pressKey(WORD virtualKey, bool alt = false);

}  // namespace lumora::testing
