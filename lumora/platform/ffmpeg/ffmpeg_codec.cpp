/*
 * Builds the FFmpeg codec. Its locate() takes only the compressed formats that checkFormats
 * accepts and opens a decoder session for them.
 */
#include "lumora/platform/ffmpeg/ffmpeg_codec.h"

extern "C" {
#include <libavutil/log.h>
}

#include "lumora/core/codec_format.h"
#include "lumora/platform/ffmpeg/decoder_session.h"

namespace lumora {

namespace {

class FfmpegCodec final : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override {
    auto format = checkFormats(inFormat, outFormat);
    // Uncompressed rows are the uncompressed member's.
    if (!format || format->compression == 0) return nullptr;
    return openDecoderSession(*format);
  }
};

}  // namespace

std::unique_ptr<Codec> makeFfmpegCodec() {
  // The log level is process-wide, so it stays quiet for every other FFmpeg user in the process
  // too, not only this codec.
  av_log_set_level(AV_LOG_QUIET);
  return std::make_unique<FfmpegCodec>();
}

}  // namespace lumora
