/*
 * Builds the Linux codec chain from three members and hands them to CodecChain in the order they
 * are pushed: uncompressed, TurboJPEG, then FFmpeg.
 */
#include "lumora/platform/linux/linux_codec_chain.h"

#include <vector>

#include "lumora/core/codec_chain.h"
#include "lumora/core/uncompressed_codec.h"
#include "lumora/platform/ffmpeg/ffmpeg_codec.h"
#include "lumora/platform/turbojpeg/turbojpeg_codec.h"

namespace lumora {

std::unique_ptr<Codec> makeCodecChain() {
  std::vector<std::unique_ptr<Codec>> members;
  members.push_back(makeUncompressedCodec());
  members.push_back(makeTurboJpegCodec());
  members.push_back(makeFfmpegCodec());
  return std::make_unique<CodecChain>(std::move(members));
}

}  // namespace lumora
