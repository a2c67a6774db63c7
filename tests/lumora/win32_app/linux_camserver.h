// The Linux camserver of the Linux build, run from a Windows test under Wine. Wine starts a
// Unix program given by its Unix path, but hands back no process handle; so camserver runs under
// /bin/sh, which ends it when this object closes its end of the shell's standard input (also
// when the test process dies), and says so on the output it shares with camserver.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumora::testing {

class LinuxCamserver {
 public:
  // `camserver` and `unixFolder` are Unix paths; camserver's output goes to a file in the folder.
  LinuxCamserver(const std::string& camserver, const std::string& unixFolder,
                 const std::vector<std::string>& args);
  ~LinuxCamserver();
  LinuxCamserver(const LinuxCamserver&) = delete;
  LinuxCamserver& operator=(const LinuxCamserver&) = delete;

  bool started() const { return input_ != nullptr; }
  // Waits until camserver's output holds `needle`.
  bool waitForOutput(const std::string& needle, std::chrono::milliseconds timeout) const;
  std::string output() const;
  // Ends camserver and waits until it has gone (its ports are free again).
  bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  HANDLE input_ = nullptr;  // the write end of the shell's standard input
  std::wstring outputPath_;
};

// The Windows path Wine gives a Unix path (drive Z: is the Unix root).
std::wstring windowsPathOf(const std::string& unixPath);

}  // namespace lumora::testing
