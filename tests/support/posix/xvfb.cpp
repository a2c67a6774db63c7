/*
 * Starts Xvfb with -displayfd pointed at a pipe's write end, then reads the display number it
 * writes there up to a newline, waiting up to 10 s for each byte; if nothing arrives, the name
 * stays empty and ok() is false.
 */
#include "xvfb.h"

#include <poll.h>
#include <unistd.h>

#include <string>

#include "child_process.h"

namespace testsupport {

XvfbDisplay::XvfbDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                               "0", screen, "-nolisten", "tcp", "-noreset", "+extension", "XTEST"});
  // Closing the parent's write end lets the read see end of file if the server exits without
  // writing.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() = default;

}  // namespace testsupport
