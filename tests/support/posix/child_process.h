// A child process for end-to-end tests: started with an argument vector and extra environment,
// its standard output and error captured in files, killed and reaped when the object goes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with argv; env entries are "NAME=value" added to the environment,
  // or a bare "NAME" taken out of it.
  ChildProcess(std::vector<std::string> argv, std::vector<std::string> env = {},
               std::string workingDir = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  // Sends a signal; does nothing once the child has been reaped.
  void signal(int sig);
  // Waits up to `timeout` for the child to end; its raw wait status, or nothing on time-out.
  std::optional<int> waitFor(std::chrono::milliseconds timeout);
  bool running();

  // Everything the child wrote so far.
  std::string stdoutText() const;
  std::string stderrText() const;

  // Polls stdout until `needle` appears in it (true) or the time runs out (false).
  bool waitForOutput(const std::string& needle, std::chrono::milliseconds timeout);

 private:
  int pid_ = -1;
  std::optional<int> status_;
  std::string outPath_;
  std::string errPath_;
};

// Exit code of a wait status, or -1 when the child did not exit normally.
int exitCode(int waitStatus);

}  // namespace testsupport
