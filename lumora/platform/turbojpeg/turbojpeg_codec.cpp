#include "lumora/platform/turbojpeg/turbojpeg_codec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <mutex>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/codec_format.h"
#include "lumora/platform/turbojpeg/jpeg_slices.h"
#include "lumora/platform/turbojpeg/slice_workers.h"
#include "lumora/platform/turbojpeg/yuv_to_bgr.h"

namespace lumora {

namespace {

constexpr std::uint32_t upperCase(std::uint32_t tag) {
  std::uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t c = tag >> (8 * i) & 0xff;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    out |= c << (8 * i);
  }
  return out;
}

// The FourCCs of Motion JPEG in AVI files, compared in upper case.
constexpr std::array kMotionJpegTags = {
    fourcc('M', 'J', 'P', 'G'), fourcc('M', 'S', 'C', '2'), fourcc('L', 'J', 'P', 'G'),
    fourcc('D', 'M', 'B', '1'), fourcc('M', 'J', 'P', 'A'), fourcc('J', 'R', '2', '4'),
    fourcc('J', 'P', 'G', 'L'), fourcc('M', 'J', 'L', 'S'), fourcc('J', 'P', 'E', 'G'),
    fourcc('I', 'J', 'P', 'G'), fourcc('A', 'C', 'D', 'V'), fourcc('Q', 'I', 'V', 'G'),
    fourcc('S', 'L', 'M', 'J'), fourcc('C', 'J', 'P', 'G'), fourcc('I', 'J', 'L', 'V'),
    fourcc('M', 'V', 'J', 'P'), fourcc('A', 'V', 'I', '1'), fourcc('A', 'V', 'I', '2'),
    fourcc('M', 'T', 'S', 'J'), fourcc('Z', 'J', 'P', 'G'), fourcc('M', 'M', 'J', 'P')};

bool isMotionJpeg(std::uint32_t compression) {
  return std::ranges::find(kMotionJpegTags, upperCase(compression)) != kMotionJpegTags.end();
}

struct HandleFree {
  void operator()(void* h) const { tjDestroy(h); }
};
using DecompressorPtr = std::unique_ptr<void, HandleFree>;

// At most this many threads decode one frame's slices; a slice has at least this many pixels,
// below which handing it to another thread costs about what it saves.
constexpr int kMaxSliceThreads = 8;
constexpr long kMinSlicePixels = 64 * 1024;
// Slices for each thread: a helper that wakes late still finds slices left, and the caller
// decodes the rest instead of waiting for it.
constexpr int kSlicesPerThread = 3;

// The helper threads of every session of one codec, started when a frame first has slices.
// One session slices at a time: when frames are decoded side by side, each by a session of its
// own, a session that finds the threads taken decodes its frame whole.
class LazySliceWorkers {
 public:
  struct Lease {
    std::unique_lock<std::mutex> lock;
    SliceWorkers* workers = nullptr;  // null when another session has them
  };
  Lease take() {
    Lease lease{std::unique_lock(mutex_, std::try_to_lock)};
    if (!lease.lock.owns_lock()) return lease;
    if (helpers_ == 0) return lease;
    if (!workers_) workers_ = std::make_unique<SliceWorkers>(helpers_);
    lease.workers = workers_.get();
    return lease;
  }
  // Whether the frames would find a helper beside the thread that decodes them.
  bool haveHelpers() const { return helpers_ > 0; }

