// Counters of the video stream for the stats overlay: what arrived, what was decoded and how
// long that took, what was painted. The receive thread and the painting add to them; the
// user-interface thread reads them and turns two readings into rates.
// Threading: every call from any thread; the counters are atomics, nothing waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "lumora/core/codec.h"

namespace lumora {

class StreamStats {
 public:
  using Clock = std::chrono::steady_clock;

  // A whole record arrived: `bytes` with its length field.
  void recordReceived(std::size_t bytes);
  // A format header record: its width, height and FourCC are kept when it holds them.
  void formatReceived(std::span<const std::uint8_t> header);
  void frameReceived();
  void frameDecoded(std::chrono::nanoseconds took);
  void framePainted();
  // A new connection is tried after the last one was lost.
  void reconnected();

  struct Reading {
    Clock::time_point at;
    std::uint64_t framesReceived = 0;
    std::uint64_t framesDecoded = 0;
    std::uint64_t framesPainted = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t reconnections = 0;
    std::chrono::nanoseconds decodeTime{0};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t fourCC = 0;
    bool hasFormat = false;
  };
  Reading read() const;

 private:
  std::atomic<std::uint64_t> framesReceived_{0};
  std::atomic<std::uint64_t> framesDecoded_{0};
  std::atomic<std::uint64_t> framesPainted_{0};
  std::atomic<std::uint64_t> bytesReceived_{0};
  std::atomic<std::uint64_t> reconnections_{0};
  std::atomic<std::int64_t> decodeNanos_{0};
  std::atomic<std::int32_t> width_{0};
  std::atomic<std::int32_t> height_{0};
  std::atomic<std::uint32_t> fourCC_{0};
  std::atomic<bool> hasFormat_{false};
};

// What happened per second between two readings; zeros when no time passed.
struct StreamRates {
  double framesReceivedPerSecond = 0;
  double framesPaintedPerSecond = 0;
  double kbitPerSecond = 0;
  double decodeMillisecondsPerFrame = 0;  // over the frames decoded between the readings
};
StreamRates ratesBetween(const StreamStats::Reading& earlier, const StreamStats::Reading& later);

// A FourCC as its four characters ("MJPG"), "RGB" for 0 (uncompressed), hexadecimal when not
// printable.
std::string fourCCText(std::uint32_t fourCC);

// The overlay's lines, '\n' between them.
std::string overlayText(const StreamStats::Reading& now, const StreamRates& rates);

// A codec that times each frame the codec it wraps decodes, into `stats`.
class TimedCodec : public Codec {
 public:
  TimedCodec(Codec& codec, StreamStats& stats) : codec_(codec), stats_(stats) {}
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override;

 private:
  Codec& codec_;
  StreamStats& stats_;
};

}  // namespace lumora
