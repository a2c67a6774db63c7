/*
 * Turns BGR pictures into video frames with a BITMAPINFOHEADER-style format header. A raw encoder
 * writes padded bottom-up 24-bit rows. A libavcodec encoder converts each picture with libswscale,
 * encodes it and can put restart markers into MJPEG packets. Both encoders pad each frame to at
 * least kMinFramePayload bytes, in a form the codec's decoders skip. VideoEncoder::open checks the
 * size and restart settings and then picks the encoder. The remaining functions map between codec
 * names, the enum and the encoders present in libavcodec.
 */
#include "tools/camserver/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "lumora/core/bitmap_info_header.h"

namespace camserver {

namespace {

// The largest width or height that VideoEncoder::open accepts.
constexpr int kMaxDimension = 16384;

// biSize stays the bare header size, and the codec's extra bytes are appended directly after the
// header.
std::vector<std::uint8_t> makeHeader(int width, int height, std::uint16_t bitCount,
                                     std::uint32_t compression, std::uint32_t sizeImage,
                                     std::span<const std::uint8_t> codecBytes) {
  lumora::BitmapInfoHeader h;
  h.biSize = lumora::kBitmapInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = compression;
  h.biSizeImage = sizeImage;
  std::vector<std::uint8_t> out(lumora::kBitmapInfoHeaderSize);
  lumora::serializeBitmapInfoHeader(h, out);
  out.insert(out.end(), codecBytes.begin(), codecBytes.end());
  return out;
}

// Uncompressed 24-bit rows, bottom-up, each padded to 4 bytes.
class RawEncoder final : public VideoEncoder {
 public:
  RawEncoder(int width, int height)
      : width_(width), height_(height), stride_(lumora::paddedRowBytes24(width)) {
    // biSizeImage is stride * height; 640x480 gives 1920 * 480 = 921600.
    header_ = makeHeader(width, height, 24, 0, std::uint32_t(stride_ * std::size_t(height)), {});
  }
  std::span<const std::uint8_t> formatHeader() const override { return header_; }
  bool encode(const BgrPicture& picture, std::vector<std::uint8_t>& out) override {
    if (picture.width != width_ || picture.height != height_) return false;
    // The frame is appended after whatever `out` already holds.
    std::size_t start = out.size();
    // Pictures smaller than the minimum payload get zero bytes after their last row.
    std::size_t size = std::max(stride_ * std::size_t(height_), kMinFramePayload);
    out.resize(start + size, 0);
    for (int y = 0; y < height_; ++y)
      std::memcpy(out.data() + start + std::size_t(height_ - 1 - y) * stride_, picture.row(y),
                  std::size_t(width_) * 3);
    return true;
  }

