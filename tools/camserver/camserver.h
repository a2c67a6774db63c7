// The camera server: the video port (one thread per viewer) and the file port (one thread per
// transfer), until the stop signal fires.
// Threading: runCamServer() blocks the calling thread; it returns after every connection thread
// ended.
#pragma once

#include "tools/camserver/camserver_options.h"
#include "tools/camserver/stop_signal.h"

namespace camserver {

// Returns the process exit status: 0 after a stop, 1 when the codec's encoder, a port or the inbox
// cannot be used.
int runCamServer(const Options& options, const StopSignal& stop);

}  // namespace camserver
