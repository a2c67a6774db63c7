/*
 * Decodes Motion JPEG frames through the Windows Imaging Component. Each frame becomes an
 * in-memory stream, read by a JPEG decoder and a format converter to 24-bit BGR, whose rows are
 * copied into the output layout. locate checks both formats and builds a session. The session
 * initialises COM on the thread that builds it, holds one imaging factory, and balances COM in its
 * destructor. Frames are independent, so the only thing kept between frames is a reused scratch
 * buffer for flipping rows.
 */
#include "lumora/platform/win32/wic_jpeg_codec.h"

// wincodec.h needs the types of windows.h before it.
#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/output_format.h"

namespace lumora {
namespace {

// One reference to a COM object, released when it goes.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // put releases any held object first, so handing it to a creating call never leaks the old
  // reference.
  T** put() {
    reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// Only these four spellings are accepted; other FourCCs, or other letter cases, find no session
// here.
bool isJpeg(std::uint32_t compression) {
  return compression == fourcc('M', 'J', 'P', 'G') || compression == fourcc('m', 'j', 'p', 'g') ||
         compression == fourcc('J', 'P', 'E', 'G') || compression == fourcc('j', 'p', 'e', 'g');
}

class WicJpegSession final : public CodecSession {
 public:
  explicit WicJpegSession(FrameSize size) : size_(size) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_OK and S_FALSE both need a CoUninitialize. RPC_E_CHANGED_MODE means COM already runs in
    // another mode on this thread: objects may still be created, but COM must not be uninitialised
    // here.
    comStarted_ = SUCCEEDED(hr);  // S_FALSE too: it must be balanced all the same
    // Any other failure leaves factory_ null, so ready() returns false.
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(factory_.put()));
  }
  ~WicJpegSession() override {
    // The factory is released before CoUninitialize, while COM is still running on this thread.
    factory_.reset();
    if (comStarted_) CoUninitialize();
  }
  WicJpegSession(const WicJpegSession&) = delete;
  WicJpegSession& operator=(const WicJpegSession&) = delete;

  // locate keeps a session only when the factory was created.
  bool ready() const { return bool(factory_); }

  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    // InitializeFromMemory takes a DWORD length, so longer frames are refused.
    if (pixels.size() != pixelBytes(size_) || frame.size() > 0xFFFFFFFFu) return false;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> picture;
    ComRef<IWICFormatConverter> converter;
    // WIC only reads the bytes it is given.
    if (FAILED(factory_->CreateStream(stream.put())) ||
        FAILED(
            stream->InitializeFromMemory(const_cast<BYTE*>(frame.data()), DWORD(frame.size()))) ||
        FAILED(factory_->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.put())) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, picture.put())))
      return false;
    UINT width = 0, height = 0;
    // A frame of any size other than the format's is declined, not scaled or cropped.
    if (FAILED(picture->GetSize(&width, &height)) || width != UINT(size_.width) ||
        height != size_.rows())
      return false;
    // The converter turns any pixel format the decoder yields into 24-bit BGR, with no dithering
    // and no palette.
    if (FAILED(factory_->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(picture.get(), GUID_WICPixelFormat24bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
      return false;
    // Rows are padded to 4 bytes as in a DIB; for example, width 101 needs 303 bytes, padded to
    // 304.
    const std::size_t stride = paddedRowBytes24(size_.width);
    // WIC writes rows top-down; a positive height wants them bottom-up.
    const bool bottomUp = size_.height > 0;
    std::uint8_t* target = pixels.data();
    if (bottomUp) {
      // topDown_ stays allocated between frames, so later frames reuse its memory.
      topDown_.resize(pixels.size());
      target = topDown_.data();
    }
    // A null rectangle copies the whole picture; the buffer size given is the output's full
    // length.
    if (FAILED(converter->CopyPixels(nullptr, UINT(stride), UINT(pixels.size()), target)))
      return false;
    if (bottomUp) {
      // For example, with 480 rows, WIC's top row y = 0 goes to output row 479.
      for (std::size_t y = 0; y < size_.rows(); ++y)
        std::memcpy(pixels.data() + (size_.rows() - 1 - y) * stride, topDown_.data() + y * stride,
                    stride);
    }
    return true;
  }
  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    // The picture's DIB buffer is the output layout, so decode is decompress into it.
    return decompress(frame, picture.dib());
  }
  // Every JPEG frame stands alone: one nobody sees needs no decoding.
  bool decodeUnseen(std::span<const std::uint8_t>, DecodedPicture&) override { return true; }
  // No picture carries over from one frame to the next.
  bool keepsStateBetweenFrames() override { return false; }
  // Every JPEG frame stands alone.
  KeyFrame keyFrame(std::span<const std::uint8_t>) override { return KeyFrame::Unknown; }

 private:
  // The output format's size: the sign of its height decides the row order.
  FrameSize size_;
  bool comStarted_ = false;
  ComRef<IWICImagingFactory> factory_;
  std::vector<std::uint8_t> topDown_;
};

class WicJpegCodec final : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override {
    auto inSize = frameSizeOf(inFormat);
    auto outHeader = parseBitmapInfoHeader(outFormat);
    auto outSize = frameSizeOf(outFormat);
    // Needs a JPEG FourCC, an uncompressed 24-bit output, and the same width and row count on both
    // sides.
    if (!inSize || !outHeader || !outSize || !isJpeg(readLe32(inFormat, kOffsetCompression)) ||
        outHeader->biBitCount != 24 || outHeader->biCompression != 0 ||
        outSize->width != inSize->width || outSize->rows() != inSize->rows())
      return nullptr;
    auto session = std::make_unique<WicJpegSession>(*outSize);
    // A session whose factory could not be made is dropped, so this codec finds nothing for the
    // format.
    if (!session->ready()) return nullptr;
    return session;
  }
};

}  // namespace

std::unique_ptr<Codec> makeWicJpegCodec() {
  // Each call builds a new codec, which holds no state of its own.
  return std::make_unique<WicJpegCodec>();
}

}  // namespace lumora