 private:
  int width_, height_;
  std::size_t stride_;
  std::vector<std::uint8_t> header_;
};

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

class LibavEncoder final : public VideoEncoder {
 public:
  static std::unique_ptr<VideoEncoder> open(const EncoderSettings& s, std::string& error) {
    // Built before the codec is looked up; each early return frees it through the unique_ptr.
    auto enc = std::unique_ptr<LibavEncoder>(new LibavEncoder(s.codec, s.restart));
    const AVCodec* codec = findEncoder(s.codec);
    if (!codec) {
      error = std::string("no ") + std::string(videoCodecName(s.codec)) + " encoder in libavcodec";
      return nullptr;
    }
    enc->ctx_.reset(avcodec_alloc_context3(codec));
    enc->frame_.reset(av_frame_alloc());
    enc->packet_.reset(av_packet_alloc());
    if (!enc->ctx_ || !enc->frame_ || !enc->packet_) {
      error = "out of memory";
      return nullptr;
    }
    AVCodecContext* c = enc->ctx_.get();
    c->width = s.width;
    c->height = s.height;
    // A rate below 1 is treated as 1 frame per second; pts counts frames in this time base.
    c->time_base = AVRational{1, std::max(1, s.framesPerSecond)};
    c->framerate = AVRational{std::max(1, s.framesPerSecond), 1};
    c->gop_size = std::max(1, s.keyframeInterval);
    // Without B-frames, packets come out in display order.
    c->max_b_frames = 0;
    c->thread_count = 1;
    // MJPEG uses the full-range pixel format, and the other libav codecs use limited range unless
    // they are switched to RGB below.
    bool fullRange = s.codec == VideoCodec::Mjpeg;
    bool rgb = s.codec == VideoCodec::Cinepak || s.codec == VideoCodec::MsVideo1;
    c->pix_fmt = fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    c->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // What the pictures are converted to; the JPEG pixel format only marks the full range.
    AVPixelFormat swsFormat = AV_PIX_FMT_YUV420P;
    std::uint16_t bitCount = 24;
    // The 24-bit default; 320x240 gives 230400. MS Video 1 replaces it with 2 bytes a pixel.
    std::uint32_t sizeImage = std::uint32_t(std::size_t(s.width) * std::size_t(s.height) * 3);
    std::uint32_t tag = 0;
    switch (s.codec) {
      case VideoCodec::Mjpeg:
        tag = lumora::fourcc('M', 'J', 'P', 'G');
        setQuality(c, 3);
        break;
      case VideoCodec::Mpeg4:
        tag = lumora::fourcc('F', 'M', 'P', '4');
        setQuality(c, 3);
        // With a global header, the codec's setup bytes go into extradata, which becomes part of
        // the format header.
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        break;
      case VideoCodec::H264:
        tag = lumora::fourcc('H', '2', '6', '4');
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set(c->priv_data, "crf", "20", 0);
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        break;
      case VideoCodec::Cinepak:
        tag = lumora::fourcc('c', 'v', 'i', 'd');
        c->pix_fmt = swsFormat = AV_PIX_FMT_RGB24;
        // One pass of codebook refinement: the default three are several times slower for
        // little gain on the test picture.
        av_opt_set_int(c->priv_data, "max_extra_cb_iterations", 0, 0);
        break;
      case VideoCodec::MsVideo1:
        tag = lumora::fourcc('M', 'S', 'V', 'C');
        c->pix_fmt = swsFormat = AV_PIX_FMT_RGB555LE;
        bitCount = 16;
        sizeImage = std::uint32_t(std::size_t(s.width) * std::size_t(s.height) * 2);
        break;
      case VideoCodec::Raw:
        break;
    }
    // Cinepak and MS Video 1 are refused unless both sides are multiples of 4; 322x240 is
    // rejected.
    if (rgb && (s.width % 4 != 0 || s.height % 4 != 0)) {
      error = std::string(videoCodecName(s.codec)) +
              " needs a width and height divisible by 4, not " + std::to_string(s.width) + "x" +
              std::to_string(s.height);
      return nullptr;
    }
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
      char text[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(rc, text, sizeof text);
      error = std::string("cannot open the ") + codec->name + " encoder at " +
              std::to_string(s.width) + "x" + std::to_string(s.height) + ": " + text;
      return nullptr;
    }
    std::span<const std::uint8_t> extradata;
    if (c->extradata && c->extradata_size > 0)
      extradata = {c->extradata, std::size_t(c->extradata_size)};
    // The header plus the codec data must be shorter than the smallest frame payload, or open
    // fails.
    if (lumora::kBitmapInfoHeaderSize + extradata.size() >= kMinFramePayload) {
      error = "codec data too long for a format header";
      return nullptr;
    }
    enc->header_ = makeHeader(s.width, s.height, bitCount, tag, sizeImage, extradata);
    enc->frame_->format = c->pix_fmt;
    enc->frame_->width = s.width;
    enc->frame_->height = s.height;
    enc->frame_->color_range = c->color_range;
    // Allocates the frame's planes for the chosen pixel format and size.
    if (av_frame_get_buffer(enc->frame_.get(), 0) < 0) {
      error = "out of memory";
      return nullptr;
    }
    // The source and destination sizes match, so this only converts from BGR24 to the encoder's
    // format.
    enc->sws_.reset(sws_getContext(s.width, s.height, AV_PIX_FMT_BGR24, s.width, s.height,
                                   swsFormat, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                   nullptr, nullptr, nullptr));
    if (!enc->sws_) {
      error = "cannot convert to the encoder's pixel format";
      return nullptr;
    }
    if (!rgb) {
      // BT.601 matrix for both sides. The RGB source is full range, and the YUV output is full
      // range only for MJPEG. Brightness is 0, and contrast and saturation are 1.0 in 16.16 fixed
      // point.
      const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
      sws_setColorspaceDetails(enc->sws_.get(), coefficients, 1, coefficients, fullRange ? 1 : 0, 0,
                               1 << 16, 1 << 16);
    }
    return enc;
  }

