// The viewer's whole receive-and-display path fed a byte stream from a hostile server: the
// record loop, format headers and frames in any order, the real codec chain, a headless host,
// all run by the viewer session.
// Input: one byte for the size of the pieces the stream arrives in, one byte of flags (bit 0:
// a snapshot after every frame), then the bytes the server sends.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "headless_viewer.h"
#include "lumora/core/network.h"
#include "lumora/core/receive_thread.h"
#include "lumora/core/viewer_session.h"
#include "lumora/platform/linux/linux_codec_chain.h"

namespace {

using namespace lumora::testing;

// Frames above this many pixels are legal but take a zero-filled buffer of up to 800 MB each;
// inputs that declare one are left out so each run stays fast.
constexpr std::int64_t kLargestFuzzedPixels = 1 << 20;

class PieceStream : public lumora::ByteStream {
 public:
  PieceStream(std::span<const std::uint8_t> bytes, std::size_t piece)
      : rest_(bytes), piece_(piece) {}
  long receive(std::span<std::uint8_t> into) override {
    FUZZ_CHECK(!into.empty());
    std::size_t n = std::min({into.size(), rest_.size(), piece_});
    std::copy_n(rest_.begin(), n, into.begin());
    rest_ = rest_.subspan(n);
    return long(n);
  }
  bool inputWaiting() override { return !rest_.empty(); }

 private:
  std::span<const std::uint8_t> rest_;
  std::size_t piece_;
};

class OneConnection : public lumora::Network {
 public:
  explicit OneConnection(std::unique_ptr<lumora::ByteStream> stream) : stream_(std::move(stream)) {}
  std::unique_ptr<lumora::ByteStream> connect(const std::string& address,
                                              std::uint16_t port) override {
    FUZZ_CHECK(address == "127.0.0.1" && port == lumora::kVideoPort);
    return std::move(stream_);
  }
  void cancel() override {}  // the session is stopped only once its stream has ended

 private:
  std::unique_ptr<lumora::ByteStream> stream_;
};

// Paints as the video control does besides: each picture in 32-bit pixels, and the one painted
// last kept until the next (a picture may share a decoder's frame, which then outlives later
// frames and the session).
class PaintingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  bool presentPicture(std::shared_ptr<lumora::DecodedPicture> picture, int width,
                      int height) override {
    if (!HeadlessHost::presentPicture(picture, width, height)) return false;
    const std::size_t stride = std::size_t(width) * 4;
    screen_.assign(stride * std::size_t(picture->rows()), 0);
    FUZZ_CHECK(picture->toBgra(screen_, stride, false));
    painted_ = std::move(picture);
    return true;
  }

 private:
  std::vector<std::uint8_t> screen_;
  std::shared_ptr<lumora::DecodedPicture> painted_;
};

bool declaresHugeFrame(std::span<const std::uint8_t> stream) {
  while (stream.size() >= 4) {
    const std::uint32_t size = lumora::readLe32(stream, 0);
    stream = stream.subspan(4);
    if (size > stream.size()) return false;
    if (size >= 40 && size <= 499) {
      const std::int64_t w = std::int32_t(lumora::readLe32(stream, 4));
      const std::int64_t h = std::int32_t(lumora::readLe32(stream, 8));
      if (w > 0 && w <= 16384 && h != 0 && h >= -16384 && h <= 16384 &&
          w * (h < 0 ? -h : h) > kLargestFuzzedPixels)
        return true;
    }
    stream = stream.subspan(size);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = std::size_t(data[0]) * 16 + 1;
  const bool snapshots = data[1] & 1;
  std::span<const std::uint8_t> stream(data + 2, size - 2);
  if (declaresHugeFrame(stream)) return -1;

  // The session as the program runs it, on a platform set of this input's stream.
  CheckingSnapshotWriter* writer = nullptr;
  lumora::PlatformSet platform;
  platform.makeCodec = lumora::makeCodecChain;
  platform.makeTraceSink = [](bool) { return std::make_unique<NullTrace>(); };
  platform.makeSnapshotFolder = [&] {
    auto made = std::make_unique<CheckingSnapshotWriter>();
    writer = made.get();
    return made;
  };
  platform.makeNetwork = [&] {
    return std::make_unique<OneConnection>(std::make_unique<PieceStream>(stream, piece));
  };
  lumora::ViewerSessionSettings settings;  // no address: the loopback server
  lumora::ViewerSession session(platform, std::move(settings));
  session.snapshotRequested() = snapshots;
  PaintingHost host(session.snapshotRequested(), snapshots);
  lumora::StreamStats stats;
  session.start(host, stats);

  FUZZ_CHECK(session.waitForEnd() == 0xFFFFFFFFu);
  // The stream always ends, so the thread ends with one of its two failure messages, having
  // released the drawing it prepared.
  FUZZ_CHECK(!host.messages.empty());
  FUZZ_CHECK(host.messages.back() == "連線中斷" || host.messages.back() == "接收格式錯誤");
  FUZZ_CHECK(!host.drawingOpen());
  if (snapshots) FUZZ_CHECK(long(writer->names.size()) == host.framesPresented);
  session.stop();
  return 0;
}
