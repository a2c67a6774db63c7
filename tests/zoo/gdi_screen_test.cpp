// The GDI screen backend under Wine on a private X server, against a window of the test's own
// whose every pixel has a known colour.
//
// Wine allowances:
//  - WineShowsPaintLate: Wine draws a window into a surface of its own and hands it to the X
//    server a little later; the test waits until the screen shows the picture before it reads.
//  - WineScreenIsTheXScreen: the screen is the X server's one screen, its size the Xvfb's.
//  - WineCursorRace: a cursor move reported late by the X server may undo a later
//    SetCursorPos (see the click below).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "zoo/core/board_search.h"
#include "zoo/core/tiles.h"
#include "zoo/platform/win32/gdi_screen.h"

namespace zoo {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 640, kScreenHeight = 480;  // the Xvfb of add_wine_test
constexpr int kLeft = 200, kTop = 150, kWidth = 300, kHeight = 300;
// The board origin inside the window: the signature's bottom-right pixel.
constexpr int kOriginX = kLeft + 20, kOriginY = kTop + 20;

// Every pixel of the window differs from its neighbours in all three channels.
Rgb patternAt(int x, int y) {
  return {(x * 7 + y) & 0xFF, (y * 5 + x * 3) & 0xFF, (x * 11 + y * 13) & 0xFF};
}

// What the test window shows at screen point (x, y): the pattern, the signature, tile 4 at
// cell (0, 0).
Rgb shownAt(int x, int y) {
  const int sx = x - (kOriginX - 1), sy = y - (kOriginY - 1);
  if (sx >= 0 && sx < 2 && sy >= 0 && sy < 2) return sx == sy ? kSignatureA : kSignatureB;
  const TileDetector& four = kTileDetectors[3];
  if (x == kOriginX + four.dx && y == kOriginY + four.dy) return four.first;
  return patternAt(x, y);
}

Color expectedAt(int x, int y) {
  Rgb c = shownAt(x, y);
  return makeColor(c.red, c.green, c.blue);
}

// A borderless window at a fixed screen place on a thread of its own; records its clicks.
class TestWindow {
 public:
  TestWindow() : thread_([this] { run(); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return window_ != nullptr || failed_; });
  }
  ~TestWindow() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  bool ok() const { return window_ != nullptr; }

  std::vector<std::string> clicks() {
    std::lock_guard lock(mutex_);
    return clicks_;
  }
  bool waitForClicks(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return clicks_.size() >= n; });
  }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        self->paint(dc);
        EndPaint(hwnd, &paint);
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP: {
        std::lock_guard lock(self->mutex_);
        std::ostringstream line;
        line << (message == WM_LBUTTONDOWN ? "down " : "up ") << kLeft + short(LOWORD(l)) << ","
             << kTop + short(HIWORD(l));
        self->clicks_.push_back(line.str());
        self->changed_.notify_all();
        return 0;
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, w, l);
  }

  void paint(HDC dc) {
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        Rgb c = shownAt(kLeft + x, kTop + y);
        pixels[std::size_t(y) * kWidth + x] = std::uint32_t(c.red) << 16 | c.green << 8 | c.blue;
      }
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels.data(), &info,
                      DIB_RGB_COLORS);
  }

  void run() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZooGdiScreenTest";
    RegisterClassW(&windowClass);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, L"ZooGdiScreenTest", L"", WS_POPUP, kLeft, kTop,
                                kWidth, kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
    {
      std::lock_guard lock(mutex_);
      if (!hwnd) {
        failed_ = true;
        changed_.notify_all();
        return;
      }
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(this));
      ShowWindow(hwnd, SW_SHOW);
      UpdateWindow(hwnd);
      window_ = hwnd;
      changed_.notify_all();
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  HWND window_ = nullptr;
  bool failed_ = false;
  std::vector<std::string> clicks_;
  std::thread thread_;
};

class GdiScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.ok());
    std::string error;
    screen_ = GdiScreen::open(error);
    ASSERT_TRUE(screen_) << error;
    // WineShowsPaintLate: wait until the picture is on the screen.
    bool shown = false;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !shown && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
      shown = screen_->getPixel(kLeft + 1, kTop + 1) == expectedAt(kLeft + 1, kTop + 1) &&
              screen_->getPixel(kLeft + kWidth - 1, kTop + kHeight - 1) ==
                  expectedAt(kLeft + kWidth - 1, kTop + kHeight - 1);
    ASSERT_TRUE(shown) << "the test window never appeared on the screen";
  }

  TestWindow window_;
  std::unique_ptr<GdiScreen> screen_;
};

