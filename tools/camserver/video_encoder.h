// Encodes test pictures for the video stream and describes them with a format header record.
// MJPEG (FourCC MJPG), H.264 (H264, when libavcodec has an H.264 encoder), MPEG-4 part 2 (FMP4),
// Cinepak (cvid, 24-bit), MS Video 1 (MSVC, 16-bit) and uncompressed 24-bit rows (compression
// 0, bottom-up). Frame payloads are at least 500 bytes, as the stream's record kinds require:
// short ones are padded in a way the codec's decoders skip (bytes after a JPEG's end marker, a
// filler unit for H.264, a user-data block before an MPEG-4 picture, zero bytes after a Cinepak
// frame, whose header gives its own length, after the last MS Video 1 block, or after raw rows).
// Cinepak and MS Video 1 take sizes that are multiples of 4 only.
// Threading: one encoder per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camserver/restart_markers.h"
#include "tools/camserver/test_pattern.h"

namespace camserver {

enum class VideoCodec { Mjpeg, H264, Mpeg4, Cinepak, MsVideo1, Raw };

std::optional<VideoCodec> parseVideoCodec(std::string_view name);
std::string_view videoCodecName(VideoCodec codec);
// Whether this build of libavcodec can encode `codec`.
bool canEncode(VideoCodec codec);
// Keeps libavcodec's own log to errors (encoders print statistics otherwise).
void quietCodecLog();

inline constexpr std::size_t kMinFramePayload = 500;

struct EncoderSettings {
  VideoCodec codec = VideoCodec::Mjpeg;
  int width = 640;
  int height = 480;
  int framesPerSecond = 30;  // the encoder's time base; no pacing here
  int keyframeInterval = 30;
  RestartSpacing restart{};  // MJPEG only: restart markers in every frame
};

class VideoEncoder {
 public:
  // Nothing, with the reason in `error`, when the codec or the size is not usable.
  static std::unique_ptr<VideoEncoder> open(const EncoderSettings& settings, std::string& error);
  virtual ~VideoEncoder() = default;

  // The format header record: the 40-byte bitmap information header and any codec bytes.
  virtual std::span<const std::uint8_t> formatHeader() const = 0;
  // Appends one frame payload (at least 500 bytes) for `picture`, which has the encoder's size.
  virtual bool encode(const BgrPicture& picture, std::vector<std::uint8_t>& out) = 0;
};

}  // namespace camserver
