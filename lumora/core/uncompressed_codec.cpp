/*
 * Decodes uncompressed bitmap frames of 8, 16, 24 or 32 bits into 24-bit blue-green-red rows. The
 * codec accepts only compression 0 at those depths and builds the palette for 8 bits. Its session
 * converts row by row, reversing row order wherever the input or the output is bottom-up. Sessions
 * keep no state between frames, so any frame decodes alone.
 */
#include "lumora/core/uncompressed_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/codec_format.h"

namespace lumora {

namespace {

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;  // blue, green, red

// 5 bits widened to 8 the way the top bits repeat into the low ones: 31 becomes 255.
constexpr std::uint8_t widen5(unsigned v) {
  // For example, 16 becomes 128 | 4 = 132, and 0 stays 0.
  return std::uint8_t(v << 3 | v >> 2);
}

void convertRow(const std::uint8_t* in, std::uint8_t* out, int width, int bitCount,
                const Palette& palette) {
  switch (bitCount) {
    case 8:
      for (int x = 0; x < width; ++x, out += 3) std::memcpy(out, palette[in[x]].data(), 3);
      break;
    case 16:
      for (int x = 0; x < width; ++x, in += 2, out += 3) {
        // Little-endian 5-5-5: blue in bits 0 to 4, green in 5 to 9, red in 10 to 14. Bit 15 is
        // ignored.
        const unsigned v = unsigned(in[0]) | unsigned(in[1]) << 8;
        out[0] = widen5(v & 31);
        out[1] = widen5(v >> 5 & 31);
        out[2] = widen5(v >> 10 & 31);
      }
      break;
    case 24:
      std::memcpy(out, in, std::size_t(width) * 3);
      break;
    case 32:
      // The fourth byte of each pixel is dropped.
      for (int x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
      break;
  }
}

class UncompressedSession final : public CodecSession {
 public:
  UncompressedSession(const StreamFormat& format, const Palette& palette)
      : format_(format),
        rowBytes_((std::size_t(format.width) * format.bitCount + 31) / 32 * 4),
        palette_(palette) {}

  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    const std::size_t rows = std::size_t(format_.height);
    const std::size_t stride = paddedRowBytes24(format_.width);
    // The frame may be longer than its rows, but the output must be exactly the padded 24-bit
    // picture.
    if (frame.size() < rowBytes_ * rows || pixels.size() != stride * rows) return false;
    for (std::size_t y = 0; y < rows; ++y) {  // y counts from the top of the picture
      // Input and output are mirrored separately, each by its own bottom-up flag, so either side,
      // both or neither may flip.
      const std::size_t in = format_.inputBottomUp ? rows - 1 - y : y;
      const std::size_t out = format_.outputBottomUp ? rows - 1 - y : y;
      convertRow(frame.data() + in * rowBytes_, pixels.data() + out * stride, format_.width,
                 format_.bitCount, palette_);
    }
    return true;
  }
  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    return decompress(frame, picture.dib());
  }
  // No state between frames: an unseen one needs no work.
  bool decodeUnseen(std::span<const std::uint8_t>, DecodedPicture&) override { return true; }
  bool keepsStateBetweenFrames() override { return false; }
  // Every frame of rows stands alone.
  KeyFrame keyFrame(std::span<const std::uint8_t>) override { return KeyFrame::Unknown; }

 private:
  StreamFormat format_;
  std::size_t rowBytes_;
  Palette palette_;
};

class UncompressedCodec final : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override {
    auto format = checkFormats(inFormat, outFormat);
    if (!format || format->compression != 0) return nullptr;
    Palette palette{};  // black beyond the given entries
    switch (format->bitCount) {
      case 8: {
        // Entries are 4 bytes, of which the first three are copied. At most 256 are used, and an
        // 8-bit format without one full entry is refused.
        const std::size_t entries = std::min<std::size_t>(format->codecBytes.size() / 4, 256);
        if (entries == 0) return nullptr;
        for (std::size_t i = 0; i < entries; ++i)
          std::memcpy(palette[i].data(), format->codecBytes.data() + 4 * i, 3);
        break;
      }
      case 16:
      case 24:
      case 32:
        break;
      default:
        return nullptr;
    }
    return std::make_unique<UncompressedSession>(*format, palette);
  }
};

}  // namespace

std::unique_ptr<Codec> makeUncompressedCodec() {
  return std::make_unique<UncompressedCodec>();
}

}  // namespace lumora
