// Recordings through libavformat's AVI muxer: each frame copied into the file as a packet,
// never re-encoded; the stream's FourCC and the header's extra bytes as the stream format (the
// muxer writes the other fields of 'strf' itself: biSizeImage from the size, no pixels per
// metre). Uncompressed rows keep their order: bottom-up when biHeight is positive.
// The file is made in the current working directory (the snapshot folder) with O_EXCL, so an
// existing file is never replaced, and written through a file descriptor of our own: each
// frame reaches the system when write() returns (a killed process loses none), flush()
// syncs the data to the disk (fdatasync), and the muxer's layout reads without its index and
// trailer. A failed write (a full disk) cuts the file back to its last whole frame and leaves it
// without the trailer.
// Threading: the receive thread only.
#pragma once

#include <memory>

#include "lumora/core/recording_file.h"

namespace lumora {

class AvformatRecordingFolder : public RecordingFolder {
 public:
  std::string fullPath(const std::string& fileName) override;
  RecordingOpen create(const std::string& fileName, const RecordingFormat& format) override;
};

// A recording into `fd`, an empty file open for writing, which the recording owns from here;
// null (and `fd` closed) when the muxer refuses the format or the headers cannot be written.
std::unique_ptr<RecordingFile> startAvformatRecording(int fd, const RecordingFormat& format);

}  // namespace lumora
