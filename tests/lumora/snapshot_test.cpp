// Snapshot files: their bytes, the messages, the request flag, failures, and a real file read
// back by an independent bitmap reader.
#include "lumora/core/snapshot.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/display.h"
#include "lumora/core/output_format.h"
#include "lumora/platform/posix/snapshot_folder.h"

namespace lumora {
namespace {

using namespace lumora::testing;

using Events = std::vector<std::string>;

// A codec session that writes a known picture: pixel (x, y) of the bitmap's rows, counted
// from the first row in memory, gets blue x, green y, red the frame's first byte.
class PatternCodec : public lumora::Codec {
 public:
  // Builds a session sized from the format header's frame size, so `decompress` fills exactly
  // `rows` rows of `width` pixels in whatever buffer the display hands it.
  std::unique_ptr<lumora::CodecSession> locate(std::span<const std::uint8_t> in,
                                               std::span<const std::uint8_t>) override {
    struct Session : lumora::CodecSession {
      int width, rows;
      bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> px) override {
        // Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: width 322 needs 966 bytes
        // and gets 968, the row size the file-size check further down relies on.
        std::size_t stride = lumora::paddedRowBytes24(width);
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < width; ++x) {
            // Each pixel is 3 bytes at row `y` times the padded stride; the bytes go blue, green,
            // red, and `x` wraps at 256, so x = 321 stores blue 65.
            std::uint8_t* p = px.data() + y * stride + x * 3;
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = frame[0];
          }
        return true;
      }
      bool decode(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
        return decompress(f, p.dib());
      }
      bool decodeUnseen(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
        return decode(f, p);
      }
      bool keepsStateBetweenFrames() override { return true; }
      lumora::KeyFrame keyFrame(std::span<const std::uint8_t>) override {
        return lumora::KeyFrame::Unknown;
      }
    };
    auto s = std::make_unique<Session>();
    auto size = lumora::frameSizeOf(in);
    s->width = size->width;
    s->rows = int(size->rows());
    return s;
  }
};

// Shares one event log, fake host and request flag between the display under test and the checks;
// each test builds its own display over them.
struct SnapshotTest : ::testing::Test {
  EventLog log;
  RecordingTrace trace{log};
  FakeHost host{log};
  PatternCodec codec;
  FakeSnapshotWriter fakeWriter{log};
  // Stands for the user's snapshot request: tests set it, and the display clears it once it has
  // tried to save a frame, whether or not the save worked.
  std::atomic<bool> snapshotRequested{false};

  std::unique_ptr<lumora::Display> makeDisplay(lumora::SnapshotFileWriter& writer,
                                               std::string remoteIP = "127.0.0.1") {
    return std::make_unique<lumora::Display>(lumora::DisplayEnvironment{
        host, trace, codec, writer, snapshotRequested, std::move(remoteIP)});
  }
};

