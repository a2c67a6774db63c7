// The backends of one platform set, as its assembly file puts them together and the program's
// main hands them to the application. Each member makes a new backend; the application decides
// how long each one lives (the outbound network, for example, lives for one transfer).
// Threading: the members are called on the user-interface thread; what they make follows the
// threading rule of its own interface.
#pragma once

#include <functional>
#include <memory>

#include "lumora/core/codec.h"
#include "lumora/core/file_source.h"
#include "lumora/core/network.h"
#include "lumora/core/outbound_stream.h"
#include "lumora/core/snapshot_file_writer.h"
#include "lumora/core/trace_sink.h"

namespace lumora {

struct PlatformSet {
  // False when the process cannot use sockets at all.
  std::function<bool()> startSockets;
  std::function<std::unique_ptr<Network>()> makeNetwork;
  std::function<std::unique_ptr<OutboundNetwork>()> makeOutboundNetwork;
  std::function<std::unique_ptr<FileSource>()> makeFileSource;
  std::function<std::unique_ptr<SnapshotFileWriter>()> makeSnapshotFolder;
  // `enabled` false: a sink that writes nothing (release builds).
  std::function<std::unique_ptr<TraceSink>(bool enabled)> makeTraceSink;
  // Null, or a codec that returns null: frames find no codec.
  std::function<std::unique_ptr<Codec>()> makeCodec;
  // The processors the process may run on; null: one.
  std::function<unsigned()> countProcessors;
};

}  // namespace lumora
