#include "lumora/platform/win32/vfw_codec.h"

// vfw.h needs the types of windows.h before it.
#include <windows.h>

#include <vfw.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/bitstream_key_frame.h"
#include "lumora/core/output_format.h"
#include "lumora/platform/win32/cinepak_frame_check.h"

namespace lumora {
namespace {

// Zero bytes behind every frame given to a codec.
constexpr std::size_t kFrameSlack = 4096;
constexpr std::uint32_t kMaxColours = 256;

// A bitmap information header and what follows it, in a buffer aligned for the codec.
class FormatBuffer {
 public:
  explicit FormatBuffer(std::size_t bytes)
      : words_((std::max(bytes, sizeof(BITMAPINFOHEADER)) + 7) / 8, 0) {}
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(words_.data()); }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words_.data()); }

 private:
  std::vector<std::uint64_t> words_;
};

// The input format as the codec sees it: the whole record, with a colour table's room behind the
// header that it claims, and the header's sizes made to agree with that buffer.
FormatBuffer makeInputFormat(std::span<const std::uint8_t> record) {
  std::uint32_t claimed = readLe32(record, 0);
  std::uint32_t headerSize = claimed >= kBitmapInfoHeaderSize && claimed <= record.size()
                                 ? claimed
                                 : kBitmapInfoHeaderSize;
  FormatBuffer format(std::max<std::size_t>(record.size(), headerSize + kMaxColours * 4));
  std::memcpy(format.bytes(), record.data(), record.size());
  BITMAPINFOHEADER* h = format.header();
  h->biSize = headerSize;
  h->biClrUsed = std::min<DWORD>(h->biClrUsed, kMaxColours);
  h->biClrImportant = std::min(h->biClrImportant, h->biClrUsed);
  return format;
}

bool isCinepak(std::uint32_t compression) {
  return compression == fourcc('c', 'v', 'i', 'd') || compression == fourcc('C', 'V', 'I', 'D');
}

std::size_t paddedRowBytes(int width, int bitCount) {
  return (std::size_t(width) * std::size_t(bitCount) / 8 + 3) / 4 * 4;
}

// 16-bit 5-5-5 rows into the 24-bit BGR rows of the output layout, row for row.
void convert555(const std::uint8_t* from, std::uint8_t* to, FrameSize size) {
  const std::size_t fromStride = paddedRowBytes(size.width, 16);
  const std::size_t toStride = paddedRowBytes24(size.width);
  for (std::size_t y = 0; y < size.rows(); ++y) {
    const std::uint8_t* in = from + y * fromStride;
    std::uint8_t* out = to + y * toStride;
    for (int x = 0; x < size.width; ++x, in += 2, out += 3) {
      unsigned v = unsigned(in[0]) | unsigned(in[1]) << 8;
      unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      out[0] = std::uint8_t(b << 3 | b >> 2);
      out[1] = std::uint8_t(g << 3 | g >> 2);
      out[2] = std::uint8_t(r << 3 | r >> 2);
    }
  }
}

// The output header the codec is asked for: the 40-byte header of `bitCount` uncompressed rows
// whose biSizeImage is the picture's length.
FormatBuffer makeOutputHeader(std::span<const std::uint8_t> outFormat, FrameSize size,
                              std::uint16_t bitCount) {
  FormatBuffer out(sizeof(BITMAPINFOHEADER));
  std::memcpy(out.bytes(), outFormat.data(), kBitmapInfoHeaderSize);
  BITMAPINFOHEADER* h = out.header();
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biBitCount = bitCount;
  h->biCompression = BI_RGB;
  h->biClrUsed = 0;
  h->biClrImportant = 0;
  h->biSizeImage = DWORD(paddedRowBytes(size.width, bitCount) * size.rows());
  return out;
}

