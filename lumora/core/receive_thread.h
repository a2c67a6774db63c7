// The receive thread: connects to the camera server, reads its records for as long as the
// connection lasts and hands each one to the display.
// Threading: ReceiveThreadProc runs on its own thread, the only one that touches the video
// connection; it reaches the user interface only through ViewerHost.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "lumora/core/codec.h"
#include "lumora/core/network.h"
#include "lumora/core/reconnect.h"
#include "lumora/core/recorder.h"
#include "lumora/core/snapshot_file_writer.h"
#include "lumora/core/stream_stats.h"
#include "lumora/core/trace_sink.h"
#include "lumora/core/viewer_host.h"

namespace lumora {

inline constexpr std::uint16_t kVideoPort = 9046;

struct ReceiveEnvironment {
  std::string commandLineText;
  std::uint16_t port = kVideoPort;
  Network& network;
  ViewerHost& host;
  TraceSink& trace;
  Codec& codec;
  SnapshotFileWriter& snapshotWriter;
  std::atomic<bool>& snapshotRequested;
  StreamStats* stats = nullptr;  // counts the records when set
  // When set and on, a lost connection (not made, ended, malformed) is tried again after the
  // backoff's wait instead of ending with its message box.
  ReconnectSwitch* reconnect = nullptr;
  // When set, sees every record as it arrives (before it is decoded) and every connection's end.
  Recorder* recorder = nullptr;
  // Threads that decode frames which stand alone (1: all on this thread; see Display).
  unsigned decodeThreads = 1;
};

// Returns only on a failure, with all bits set, after its message box has been dismissed and
// everything it held has been released; or, reconnecting, once the switch is stopped.
std::uint32_t ReceiveThreadProc(ReceiveEnvironment& env);

}  // namespace lumora
