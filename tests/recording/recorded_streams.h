// Streams for the recording tests: camserver's encoded test picture with each frame's key flag
// as a decoder would report it, the AVI writer of our own layout over a plain Linux file, and
// the recorded files read back by ffprobe and ffmpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lumora/core/key_frame.h"
#include "lumora/core/recording_file.h"
#include "tools/camserver/video_encoder.h"

namespace recording::testing {

using Bytes = std::vector<std::uint8_t>;

struct EncodedStream {
  Bytes header;
  std::vector<Bytes> frames;
  std::vector<lumora::KeyFrame> keys;
};

// `count` frames of camserver's picture, key frames every `keyInterval` frames.
EncodedStream encodeStream(camserver::VideoCodec codec, int width, int height, int count,
                           int keyInterval = 30);

// What a decoder reports: H.264 frames holding an IDR slice and MPEG-4 frames holding an intra
// VOP are key frames and other frames of theirs are not; other formats cannot tell.
lumora::KeyFrame keyFrameOf(camserver::VideoCodec codec, std::span<const std::uint8_t> frame);

std::string md5Hex(std::span<const std::uint8_t> bytes);

// The recordings in the current working directory made by our own AVI layout, each over a plain
// file (pwrite, ftruncate, fdatasync).
class AviLayoutFolder : public lumora::RecordingFolder {
 public:
  std::string fullPath(const std::string& fileName) override;
  lumora::RecordingOpen create(const std::string& fileName,
                               const lumora::RecordingFormat& format) override;
};

// ffprobe's view of a file's non-empty video packets and of its stream.
struct Packet {
  std::int64_t dts = 0;  // AVI's time of a packet: its tick
  std::size_t size = 0;
  bool key = false;
  std::string md5;
};
std::vector<Packet> probePackets(const std::string& path);

struct ProbedStream {
  std::string fourcc;
  int width = 0;
  int height = 0;
  std::string timeBase;
  std::string extradataMd5;  // empty when there is none
};
ProbedStream probeStream(const std::string& path);

// The number of frames `ffmpeg -v error` decodes from the file; its messages in `errors`.
int decodedFrames(const std::string& path, std::string& errors);

// The standard output of a shell command; its exit status in `status`.
std::string runCommand(const std::string& command, int* status = nullptr);

// The .avi files of a folder, sorted by name.
std::vector<std::string> recordingsIn(const std::string& folder);

}  // namespace recording::testing
