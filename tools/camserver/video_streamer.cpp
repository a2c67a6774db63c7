/*
 * Streams one viewer's video. Each pass of the loop draws the test pattern for frame n, encodes it
 * into a length-prefixed record and sends it. A new encoder is opened on the first frame and again
 * at the resize frame, and its format header record goes ahead of that frame in the same buffer,
 * so both leave in one send. Pacing follows a steady-clock deadline that moves one period per
 * frame. The loop returns with a reason on the frame limit, an encoder failure, a stop or a closed
 * connection.
 */
#include "tools/camserver/video_streamer.h"

#include <chrono>

#include "lumora/core/bitmap_info_header.h"
#include "tools/camserver/picture_dump.h"
#include "tools/camserver/socket_io.h"

namespace camserver {

// The 4-byte slot is reserved first and filled little-endian by writeLe32, then the payload is
// appended; a 40-byte header becomes 44 bytes, starting 28 00 00 00.
void appendRecord(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> payload) {
  std::size_t at = out.size();
  out.resize(at + 4);
  lumora::writeLe32(out, at, std::uint32_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

namespace {

std::string statusText(IoStatus s) {
  return s == IoStatus::Stopped ? "server stopping" : "viewer closed the connection";
}

}  // namespace

StreamOutcome streamToViewer(int fd, const StreamSettings& settings, const StopSignal& stop) {
  using Clock = std::chrono::steady_clock;
  StreamOutcome outcome;
  std::vector<std::uint8_t> record;
  BgrPicture picture;
  std::unique_ptr<VideoEncoder> encoder;
  int width = settings.width;
  int height = settings.height;
  int fps = settings.framesPerSecond.value_or(30);
  // One second in clock ticks divided by the rate: at 30 fps a period of about 33.3 ms. The rate
  // defaults to 30 even when unpaced, because the encoder still needs a time base.
  auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / fps;
  auto nextFrame = Clock::now();

  for (std::int64_t n = 0;; ++n) {
    if (settings.frameLimit && n >= *settings.frameLimit) {
      outcome.reason = "all frames sent";
      return outcome;
    }
    // The resize happens only at exactly frame resizeAfter; the new header then precedes the first
    // frame of the new size.
    bool resizeNow = settings.resizeAfter && n == *settings.resizeAfter;
    record.clear();
    if (!encoder || resizeNow) {
      if (resizeNow) {
        width = settings.resizeWidth;
        height = settings.resizeHeight;
      }
      std::string error;
      encoder =
          VideoEncoder::open({settings.codec, width, height, fps, fps, settings.restart}, error);
      if (!encoder) {
        outcome.reason = error;
        return outcome;
      }
      appendRecord(record, encoder->formatHeader());
    }
    // n keeps counting across a resize, so the pattern's motion does not restart.
    drawTestPattern(picture, width, height, n);
    if (!settings.dumpDir.empty()) dumpPicture(settings.dumpDir, n, picture);
    // The frame's length slot is reserved before encoding because encode appends the payload after
    // it; its size, record.size() - at - 4, is written back once known.
    std::size_t at = record.size();
    record.resize(at + 4);
    if (!encoder->encode(picture, record)) {
      outcome.reason = "encoding failed";
      return outcome;
    }
    lumora::writeLe32(record, at, std::uint32_t(record.size() - at - 4));

    // Only a paced stream waits; waitUntil also returns early on a stop or on the viewer's socket.
    if (settings.framesPerSecond) {
      IoStatus waited = waitUntil(fd, nextFrame, stop);
      if (waited != IoStatus::Ok) {
        outcome.reason = statusText(waited);
        return outcome;
      }
      // A viewer that fell behind gets the next frame now, not a burst of old ones.
      nextFrame = std::max(nextFrame + period, Clock::now());
    }
    IoStatus sent = sendAll(fd, record, stop);
    if (sent != IoStatus::Ok) {
      outcome.reason = statusText(sent);
      return outcome;
    }
    // Counts frames only; header records are not counted.
    ++outcome.framesSent;
  }
}

}  // namespace camserver
