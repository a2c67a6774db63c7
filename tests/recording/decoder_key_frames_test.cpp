// The Linux codec chain's key flags, asked before each frame is decoded, against the frames'
// own bitstream: H.264 and MPEG-4 tell each frame (also when asked mid-GOP, from a session
// that has seen no frame yet); the intra-only formats and those without a parser cannot tell.
#include <gtest/gtest.h>

#include "lumora/core/output_format.h"
#include "lumora/platform/linux/linux_codec_chain.h"
#include "recorded_streams.h"

namespace recording::testing {
namespace {

using camserver::VideoCodec;
using lumora::KeyFrame;

std::unique_ptr<lumora::CodecSession> sessionFor(lumora::Codec& codec, const Bytes& header) {
  const auto size = lumora::frameSizeOf(header);
  if (!size) return nullptr;
  return codec.locate(header, lumora::makeOutputFormat(header, *size));
}

TEST(DecoderKeyFrames, TellWhatTheBitstreamSaysBeforeDecoding) {
  struct Case {
    VideoCodec codec;
    bool tells;
  };
  const Case cases[] = {{VideoCodec::H264, true},
                        {VideoCodec::Mpeg4, true},
                        {VideoCodec::Mjpeg, false},
                        {VideoCodec::Cinepak, false},
                        {VideoCodec::Raw, false}};
  auto chain = lumora::makeCodecChain();
  for (const Case& c : cases) {
    if (!camserver::canEncode(c.codec)) continue;
    SCOPED_TRACE(std::string(camserver::videoCodecName(c.codec)));
    const EncodedStream stream = encodeStream(c.codec, 160, 120, 24, 10);
    // Every frame in order, each asked, then decoded, as the receive thread does.
    auto session = sessionFor(*chain, stream.header);
    ASSERT_TRUE(session);
    lumora::DecodedPicture picture;
    std::vector<KeyFrame> told;
    for (const Bytes& frame : stream.frames) {
      told.push_back(session->keyFrame(frame));
      picture.useDib(160, 120, true);
      EXPECT_TRUE(session->decode(frame, picture));
    }
    if (c.tells) {
      EXPECT_EQ(told, stream.keys);
      EXPECT_NE(std::count(told.begin(), told.end(), KeyFrame::No), 0);
    } else {
      EXPECT_EQ(told, std::vector<KeyFrame>(stream.frames.size(), KeyFrame::Unknown));
    }
    // A new session asked from the middle of a group of pictures on, without decoding.
    auto late = sessionFor(*chain, stream.header);
    ASSERT_TRUE(late);
    for (std::size_t i = 5; i < stream.frames.size(); ++i)
      EXPECT_EQ(late->keyFrame(stream.frames[i]), told[i]) << i;
  }
}

}  // namespace
}  // namespace recording::testing
