// Key flags read from a frame's bytes for decoders that cannot tell: H.264 IDR slices and
// MPEG-4 intra VOPs, with the FourCCs that carry them. Real encoders' streams are checked
// against libavcodec's parser in the recording suites.
#include <gtest/gtest.h>

#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/bitstream_key_frame.h"

namespace lumora {
namespace {

struct KeyCase {
  const char* name;
  std::uint32_t compression;
  std::vector<std::uint8_t> frame;
  KeyFrame expected;
};

class BitstreamKeyFrame : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BitstreamKeyFrame, ReadsTheFramesOwnUnits) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(keyFrameFromBitstream(c.compression, c.frame), c.expected);
}

constexpr std::uint32_t kH264 = fourcc('H', '2', '6', '4');
constexpr std::uint32_t kXvid = fourcc('X', 'V', 'I', 'D');

INSTANTIATE_TEST_SUITE_P(
    Cases, BitstreamKeyFrame,
    ::testing::Values(
        // Parameter sets, then an IDR slice, behind four-byte start codes.
        KeyCase{"H264Idr",
                kH264,
                {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88},
                KeyFrame::Yes},
        KeyCase{
            "H264LowerCaseIdr", fourcc('h', '2', '6', '4'), {0, 0, 1, 0x65, 0x88}, KeyFrame::Yes},
        KeyCase{"X264NonIdr",
                fourcc('X', '2', '6', '4'),
                {0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x41, 0x9A},
                KeyFrame::No},
        // Parameter sets alone say nothing of the picture.
        KeyCase{"H264ParameterSetsOnly",
                kH264,
                {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68},
                KeyFrame::Unknown},
        // A frame cut right after a start code tells nothing.
        KeyCase{"H264CutBeforeAUnitType", kH264, {0x41, 0x9A, 0, 0, 1}, KeyFrame::Unknown},
        KeyCase{"Mpeg4IntraVop",
                fourcc('F', 'M', 'P', '4'),
                {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB6, 0x10},
                KeyFrame::Yes},
        KeyCase{"Mpeg4PredictedVop", kXvid, {0, 0, 1, 0xB6, 0x50, 0x00}, KeyFrame::No},
        KeyCase{"Mpeg4BidirectionalVop",
                fourcc('d', 'i', 'v', 'x'),
                {0, 0, 1, 0xB6, 0x90},
                KeyFrame::No},
        KeyCase{"Mpeg4HeadersOnly", kXvid, {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5}, KeyFrame::Unknown},
        KeyCase{"Mpeg4CutAfterTheStartCode", kXvid, {0, 0, 1, 0xB6}, KeyFrame::Unknown},
        // Length-prefixed H.264 and other formats are not read.
        KeyCase{"Avc1", fourcc('a', 'v', 'c', '1'), {0, 0, 1, 0x65, 0x88}, KeyFrame::Unknown},
        KeyCase{
            "Mjpeg", fourcc('M', 'J', 'P', 'G'), {0, 0, 1, 0x65, 0xFF, 0xD8}, KeyFrame::Unknown},
        KeyCase{"EmptyFrame", kH264, {}, KeyFrame::Unknown}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora
