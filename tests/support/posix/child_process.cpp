/*
 * Runs a child by fork and execve with a merged environment, sending its standard output and error
 * into two temporary files that the parent rereads whole on each query and deletes at destruction.
 * The end of the child is learned by polling waitpid without blocking; the first status reaped is
 * kept in status_, after which signal and the destructor leave the pid alone.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

std::string tempPath(const char* tag) {
  // mkstemp swaps the six X's for a unique suffix and creates the file, so the path exists before
  // fork and the child can open it without O_CREAT.
  std::string pattern = std::string("/tmp/child-") + tag + "-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> env,
                           std::string workingDir)
    : outPath_(tempPath("out")), errPath_(tempPath("err")) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (auto& extra : env) {
    // "NAME=value" sets NAME; a bare "NAME" takes NAME away.
    const bool unset = extra.find('=') == std::string::npos;
    // The name keeps its '=', so removing "FOO" leaves "FOOBAR=1" alone; for "A=1=2" the first '='
    // gives "A=".
    auto name = unset ? extra + "=" : extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
    if (!unset) environment.push_back(extra);
  }
  // The pointers are built before fork, so the child only has to redirect, detach and exec.
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    int out = open(outPath_.c_str(), O_WRONLY | O_TRUNC);
    int err = open(errPath_.c_str(), O_WRONLY | O_TRUNC);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A group of its own, so signals sent to the test's process group do not reach the child.
    setpgid(0, 0);
    // A test that dies (a crash, a time-out kill) takes its children with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // 126 and 127 follow the shell's codes for a command that could not start or was not found.
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  unlink(outPath_.c_str());
  unlink(errPath_.c_str());
}

void ChildProcess::signal(int sig) {
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = st;
      return status_;
    }
    // A zero timeout still makes one waitpid check, which running() relies on.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ChildProcess::running() {
  return !waitFor(std::chrono::milliseconds(0)).has_value();
}

std::string ChildProcess::stdoutText() const {
  return readFile(outPath_);
}
std::string ChildProcess::stderrText() const {
  return readFile(errPath_);
}

bool ChildProcess::waitForOutput(const std::string& needle, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (stdoutText().find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last read after the deadline, so output written during the final sleep still counts.
  return stdoutText().find(needle) != std::string::npos;
}

int exitCode(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

}  // namespace testsupport
