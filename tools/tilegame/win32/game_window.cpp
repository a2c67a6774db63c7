/*
 * Runs the game's Win32 window: shows the picture and queues mouse presses. State owns the window
 * handle, a top-down 32-bit copy of the picture and the event queue. procedure finds State through
 * GWLP_USERDATA, paints on WM_PAINT, queues button presses and turns WM_CLOSE into the closed
 * flag. open registers the class and creates a topmost popup that does not take focus. waitEvent
 * pumps messages until a press is queued or the window closes. stopFromAnyThread posts WM_CLOSE to
 * the handle kept in openWindow.
 */
#include "tools/tilegame/win32/game_window.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <vector>

namespace tilegame {
namespace {

constexpr wchar_t kClassName[] = L"TilegameWindow";
// Written by open and cleared by ~State, and read by stopFromAnyThread from another thread, hence
// atomic. It holds only the most recently opened window.
std::atomic<HWND> openWindow{nullptr};

}  // namespace

struct GameWindow::State {
  HWND window = nullptr;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB rows from the top: a 32-bit top-down DIB
  std::deque<WindowEvent> events;
  bool closed = false;

  // openWindow is cleared before the window is destroyed.
  ~State() {
    openWindow.store(nullptr);
    if (window) DestroyWindow(window);
  }

  void paint(HDC dc) const {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes a top-down bitmap, so row 0 is the picture's top row. A 32-bit
    // BI_RGB pixel read as a DWORD is 0x00RRGGBB, the same layout as Image.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), pixels.data(),
                      &info, DIB_RGB_COLORS);
  }

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    // Messages that arrive before open stores the State pointer, such as those sent during
    // CreateWindowExW, go to the default procedure.
    auto* s = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!s) return DefWindowProcW(hwnd, message, w, l);
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        s->paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;  // the picture covers the whole window
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;  // a click is a move of the game, not a change of focus
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        // Casting to short keeps negative coordinates negative, as GET_X_LPARAM does.
        s->events.push_back({message == WM_LBUTTONDOWN ? WindowEvent::Kind::LeftPress
                                                       : WindowEvent::Kind::RightPress,
                             short(LOWORD(l)), short(HIWORD(l))});
        return 0;
      case WM_CLOSE:
        // The window is not destroyed here: waitEvent sees closed and returns nothing, and ~State
        // destroys the window.
        s->closed = true;
        return 0;
    }
    return DefWindowProcW(hwnd, message, w, l);
  }
};

GameWindow::GameWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
GameWindow::~GameWindow() = default;

std::unique_ptr<GameWindow> GameWindow::open(int left, int top, int width, int height,
                                             std::string& error) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = State::procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = kClassName;
  // A class already registered by an earlier open in this process is accepted.
  if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  auto s = std::make_unique<State>();
  s->width = width;
  s->height = height;
  s->pixels.assign(std::size_t(width) * std::size_t(height), 0);
  // WS_POPUP has no frame or caption, so the given rectangle is the client area and picture pixel
  // (x, y) sits at screen point (left + x, top + y). WS_EX_TOOLWINDOW keeps the window off the
  // taskbar.
  s->window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"tilegame", WS_POPUP,
                              left, top, width, height, nullptr, nullptr, instance, nullptr);
  if (!s->window) {
    error = "cannot create the window (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  // Set before ShowWindow, so the paint that follows finds its State.
  SetWindowLongPtrW(s->window, GWLP_USERDATA, LONG_PTR(s.get()));
  ShowWindow(s->window, SW_SHOWNOACTIVATE);
  openWindow.store(s->window);
  return std::unique_ptr<GameWindow>(new GameWindow(std::move(s)));
}

void GameWindow::show(const Image& picture) {
  State& s = *state_;
  // Copies only where the picture and the window overlap; any other pixels keep their earlier
  // values.
  for (int y = 0; y < s.height && y < picture.height(); ++y)
    for (int x = 0; x < s.width && x < picture.width(); ++x)
      s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)] = picture.pixel(x, y);
  HDC dc = GetDC(s.window);
  s.paint(dc);
  ReleaseDC(s.window, dc);
  // ValidateRect stops Windows from sending another WM_PAINT for pixels just painted. GdiFlush
  // sends any batched GDI calls before returning, so the picture is on screen before the caller
  // logs it.
  ValidateRect(s.window, nullptr);
  GdiFlush();
}

std::optional<WindowEvent> GameWindow::waitEvent() {
  State& s = *state_;
  // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the wait as closed. Once
  // closed, events still queued are not returned.
  while (s.events.empty() && !s.closed) {
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0)
      s.closed = true;
    else
      DispatchMessageW(&message);
  }
  if (s.closed) return std::nullopt;
  WindowEvent event = s.events.front();
  s.events.pop_front();
  return event;
}

void GameWindow::stopFromAnyThread() {
  // PostMessageW only queues WM_CLOSE. It is handled on the window's own thread inside waitEvent's
  // message loop, which then returns nothing.
  if (HWND w = openWindow.load()) PostMessageW(w, WM_CLOSE, 0, 0);
}

}  // namespace tilegame
