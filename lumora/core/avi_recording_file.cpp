#include "lumora/core/avi_recording_file.h"

#include <algorithm>
#include <cstdlib>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets in the headers, which always start the same way: RIFF 'AVI ', LIST 'hdrl', 'avih'
// (56 bytes), LIST 'strl', 'strh' (56 bytes), 'strf' (the format header record).
constexpr std::uint64_t kRiffSize = 4;
constexpr std::uint64_t kHdrlSize = 16;
constexpr std::uint64_t kAvihFlags = 32 + 12;
constexpr std::uint64_t kAvihTotalFrames = 32 + 16;
constexpr std::uint64_t kAvihSuggestedBuffer = 32 + 28;
constexpr std::uint64_t kStrlSize = 92;
constexpr std::uint64_t kStrhLength = 108 + 32;
constexpr std::uint64_t kStrhSuggestedBuffer = 108 + 36;
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAviifKeyframe = 0x10;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
// Byte by byte: GCC 12 takes a range insert into a vector still empty here for an overflow.
void putTag(Bytes& b, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(tag[i]));
}
Bytes le32(std::uint32_t v) {
  Bytes b;
  put32(b, v);
  return b;
}

}  // namespace

AviRecordingFile::AviRecordingFile(std::unique_ptr<RecordingSink> sink,
                                   const RecordingFormat& format)
    : sink_(std::move(sink)),
      chunkId_(format.fourcc == 0 ? fourcc('0', '0', 'd', 'b') : fourcc('0', '0', 'd', 'c')) {}

std::unique_ptr<AviRecordingFile> AviRecordingFile::start(std::unique_ptr<RecordingSink> sink,
                                                          const RecordingFormat& format) {
  std::unique_ptr<AviRecordingFile> file(new AviRecordingFile(std::move(sink), format));
  if (!file->writeHeaders(format)) return nullptr;
  return file;
}

bool AviRecordingFile::writeHeaders(const RecordingFormat& format) {
  const std::uint32_t width = std::uint32_t(format.width);
  const std::uint32_t height = std::uint32_t(std::abs(format.height));
  const std::uint32_t strfSize = std::uint32_t(format.header.size());
  Bytes b;
  putTag(b, "RIFF");
  put32(b, 0);  // kRiffSize, written by writeCounts()
  putTag(b, "AVI ");
  putTag(b, "LIST");
  put32(b, 0);  // kHdrlSize, below
  putTag(b, "hdrl");
  putTag(b, "avih");
  put32(b, 56);
  put32(b, 1000000 / kRecordingTicksPerSecond);  // microseconds a tick
  put32(b, 0);                                   // largest data rate: unknown
  put32(b, 0);                                   // padding granularity
  put32(b, 0);                                   // flags: kAvifHasIndex at the close
  put32(b, 0);                                   // total frames
  put32(b, 0);                                   // initial frames
  put32(b, 1);                                   // streams
  put32(b, 0);                                   // suggested buffer size
  put32(b, width);
  put32(b, height);
  for (int i = 0; i < 4; ++i) put32(b, 0);
  putTag(b, "LIST");
  put32(b, 0);  // kStrlSize, below
  putTag(b, "strl");
  putTag(b, "strh");
  put32(b, 56);
  putTag(b, "vids");
  put32(b, format.fourcc);
  put32(b, 0);  // flags
  put16(b, 0);  // priority
  put16(b, 0);  // language
  put32(b, 0);  // initial frames
  put32(b, 1);  // scale
  put32(b, kRecordingTicksPerSecond);
  put32(b, 0);           // start
  put32(b, 0);           // length in ticks
  put32(b, 0);           // suggested buffer size
  put32(b, 0xFFFFFFFF);  // quality: the default
  put32(b, 0);           // sample size: varies
  put16(b, 0);
  put16(b, 0);
  put16(b, std::uint16_t(width));
  put16(b, std::uint16_t(height));
  putTag(b, "strf");
  put32(b, strfSize);
  b.insert(b.end(), format.header.begin(), format.header.end());
  if (strfSize % 2) b.push_back(0);
  moviStart_ = b.size();
  writeLe32(b, kHdrlSize, std::uint32_t(moviStart_ - kHdrlSize - 4));
  writeLe32(b, kStrlSize, std::uint32_t(moviStart_ - kStrlSize - 4));
  putTag(b, "LIST");
  put32(b, 4);
  putTag(b, "movi");
  if (!sink_->append(b)) return false;
  end_ = b.size();
  return true;
}

void AviRecordingFile::appendIndexEntry(std::uint32_t chunkId, bool key, std::uint64_t at,
                                        std::uint32_t size) {
  put32(index_, chunkId);
  put32(index_, key ? kAviifKeyframe : 0);
  put32(index_, std::uint32_t(at - (moviStart_ + 8)));  // from the 'movi' type
  put32(index_, size);
}

bool AviRecordingFile::write(std::span<const std::uint8_t> frame, std::int64_t tick, bool key) {
  if (broken_ || tick < ticks_ || frame.size() > 0x7FFFFFFF) return false;
  Bytes b;
  std::uint64_t at = end_;
  const std::size_t indexBefore = index_.size();
  for (; ticks_ < tick; ++ticks_) {  // ticks without a frame
    appendIndexEntry(chunkId_, false, at, 0);
    put32(b, chunkId_);
    put32(b, 0);
    at += 8;
  }
  appendIndexEntry(chunkId_, key, at, std::uint32_t(frame.size()));
  put32(b, chunkId_);
  put32(b, std::uint32_t(frame.size()));
  b.insert(b.end(), frame.begin(), frame.end());
  if (frame.size() % 2) b.push_back(0);
  if (!sink_->append(b)) {
    index_.resize(indexBefore);
    return failed();
  }
  end_ += b.size();
  ++ticks_;
  largestChunk_ = std::max(largestChunk_, std::uint32_t(frame.size()));
  return true;
}

bool AviRecordingFile::writeCounts(bool indexed) {
  const std::uint64_t moviEnd = indexed ? end_ - 8 - index_.size() : end_;
  return sink_->overwrite(kRiffSize, le32(std::uint32_t(end_ - 8))) &&
         sink_->overwrite(moviStart_ + 4, le32(std::uint32_t(moviEnd - moviStart_ - 8))) &&
         sink_->overwrite(kAvihTotalFrames, le32(std::uint32_t(ticks_))) &&
         sink_->overwrite(kAvihSuggestedBuffer, le32(largestChunk_)) &&
         sink_->overwrite(kStrhLength, le32(std::uint32_t(ticks_))) &&
         sink_->overwrite(kStrhSuggestedBuffer, le32(largestChunk_)) &&
         (!indexed || sink_->overwrite(kAvihFlags, le32(kAvifHasIndex)));
}

bool AviRecordingFile::flush() {
  if (broken_) return false;
  if (!writeCounts(false) || !sink_->sync()) return failed();
  return true;
}

bool AviRecordingFile::close() {
  if (broken_) return false;
  Bytes b;
  putTag(b, "idx1");
  put32(b, std::uint32_t(index_.size()));
  b.insert(b.end(), index_.begin(), index_.end());
  if (!sink_->append(b)) return failed();
  end_ += b.size();
  if (!writeCounts(true) || !sink_->sync()) return failed();
  broken_ = true;  // closed: no more writes
  sink_.reset();
  return true;
}

bool AviRecordingFile::failed() {
  // Whatever came after the last whole frame goes; the lengths stay those of the last flush.
  sink_->truncate(end_);
  broken_ = true;
  return false;
}

}  // namespace lumora
