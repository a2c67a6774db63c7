// The snapshot writer after any format header and any server address: every file written is
// a complete bitmap holding the output format's first 40 bytes and the decoded pixels, and an
// address that is no plain file name writes nothing.
// Input: one byte for the length of the address (0 to 31), the address, then the format
// header record (cut to 499 bytes).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "headless_viewer.h"
#include "lumora/core/display.h"

namespace {

using namespace lumora::testing;

constexpr std::int64_t kLargestFuzzedPixels = 1 << 20;

std::uint8_t patternByte(std::size_t i) {
  return std::uint8_t(i * 7 + 3);
}

class PatternCodec : public lumora::Codec {
 public:
  struct Session : lumora::CodecSession {
    bool decompress(std::span<const std::uint8_t>, std::span<std::uint8_t> pixels) override {
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = patternByte(i);
      return true;
    }
    bool decode(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
      return decompress(f, p.dib());
    }
    bool decodeUnseen(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
      return decode(f, p);
    }
    bool keepsStateBetweenFrames() override { return true; }
    lumora::KeyFrame keyFrame(std::span<const std::uint8_t>) override {
      return lumora::KeyFrame::Unknown;
    }
  };
  std::unique_ptr<lumora::CodecSession> locate(std::span<const std::uint8_t> in,
                                               std::span<const std::uint8_t> out) override {
    FUZZ_CHECK(in.size() == out.size() && in.size() >= 40);
    return std::make_unique<Session>();
  }
};

bool plainName(const std::string& remoteIP) {
  return !remoteIP.empty() && remoteIP != "." && remoteIP != ".." &&
         remoteIP.find('/') == std::string::npos && remoteIP.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t nameLength = std::min<std::size_t>(data[0] % 32, size - 1);
  const std::string remoteIP(reinterpret_cast<const char*>(data + 1), nameLength);
  std::span<const std::uint8_t> header(data + 1 + nameLength, size - 1 - nameLength);
  if (header.empty()) return 0;
  if (header.size() > 499) header = header.first(499);
  bool validSize = false;
  if (header.size() >= 40) {
    const std::int64_t w = std::int32_t(lumora::readLe32(header, 4));
    const std::int64_t h = std::int32_t(lumora::readLe32(header, 8));
    validSize = w > 0 && w <= 16384 && h != 0 && h >= -16384 && h <= 16384;
    if (validSize && w * (h < 0 ? -h : h) > kLargestFuzzedPixels) return -1;
  }

  std::atomic<bool> snapshotRequested{true};
  HeadlessHost host(snapshotRequested, false);
  CheckingSnapshotWriter writer;
  NullTrace trace;
  PatternCodec codec;
  {
    lumora::Display display({host, trace, codec, writer, snapshotRequested, remoteIP});
    lumora::Payload record = lumora::Payload::allocate(std::uint32_t(header.size()));
    std::copy(header.begin(), header.end(), record.bytes.get());
    const bool formatAccepted = display.ApplyFormatHeader(std::move(record));
    FUZZ_CHECK(formatAccepted == validSize);
    if (!formatAccepted) return 0;

    lumora::Payload frame = lumora::Payload::allocate(500);
    std::fill_n(frame.bytes.get(), 500, std::uint8_t(0x55));
    FUZZ_CHECK(display.ShowFrame(std::move(frame)));
  }

  FUZZ_CHECK(!snapshotRequested.load());
  FUZZ_CHECK(host.messages.size() == 1);
  if (!plainName(remoteIP)) {
    FUZZ_CHECK(writer.names.empty());
    FUZZ_CHECK(host.messages[0].starts_with("畫面無法儲存至 "));
    return 0;
  }
  FUZZ_CHECK(writer.names.size() == 1 && writer.names[0] == remoteIP + ".bmp");
  FUZZ_CHECK(host.messages[0] == "畫面已儲存至 /snapshots/" + remoteIP + ".bmp");
  const std::vector<std::uint8_t>& file = writer.lastFile;
  // The header's bytes, rewritten only at the bit count, compression and image size.
  for (std::size_t i = 0; i < 40; ++i)
    if (i < 14 || i >= 24) FUZZ_CHECK(file[14 + i] == header[i]);
  // The decoded pixels of every row; the padding to 4 bytes is zero.
  const std::size_t width = std::size_t(std::int32_t(lumora::readLe32(header, 4)));
  const std::size_t stride = lumora::paddedRowBytes24(std::int32_t(width));
  for (std::size_t i = 54; i < file.size(); ++i) {
    const std::size_t inRow = (i - 54) % stride;
    FUZZ_CHECK(file[i] == (inRow < width * 3 ? patternByte(i - 54) : 0));
  }
  return 0;
}
