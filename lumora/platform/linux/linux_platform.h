// The Linux platform set put together: the POSIX backends (sockets, files, the snapshot folder in
// the working directory, the trace on standard error) and the codec chain of linux_codec_chain.h;
// plus the few process-level pieces the Qt main needs (the program's file name, the stop
// signals).
#pragma once

#include <string>

#include "lumora/core/platform_set.h"

namespace lumora {

PlatformSet makeLinuxPlatformSet();

// The file name of the program from argv[0]: what follows the last '/'; "Lumora" for null.
std::string programFileName(const char* argv0);

// SIGINT and SIGTERM, turned into a readable byte on a pipe for the event loop to watch.
// One at a time; the handlers stay installed after it ends and then do nothing.
class StopSignalPipe {
 public:
  StopSignalPipe();
  ~StopSignalPipe();
  StopSignalPipe(const StopSignalPipe&) = delete;
  StopSignalPipe& operator=(const StopSignalPipe&) = delete;

  // False when the pipe could not be made.
  bool valid() const { return readFd_ >= 0; }
  // Readable after a stop signal.
  int readFd() const { return readFd_; }
  // Empties the pipe after a signal was seen.
  void drain();

 private:
  int readFd_ = -1;
};

}  // namespace lumora
