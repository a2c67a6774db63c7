/*
 * Decodes uncompressed frames by describing each frame's rows in place as an FFmpeg source picture
 * and handing it to a DibWriter, which converts it into the caller's buffer. openRawFrameSession
 * picks the pixel format from the bit count and, for 8 bits, builds the palette once. The session
 * keeps the format, row size, palette and writer from frame to frame.
 */
#include "raw_frame_session.h"

#include <array>

#include "dib_writer.h"
#include "lumora/core/bitmap_info_header.h"

namespace lumora::ffmpeg {

namespace {

class RawFrameSession final : public CodecSession {
 public:
  // rowBytes_ rounds each row up to whole 32-bit words. For example, width 10 at 24 bits is 240
  // bits, and (240 + 31) / 32 * 4 gives 32 bytes.
  RawFrameSession(const StreamFormat& format, AVPixelFormat pixelFormat,
                  const std::array<std::uint32_t, 256>& palette)
      : format_(format),
        pixelFormat_(pixelFormat),
        rowBytes_((std::size_t(format.width) * format.bitCount + 31) / 32 * 4),
        palette_(palette) {}

  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    // Frames shorter than rowBytes_ * height fail. Longer frames pass, and their extra bytes are
    // ignored.
    if (frame.size() < rowBytes_ * std::size_t(format_.height)) return false;
    const std::uint8_t* first = frame.data();
    int stride = int(rowBytes_);
    if (format_.inputBottomUp) {
      // The top row comes last in the frame.
      first += rowBytes_ * std::size_t(format_.height - 1);
      // The negative stride makes the writer step from the last stored row back toward the first.
      stride = -stride;
    }
    // For PAL8 the second plane is the palette, read as 256 32-bit entries.
    const std::uint8_t* planes[4] = {first, reinterpret_cast<const std::uint8_t*>(palette_.data()),
                                     nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    SourcePicture picture{planes, strides, pixelFormat_, format_.width, format_.height};
    return writer_.write(picture, pixels, format_.outputBottomUp);
  }

 private:
  StreamFormat format_;
  AVPixelFormat pixelFormat_;
  std::size_t rowBytes_;
  std::array<std::uint32_t, 256> palette_;
  DibWriter writer_;
};

}  // namespace

std::unique_ptr<CodecSession> openRawFrameSession(const StreamFormat& format) {
  std::array<std::uint32_t, 256> palette{};
  AVPixelFormat pixelFormat;
  switch (format.bitCount) {
    case 8: {
      pixelFormat = AV_PIX_FMT_PAL8;
      // Entries of blue, green, red and a reserved byte; as many as the record holds, up to
      // 256. A colour index beyond them shows black.
      std::size_t entries = std::min<std::size_t>(format.codecBytes.size() / 4, 256);
      if (entries == 0) return nullptr;
      for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = format.codecBytes.data() + 4 * i;
        // Packs each entry as opaque 0xAARRGGBB: blue 0x10, green 0x20 and red 0x30 give
        // 0xff302010.
        palette[i] = 0xff000000u | std::uint32_t(e[2]) << 16 | std::uint32_t(e[1]) << 8 | e[0];
      }
      for (std::size_t i = entries; i < palette.size(); ++i) palette[i] = 0xff000000u;
      break;
    }
    case 16:
      pixelFormat = AV_PIX_FMT_RGB555LE;
      break;
    case 24:
      pixelFormat = AV_PIX_FMT_BGR24;
      break;
    case 32:
      pixelFormat = AV_PIX_FMT_BGR0;
      break;
    default:
      return nullptr;
  }
  return std::make_unique<RawFrameSession>(format, pixelFormat, palette);
}

}  // namespace lumora::ffmpeg