 private:
  std::mutex mutex_;
  std::unique_ptr<SliceWorkers> workers_;
  const int helpers_ = sliceHelperCount(kMaxSliceThreads - 1);
};

class TurboJpegSession final : public CodecSession {
 public:
  TurboJpegSession(const StreamFormat& format, DecompressorPtr handle,
                   std::shared_ptr<LazySliceWorkers> workers)
      : format_(format), handle_(std::move(handle)), workers_(std::move(workers)) {}

  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    const std::size_t stride = paddedRowBytes24(format_.width);
    if (!handle_) handle_.reset(tjInitDecompress());
    if (!handle_ || frame.empty() || frame.size() > ULONG_MAX ||
        pixels.size() != stride * std::size_t(format_.height))
      return false;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle_.get(), frame.data(), frame.size(), &width, &height,
                            &subsampling, &colourSpace) != 0)
      return refuse();
    if (width != format_.width || height != format_.height) return false;
    // Chroma samples widened by repetition: TurboJPEG's fastest path (upsampling merged with
    // the colour conversion), and closer to encoders that take chroma at the left of each pair
    // of pixels than the smoothing between samples.
    int flags = TJFLAG_LIMITSCANS | TJFLAG_FASTUPSAMPLE;
    if (format_.outputBottomUp) flags |= TJFLAG_BOTTOMUP;
    if (tjDecompress2(handle_.get(), frame.data(), frame.size(), pixels.data(), width, int(stride),
                      height, TJPF_BGR, flags) == 0)
      return true;
    return tjGetErrorCode(handle_.get()) == TJERR_WARNING || refuse();
  }

  // YCbCr frames of 4:2:0, 4:2:2 and 4:4:4 stay planes, converted where they are seen; other
  // frames are decoded into the output layout.
  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    if (!handle_) handle_.reset(tjInitDecompress());
    if (!handle_ || frame.empty() || frame.size() > ULONG_MAX) return false;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle_.get(), frame.data(), frame.size(), &width, &height,
                            &subsampling, &colourSpace) != 0)
      return refuse();
    if (width != format_.width || height != format_.height) return false;
    PictureLayout layout;
    switch (subsampling) {
      case TJSAMP_420:
        layout = PictureLayout::Yuv420;
        break;
      case TJSAMP_422:
        layout = PictureLayout::Yuv422;
        break;
      case TJSAMP_444:
        layout = PictureLayout::Yuv444;
        break;
      default:
        layout = PictureLayout::Dib;
    }
    if (layout == PictureLayout::Dib || colourSpace != TJCS_YCbCr)
      return decompress(frame, picture.dib());

    PlaneFormat planar{layout, width, height, {}, true, &jpegYuvToBgr()};
    std::array<std::size_t, 3> offsets{};
    std::size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
      planar.stride[std::size_t(i)] = tjPlaneWidth(i, width, subsampling);
      offsets[std::size_t(i)] = offset;
      offset += std::size_t(planar.stride[std::size_t(i)]) *
                std::size_t(tjPlaneHeight(i, height, subsampling));
    }
    // The planes take the start of the bytes, which keep the output layout's size: the next
    // frame's picture is made a Dib of that size again, and a vector grown back to it would be
    // cleared, a pass over a picture's worth of memory for each frame.
    if (!picture.usePlanes(planar, offsets)) return false;
    std::array<unsigned char*, 3> planes{};
    for (int i = 0; i < 3; ++i) planes[std::size_t(i)] = picture.writablePlane(i);
    std::array<int, 3> strides = planar.stride;
    if (decodeSlices(frame, picture, planes, strides, subsampling)) return true;
    if (tjDecompressToYUVPlanes(handle_.get(), frame.data(), frame.size(), planes.data(), width,
                                strides.data(), height, TJFLAG_LIMITSCANS) == 0)
      return true;
    return tjGetErrorCode(handle_.get()) == TJERR_WARNING || refuse();
  }

  // Every JPEG frame stands alone: one nobody sees needs no decoding.
  bool decodeUnseen(std::span<const std::uint8_t>, DecodedPicture&) override { return true; }
  bool keepsStateBetweenFrames() override { return false; }
  // Every JPEG frame stands alone.
  KeyFrame keyFrame(std::span<const std::uint8_t>) override { return KeyFrame::Unknown; }

  // The test decodeSlices() makes before it shares a frame out, without decoding it.
  bool slicesFrame(std::span<const std::uint8_t> frame) override {
    if (!handle_ || frame.empty() || frame.size() > ULONG_MAX || !workers_->haveHelpers())
      return false;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle_.get(), frame.data(), frame.size(), &width, &height,
                            &subsampling, &colourSpace) != 0)
      return false;
    if (colourSpace != TJCS_YCbCr ||
        (subsampling != TJSAMP_420 && subsampling != TJSAMP_422 && subsampling != TJSAMP_444))
      return false;
    const int wanted = slicesWanted();
    if (wanted < 2) return false;
    auto plan = planJpegSlices(frame, wanted);
    return plan && plan->slices.size() >= 2 && plan->width == format_.width &&
           plan->height == format_.height;
  }

 private:
  struct SliceSlot {
    DecompressorPtr handle;
    std::vector<std::uint8_t> frame;  // the slice as a frame of its own
  };

  // The frame's restart-marker slices decoded side by side into their rows of the planes, and
  // each slice's rows converted for the screen by the thread that decoded it, where the
  // picture has screen rows to fill. False, with the planes partly written, when the frame has
  // no slices to share out or one of them did not decode cleanly: the caller then decodes the
  // whole frame.
  bool decodeSlices(std::span<const std::uint8_t> frame, DecodedPicture& picture,
                    const std::array<unsigned char*, 3>& planes, const std::array<int, 3>& strides,
                    int subsampling) {
    const int wanted = slicesWanted();
    if (wanted < 2) return false;
    LazySliceWorkers::Lease lease = workers_->take();
    if (!lease.workers) return false;
    SliceWorkers& workers = *lease.workers;
    auto plan = planJpegSlices(frame, std::min(wanted, kSlicesPerThread * workers.slots()));
    if (!plan || plan->width != format_.width || plan->height != format_.height) return false;
    if (slots_.size() < std::size_t(workers.slots())) slots_.resize(std::size_t(workers.slots()));
    std::vector<char> decoded(plan->slices.size(), 0);
    ScreenRows* screen = picture.screenRowsToFill();
    std::vector<char> converted(plan->slices.size(), 0);
    workers.run(int(plan->slices.size()), [&](int slot, int index) {
      SliceSlot& s = slots_[std::size_t(slot)];
      if (!s.handle) s.handle.reset(tjInitDecompress());
      if (!s.handle) return;
      const JpegSlice& slice = plan->slices[std::size_t(index)];
      buildSliceFrame(frame, *plan, std::size_t(index), s.frame);
      std::array<unsigned char*, 3> at{};
      for (std::size_t i = 0; i < 3; ++i) {
        const int above =
            slice.firstRow == 0 ? 0 : tjPlaneHeight(int(i), slice.firstRow, subsampling);
        at[i] = planes[i] + std::ptrdiff_t(above) * strides[i];
      }
      if (tjDecompressToYUVPlanes(s.handle.get(), s.frame.data(), s.frame.size(), at.data(),
                                  format_.width, const_cast<int*>(strides.data()), slice.rows,
                                  TJFLAG_LIMITSCANS) != 0) {
        s.handle.reset(tjInitDecompress());
        return;
      }
      decoded[std::size_t(index)] = 1;
      if (screen)
        converted[std::size_t(index)] = jpegPlaneRowsToBgra(picture, slice.firstRow, slice.rows,
                                                            screen->bytes(), screen->stride());
    });
    auto set = [](char d) { return d != 0; };
    if (!std::ranges::all_of(decoded, set)) return false;
    if (screen && std::ranges::all_of(converted, set)) picture.markScreenRowsFilled();
    return true;
  }

  int slicesWanted() const {
    const long pixels = long(format_.width) * long(format_.height);
    return int(std::min<long>(kMaxSliceThreads, pixels / kMinSlicePixels));
  }

  // A decompressor that failed part-way can refuse good frames after it (seen after a lossless
  // frame and garbage): the next frame gets a fresh one.
  bool refuse() {
    handle_.reset(tjInitDecompress());
    return false;
  }

  StreamFormat format_;
  DecompressorPtr handle_;
  std::shared_ptr<LazySliceWorkers> workers_;
  std::vector<SliceSlot> slots_;  // one for each thread of the workers, the caller's first
};

class TurboJpegCodec final : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> inFormat,
                                       std::span<const std::uint8_t> outFormat) override {
    auto format = checkFormats(inFormat, outFormat);
    if (!format || !isMotionJpeg(format->compression)) return nullptr;
    DecompressorPtr handle(tjInitDecompress());
    if (!handle) return nullptr;
    return std::make_unique<TurboJpegSession>(*format, std::move(handle), workers_);
  }

 private:
  std::shared_ptr<LazySliceWorkers> workers_ = std::make_shared<LazySliceWorkers>();
};

}  // namespace

std::unique_ptr<Codec> makeTurboJpegCodec() {
  return std::make_unique<TurboJpegCodec>();
}

}  // namespace lumora