// A 320-pixel row is 960 bytes, already a multiple of 4, so the pixels take 960 × 240 = 230400
// bytes and the file 54 more: 230454.
TEST_F(SnapshotTest, FileOf320x240HasTheHeaderFieldsAndTheOutputFormat) {
  auto display = makeDisplay(fakeWriter);
  const Bytes header = markedFormatHeader(320, 240, lumora::fourcc('M', 'J', 'P', 'G'), 52);
  display->ApplyFormatHeader(payloadOf(header));
  snapshotRequested = true;
  bool requestClearedBeforeDismissal = true;
  // Records the flag as it stands while the message is shown; the checks below expect it still set
  // then and cleared afterwards.
  host.onMessage = [&](const std::string&) { requestClearedBeforeDismissal = !snapshotRequested; };
  display->ShowFrame(payloadOf(Bytes(600, 0x7F)));
  EXPECT_FALSE(requestClearedBeforeDismissal);
  EXPECT_FALSE(snapshotRequested.load());
  EXPECT_EQ(log.only("message:"), (Events{"message:畫面已儲存至 /snapshots/127.0.0.1.bmp"}));

  const Bytes& file = fakeWriter.files.at("127.0.0.1.bmp");
  ASSERT_EQ(file.size(), 230454u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // The two marker bytes 'B' (0x42) and 'M' (0x4D) read as a little-endian 16-bit value give
  // 0x4D42 = 19778.
  EXPECT_EQ(lumora::readLe16(file, 0), 19778);
  EXPECT_EQ(lumora::readLe32(file, 2), 230454u);
  EXPECT_EQ(lumora::readLe16(file, 6), 0);
  EXPECT_EQ(lumora::readLe16(file, 8), 0);
  // Pixel data starts after the 14-byte file header and the 40-byte info header.
  EXPECT_EQ(lumora::readLe32(file, 10), 54u);
  const Bytes out = lumora::makeOutputFormat(header, *lumora::frameSizeOf(header));
  // The info header is the first 40 bytes of the output format built from the same stream header.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 40, file.begin() + 14));
  // Bit count 24, compression 0 (uncompressed) and image size 230400 sit at these offsets.
  EXPECT_EQ(lumora::readLe16(file, 28), 24);
  EXPECT_EQ(lumora::readLe32(file, 30), 0u);
  EXPECT_EQ(lumora::readLe32(file, 34), 230400u);
  ASSERT_EQ(host.frames.size(), 1u);
  // The saved pixels are exactly the ones the host was given to show.
  EXPECT_TRUE(
      std::equal(host.frames[0].pixels.begin(), host.frames[0].pixels.end(), file.begin() + 54));
}

TEST_F(SnapshotTest, TwoRequestsBeforeAFrameGiveOneFileAndOneMessage) {
  auto display = makeDisplay(fakeWriter);
  snapshotRequested = true;
  snapshotRequested = true;
  display->ShowFrame(payloadOf(Bytes(600, 1)));  // before any header: dropped, request stays
  display->ApplyFormatHeader(payloadOf(markedFormatHeader(16, 16, 1)));
  display->ShowFrame(payloadOf(Bytes(600, 1)));
  display->ShowFrame(payloadOf(Bytes(600, 2)));
  // Both requests only set the same flag, so one save clears it and the third frame writes
  // nothing.
  EXPECT_EQ(log.only("write:").size(), 1u);
  EXPECT_EQ(log.only("message:").size(), 1u);
}

TEST_F(SnapshotTest, UnsavableSnapshotsShowTheFailureAndTheStreamGoesOn) {
  struct Case {
    std::string remoteIP;
    bool failWrites;
    std::string message;
  };
  // A failing writer, then addresses that cannot name a file: the message then carries the bare
  // name built from the address plus ".bmp", so ".." gives "...bmp".
  for (const Case& c : {Case{"127.0.0.1", true, "message:畫面無法儲存至 /snapshots/127.0.0.1.bmp"},
                        Case{"a/b", false, "message:畫面無法儲存至 a/b.bmp"},
                        Case{"..", false, "message:畫面無法儲存至 ...bmp"},
                        Case{".", false, "message:畫面無法儲存至 ..bmp"}}) {
    SCOPED_TRACE(c.remoteIP);
    {
      // The log is cleared under its mutex, and host frames and writer files are reset, so each
      // case counts only its own events.
      std::lock_guard lock(log.mutex);
      log.events.clear();
    }
    host.frames.clear();
    fakeWriter.failWrites = c.failWrites;
    fakeWriter.files.clear();
    auto display = makeDisplay(fakeWriter, c.remoteIP);
    display->ApplyFormatHeader(payloadOf(markedFormatHeader(16, 16, 1)));
    snapshotRequested = true;
    // `ShowFrame` still returns true after a failed save, and both frames reach the host.
    EXPECT_TRUE(display->ShowFrame(payloadOf(Bytes(600, 1))));
    EXPECT_TRUE(display->ShowFrame(payloadOf(Bytes(600, 2))));
    EXPECT_EQ(log.only("message:"), (Events{c.message}));
    EXPECT_FALSE(snapshotRequested.load());
    EXPECT_TRUE(fakeWriter.files.empty());
    EXPECT_EQ(host.frames.size(), 2u);
  }
}

struct SnapshotFolderTest : SnapshotTest {
  std::filesystem::path folder;
  std::filesystem::path previous;
  // `mkdtemp` fills in the X's to make a fresh folder; the test then works inside it, and the
  // expected paths below show the writer saving into the current directory.
  void SetUp() override {
    char pattern[] = "/tmp/lumora-snapshot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }
  // The old directory is restored before the folder is removed, so later tests do not run in a
  // deleted folder.
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
};

TEST_F(SnapshotFolderTest, WidthOf322IsReadBackByAnIndependentReader) {
  lumora::SnapshotFolder writer;
  auto display = makeDisplay(writer);
  display->ApplyFormatHeader(payloadOf(markedFormatHeader(322, 20, 1)));
  snapshotRequested = true;
  display->ShowFrame(payloadOf(Bytes(600, 0x90)));
  const auto path = folder / "127.0.0.1.bmp";
  EXPECT_EQ(log.only("message:"), (Events{"message:畫面已儲存至 " + path.string()}));
  // 322 × 3 = 966 bytes per row, padded to 968, times 20 rows plus the 54-byte headers.
  EXPECT_EQ(std::filesystem::file_size(path), 54u + 968 * 20);
  QImage image;
  QImageReader reader(QString::fromStdString(path.string()), "bmp");
  ASSERT_TRUE(reader.read(&image)) << reader.errorString().toStdString();
  ASSERT_EQ(image.size(), QSize(322, 20));
  // Rows are stored bottom-up: the first row in the file is the bottom of the picture.
  for (auto [x, y] : {std::pair{0, 0}, {321, 0}, {5, 19}, {321, 19}, {200, 7}}) {
    // The reader puts the first row in memory at the bottom, so picture row y came from memory row
    // 19 − y, which the codec stored as green; red is the frame byte 0x90, blue is x.
    const int memoryRow = 19 - y;
    EXPECT_EQ(image.pixelColor(x, y), QColor(0x90, memoryRow, x & 0xFF)) << x << "," << y;
  }
}

TEST_F(SnapshotFolderTest, SecondSnapshotReplacesTheFirst) {
  lumora::SnapshotFolder writer;
  auto display = makeDisplay(writer);
  display->ApplyFormatHeader(payloadOf(markedFormatHeader(64, 48, 1)));
  snapshotRequested = true;
  display->ShowFrame(payloadOf(Bytes(600, 1)));
  display->ApplyFormatHeader(payloadOf(markedFormatHeader(32, 16, 1)));
  snapshotRequested = true;
  display->ShowFrame(payloadOf(Bytes(600, 2)));
  // The size matches the second header, 32 pixels × 3 = 96 bytes per row over 16 rows, not the
  // first 64 × 48.
  EXPECT_EQ(std::filesystem::file_size(folder / "127.0.0.1.bmp"), 54u + 96 * 16);
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(SnapshotFolderTest, UnwritableTargetKeepsTheStreamGoing) {
  // A folder in the way of the file: the rename cannot replace it (also as root).
  std::filesystem::create_directory(folder / "127.0.0.1.bmp");
  lumora::SnapshotFolder writer;
  auto display = makeDisplay(writer);
  display->ApplyFormatHeader(payloadOf(markedFormatHeader(16, 16, 1)));
  snapshotRequested = true;
  EXPECT_TRUE(display->ShowFrame(payloadOf(Bytes(600, 1))));
  EXPECT_TRUE(display->ShowFrame(payloadOf(Bytes(600, 2))));
  EXPECT_EQ(log.only("message:"),
            (Events{"message:畫面無法儲存至 " + (folder / "127.0.0.1.bmp").string()}));
  EXPECT_FALSE(snapshotRequested.load());
  EXPECT_EQ(host.frames.size(), 2u);
  // Only the blocking folder is left in the directory; no other file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(SnapshotFolderTest, ReadOnlyFolderFailsWithoutDestroyingTheEarlierFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  lumora::SnapshotFolder writer;
  auto display = makeDisplay(writer);
  display->ApplyFormatHeader(payloadOf(markedFormatHeader(16, 16, 1)));
  snapshotRequested = true;
  display->ShowFrame(payloadOf(Bytes(600, 1)));
  // With read and execute only, no entry in the folder can be created or renamed.
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  snapshotRequested = true;
  display->ShowFrame(payloadOf(Bytes(600, 2)));
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(log.only("message:").back().rfind("message:畫面無法儲存至 ", 0), 0u);
  // A 16-pixel row is 48 bytes; the size is still that of the first snapshot's 16 rows, so the
  // earlier file is intact.
  EXPECT_EQ(std::filesystem::file_size(folder / "127.0.0.1.bmp"), 54u + 48 * 16);
}

}  // namespace
}  // namespace lumora
