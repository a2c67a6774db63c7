#include "ffmpeg_codec.h"

extern "C" {
#include <libavutil/log.h>
}

#include "decoder_session.h"
#include "raw_frame_session.h"
#include "stream_format.h"

namespace lumora {

namespace {

class FfmpegCodec final : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override {
    auto format = ffmpeg::checkFormats(inFormat, outFormat);
    if (!format) return nullptr;
    if (format->compression == 0) return ffmpeg::openRawFrameSession(*format);
    return ffmpeg::openDecoderSession(*format);
  }
};

}  // namespace

std::unique_ptr<Codec> makeFfmpegCodec() {
  av_log_set_level(AV_LOG_FATAL);
  return std::make_unique<FfmpegCodec>();
}

}  // namespace lumora