TEST_F(GdiScreenTest, PixelsInColorrefLayoutWithAndWithoutABatch) {
  // A block of the window across the signature: every pixel by GetPixel, then from one copy.
  const ScreenRect area{kOriginX - 10, kOriginY - 10, 48, 40};
  std::vector<Color> single;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      single.push_back(screen_->getPixel(x, y));
      ASSERT_EQ(single.back(), expectedAt(x, y)) << "GetPixel at " << x << "," << y;
    }
  screen_->beginBatch(area);
  ASSERT_TRUE(screen_->batchCopied());
  std::size_t i = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x)
      ASSERT_EQ(screen_->getPixel(x, y), single[i++]) << "batch at " << x << "," << y;
  // A point outside the batch's area is read on its own.
  EXPECT_EQ(screen_->getPixel(kLeft + 250, kTop + 250), expectedAt(kLeft + 250, kTop + 250));
  screen_->endBatch();
  EXPECT_FALSE(screen_->batchCopied());
}

TEST_F(GdiScreenTest, PointsOffTheScreenReadAsInvalid) {
  const std::pair<int, int> off[] = {
      {-1, 0}, {0, -1}, {kScreenWidth, 10}, {10, kScreenHeight}, {100000, 5}};
  for (auto [x, y] : off) EXPECT_EQ(screen_->getPixel(x, y), kInvalidColor) << x << "," << y;
  // A batch that reaches past the bottom-right corner: the part on the screen still reads.
  screen_->beginBatch({600, 440, 100, 100});
  EXPECT_EQ(screen_->getPixel(699, 500), kInvalidColor);
  EXPECT_NE(screen_->getPixel(639, 479), kInvalidColor);
  EXPECT_EQ(screen_->getPixel(640, 479), kInvalidColor);
  EXPECT_EQ(screen_->getPixel(639, 480), kInvalidColor);
  screen_->endBatch();
  // One that reaches past the top-left corner, over the window's pixels.
  screen_->beginBatch({-20, -20, kLeft + 40, kTop + 40});
  EXPECT_EQ(screen_->getPixel(-1, 5), kInvalidColor);
  EXPECT_EQ(screen_->getPixel(kLeft + 5, kTop + 5), expectedAt(kLeft + 5, kTop + 5));
  screen_->endBatch();
  // One entirely off the screen.
  screen_->beginBatch({-50, -50, 20, 20});
  EXPECT_EQ(screen_->getPixel(-40, -40), kInvalidColor);
  screen_->endBatch();
}

TEST_F(GdiScreenTest, SearchReadAndClickThroughTheBackend) {
  std::ostringstream out;
  auto origin = findBoard(*screen_, out);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->x, kOriginX);
  EXPECT_EQ(origin->y, kOriginY);
  // The search put the cursor on the origin.
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, kOriginX);
  EXPECT_EQ(cursor.y, kOriginY);

  readBoard(*screen_, origin->x, origin->y);
  EXPECT_EQ(board[0][0], 4);

  // A click on cell (2, 1): the window sees the press, then the release, at the cell centre.
  // WineCursorRace: the window's thread turns the X server's report of the search's cursor
  // move into a cursor move of its own when it gets to it, which may be after the next
  // SetCursorPos; the test lets it get there first.
  std::this_thread::sleep_for(300ms);
  screen_->setCursorPos(kOriginX + 34 * 2 + 15, kOriginY + 34 * 1 + 15);
  screen_->leftButtonDown();
  screen_->leftButtonUp();
  ASSERT_TRUE(window_.waitForClicks(2, 5s));
  const std::string at = std::to_string(kOriginX + 83) + "," + std::to_string(kOriginY + 49);
  EXPECT_EQ(window_.clicks(), (std::vector<std::string>{"down " + at, "up " + at}));
}

// The pointer where SetCursorPos (the person's mouse, here this test) put it, with the monitor
// it is on: the whole screen of the test's desktop.
TEST_F(GdiScreenTest, PointerReadsWhereTheCursorIsWithItsMonitor) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  const POINT points[] = {
      {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {123, 45}};
  for (POINT p : points) {
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    auto reading = screen_->pointer();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->x, p.x);
    EXPECT_EQ(reading->y, p.y);
    EXPECT_EQ(reading->screen.x, 0);
    EXPECT_EQ(reading->screen.y, 0);
    EXPECT_EQ(reading->screen.width, width);
    EXPECT_EQ(reading->screen.height, height);
  }
  // Past the screen's edge the cursor stops at it.
  ASSERT_TRUE(SetCursorPos(width + 50, -30));
  auto reading = screen_->pointer();
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->x, width - 1);
  EXPECT_EQ(reading->y, 0);
}

}  // namespace
}  // namespace zoo
