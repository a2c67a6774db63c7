#include "decoder_session.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <vector>

#include "dib_writer.h"
#include "libav_handles.h"

namespace lumora::ffmpeg {

namespace {

AVCodecID codecForFourcc(std::uint32_t fourcc) {
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  return av_codec_get_id(tables, fourcc);
}

class DecoderSession final : public CodecSession {
 public:
  static std::unique_ptr<CodecSession> open(const StreamFormat& format) {
    AVCodecID id = codecForFourcc(format.compression);
    if (id == AV_CODEC_ID_NONE) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return nullptr;

    auto session = std::unique_ptr<DecoderSession>(new DecoderSession(format));
    session->ctx_.reset(avcodec_alloc_context3(codec));
    session->packet_.reset(av_packet_alloc());
    session->frame_.reset(av_frame_alloc());
    if (!session->ctx_ || !session->packet_ || !session->frame_ || !session->scratch_)
      return nullptr;
    AVCodecContext* c = session->ctx_.get();
    c->codec_tag = format.compression;
    c->width = format.width;
    c->height = format.height;
    c->coded_width = format.width;
    c->coded_height = format.height;
    c->bits_per_coded_sample = format.bitCount;
    c->thread_count = 1;
    // One frame in, one picture out: a live stream has no later frame to wait for.
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (!format.codecBytes.empty()) {
      std::size_t n = format.codecBytes.size();
      c->extradata = static_cast<std::uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!c->extradata) return nullptr;
      std::memcpy(c->extradata, format.codecBytes.data(), n);
      c->extradata_size = int(n);
    }
    if (avcodec_open2(c, codec, nullptr) < 0) return nullptr;
    return session;
  }

  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    if (frame.empty() || frame.size() > std::size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
      return false;
    // Decoders read a little past the end of their input, so the frame goes into a buffer
    // with zeroed padding (reused from frame to frame).
    input_.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(input_.data(), frame.data(), frame.size());
    std::memset(input_.data() + frame.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->data = input_.data();
    packet_->size = int(frame.size());

    bool gotPicture = false;
    int sent = avcodec_send_packet(ctx_.get(), packet_.get());
    if (sent == AVERROR(EAGAIN)) {
      // A picture is still waiting: take it out, then the decoder takes the frame.
      gotPicture = receivePictures();
      sent = avcodec_send_packet(ctx_.get(), packet_.get());
    }
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    gotPicture = receivePictures() || gotPicture;
    if (!gotPicture) return false;

    const AVFrame* f = frame_.get();
    if (f->width != format_.width || f->height != format_.height) return false;
    SourcePicture picture{f->data,      f->linesize, AVPixelFormat(f->format),
                          f->width,     f->height,   f->color_range,
                          f->colorspace};
    return writer_.write(picture, pixels, format_.outputBottomUp);
  }

 private:
  explicit DecoderSession(const StreamFormat& format) : format_(format) {}

  // Keeps the last picture the decoder has ready in frame_; true when there was one.
  bool receivePictures() {
    bool got = false;
    for (;;) {
      av_frame_unref(scratch_.get());
      if (avcodec_receive_frame(ctx_.get(), scratch_.get()) < 0) return got;
      av_frame_unref(frame_.get());
      av_frame_move_ref(frame_.get(), scratch_.get());
      got = true;
    }
  }

  StreamFormat format_;
  CodecContextPtr ctx_;
  PacketPtr packet_;
  FramePtr frame_;
  FramePtr scratch_{av_frame_alloc()};
  std::vector<std::uint8_t> input_;
  DibWriter writer_;
};

}  // namespace

std::unique_ptr<CodecSession> openDecoderSession(const StreamFormat& format) {
  return DecoderSession::open(format);
}

}  // namespace lumora::ffmpeg
