// The Imaging Component's JPEG member: camserver's MJPEG stream (recorded in streams/) decodes
// to the pictures camserver drew, bottom-up and top-down, across a size change; pictures of
// another size than the format's and broken JPEG data are failed frames that write nothing past
// the pixel buffer; other FourCCs find no session.
#include "lumora/platform/win32/wic_jpeg_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "guarded_memory.h"
#include "picture_compare.h"
#include "recorded_streams.h"
#include "tools/camserver/test_pattern.h"

namespace lumora::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::GuardedMemory;

TEST(WicJpegCodec, EveryFrameShowsItsPictureInEitherRowOrderAcrossASizeChange) {
  const std::vector<Bytes> records = recordsOf("mjpeg");
  ASSERT_EQ(records.size(), 12u);
  auto codec = lumora::makeWicJpegCodec();
  for (bool bottomUp : {true, false}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    std::unique_ptr<lumora::CodecSession> session;
    std::optional<lumora::FrameSize> size;
    int frameNumber = 0;
    for (const Bytes& record : records) {
      if (record.size() < 500) {
        size = lumora::frameSizeOf(record);
        Bytes out = outputFor(record);
        if (!bottomUp) {
          lumora::writeLe32(out, lumora::kOffsetHeight, std::uint32_t(-size->height));
          size->height = -size->height;
        }
        session.reset();
        session = codec->locate(record, out);
        ASSERT_TRUE(session);
        continue;
      }
      Bytes pixels(lumora::pixelBytes(*size), 0);
      ASSERT_TRUE(session->decompress(record, pixels)) << "frame " << frameNumber;
      auto own = testsupport::compare(
          camserver::testPattern(size->width, int(size->rows()), frameNumber), pixels, bottomUp);
      // libjpeg's smooth chroma upsampling differs from the encoder's at the bars' edges.
      EXPECT_LT(own.mean, 8.0) << "frame " << frameNumber;
      if (frameNumber > 0) {
        auto previous = testsupport::compare(
            camserver::testPattern(size->width, int(size->rows()), frameNumber - 1), pixels,
            bottomUp);
        EXPECT_LT(own.worstBlock, previous.worstBlock) << "frame " << frameNumber;
      }
      ++frameNumber;
    }
    EXPECT_EQ(frameNumber, 10);
  }
}

TEST(WicJpegCodec, OtherFourccsAndOutputsFindNoSession) {
  const Bytes header = recordsOf("mjpeg").at(0);
  auto codec = lumora::makeWicJpegCodec();
  Bytes cinepak = header;
  lumora::writeLe32(cinepak, lumora::kOffsetCompression, lumora::fourcc('c', 'v', 'i', 'd'));
  EXPECT_FALSE(codec->locate(cinepak, outputFor(cinepak)));
  Bytes narrower = outputFor(header);
  lumora::writeLe32(narrower, lumora::kOffsetWidth, 100);
  EXPECT_FALSE(codec->locate(header, narrower));
  Bytes lower = header;
  lumora::writeLe32(lower, lumora::kOffsetCompression, lumora::fourcc('m', 'j', 'p', 'g'));
  EXPECT_TRUE(codec->locate(lower, outputFor(lower)));
}

TEST(WicJpegCodec, ForeignSizesAndBrokenPicturesFailWithoutWritingPastThePixels) {
  const std::vector<Bytes> records = recordsOf("mjpeg");
  const Bytes& header = records.at(0);  // 160 x 120
  auto codec = lumora::makeWicJpegCodec();
  auto session = codec->locate(header, outputFor(header));
  ASSERT_TRUE(session);
  GuardedMemory pixels(lumora::pixelBytes(*lumora::frameSizeOf(header)),
                       GuardedMemory::Against::End);
  ASSERT_TRUE(pixels.valid());
  EXPECT_FALSE(session->decompress(records.at(8), pixels.span()));  // a 96 x 72 picture
  EXPECT_FALSE(session->decompress(Bytes(700, 0xEE), pixels.span()));
  Bytes cut(records.at(1).begin(), records.at(1).begin() + 500);
  session->decompress(cut, pixels.span());  // WIC may show the rows it got; it must not crash
  Bytes flipped = records.at(1);
  for (std::size_t i = 200; i < flipped.size(); i += 23) flipped[i] ^= 0x5A;
  session->decompress(flipped, pixels.span());
  Bytes smaller(lumora::pixelBytes(*lumora::frameSizeOf(header)) - 1);
  EXPECT_FALSE(session->decompress(records.at(1), smaller));
  // The session still decodes good frames afterwards.
  Bytes good(lumora::pixelBytes(*lumora::frameSizeOf(header)));
  ASSERT_TRUE(session->decompress(records.at(1), good));
  EXPECT_LT(testsupport::compare(camserver::testPattern(160, 120, 0), good, true).mean, 8.0);
}

}  // namespace
}  // namespace lumora::testing