  std::span<const std::uint8_t> formatHeader() const override { return header_; }

  bool encode(const BgrPicture& picture, std::vector<std::uint8_t>& out) override {
    AVCodecContext* c = ctx_.get();
    if (picture.width != c->width || picture.height != c->height) return false;
    // The encoder may still hold the previous buffer; this gives the frame a buffer it can write.
    if (av_frame_make_writable(frame_.get()) < 0) return false;
    // libswscale's vector code reads past the end of a row for some widths, and so past the
    // last row of a tightly packed picture: it converts from rows padded to 64 bytes, with a
    // spare row behind them.
    const std::size_t rowBytes = std::size_t(picture.width) * 3;
    // The row is rounded up to 64 bytes: a width of 100 gives 300 bytes per row, a stride of 320,
    // and height + 1 rows.
    const std::size_t stride = (rowBytes + 63) / 64 * 64;
    staging_.resize(stride * std::size_t(picture.height + 1));
    for (int y = 0; y < picture.height; ++y)
      std::memcpy(staging_.data() + stride * std::size_t(y),
                  picture.bgr.data() + rowBytes * std::size_t(y), rowBytes);
    const std::uint8_t* src[1] = {staging_.data()};
    int srcStride[1] = {int(stride)};
    sws_scale(sws_.get(), src, srcStride, 0, picture.height, frame_->data, frame_->linesize);
    frame_->pts = pts_++;
    if (avcodec_send_frame(c, frame_.get()) < 0) return false;
    bool got = false;
    // Drains every packet that is ready. When the encoder held the picture back and gave no
    // packet, encode returns false.
    while (avcodec_receive_packet(c, packet_.get()) == 0) {
      std::span<const std::uint8_t> packet{packet_->data, std::size_t(packet_->size)};
      bool ok = true;
      if (restart_.any()) {
        // marked_ is reused for each packet, and `packet` then points into it.
        ok = addRestartMarkers(packet, restart_, marked_);
        packet = marked_;
      }
      // A packet whose markers failed is not appended, but it is still released before encode
      // returns false.
      if (ok) appendPadded(packet, out);
      av_packet_unref(packet_.get());
      if (!ok) return false;
      got = true;
    }
    return got;
  }

 private:
  LibavEncoder(VideoCodec codec, RestartSpacing restart) : codec_(codec), restart_(restart) {}

  static const AVCodec* findEncoder(VideoCodec codec) {
    switch (codec) {
      case VideoCodec::Mjpeg:
        return avcodec_find_encoder(AV_CODEC_ID_MJPEG);
      case VideoCodec::Mpeg4:
        return avcodec_find_encoder_by_name("mpeg4");
      case VideoCodec::H264:
        // Software only: hardware encoders come and go with the machine.
        return avcodec_find_encoder_by_name("libx264");
      case VideoCodec::Cinepak:
        return avcodec_find_encoder(AV_CODEC_ID_CINEPAK);
      case VideoCodec::MsVideo1:
        return avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
      case VideoCodec::Raw:
        return nullptr;
    }
    return nullptr;
  }

  static void setQuality(AVCodecContext* c, int q) {
    // Fixes the quantiser at q: qmin equals qmax, and global_quality carries the same value in
    // lambda units.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * q;
    c->qmin = c->qmax = q;
  }

