#include "lumora/core/receive_thread.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/buffered_stream.h"
#include "lumora/core/command_line.h"
#include "lumora/core/debug_check.h"
#include "lumora/core/display.h"
#include "lumora/core/message_texts.h"
#include "lumora/core/read_exactly.h"
#include "lumora/core/record.h"
#include "lumora/core/text_format.h"

namespace lumora {

namespace {

constexpr std::uint32_t kThreadFailed = 0xFFFFFFFFu;

// The record loop; returns the message that ended it. frameCame runs as each frame's record has
// been handed to the display.
std::string readRecords(ByteStream& socket, Display& display, TraceSink& trace, StreamStats* stats,
                        Recorder* recorder, const std::function<void()>& frameCame) {
  for (;;) {
    std::uint8_t sizeBytes[4];
    if (!readExactly(socket, sizeBytes)) {
      trace.trace("socket rcv size fail!!!!!!!!!!!!!!!!\n");
      return std::string(kConnectionBroken);
    }
    const std::uint32_t size = readLe32(sizeBytes, 0);
    debugCheck(size < kUnusualRecord, "incoming size below 1000000");
    trace.trace(format("incoming size: %d\n", std::int32_t(size)));
    if (size == 0) {
      trace.trace("recv invalid buffer size, 0\n");
      return std::string(kReceiveFormatError);
    }
    if (size > kLargestRecord) {
      trace.trace(format("recv invalid buffer size, %u\n", size));
      return std::string(kReceiveFormatError);
    }
    Payload payload = Payload::allocate(size);
    if (!payload.bytes) {
      trace.trace(format("recv buffer allocation fail, %u\n", size));
      return std::string(kReceiveFormatError);
    }
    if (!readExactly(socket, payload.view())) {
      trace.trace("socket rcv data fail\n");
      return std::string(kConnectionBroken);
    }
    const ArrivalTime arrival = std::chrono::steady_clock::now();
    if (stats) {
      stats->recordReceived(sizeof sizeBytes + size);
      if (size <= kLargestFormatHeader) {
        stats->formatReceived(payload.view());
      } else {
        stats->frameReceived();
      }
    }
    const bool isFormat = size <= kLargestFormatHeader;
    // The recording is of the stream as received: each record before it is decoded, a frame
    // timed by its last byte's arrival, whether or not it decodes.
    if (recorder) {
      if (isFormat)
        recorder->formatHeader(payload.view());
      else
        recorder->frame(payload.view(), display.keyFrameOf(payload.view()), arrival);
    }
    bool keepGoing = isFormat ? display.ApplyFormatHeader(std::move(payload))
                              : display.ShowFrame(std::move(payload), socket.inputWaiting());
    if (!keepGoing) return std::string(kReceiveFormatError);
    if (!isFormat) frameCame();
  }
}

}  // namespace

std::uint32_t ReceiveThreadProc(ReceiveEnvironment& env) {
  const std::string remoteIP = remoteIPFrom(env.commandLineText);
  env.host.setTitle(mainWindowTitle(remoteIP));

  ReconnectBackoff backoff;
  for (;;) {
    env.host.showStatus(connectingStatus(remoteIP));
    std::string failure;
    std::unique_ptr<ByteStream> socket = env.network.connect(remoteIP, env.port);
    if (!socket) {
      failure = connectFailedMessage(remoteIP);
    } else {
      // Each connection is a new stream from its format header on: a display of its own, with
      // its own codec session.
      bool framesCame = false;
      Display display(
          {env.host, env.trace, env.codec, env.snapshotWriter, env.snapshotRequested, remoteIP});
      display.decodeFramesSideBySide(env.decodeThreads);
      BufferedStream buffered(*socket);
      failure = readRecords(buffered, display, env.trace, env.stats, env.recorder, [&] {
        if (framesCame) return;
        framesCame = true;
        env.host.showStatus("");
        backoff.reset();
      });
    }  // the display state goes first, then the connection
    socket.reset();
    // A new connection starts a new file, at its first key frame.
    if (env.recorder) env.recorder->streamEnded();

    ReconnectWaitEnd end = ReconnectWaitEnd::TurnedOff;
    if (env.reconnect && env.reconnect->enabled()) {
      env.trace.trace(format("reconnecting after: %s\n", failure.c_str()));
      end = env.reconnect->wait(backoff.nextWait(), [&](int secondsLeft) {
        env.host.showStatus(reconnectingStatus(secondsLeft));
      });
    }
    if (end == ReconnectWaitEnd::TryAgain && env.stats) env.stats->reconnected();
    if (end == ReconnectWaitEnd::TryAgain) continue;
    env.host.showStatus("");
    if (end == ReconnectWaitEnd::TurnedOff) env.host.showMessage(failure);
    return kThreadFailed;
  }
}

}  // namespace lumora
