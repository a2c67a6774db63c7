// The Linux camserver of the Linux build, run from a Windows test under Wine. Wine starts a
// Unix program given by its Unix path, but hands back no process handle, and gives it no pipe
// for its standard input; so camserver runs under bash, which first connects to a loopback
// socket of this object and ends camserver when that connection closes (when the object goes,
// or the test process dies), and says so on the output it shares with camserver.
#pragma once

#include <windows.h>
#include <winsock2.h>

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

  bool started() const { return keepAlive_ != INVALID_SOCKET; }
  // Waits until camserver's output holds `needle`.
  bool waitForOutput(const std::string& needle, std::chrono::milliseconds timeout) const;
  std::string output() const;
  // Ends camserver and waits until it has gone (its ports are free again).
  bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  bool winsock_ = false;
  SOCKET keepAlive_ = INVALID_SOCKET;  // camserver runs while the shell's connection is open
  std::wstring outputPath_;
};

// The Windows path Wine gives a Unix path (drive Z: is the Unix root).
std::wstring windowsPathOf(const std::string& unixPath);

}  // namespace lumora::testing
