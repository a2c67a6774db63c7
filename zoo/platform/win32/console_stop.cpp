#include "zoo/platform/win32/console_stop.h"

#include <windows.h>

#include <atomic>

namespace zoo {
namespace {

// Manual-reset and never closed: the handler may run on its own thread until the process ends.
HANDLE stopEvent = nullptr;
std::atomic<bool> stopped{false};

BOOL WINAPI onConsoleControl(DWORD type) {
  stopped.store(true);
  SetEvent(stopEvent);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // Returning lets the system end the process at once; main ends it first (ExitProcess
    // takes this thread with it), and the system's own time-out bounds the wait.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

ConsoleStop::ConsoleStop() {
  if (!stopEvent) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

ConsoleStop::~ConsoleStop() {
  SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

bool ConsoleStop::sleep(int milliseconds) {
  if (stopped.load()) return false;
  if (!stopEvent) {  // no event to wait on: a plain pause, the stop seen after it
    Sleep(DWORD(milliseconds));
    return !stopped.load();
  }
  return WaitForSingleObject(stopEvent, DWORD(milliseconds)) == WAIT_TIMEOUT;
}

int ConsoleStop::exitStatus() const {
  return stopped.load() ? int(STATUS_CONTROL_C_EXIT) : 0;
}

}  // namespace zoo
