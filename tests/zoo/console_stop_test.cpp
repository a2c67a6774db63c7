// The console-control stop under Wine: a Ctrl+C on the program's own console ends the pause in
// progress and every later one, and leaves the program running to finish its output.
//
// Wine allowance WineBareConsole: a program that Wine starts without a terminal has a console
// that takes no control events, so the test makes a console of its own first.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <thread>

#include "zoo/platform/win32/console_stop.h"

namespace zoo {
namespace {

using namespace std::chrono_literals;

TEST(ConsoleStop, PausesUntilCtrlCThenNoMore) {
  if (!GetConsoleWindow()) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    if (HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
  }
  ConsoleStop stop;
  EXPECT_TRUE(stop.sleep(10));
  EXPECT_EQ(stop.exitStatus(), 0);

  // A pause of a minute, cut short by Ctrl+C. Without the handler, Ctrl+C would end this
  // program (the default handler's ExitProcess).
  auto pause = std::async(std::launch::async, [&] { return stop.sleep(60000); });
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_EQ(pause.wait_for(10s), std::future_status::ready) << "the pause was not cut short";
  EXPECT_FALSE(pause.get());
  EXPECT_FALSE(stop.sleep(60000));  // at once: the stop stays
  EXPECT_EQ(stop.exitStatus(), int(STATUS_CONTROL_C_EXIT));
}

}  // namespace
}  // namespace zoo
