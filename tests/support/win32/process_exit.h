// The exit status of a child process that a Windows test started.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

namespace testsupport {

// Waits up to `timeout` for `process` to end; its exit status then, kept in `status` so that
// later calls answer at once. Nothing while it runs.
inline std::optional<DWORD> waitForExit(HANDLE process, std::chrono::milliseconds timeout,
                                        std::optional<DWORD>& status) {
  if (status || !process) return status;
  if (WaitForSingleObject(process, DWORD(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  status = code;
  return status;
}

}  // namespace testsupport