class VfwSession final : public CodecSession {
 public:
  VfwSession(HIC hic, FormatBuffer in, FormatBuffer out, FrameSize size)
      : hic_(hic),
        in_(std::move(in)),
        out_(std::move(out)),
        size_(size),
        cinepak_(isCinepak(in_.header()->biCompression)),
        picture_(out_.header()->biSizeImage, 0) {}
  ~VfwSession() override {
    ICDecompressEnd(hic_);
    ICClose(hic_);
  }
  VfwSession(const VfwSession&) = delete;
  VfwSession& operator=(const VfwSession&) = delete;

  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    if (pixels.size() != pixelBytes(size_) || !decodeIntoPicture(frame)) return false;
    if (out_.header()->biBitCount == 16)
      convert555(picture_.data(), pixels.data(), size_);
    else
      std::memcpy(pixels.data(), picture_.data(), pixels.size());
    return true;
  }
  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    return decompress(frame, picture.dib());
  }
  // The codec's own picture is brought up to date and not copied out.
  bool decodeUnseen(std::span<const std::uint8_t> frame, DecodedPicture&) override {
    return decodeIntoPicture(frame);
  }
  // The codec's own picture carries over (inter frames of Cinepak and Video 1).
  bool keepsStateBetweenFrames() override { return true; }
  // An installed codec does not say before it decodes: H.264 and MPEG-4 frames tell by their
  // bytes.
  KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
    return keyFrameFromBitstream(in_.header()->biCompression, frame);
  }

 private:
  bool decodeIntoPicture(std::span<const std::uint8_t> frame) {
    if (frame.size() > 0xFFFFFFFFu - kFrameSlack) return false;
    if (cinepak_ && !isSafeCinepakFrame(frame, size_.width, int(size_.rows()))) return false;
    if (input_.size() < frame.size() + kFrameSlack) input_.resize(frame.size() + kFrameSlack);
    std::memcpy(input_.data(), frame.data(), frame.size());
    std::fill(input_.begin() + std::ptrdiff_t(frame.size()),
              input_.begin() + std::ptrdiff_t(frame.size() + kFrameSlack), 0);
    in_.header()->biSizeImage = DWORD(frame.size());
    // Inter frames update only what changed, into the picture the codec wrote before.
    return ICDecompress(hic_, 0, in_.header(), input_.data(), out_.header(), picture_.data()) ==
           ICERR_OK;
  }

  HIC hic_;
  FormatBuffer in_;
  FormatBuffer out_;
  FrameSize size_;
  bool cinepak_;
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> picture_;  // the last decoded picture, kept for inter frames
};

class VfwCodec final : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override {
    auto inSize = frameSizeOf(inFormat);
    auto outHeader = parseBitmapInfoHeader(outFormat);
    if (!inSize || !outHeader || outHeader->biBitCount != 24 || outHeader->biCompression != 0)
      return nullptr;
    auto outSize = frameSizeOf(outFormat);
    if (!outSize || outSize->width != inSize->width || outSize->rows() != inSize->rows())
      return nullptr;

    // Cinepak decoders write whole 4 x 4 blocks, past the rows of other sizes.
    if (isCinepak(readLe32(inFormat, kOffsetCompression)) &&
        (inSize->width % 4 != 0 || inSize->rows() % 4 != 0))
      return nullptr;
    FormatBuffer in = makeInputFormat(inFormat);
    // A 16-bit input is asked for its own 5-5-5 rows first, which every such codec writes
    // without converting (Wine's MS Video 1 swaps red and blue when it writes 24 bits).
    HIC hic = nullptr;
    FormatBuffer out(0);
    if (in.header()->biBitCount == 16) {
      out = makeOutputHeader(outFormat, *outSize, 16);
      hic = ICLocate(ICTYPE_VIDEO, 0, in.header(), out.header(), ICMODE_DECOMPRESS);
    }
    if (!hic) {
      out = makeOutputHeader(outFormat, *outSize, 24);
      hic = ICLocate(ICTYPE_VIDEO, 0, in.header(), out.header(), ICMODE_DECOMPRESS);
    }
    if (!hic) return nullptr;
    if (ICDecompressBegin(hic, in.header(), out.header()) != ICERR_OK) {
      ICClose(hic);
      return nullptr;
    }
    return std::make_unique<VfwSession>(hic, std::move(in), std::move(out), *inSize);
  }
};

}  // namespace

std::unique_ptr<Codec> makeVfwCodec() {
  return std::make_unique<VfwCodec>();
}

}  // namespace lumora
