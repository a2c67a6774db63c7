#include "camserver.h"

#include <poll.h>

#include <cerrno>
#include <optional>

#include "connection_threads.h"
#include "event_log.h"
#include "tcp_listener.h"

namespace camserver {

namespace {

constexpr std::size_t kMaxViewers = 64;

void serveViewer(UniqueFd fd, const std::string& peer, const StreamSettings& settings,
                 const StopSignal& stop) {
  StreamOutcome outcome = streamToViewer(fd.get(), settings, stop);
  fd.reset();
  logLine("viewer disconnected: " + peer + " after " + std::to_string(outcome.framesSent) +
          " frames (" + outcome.reason + ")");
}

}  // namespace

int runCamServer(const Options& options, const StopSignal& stop) {
  quietCodecLog();
  std::string error;
  if (!canEncode(options.stream.codec)) {
    logError("camserver: this libavcodec has no " +
             std::string(videoCodecName(options.stream.codec)) + " encoder");
    return 1;
  }
  std::optional<TcpListener> video = TcpListener::open(options.port, error);
  if (!video) {
    logError("camserver: video port: " + error);
    return 1;
  }
  logLine("listening on " + std::to_string(video->port()));

  ConnectionThreads viewers;
  while (!stop.triggered()) {
    pollfd fds[2] = {{video->fd(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    viewers.reap();
    if (fds[1].revents) break;
    if (fds[0].revents & POLLIN) {
      std::string peer;
      UniqueFd fd = video->accept(peer);
      if (!fd.valid()) continue;
      if (viewers.running() >= kMaxViewers) {
        logLine("viewer refused: " + peer + " (too many viewers)");
        continue;
      }
      logLine("viewer connected: " + peer);
      viewers.start([fd = std::make_shared<UniqueFd>(std::move(fd)), peer, &options, &stop] {
        serveViewer(std::move(*fd), peer, options.stream, stop);
      });
    }
  }
  viewers.joinAll();
  logLine("stopped");
  return 0;
}

}  // namespace camserver
