/*
 * Runs the camera server. At start it opens the encoder once for each configured frame size, then
 * the video port and, when files are taken, the inbox and the file port; the first failure is
 * logged and 1 is returned. A single loop then polls the stop descriptor and both listeners,
 * giving each accepted connection a thread in one of two ConnectionThreads sets and refusing
 * connections past each set's limit. When stop fires, the loop ends, every thread is joined, the
 * stopped line is logged and 0 is returned.
 */
#include "tools/camserver/camserver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/camserver/connection_threads.h"
#include "tools/camserver/event_log.h"
#include "tools/camserver/file_receiver.h"
#include "tools/camserver/message_texts.h"
#include "tools/camserver/tcp_listener.h"

namespace camserver {

namespace {

// Limits on simultaneous threads per port. A connection accepted past the limit is logged and then
// closed when its UniqueFd leaves scope.
constexpr std::size_t kMaxViewers = 64;
constexpr std::size_t kMaxTransfers = 16;
// Each transfer thread allocates its own 1 MiB buffer, so 16 running transfers hold 16 MiB.
constexpr std::size_t kTransferBuffer = 1 << 20;

void serveViewer(UniqueFd fd, const std::string& peer, const StreamSettings& settings,
                 const StopSignal& stop) {
  StreamOutcome outcome = streamToViewer(fd.get(), settings, stop);
  // The viewer's socket is closed before the disconnection line is written.
  fd.reset();
  logLine(viewerDisconnectedLine(peer, outcome.framesSent, outcome.reason));
}

void serveTransfer(UniqueFd fd, const std::string& peer, int inboxFd, const StopSignal& stop) {
  std::vector<std::uint8_t> buffer(kTransferBuffer);
  TransferOutcome outcome = receiveFile(fd.get(), inboxFd, buffer, stop);
  // endTransfer takes the socket by value, so fd is empty after this line; outcome and peer still
  // feed the log line.
  endTransfer(std::move(fd), outcome);
  if (outcome.stored) {
    logLine(fileReceivedLine(outcome.name, outcome.bytes, peer));
  } else {
    logLine(fileRefusedLine(outcome.name, peer, outcome.problem));
  }
}

// The inbox folder, made when missing, opened for the receivers' openat() calls.
UniqueFd openInbox(const std::string& path, std::string& error) {
  // EEXIST is accepted so that an existing folder is reused. If the path names a regular file, the
  // O_DIRECTORY open below fails instead and reports it.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot make " + path + ": " + std::strerror(errno);
    return UniqueFd();
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) error = "cannot open " + path + ": " + std::strerror(errno);
  return fd;
}

// Used only for the log line. When realpath fails, for example on a missing folder, the path is
// shown as given.
std::string absolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

int runCamServer(const Options& options, const StopSignal& stop) {
  quietCodecLog();
  std::string error;
  if (!canEncode(options.stream.codec)) {
    logError(noEncoderLine(videoCodecName(options.stream.codec)));
    return 1;
  }
  // Open the encoder once for each size now, so that a size it refuses is reported at start.
  std::vector<std::pair<int, int>> sizes = {{options.stream.width, options.stream.height}};
  if (options.stream.resizeAfter)
    sizes.emplace_back(options.stream.resizeWidth, options.stream.resizeHeight);
  for (auto [width, height] : sizes) {
    // The encoder returned here is only tested and then dropped; a size it refuses stops the
    // server before any port is opened.
    if (!VideoEncoder::open({options.stream.codec, width, height, 30, 30, options.stream.restart},
                            error)) {
      logError(startFailedLine({}, error));
      return 1;
    }
  }
  std::optional<TcpListener> video = TcpListener::open(options.listenAddress, options.port, error);
  if (!video) {
    logError(startFailedLine("video port", error));
    return 1;
  }
  std::optional<TcpListener> files;
  UniqueFd inbox;
  if (options.receiveFiles) {
    inbox = openInbox(options.inbox, error);
    if (!inbox.valid()) {
      logError(startFailedLine("inbox", error));
      return 1;
    }
    files = TcpListener::open(options.listenAddress, options.filePort, error);
    if (!files) {
      logError(startFailedLine("file port", error));
      return 1;
    }
  }
  logLine(listeningLine(video->port()));
  if (files) logLine(receivingFilesLine(files->port(), absolutePath(options.inbox)));
  logLine(listenAddressLine(options.listenAddress));

  ConnectionThreads viewers, transfers;
  while (!stop.triggered()) {
    // When files are off, fds[2] holds -1, which poll ignores. The one-second timeout lets
    // finished threads be reaped even when no connection arrives.
    pollfd fds[3] = {
        {stop.fd(), POLLIN, 0}, {video->fd(), POLLIN, 0}, {files ? files->fd() : -1, POLLIN, 0}};
    // EINTR from a signal is not an error, and the loop goes on to look at the stop descriptor.
    // Any other poll failure leaves the loop through the normal path, so threads are still joined
    // and 0 is returned.
    if (::poll(fds, 3, 1000) < 0 && errno != EINTR) break;
    viewers.reap();
    transfers.reap();
    // Any event on the stop descriptor, error bits included, ends the loop before a pending
    // connection is accepted.
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      std::string peer;
      UniqueFd fd = video->accept(peer);
      if (fd.valid() && viewers.running() >= kMaxViewers) {
        logLine(viewerRefusedLine(peer));
      } else if (fd.valid()) {
        logLine(viewerConnectedLine(peer));
        // std::function needs a copyable callable, so the move-only UniqueFd travels in a
        // shared_ptr. options and stop are captured by reference, which holds because joinAll runs
        // before this function returns.
        viewers.start([fd = std::make_shared<UniqueFd>(std::move(fd)), peer, &options, &stop] {
          serveViewer(std::move(*fd), peer, options.stream, stop);
        });
      }
    }
    if (files && (fds[2].revents & POLLIN)) {
      std::string peer;
      UniqueFd fd = files->accept(peer);
      if (fd.valid() && transfers.running() >= kMaxTransfers) {
        logLine(tooManyTransfersLine(peer));
      } else if (fd.valid()) {
        // The thread gets the raw inbox descriptor. inbox stays open until the function returns,
        // after joinAll has ended every transfer.
        transfers.start([fd = std::make_shared<UniqueFd>(std::move(fd)), peer,
                         inboxFd = inbox.get(),
                         &stop] { serveTransfer(std::move(*fd), peer, inboxFd, stop); });
      }
    }
  }
  viewers.joinAll();
  transfers.joinAll();
  logLine(kStoppedLine);
  return 0;
}

}  // namespace camserver
