/*
 * Assembles the Linux PlatformSet from the POSIX backends and the codec chain, with factories as
 * lambdas so each backend is made only when asked. StopSignalPipe points SIGINT and SIGTERM at a
 * handler that writes one byte through a process-wide atomic descriptor. The owner watches
 * readFd() and calls drain() once it becomes readable.
 */
#include "lumora/platform/linux/linux_platform.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "lumora/platform/linux/linux_codec_chain.h"
#include "lumora/platform/posix/posix_file_source.h"
#include "lumora/platform/posix/snapshot_folder.h"
#include "lumora/platform/posix/stderr_trace_sink.h"
#include "lumora/platform/posix/tcp_network.h"
#include "lumora/platform/posix/tcp_outbound.h"

namespace lumora {
namespace {

// Checks only that an IPv4 TCP socket can be made, and closes it at once.
bool startSocketSupport() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::atomic<int> stopSignalWriteFd{-1};

void onStopSignal(int) {
  int fd = stopSignalWriteFd.load();
  if (fd < 0) return;
  char c = 1;
  // The write end is non-blocking, so a full pipe drops the byte instead of stalling the handler.
  // One pending byte is enough to wake the reader.
  [[maybe_unused]] auto ignored = ::write(fd, &c, 1);
}

unsigned processorsToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the processors this process may run on. hardware_concurrency is
  // used when the call fails.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

}  // namespace

PlatformSet makeLinuxPlatformSet() {
  PlatformSet set;
  set.startSockets = startSocketSupport;
  set.makeNetwork = [] { return std::make_unique<TcpNetwork>(); };
  set.makeOutboundNetwork = [] { return std::make_unique<TcpOutboundNetwork>(); };
  set.makeFileSource = [] { return std::make_unique<PosixFileSource>(); };
  set.makeSnapshotFolder = [] { return std::make_unique<SnapshotFolder>(); };
  set.makeTraceSink = [](bool enabled) { return std::make_unique<StderrTraceSink>(enabled); };
  set.makeCodec = makeCodecChain;
  set.countProcessors = processorsToRunOn;
  return set;
}

std::string programFileName(const char* argv0) {
  std::string path = argv0 ? argv0 : "Lumora";
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

StopSignalPipe::StopSignalPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  stopSignalWriteFd = fds[1];
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

StopSignalPipe::~StopSignalPipe() {
  // Clearing the shared descriptor before closing it turns any later signal into a no-op.
  if (readFd_ < 0) return;
  ::close(stopSignalWriteFd.exchange(-1));
  ::close(readFd_);
}

void StopSignalPipe::drain() {
  char c;
  while (::read(readFd_, &c, 1) == 1) {
  }
}

}  // namespace lumora
