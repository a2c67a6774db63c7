// Our own AVI layout at the byte level where no reader can tell: the lengths a cut file carries
// after each flush, and a failed write cut back to the last whole frame. (Read back by ffprobe in
// recording_files_test.cpp.)
#include "lumora/core/avi_recording_file.h"

#include <gtest/gtest.h>

#include "lumora/core/bitmap_info_header.h"

namespace lumora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file in memory that refuses appends past `room` bytes, keeping what fitted (a full disk).
struct MemorySink : RecordingSink {
  Bytes& bytes;
  std::size_t room;
  MemorySink(Bytes& b, std::size_t r) : bytes(b), room(r) {}
  bool append(std::span<const std::uint8_t> more) override {
    std::size_t fits = std::min(more.size(), room - std::min(room, bytes.size()));
    bytes.insert(bytes.end(), more.begin(), more.begin() + fits);
    return fits == more.size();
  }
  bool overwrite(std::uint64_t at, std::span<const std::uint8_t> b) override {
    if (at + b.size() > bytes.size()) return false;
    std::copy(b.begin(), b.end(), bytes.begin() + std::ptrdiff_t(at));
    return true;
  }
  bool truncate(std::uint64_t size) override {
    bytes.resize(size);
    return true;
  }
  bool sync() override { return true; }
};

RecordingFormat mjpegFormat() {
  Bytes h(40);
  BitmapInfoHeader b;
  b.biSize = 40;
  b.biWidth = 64;
  b.biHeight = 48;
  b.biPlanes = 1;
  b.biBitCount = 24;
  b.biCompression = fourcc('M', 'J', 'P', 'G');
  serializeBitmapInfoHeader(b, h);
  h.push_back(7);  // an odd extra byte: 'strf' is padded
  return *recordingFormat(h);
}

std::uint32_t at32(const Bytes& b, std::size_t at) {
  return readLe32(b, at);
}

TEST(AviRecordingFile, LengthsAfterAFlushDescribeTheFileAsItIs) {
  Bytes file;
  auto avi = AviRecordingFile::start(std::make_unique<MemorySink>(file, SIZE_MAX), mjpegFormat());
  ASSERT_TRUE(avi);
  const std::size_t movi = 12 + 12 + 64 + 12 + 64 + 8 + 42;  // after 'strf' and its pad byte
  ASSERT_EQ(file.size(), movi + 12);
  EXPECT_EQ(std::string(file.begin() + movi, file.begin() + movi + 4), "LIST");
  EXPECT_EQ(std::string(file.begin() + movi + 8, file.begin() + movi + 12), "movi");
  // The server's record byte for byte as 'strf'.
  EXPECT_EQ(Bytes(file.begin() + 172, file.begin() + 213), mjpegFormat().header);

  ASSERT_TRUE(avi->write(Bytes(501, 1), 0, true));
  ASSERT_TRUE(avi->write(Bytes(600, 2), 3, false));  // two empty ticks between
  ASSERT_TRUE(avi->flush());
  const std::size_t end = movi + 12 + (8 + 502) + 2 * 8 + (8 + 600);
  ASSERT_EQ(file.size(), end);
  EXPECT_EQ(at32(file, 4), end - 8);                // RIFF
  EXPECT_EQ(at32(file, movi + 4), end - movi - 8);  // movi
  EXPECT_EQ(at32(file, 48), 4u);                    // avih: total frames, in ticks
  EXPECT_EQ(at32(file, 140), 4u);                   // strh: length
  EXPECT_EQ(at32(file, 44), 0u);                    // no index yet

  ASSERT_TRUE(avi->close());
  EXPECT_EQ(std::string(file.begin() + end, file.begin() + end + 4), "idx1");
  EXPECT_EQ(at32(file, end + 4), 4u * 16);
  EXPECT_EQ(at32(file, 4), file.size() - 8);
  EXPECT_EQ(at32(file, movi + 4), end - movi - 8);
  EXPECT_EQ(at32(file, 44), 0x10u);  // has an index
  // The entries: the key frame, two empty ticks, the frame, offsets from the 'movi' type.
  const std::size_t e = end + 8;
  EXPECT_EQ(at32(file, e + 4), 0x10u);
  EXPECT_EQ(at32(file, e + 8), 4u);
  EXPECT_EQ(at32(file, e + 12), 501u);
  EXPECT_EQ(at32(file, e + 16 + 12), 0u);
  EXPECT_EQ(at32(file, e + 48 + 4), 0u);
  EXPECT_EQ(at32(file, e + 48 + 8), 4u + 510 + 16);
  EXPECT_EQ(at32(file, e + 48 + 12), 600u);
}

TEST(AviRecordingFile, AFailedWriteCutsTheFileBackToItsLastWholeFrame) {
  Bytes file;
  const std::size_t headers = 226;
  // Room for the headers, one frame and half of the next.
  auto avi = AviRecordingFile::start(std::make_unique<MemorySink>(file, headers + 508 + 300),
                                     mjpegFormat());
  ASSERT_TRUE(avi);
  ASSERT_EQ(file.size(), headers);
  ASSERT_TRUE(avi->write(Bytes(500, 1), 0, true));
  EXPECT_FALSE(avi->write(Bytes(500, 2), 1, true));
  EXPECT_EQ(file.size(), headers + 508);
  EXPECT_FALSE(avi->write(Bytes(500, 3), 2, true));
  EXPECT_FALSE(avi->flush());
  EXPECT_FALSE(avi->close());
  EXPECT_EQ(file.size(), headers + 508);
}

}  // namespace
}  // namespace lumora
