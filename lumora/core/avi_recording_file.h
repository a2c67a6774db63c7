// A recording in an AVI 1.0 file of our own layout, for platforms without a muxer that keeps the
// recording's promise. Laid out front to back so that the file reads without its index at every
// moment: the headers first, the frames in 'movi' as they come (each tick without a frame an
// empty chunk), the index 'idx1' at the close. flush() writes the headers' lengths for what has
// been written so far, then syncs; a file cut short reads as a whole file without an index up to
// its last flush. The stream format 'strf' is the server's format header record byte for byte.
// After a failed write the file is cut back to its last whole frame and takes no more writes.
// Threading: the receive thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lumora/core/recording_file.h"

namespace lumora {

// A new, empty file opened for writing.
class RecordingSink {
 public:
  virtual ~RecordingSink() = default;
  // Appends at the end, handing the bytes to the system before it returns (a process killed
  // afterwards loses none of them). False on a write error.
  virtual bool append(std::span<const std::uint8_t> bytes) = 0;
  // Replaces bytes already written at `offset`, leaving the end where it is.
  virtual bool overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // Cuts the file to its first `size` bytes.
  virtual bool truncate(std::uint64_t size) = 0;
  // Makes everything written durable on the disk.
  virtual bool sync() = 0;
};

class AviRecordingFile : public RecordingFile {
 public:
  // Writes the headers; null when they cannot be written.
  static std::unique_ptr<AviRecordingFile> start(std::unique_ptr<RecordingSink> sink,
                                                 const RecordingFormat& format);

  bool write(std::span<const std::uint8_t> frame, std::int64_t tick, bool key) override;
  bool flush() override;
  bool close() override;

 private:
  AviRecordingFile(std::unique_ptr<RecordingSink> sink, const RecordingFormat& format);
  bool writeHeaders(const RecordingFormat& format);
  bool writeCounts(bool indexed);
  void appendIndexEntry(std::uint32_t chunkId, bool key, std::uint64_t at, std::uint32_t size);
  bool failed();

  std::unique_ptr<RecordingSink> sink_;
  std::uint32_t chunkId_;        // "00dc", or "00db" for uncompressed rows
  std::uint64_t moviStart_ = 0;  // the offset of the 'movi' list's chunk
  std::uint64_t end_ = 0;        // the file's length after the last whole frame
  std::int64_t ticks_ = 0;       // ticks written, empty ones included
  std::uint32_t largestChunk_ = 0;
  std::vector<std::uint8_t> index_;  // the 'idx1' entries so far
  bool broken_ = false;
};

}  // namespace lumora
