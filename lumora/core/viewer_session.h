// The viewer's life from the main window's start to its close: the backends a platform set makes
// for it (the codec chain, with a codec that takes no format where the set has none; the trace;
// the snapshot and recording folders; the network), the recorder, the receive thread that uses
// them, and the order in which they end. The shells, the benchmarks and the fuzzer all run the
// viewer through it. Threading: construction, start(), stop(), waitForEnd() and destruction on one
// thread (the user-interface thread); the receive thread touches the backends and reaches the user
// interface only through the host and the stats given to start(). snapshotRequested(),
// setRecording() and recording() from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lumora/core/platform_set.h"
#include "lumora/core/receive_thread.h"
#include "lumora/core/reconnect.h"
#include "lumora/core/recorder.h"
#include "lumora/core/stream_stats.h"
#include "lumora/core/viewer_host.h"

namespace lumora {

// How long stop() waits for the receive thread once its connection is cut; only a codec that
// does not return holds it that long.
inline constexpr std::chrono::milliseconds kReceiveThreadGrace{5000};

struct ViewerSessionSettings {
  std::string commandLineText;  // the server's address as the command line gives it
  std::uint16_t port = kVideoPort;
  bool traceEnabled = false;
  // What stop() runs first, so that nothing the receive thread waits for goes on waiting: the
  // host's calls return at once from then on, an open message box closes, a running file
  // transfer is aborted.
  std::function<void()> releaseUserInterface;
  std::chrono::milliseconds grace = kReceiveThreadGrace;
  // Reconnecting after a lost connection, as the session starts; setReconnect() turns it.
  bool reconnect = false;
  // The clock the waits between reconnects are measured in (null: the steady clock).
  WaitClock* reconnectClock = nullptr;
  // Threads that decode frames which stand alone; 0: the LUMORA_DECODE_THREADS variable's count,
  // or one.
  unsigned decodeThreads = 0;
};

class ViewerSession {
 public:
  ViewerSession(const PlatformSet& platform, ViewerSessionSettings settings);
  // stop().
  ~ViewerSession();
  ViewerSession(const ViewerSession&) = delete;
  ViewerSession& operator=(const ViewerSession&) = delete;

  // Starts the receive thread, which connects to the server and shows its video through `host`,
  // counting into `stats`; both must outlive stop(). Once only; nothing after stop().
  void start(ViewerHost& host, StreamStats& stats);
  // Ends the session, once; later calls return at once. In this order: the settings'
  // releaseUserInterface, the end of a wait to reconnect, the network's cancel (a connect in
  // progress and every receive fail), then a wait of at most the settings' grace for the receive
  // thread to return. A thread still running then is inside a codec that does not return: the
  // window is closed already, so the process ends at once with status 0.
  void stop();
  // Waits until the receive thread has returned of itself (its stream ended) and gives its
  // result (0 when it was never started); for runs that end with their input, as the fuzzer's.
  std::uint32_t waitForEnd();

  // Turns reconnecting on or off, from any thread. Turned off while waiting to try again, the
  // lost connection's message box comes, as without reconnecting.
  void setReconnect(bool on) { reconnect_.setEnabled(on); }
  bool reconnecting() const { return reconnect_.enabled(); }

  // Starts or stops recording the stream as received, from any thread (the user's record item
  // and key). Recording starts at the next frame a player can start at, into a new file in the
  // recording folder; a stop ends the file at the next frame or the stream's end.
  void setRecording(bool on);
  // From any thread: true from setRecording(true) until setRecording(false) or a write error,
  // which the host's recordingFailed() reports (from the receive thread) once this is false.
  // The title's suffix (recordingTitle), the item's check mark and the on-screen mark follow it.
  bool recording() const { return recorder_->recording(); }

  // Set by the user interface to ask for a snapshot of the next frame shown.
  std::atomic<bool>& snapshotRequested() { return snapshotRequested_; }

 private:
  struct ThreadEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::uint32_t result = 0;
  };

  ViewerSessionSettings settings_;
  std::unique_ptr<Codec> codec_;
  std::unique_ptr<TraceSink> trace_;
  std::unique_ptr<SnapshotFileWriter> snapshotFolder_;
  std::unique_ptr<Network> network_;
  std::unique_ptr<TimedCodec> timedCodec_;
  std::unique_ptr<RecordingFolder> recordingFolder_;
  ViewerHost* host_ = nullptr;  // set by start(), before the receive thread runs
  // Ends after the receive thread, so that the file is completed once nothing writes to it.
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<ReceiveEnvironment> environment_;
  std::atomic<bool> snapshotRequested_{false};
  ReconnectSwitch reconnect_;
  ThreadEnd end_;
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace lumora