  void appendPadded(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out) {
    // How far the packet falls short of the minimum; a 300-byte packet against a 1000-byte minimum
    // is short by 700.
    std::size_t shortBy = packet.size() < kMinFramePayload ? kMinFramePayload - packet.size() : 0;
    switch (codec_) {
      case VideoCodec::Mjpeg:
        // Decoders stop at the end-of-image marker; bytes after it are ignored.
      case VideoCodec::Cinepak:
        // The frame header gives the frame's length; decoders read no further.
      case VideoCodec::MsVideo1:
        // Decoders stop after the picture's last block.
        out.insert(out.end(), packet.begin(), packet.end());
        // The padding is zero bytes placed after the frame.
        out.insert(out.end(), shortBy, 0);
        break;
      case VideoCodec::H264:
        out.insert(out.end(), packet.begin(), packet.end());
        if (shortBy > 0) {
          // A filler-data unit: start code, type 12, 0xFF bytes, the stop bit.
          static constexpr std::uint8_t start[] = {0, 0, 0, 1, 0x0c};
          // The unit's 5 start bytes and 1 stop byte make up 6 of the shortfall, so 700 short
          // gives 694 0xFF bytes. A shortfall of 6 or less still adds a 6-byte unit.
          std::size_t ffs = shortBy > 6 ? shortBy - 6 : 0;
          out.insert(out.end(), std::begin(start), std::end(start));
          out.insert(out.end(), ffs, 0xff);
          out.push_back(0x80);
        }
        break;
      case VideoCodec::Mpeg4:
        // The padding comes before the packet. Its 4 start bytes plus shortBy - 4 'p' bytes add up
        // to the shortfall, and a shortfall under 4 still adds 4 bytes.
        if (shortBy > 0) {
          // A user-data block before the picture; its bytes hold no start code.
          static constexpr std::uint8_t start[] = {0, 0, 1, 0xb2};
          out.insert(out.end(), std::begin(start), std::end(start));
          out.insert(out.end(), shortBy > 4 ? shortBy - 4 : 0, 'p');
        }
        out.insert(out.end(), packet.begin(), packet.end());
        break;
      case VideoCodec::Raw:
        break;
    }
  }

  VideoCodec codec_;
  RestartSpacing restart_;
  std::vector<std::uint8_t> marked_;  // the frame again, with restart markers
  std::unique_ptr<AVCodecContext, CodecContextFree> ctx_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  std::unique_ptr<SwsContext, SwsFree> sws_;
  std::vector<std::uint8_t> staging_;  // the picture's rows, padded for libswscale
  std::vector<std::uint8_t> header_;
  std::int64_t pts_ = 0;
};

}  // namespace

// Names must match exactly, in lower case.
std::optional<VideoCodec> parseVideoCodec(std::string_view name) {
  if (name == "mjpeg") return VideoCodec::Mjpeg;
  if (name == "h264") return VideoCodec::H264;
  if (name == "mpeg4") return VideoCodec::Mpeg4;
  if (name == "cinepak") return VideoCodec::Cinepak;
  if (name == "msvideo1") return VideoCodec::MsVideo1;
  if (name == "raw") return VideoCodec::Raw;
  return std::nullopt;
}

std::string_view videoCodecName(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::Mjpeg:
      return "mjpeg";
    case VideoCodec::H264:
      return "h264";
    case VideoCodec::Mpeg4:
      return "mpeg4";
    case VideoCodec::Cinepak:
      return "cinepak";
    case VideoCodec::MsVideo1:
      return "msvideo1";
    case VideoCodec::Raw:
      return "raw";
  }
  return "?";
}

// Raw, MJPEG and MPEG-4 answer true without any lookup; the others depend on which encoders this
// libavcodec has.
bool canEncode(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::Raw:
    case VideoCodec::Mjpeg:
    case VideoCodec::Mpeg4:
      return true;
    case VideoCodec::Cinepak:
      return avcodec_find_encoder(AV_CODEC_ID_CINEPAK) != nullptr;
    case VideoCodec::MsVideo1:
      return avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1) != nullptr;
    case VideoCodec::H264:
      return avcodec_find_encoder_by_name("libx264") != nullptr;
  }
  return false;
}

void quietCodecLog() {
  // From here on, libav prints only errors and worse.
  av_log_set_level(AV_LOG_ERROR);
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const EncoderSettings& settings,
                                                 std::string& error) {
  // Sizes of zero, negative sizes and sizes above kMaxDimension are refused for every codec.
  if (settings.width <= 0 || settings.height <= 0 || settings.width > kMaxDimension ||
      settings.height > kMaxDimension) {
    error = "frame size out of range";
    return nullptr;
  }
  // Restart markers go only with mjpeg, because addRestartMarkers reads JPEG frames.
  if (settings.restart.any() && settings.codec != VideoCodec::Mjpeg) {
    error = "restart markers are for mjpeg only";
    return nullptr;
  }
  if (settings.codec == VideoCodec::Raw)
    return std::make_unique<RawEncoder>(settings.width, settings.height);
  return LibavEncoder::open(settings, error);
}

}  // namespace camserver
