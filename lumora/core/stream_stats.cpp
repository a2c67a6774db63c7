/*
 * Keeps the stream counters as separate atomics that the receive and paint paths add to and any
 * thread reads. read() copies them into a Reading stamped with the steady clock. ratesBetween()
 * turns two readings into per-second figures, and overlayText() renders one reading with its rates
 * as the overlay's four lines. TimedCodec wraps another codec, so every session it hands out times
 * each decode call into frameDecoded().
 */
#include "lumora/core/stream_stats.h"

#include <cstdio>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {

void StreamStats::recordReceived(std::size_t bytes) {
  bytesReceived_.fetch_add(bytes, std::memory_order_relaxed);
}

void StreamStats::formatReceived(std::span<const std::uint8_t> header) {
  // A record too short for the bitmap header changes nothing, so the overlay keeps the last good
  // format.
  if (header.size() < kBitmapInfoHeaderSize) return;
  width_.store(std::int32_t(readLe32(header, kOffsetWidth)), std::memory_order_relaxed);
  height_.store(std::int32_t(readLe32(header, kOffsetHeight)), std::memory_order_relaxed);
  fourCC_.store(readLe32(header, kOffsetCompression), std::memory_order_relaxed);
  // Release after the three fields, paired with the acquire in read(): a reader that sees
  // hasFormat also sees at least the fields stored before it.
  hasFormat_.store(true, std::memory_order_release);
}

void StreamStats::frameReceived() {
  framesReceived_.fetch_add(1, std::memory_order_relaxed);
}

void StreamStats::frameDecoded(std::chrono::nanoseconds took) {
  decodeNanos_.fetch_add(took.count(), std::memory_order_relaxed);
  framesDecoded_.fetch_add(1, std::memory_order_relaxed);
}

void StreamStats::framePainted() {
  framesPainted_.fetch_add(1, std::memory_order_relaxed);
}

void StreamStats::reconnected() {
  reconnections_.fetch_add(1, std::memory_order_relaxed);
}

StreamStats::Reading StreamStats::read() const {
  Reading r;
  r.at = Clock::now();
  r.framesReceived = framesReceived_.load(std::memory_order_relaxed);
  r.framesDecoded = framesDecoded_.load(std::memory_order_relaxed);
  r.framesPainted = framesPainted_.load(std::memory_order_relaxed);
  r.bytesReceived = bytesReceived_.load(std::memory_order_relaxed);
  r.reconnections = reconnections_.load(std::memory_order_relaxed);
  r.decodeTime = std::chrono::nanoseconds(decodeNanos_.load(std::memory_order_relaxed));
  r.hasFormat = hasFormat_.load(std::memory_order_acquire);
  r.width = width_.load(std::memory_order_relaxed);
  r.height = height_.load(std::memory_order_relaxed);
  r.fourCC = fourCC_.load(std::memory_order_relaxed);
  return r;
}

StreamRates ratesBetween(const StreamStats::Reading& earlier, const StreamStats::Reading& later) {
  StreamRates rates;
  const double seconds = std::chrono::duration<double>(later.at - earlier.at).count();
  // Equal or reversed times return all zeros instead of dividing by zero or going negative.
  if (seconds <= 0) return rates;
  rates.framesReceivedPerSecond = double(later.framesReceived - earlier.framesReceived) / seconds;
  rates.framesPaintedPerSecond = double(later.framesPainted - earlier.framesPainted) / seconds;
  // Bytes to kilobits: 250000 bytes over 2 s give 250000 * 8 / 1000 / 2 = 1000 kbit/s.
  rates.kbitPerSecond = double(later.bytesReceived - earlier.bytesReceived) * 8 / 1000 / seconds;
  const std::uint64_t decoded = later.framesDecoded - earlier.framesDecoded;
  // Averages over only the frames decoded in between: 50 ms over 10 frames is 5 ms. With none, it
  // stays 0.
  if (decoded > 0) {
    rates.decodeMillisecondsPerFrame =
        std::chrono::duration<double, std::milli>(later.decodeTime - earlier.decodeTime).count() /
        double(decoded);
  }
  return rates;
}

std::string fourCCText(std::uint32_t fourCC) {
  if (fourCC == 0) return "RGB";
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // Bytes go lowest first: 0x47504A4D yields 'M', 'J', 'P', 'G', so "MJPG".
    const char c = char((fourCC >> (8 * i)) & 0xFF);
    // Bytes from 0x80 up fail one of the two tests whether char is signed or not. Any such byte
    // makes the result the whole value as eight hex digits.
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", fourCC);
      return hex;
    }
    text += c;
  }
  return text;
}

std::string overlayText(const StreamStats::Reading& now, const StreamRates& rates) {
  // Each line is formatted into this buffer and cut to 159 characters if longer.
  char line[160];
  std::string text;
  if (now.hasFormat) {
    std::snprintf(line, sizeof line, "%d x %d  %s\n", now.width, now.height,
                  fourCCText(now.fourCC).c_str());
  } else {
    std::snprintf(line, sizeof line, "no format yet\n");
  }
  text += line;
  std::snprintf(line, sizeof line, "received %.1f fps  painted %.1f fps\n",
                rates.framesReceivedPerSecond, rates.framesPaintedPerSecond);
  text += line;
  std::snprintf(line, sizeof line, "%.0f kbit/s  decode %.2f ms\n", rates.kbitPerSecond,
                rates.decodeMillisecondsPerFrame);
  text += line;
  // The last line has no trailing line feed.
  std::snprintf(line, sizeof line, "reconnections %llu",
                static_cast<unsigned long long>(now.reconnections));
  text += line;
  return text;
}

namespace {

class TimedSession : public CodecSession {
 public:
  TimedSession(std::unique_ptr<CodecSession> session, StreamStats& stats)
      : session_(std::move(session)), stats_(stats) {}
  // Failed decodes are timed and counted too, so framesDecoded counts attempts.
  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    const auto start = StreamStats::Clock::now();
    const bool decoded = session_->decompress(frame, pixels);
    stats_.frameDecoded(StreamStats::Clock::now() - start);
    return decoded;
  }
  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    const auto start = StreamStats::Clock::now();
    const bool decoded = session_->decode(frame, picture);
    stats_.frameDecoded(StreamStats::Clock::now() - start);
    return decoded;
  }
  // Frames decoded without being shown still count as decoded and add to the decode time.
  bool decodeUnseen(std::span<const std::uint8_t> frame, DecodedPicture& scratch) override {
    const auto start = StreamStats::Clock::now();
    const bool decoded = session_->decodeUnseen(frame, scratch);
    stats_.frameDecoded(StreamStats::Clock::now() - start);
    return decoded;
  }
  // Queries pass straight through, untimed.
  bool keepsStateBetweenFrames() override { return session_->keepsStateBetweenFrames(); }
  KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
    return session_->keyFrame(frame);
  }
  bool slicesFrame(std::span<const std::uint8_t> frame) override {
    return session_->slicesFrame(frame);
  }

 private:
  std::unique_ptr<CodecSession> session_;
  StreamStats& stats_;
};

}  // namespace

std::unique_ptr<CodecSession> TimedCodec::locate(std::span<const std::uint8_t> inFormat,
                                                 std::span<const std::uint8_t> outFormat) {
  std::unique_ptr<CodecSession> session = codec_.locate(inFormat, outFormat);
  // No session from the wrapped codec means no wrapper either.
  if (!session) return nullptr;
  return std::make_unique<TimedSession>(std::move(session), stats_);
}

}  // namespace lumora
