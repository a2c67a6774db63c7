// The display steps with fake host, codec and snapshot writer: formats, window sizes, drawing
// set-up, decoding failures and hostile headers.
#include "lumora/core/display.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/output_format.h"
#include "lumora/core/receive_thread.h"
#include "test_network.h"

namespace lumora {
namespace {

using namespace lumora::testing;

using Events = std::vector<std::string>;

// Builds a frame of the given size filled with 0x11 whose first byte the tests read back in the
// presented pixels, as the padded-rows test shows when a frame starting with 0x42 comes out as all
// 0x42.
Bytes frameOf(std::size_t size, std::uint8_t first) {
  Bytes f(size, 0x11);
  f[0] = first;
  return f;
}

// Each test gets a fresh Display over the fixture's fakes, all logging to one event log. It is
// held in a unique_ptr so that the release test can destroy it mid-test and observe the close and
// end events.
struct DisplayTest : ::testing::Test, FakeViewerParts {
  std::unique_ptr<lumora::Display> display = std::make_unique<lumora::Display>(
      lumora::DisplayEnvironment{host, trace, codec, writer, snapshotRequested, "127.0.0.1"});

  // Returns the display's verdict unchanged, so hostile-header cases can expect false.
  bool header(const Bytes& h) { return display->ApplyFormatHeader(payloadOf(h)); }
  // By default the next frame has begun to arrive behind this one.
  void frame(const Bytes& f, bool laterFrameWaiting = true) {
    // Every frame is expected to return true, including failed decodes and frames before any
    // header, because the display keeps reading in each of those cases.
    EXPECT_TRUE(display->ShowFrame(payloadOf(f), laterFrameWaiting));
  }
  // Returns the events logged so far and empties the log, so each expectation sees only what
  // happened since the previous take.
  Events take() {
    Events e = log.snapshot();
    std::lock_guard lock(log.mutex);
    log.events.clear();
    return e;
  }
};

// Expected image sizes pad each 24-bit row to a multiple of 4 bytes: 320*3 = 960 needs no padding;
// 322*3 = 966 pads to 968; 1*3 pads to 4. A negative height counts as its absolute value. Records
// longer than 40 bytes keep their length and every byte outside offsets 14 to 23.
TEST_F(DisplayTest, OutputFormatRewritesOnlyOffsets14To23) {
  struct Case {
    std::int32_t width, height;
    std::size_t recordSize;
    std::uint32_t sizeImage;
  };
  // Record sizes of 40, 60, 499 and 41 cover the bare record, longer records and an odd length.
  for (const Case& c : {Case{320, 240, 40, 230400}, Case{322, 240, 60, 968 * 240},
                        Case{320, -240, 499, 230400}, Case{1, 1, 41, 4}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Bytes in =
        markedFormatHeader(c.width, c.height, lumora::fourcc('M', 'J', 'P', 'G'), c.recordSize, 16);
    auto size = lumora::frameSizeOf(in);
    ASSERT_TRUE(size);
    Bytes out = lumora::makeOutputFormat(in, *size);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
      if (i < 14 || i >= 24) {
        EXPECT_EQ(out[i], in[i]) << "offset " << i;
      }
    // Offset 14 becomes 24 bits per pixel, offset 16 compression 0, and offset 20 the padded image
    // size.
    EXPECT_EQ(lumora::readLe16(out, 14), 24);
    EXPECT_EQ(lumora::readLe32(out, 16), 0u);
    EXPECT_EQ(lumora::readLe32(out, 20), c.sizeImage);
  }
}

TEST_F(DisplayTest, FirstHeaderPlacesControlAndSizesWindow) {
  ASSERT_TRUE(header(markedFormatHeader(320, 240, FakeCodec::kFourcc)));
  // The window is sized 7 wider and 50 taller than the picture (320x240 gives 327x290). Drawing
  // begins only after the move and resize.
  EXPECT_EQ(take(), (Events{"trace:received a frame header\n", "move:0,25,320x240", "size:327x290",
                            "begin:320x240"}));
}

// Feeding the identical header again must not close the codec; a single output format recorded
// shows the session was opened once.
TEST_F(DisplayTest, SecondHeaderOfTheSameSizeChangesNothingElse) {
  const Bytes h = markedFormatHeader(320, 240, FakeCodec::kFourcc, 48);
  header(h);
  frame(frameOf(600, 1));
  take();
  header(h);
  frame(frameOf(600, 2));
  // Same bytes: no window calls, the drawing and the codec session stay.
  EXPECT_EQ(take(), (Events{"trace:received a frame header\n", "trace:received a frame\n",
                            "present:320x240"}));
  EXPECT_EQ(codec.outFormats.size(), 1u);
}

TEST_F(DisplayTest, HeaderOfSameSizeWithOtherBytesGetsANewCodecSessionOnly) {
  header(markedFormatHeader(320, 240, FakeCodec::kFourcc, 48));
  frame(frameOf(600, 1));
  take();
  Bytes other = markedFormatHeader(320, 240, FakeCodec::kFourcc, 48);
  // Flips one byte past the size fields of a 48-byte record, so the size is unchanged while the
  // bytes differ.
  other[45] ^= 0xFF;
  header(other);
  frame(frameOf(600, 2));
  // The session closes at the header but reopens lazily on the next frame, which is why codec:open
  // follows the frame trace.
  EXPECT_EQ(take(), (Events{"trace:received a frame header\n", "codec:close",
                            "trace:received a frame\n", "codec:open", "present:320x240"}));
  EXPECT_EQ(codec.inFormats.back(), other);
  // The output format stays that of the header that set the size.
  EXPECT_EQ(codec.outFormats.back(), codec.outFormats.front());
}

TEST_F(DisplayTest, HeaderOfAnotherSizeRebuildsFormatWindowsAndDrawing) {
  struct Case {
    std::int32_t width, height;
    Events windowEvents;
  };
  // After a resize the old drawing is ended before the new one begins.
  for (const Case& c :
       {Case{640, 240, {"move:0,25,640x240", "size:647x290", "end", "begin:640x240"}},
        Case{320, 480, {"move:0,25,320x480", "size:327x530", "end", "begin:320x480"}}}) {
    SCOPED_TRACE(c.width);
    header(markedFormatHeader(320, 240, FakeCodec::kFourcc));
    frame(frameOf(600, 1));
    take();
    const Bytes next = markedFormatHeader(c.width, c.height, FakeCodec::kFourcc);
    header(next);
    Events expected = {"trace:received a frame header\n", "codec:close"};
    expected.insert(expected.end(), c.windowEvents.begin(), c.windowEvents.end());
    EXPECT_EQ(take(), expected);
    frame(frameOf(600, 3));
    EXPECT_EQ(codec.outFormats.back(), lumora::makeOutputFormat(next, *lumora::frameSizeOf(next)));
    // The codec's pixel buffer is the padded row size times the height.
    EXPECT_EQ(codec.pixelBufferSizes.back(), lumora::paddedRowBytes24(c.width) * c.height);
    // Back to the first size for the next case.
    header(markedFormatHeader(320, 240, FakeCodec::kFourcc));
    take();
  }
}

TEST_F(DisplayTest, FramesAreDecodedIntoPaddedRowsAndPresented) {
  // A negative height reaches the host with its sign, while the buffer uses 10 rows of 968 bytes.
  header(markedFormatHeader(322, -10, FakeCodec::kFourcc));
  frame(frameOf(700, 0x42));
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames[0].width, 322);
  EXPECT_EQ(host.frames[0].height, -10);
  EXPECT_EQ(host.frames[0].pixels, Bytes(968 * 10, 0x42));
  EXPECT_EQ(codec.frames[0], frameOf(700, 0x42));
}

// With a FourCC that no codec handles, each frame traces the locate and decompress failures and
// still presents an all-black picture.
TEST_F(DisplayTest, NoCodecWritesTheThreeLinesAndStillDrawsBlackAndSaves) {
  header(markedFormatHeader(320, 240, lumora::fourcc('N', 'O', 'N', 'E')));
  take();
  snapshotRequested = true;
  frame(frameOf(600, 0x42));
  frame(frameOf(600, 0x43));
  // Only the first frame writes a snapshot, so the request is consumed once it is honoured.
  EXPECT_EQ(take(),
            (Events{"trace:received a frame\n", "trace:ICLocate fail\n", "trace:Decompress error\n",
                    "present:320x240", "write:127.0.0.1.bmp",
                    "message:畫面已儲存至 /snapshots/127.0.0.1.bmp", "trace:received a frame\n",
                    "trace:ICLocate fail\n", "trace:Decompress error\n", "present:320x240"}));
  EXPECT_EQ(host.frames[0].pixels, Bytes(230400, 0));
  // 230454 is the 230400 pixel bytes plus the standard 14-byte file header and 40-byte info header
  // of a BMP.
  EXPECT_EQ(writer.files["127.0.0.1.bmp"].size(), 230454u);
}

TEST_F(DisplayTest, FailedDecodingDrawsZerosNotTheLastPicture) {
  header(markedFormatHeader(16, 16, FakeCodec::kFourcc));
  frame(frameOf(600, 0x42));
  codec.failDecompress = true;
  take();
  frame(frameOf(600, 0x43));
  EXPECT_EQ(take(),
            (Events{"trace:received a frame\n", "trace:Decompress error\n", "present:16x16"}));
  // 16 pixels of 3 bytes make 48-byte rows that need no padding; the failed frame shows zeros
  // rather than the previous picture.
  EXPECT_EQ(host.frames.back().pixels, Bytes(48 * 16, 0));
}

// While the host still has a picture to paint, frames are decoded but not presented; a
// snapshot request or a failed frame presents as before.
TEST_F(DisplayTest, FramesNobodyWouldSeeAreDecodedButNotPresented) {
  header(markedFormatHeader(16, 16, FakeCodec::kFourcc));
  frame(frameOf(600, 0x41));
  // The host reports it still has a picture waiting, so decoded frames are not handed over.
  host.wantsPicture = false;
  take();
  frame(frameOf(600, 0x42));
  EXPECT_EQ(take(), (Events{"trace:received a frame\n"}));
  EXPECT_EQ(codec.frames.size(), 2u);
  EXPECT_EQ(host.frames.size(), 1u);

  // A snapshot request overrides the waiting picture: the frame is presented and saved.
  snapshotRequested = true;
  frame(frameOf(600, 0x43));
  EXPECT_EQ(take(), (Events{"trace:received a frame\n", "present:16x16", "write:127.0.0.1.bmp",
                            "message:畫面已儲存至 /snapshots/127.0.0.1.bmp"}));
  EXPECT_EQ(host.frames.back().pixels, Bytes(48 * 16, 0x43));

  // A failed frame is presented black even while a picture waits, and the frame count shows it is
  // not decoded a second time.
  codec.failDecompress = true;
  frame(frameOf(600, 0x44));
  EXPECT_EQ(take(),
            (Events{"trace:received a frame\n", "trace:Decompress error\n", "present:16x16"}));
  EXPECT_EQ(host.frames.back().pixels, Bytes(48 * 16, 0));
  EXPECT_EQ(codec.frames.size(), 4u) << "a failed frame is decoded once";

  codec.failDecompress = false;
  host.wantsPicture = true;
  frame(frameOf(600, 0x45));
  EXPECT_EQ(host.frames.back().pixels, Bytes(48 * 16, 0x45));
}

// A frame with nothing behind it yet is the last of its burst: presented although a picture
// still waits, so that the newest frame reaches the screen once the stream pauses.
TEST_F(DisplayTest, TheLastFrameOfABurstIsPresentedWhileAPictureWaits) {
  header(markedFormatHeader(16, 16, FakeCodec::kFourcc));
  host.wantsPicture = false;
  take();
  // With a later frame waiting, this frame is decoded (the codec opens here) but not presented.
  frame(frameOf(600, 0x41));
  EXPECT_TRUE(host.frames.empty());
  // Passing false marks the end of a burst, which forces presentation.
  frame(frameOf(600, 0x42), false);
  EXPECT_EQ(take(), (Events{"trace:received a frame\n", "codec:open", "trace:received a frame\n",
                            "present:16x16"}));
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames.back().pixels, Bytes(48 * 16, 0x42));
  EXPECT_EQ(codec.frames.size(), 2u);
}

TEST_F(DisplayTest, DrawingThatCannotBePreparedIsTracedAndFramesGoOn) {
  // With drawing set-up failing, frames are still decoded and the draw failure is traced instead
  // of presented.
  host.beginSucceeds = false;
  header(markedFormatHeader(320, 240, FakeCodec::kFourcc));
  frame(frameOf(600, 1));
  EXPECT_EQ(take(), (Events{"trace:received a frame header\n", "move:0,25,320x240", "size:327x290",
                            "begin:320x240", "trace:DrawDibBegin fail\n",
                            "trace:received a frame\n", "codec:open", "trace:DrawDibDraw fail\n"}));
  // A failed set-up is not ended when the size changes.
  host.beginSucceeds = true;
  header(markedFormatHeader(640, 480, FakeCodec::kFourcc));
  // No end event appears here, unlike a resize after a successful begin.
  EXPECT_EQ(take(), (Events{"trace:received a frame header\n", "codec:close", "move:0,25,640x480",
                            "size:647x530", "begin:640x480"}));
}

TEST_F(DisplayTest, FrameBeforeAnyHeaderIsDroppedAndReadingGoesOn) {
  // The request must survive a dropped frame, and no format is given to the codec.
  snapshotRequested = true;
  frame(frameOf(600, 1));
  EXPECT_EQ(take(), (Events{"trace:received a frame\n",
                            "trace:frame before any format header, dropped\n"}));
  EXPECT_TRUE(snapshotRequested.load());
  EXPECT_TRUE(codec.inFormats.empty());
}

TEST_F(DisplayTest, HostileHeadersAreFormatErrors) {
  struct Case {
    const char* name;
    Bytes header;
  };
  // Cases cover a record shorter than 40 bytes, zero and negative sizes, sides beyond 16384, a
  // product of 100000*100000 past 32 bits, and INT32_MIN, whose absolute value does not fit an
  // int32.
  const std::vector<Case> cases = {
      {"39 bytes", markedFormatHeader(320, 240, FakeCodec::kFourcc, 39)},
      {"one byte", Bytes{1}},
      {"width 0", markedFormatHeader(0, 240, FakeCodec::kFourcc)},
      {"negative width", markedFormatHeader(-320, 240, FakeCodec::kFourcc)},
      {"height 0", markedFormatHeader(320, 0, FakeCodec::kFourcc)},
      {"width above 16384", markedFormatHeader(16385, 1, FakeCodec::kFourcc)},
      {"height below -16384", markedFormatHeader(1, -16385, FakeCodec::kFourcc)},
      {"product above 32 bits", markedFormatHeader(100000, 100000, FakeCodec::kFourcc)},
      {"most negative height", markedFormatHeader(16, INT32_MIN, FakeCodec::kFourcc)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(header(c.header));
    // Each case is rejected with the same two traces and no window or codec calls.
    EXPECT_EQ(take(),
              (Events{"trace:received a frame header\n", "trace:recv invalid frame format\n"}));
  }
  // The largest side is allowed.
  EXPECT_TRUE(header(markedFormatHeader(16384, 1, FakeCodec::kFourcc)));
}

TEST_F(DisplayTest, ReleaseEndsDrawingAndClosesTheCodec) {
  header(markedFormatHeader(16, 16, FakeCodec::kFourcc));
  frame(frameOf(600, 1));
  take();
  // Destroying the display closes the codec first and then ends drawing.
  display.reset();
  EXPECT_EQ(take(), (Events{"codec:close", "end"}));
}

TEST_F(DisplayTest, HostileFramesThroughTheReceiveLoopEndOrGoOnCleanly) {
  // Garbage frame bytes for a real FourCC that the fake cannot decode: traced, drawn, reading
  // goes on; a bad header afterwards ends the thread with the format message.
  Bytes stream = concat({record(markedFormatHeader(16, 16, lumora::fourcc('M', 'J', 'P', 'G'))),
                         record(Bytes(700, 0xEE)), record(markedFormatHeader(0, 16, 0))});
  LoopbackServer server({stream});
  TestNetwork network;
  lumora::ReceiveEnvironment env{"127.0.0.1", server.port(), network, host,
                                 trace,       codec,         writer,  snapshotRequested};
  // Runs the receive loop on the test thread until the bad header ends it; only the format message
  // is shown and the garbage frame traces one decompress error.
  lumora::ReceiveThreadProc(env);
  EXPECT_EQ(log.only("message:"), (Events{"message:接收格式錯誤"}));
  EXPECT_EQ(log.only("trace:Decompress error").size(), 1u);
}

}  // namespace
}  // namespace lumora
