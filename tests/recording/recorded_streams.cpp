/*
 * Helpers for the recording tests on Linux. encodeStream drives camserver's encoder over its test
 * pattern and labels each frame with the key flag read from its bytes. AviLayoutFolder creates
 * each recording exclusively and hands the descriptor to the AVI writer through PosixSink. The
 * probe functions run ffprobe or ffmpeg through the shell, capture standard output and parse its
 * CSV or key=value lines into plain structs.
 */
#include "recorded_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "lumora/core/avi_recording_file.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/bitstream_key_frame.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace recording::testing {
namespace {

// Writes through positional writes and keeps end_ as the length appended so far, so overwrite can
// refuse ranges past it; it owns the descriptor and closes it when destroyed.
class PosixSink : public lumora::RecordingSink {
 public:
  explicit PosixSink(int fd) : fd_(fd) {}
  ~PosixSink() override { ::close(fd_); }
  bool append(std::span<const std::uint8_t> bytes) override {
    // end_ advances only after the whole span is written.
    if (!writeAt(end_, bytes)) return false;
    end_ += bytes.size();
    return true;
  }
  bool overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // Only bytes already appended may be replaced: with end_ at 100, offset 96 with 4 bytes
    // passes, offset 97 with 4 does not.
    return offset + bytes.size() <= end_ && writeAt(offset, bytes);
  }
  bool truncate(std::uint64_t size) override {
    end_ = size;
    return ::ftruncate(fd_, off_t(size)) == 0;
  }
  // fdatasync flushes the data and the metadata needed to read it back.
  bool sync() override { return ::fdatasync(fd_) == 0; }

 private:
  bool writeAt(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      // pwrite may write fewer bytes than asked; the loop resumes after the part written, and zero
      // or -1 ends it as a failure.
      ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), off_t(at));
      if (n <= 0) return false;
      bytes = bytes.subspan(std::size_t(n));
      at += std::uint64_t(n);
    }
    return true;
  }
  int fd_;
  std::uint64_t end_ = 0;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  // A trailing comma gives no empty last field: "a,b," yields two fields.
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

std::string lowerMd5(std::string text) {
  // Drops a leading "MD5:" tag; the rest is returned as given.
  if (text.rfind("MD5:", 0) == 0) text = text.substr(4);
  return text;
}

}  // namespace

EncodedStream encodeStream(camserver::VideoCodec codec, int width, int height, int count,
                           int keyInterval) {
  camserver::quietCodecLog();
  std::string error;
  auto encoder = camserver::VideoEncoder::open({codec, width, height, 30, keyInterval}, error);
  EncodedStream s;
  // An encoder that cannot open gives a stream with no header and no frames.
  if (!encoder) return s;
  s.header.assign(encoder->formatHeader().begin(), encoder->formatHeader().end());
  for (int n = 0; n < count; ++n) {
    Bytes frame;
    // A failed encode discards every frame so far rather than returning a shorter stream.
    if (!encoder->encode(camserver::testPattern(width, height, n), frame)) return {};
    s.keys.push_back(keyFrameOf(codec, frame));
    s.frames.push_back(std::move(frame));
  }
  return s;
}

lumora::KeyFrame keyFrameOf(camserver::VideoCodec codec, std::span<const std::uint8_t> frame) {
  // H.264 is read as 'H264' and MPEG-4 as 'FMP4'; every other codec gets Unknown.
  switch (codec) {
    case camserver::VideoCodec::H264:
      return lumora::keyFrameFromBitstream(lumora::fourcc('H', '2', '6', '4'), frame);
    case camserver::VideoCodec::Mpeg4:
      return lumora::keyFrameFromBitstream(lumora::fourcc('F', 'M', 'P', '4'), frame);
    default:
      return lumora::KeyFrame::Unknown;
  }
}

