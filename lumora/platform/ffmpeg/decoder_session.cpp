#include "lumora/platform/ffmpeg/decoder_session.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/platform/ffmpeg/dib_writer.h"
#include "lumora/platform/ffmpeg/libav_handles.h"
#include "lumora/platform/ffmpeg/planar_converter.h"

namespace lumora {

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
    if (session->keepsStateBetweenFrames()) session->openParser(id, format);
    return session;
  }

  // 8-bit YCbCr pictures of 4:2:0, 4:2:2 and 4:4:4 go through libyuv, straight from the
  // decoder's planes; other pixel formats through libswscale.
  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    if (!decodeFrame(frame)) return false;
    const AVFrame* f = frame_.get();
    bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
    const PictureLayout layout = planarLayout(AVPixelFormat(f->format), fullRange);
    if (layout == PictureLayout::Dib) return writeBgr(pixels);
    const std::size_t stride = paddedRowBytes24(f->width);
    if (pixels.size() != stride * std::size_t(f->height)) return false;
    const PlanarView view{layout,
                          {f->data[0], f->data[1], f->data[2]},
                          {f->linesize[0], f->linesize[1], f->linesize[2]},
                          f->width,
                          f->height};
    return planarConverter(f->colorspace, fullRange)
        .convert(view, pixels, stride, format_.outputBottomUp);
  }

  // The same pictures are handed over as the decoder's own planes, converted where they are
  // seen. The picture takes the decoder's reference to the frame instead of a copy of it: the
  // frame's buffers stay out of the decoder's pool until the picture lets go of them, and the
  // decoder only reads a frame it has returned (as the reference of later frames), so the
  // picture keeps its own pixels while later frames decode, and outlives the session.
  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    if (!decodeFrame(frame)) return false;
    const AVFrame* f = frame_.get();
    bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
    const PictureLayout layout = planarLayout(AVPixelFormat(f->format), fullRange);
    if (layout == PictureLayout::Dib) return writeBgr(picture.dib());
    FramePtr shared(av_frame_alloc());
    if (!shared) return false;
    av_frame_move_ref(shared.get(), frame_.get());
    const PlaneFormat planar{
        layout,         shared->width,
        shared->height, {shared->linesize[0], shared->linesize[1], shared->linesize[2]},
        fullRange,      &planarConverter(shared->colorspace, fullRange)};
    const std::array<const std::uint8_t*, 3> planes{shared->data[0], shared->data[1],
                                                    shared->data[2]};
    if (!picture.usePlanes(planar, std::shared_ptr<const AVFrame>(shared.release(), FrameFree{}),
                           planes))
      return false;
    return true;
  }

  // The decoder's state moves on; its picture goes back to its pool unconverted.
  bool decodeUnseen(std::span<const std::uint8_t> frame, DecodedPicture&) override {
    return decodeFrame(frame);
  }
  // FFmpeg's own description of the codec tells whether every frame is a key frame.
  bool keepsStateBetweenFrames() override {
    const AVCodecDescriptor* d = avcodec_descriptor_get(ctx_->codec_id);
    return !d || !(d->props & AV_CODEC_PROP_INTRA_ONLY);
  }
  // An inter-frame codec's parser reads the frame's type from its headers (an IDR or recovery
  // point in H.264, an I-VOP in MPEG-4), without decoding it; a codec without a parser cannot
  // tell, and neither can the intra-only ones, whose every frame stands alone.
  KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
    if (!parser_ || frame.empty() ||
        frame.size() > std::size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
      return KeyFrame::Unknown;
    parserInput_.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(parserInput_.data(), frame.data(), frame.size());
    std::memset(parserInput_.data() + frame.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    std::uint8_t* out = nullptr;
    int outSize = 0;
    parser_->key_frame = -1;
    parser_->pict_type = AV_PICTURE_TYPE_NONE;
    av_parser_parse2(parser_.get(), parserCtx_.get(), &out, &outSize, parserInput_.data(),
                     int(frame.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // Parsers that do not set key_frame give the picture type, as demuxers read them.
    if (parser_->key_frame == 1) return KeyFrame::Yes;
    if (parser_->key_frame == 0) return KeyFrame::No;
    if (parser_->pict_type == AV_PICTURE_TYPE_I) return KeyFrame::Yes;
    if (parser_->pict_type != AV_PICTURE_TYPE_NONE) return KeyFrame::No;
    return KeyFrame::Unknown;
  }

 private:
  explicit DecoderSession(const StreamFormat& format) : format_(format) {}

  // The parser gets a context of its own, with the format's extradata (H.264's parameter sets,
  // MPEG-4's VOL), so that it never changes what the decoder reads. Each frame is whole.
  void openParser(AVCodecID id, const StreamFormat& format) {
    ParserPtr parser(av_parser_init(id));
    CodecContextPtr ctx(avcodec_alloc_context3(nullptr));
    if (!parser || !ctx) return;
    ctx->codec_id = id;
    ctx->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->codec_tag = format.compression;
    ctx->width = format.width;
    ctx->height = format.height;
    if (!format.codecBytes.empty()) {
      std::size_t n = format.codecBytes.size();
      ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!ctx->extradata) return;
      std::memcpy(ctx->extradata, format.codecBytes.data(), n);
      ctx->extradata_size = int(n);
    }
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    parser_ = std::move(parser);
    parserCtx_ = std::move(ctx);
  }

  // Decodes one frame; true when it left a picture of the format's size in frame_.
  bool decodeFrame(std::span<const std::uint8_t> frame) {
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
    return frame_->width == format_.width && frame_->height == format_.height;
  }

  bool writeBgr(std::span<std::uint8_t> pixels) {
    const AVFrame* f = frame_.get();
    SourcePicture picture{f->data,      f->linesize, AVPixelFormat(f->format),
                          f->width,     f->height,   f->color_range,
                          f->colorspace};
    return writer_.write(picture, pixels, format_.outputBottomUp);
  }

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
  ParserPtr parser_;  // null where the codec has none or every frame stands alone
  CodecContextPtr parserCtx_;
  std::vector<std::uint8_t> parserInput_;
  DibWriter writer_;
};

}  // namespace

std::unique_ptr<CodecSession> openDecoderSession(const StreamFormat& format) {
  return DecoderSession::open(format);
}

}  // namespace lumora