std::string md5Hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 16> sum{};
  // The 16-byte digest becomes 32 hex digits, two per byte; digits holds two characters and the
  // terminator.
  av_md5_sum(sum.data(), bytes.data(), bytes.size());
  std::string hex;
  char digits[3];
  for (auto b : sum) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

std::string AviLayoutFolder::fullPath(const std::string& fileName) {
  return (std::filesystem::current_path() / fileName).string();
}

lumora::RecordingOpen AviLayoutFolder::create(const std::string& fileName,
                                              const lumora::RecordingFormat& format) {
  lumora::RecordingOpen opened;
  // O_EXCL fails on an existing name, so no recording is overwritten; EEXIST is reported as
  // nameTaken, and any other error leaves nameTaken false.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    opened.nameTaken = errno == EEXIST;
    return opened;
  }
  opened.file = lumora::AviRecordingFile::start(std::make_unique<PosixSink>(fd), format);
  return opened;
}

std::string runCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose gives the shell's wait status, not the bare exit code.
  int result = ::pclose(pipe);
  if (status) *status = result;
  return out;
}

std::vector<Packet> probePackets(const std::string& path) {
  std::vector<Packet> packets;
  // Each packet prints as dts,size,flags,hash with no section prefix; the path is single-quoted
  // for the shell.
  std::string out = runCommand(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "packet=dts,size,flags,data_hash -show_data_hash MD5 -of csv=p=0 '" +
      path + "'");
  for (const std::string& line : splitLines(out)) {
    auto f = splitFields(line);
    if (f.size() < 4) continue;
    Packet p;
    p.dts = f[0] == "N/A" ? -1 : std::stoll(f[0]);  // -1: ffprobe gives the packet no time
    p.size = std::stoul(f[1]);
    // Key packets carry a K in the flags field, e.g. "K__".
    p.key = f[2].find('K') != std::string::npos;
    p.md5 = lowerMd5(f[3]);
    // Zero-size packets are left out, so only packets carrying data are listed.
    if (p.size > 0) packets.push_back(p);
  }
  return packets;
}

ProbedStream probeStream(const std::string& path) {
  ProbedStream s;
  std::string out = runCommand(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=codec_tag_string,width,height,time_base,extradata_size,extradata_hash "
      "-show_data_hash MD5 -of default=nw=1 '" +
      path + "'");
  bool hasExtradata = false;
  std::string extradataHash;
  for (const std::string& line : splitLines(out)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_tag_string") s.fourcc = value;
    if (key == "width") s.width = std::stoi(value);
    if (key == "height") s.height = std::stoi(value);
    if (key == "time_base") s.timeBase = value;
    // The hash is kept only when the size is non-zero, so a stream without extradata leaves
    // extradataMd5 empty.
    if (key == "extradata_size") hasExtradata = value != "0";
    if (key == "extradata_hash") extradataHash = lowerMd5(value);
  }
  if (hasExtradata) s.extradataMd5 = extradataHash;
  return s;
}

int decodedFrames(const std::string& path, std::string& errors) {
  const std::string errorFile = path + ".errors";
  // framemd5 writes one line per decoded frame to standard output; the error messages go to a side
  // file beside the recording.
  std::string out =
      runCommand("ffmpeg -nostdin -v error -i '" + path + "' -f framemd5 - 2>'" + errorFile + "'");
  int frames = 0;
  // line[0] is always present because splitLines drops empty lines; lines starting with # are
  // framemd5's header lines.
  for (const std::string& line : splitLines(out))
    if (line[0] != '#') ++frames;
  std::FILE* f = std::fopen(errorFile.c_str(), "r");
  errors.clear();
  if (f) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      errors.append(buffer, n);
    std::fclose(f);
  }
  // The side file is removed once read.
  std::remove(errorFile.c_str());
  return frames;
}

std::vector<std::string> recordingsIn(const std::string& folder) {
  std::vector<std::string> names;
  // The extension must match exactly, so ".AVI" is not listed; the sort makes the order
  // independent of directory iteration.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".avi") names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace recording::testing
