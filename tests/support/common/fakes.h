// Fakes of the viewer core's interfaces that record, in one ordered log, what was asked.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "lumora/core/codec.h"
#include "lumora/core/record.h"
#include "lumora/core/snapshot_file_writer.h"
#include "lumora/core/trace_sink.h"
#include "lumora/core/viewer_host.h"

namespace lumora::testing {

using Bytes = std::vector<std::uint8_t>;

// A record's payload holding these bytes, as the receive thread hands it over.
inline lumora::Payload payloadOf(const Bytes& bytes) {
  lumora::Payload p = lumora::Payload::allocate(std::uint32_t(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), p.bytes.get());
  return p;
}

// One log of every trace line and host call, in order.
struct EventLog {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  // Only the events that start with `prefix`.
  std::vector<std::string> only(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& e : snapshot())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
};

class RecordingTrace : public lumora::TraceSink {
 public:
  explicit RecordingTrace(EventLog& log) : log_(log) {}
  void trace(std::string_view line) override { log_.add("trace:" + std::string(line)); }

 private:
  EventLog& log_;
};

struct PresentedFrame {
  Bytes pixels;
  int width;
  int height;
};

class FakeHost : public lumora::ViewerHost {
 public:
  explicit FakeHost(EventLog& log) : log_(log) {}
  void setTitle(const std::string& t) override { log_.add("title:" + t); }
  void showMessage(const std::string& t) override {
    log_.add("message:" + t);
    if (onMessage) onMessage(t);
  }
  void moveVideoControl(int x, int y, int w, int h) override {
    log_.add("move:" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "x" +
             std::to_string(h));
  }
  void sizeMainWindow(int w, int h) override {
    log_.add("size:" + std::to_string(w) + "x" + std::to_string(h));
  }
  bool beginDrawing(int w, int h) override {
    log_.add("begin:" + std::to_string(w) + "x" + std::to_string(h));
    drawingOpen = true;
    return beginSucceeds;
  }
  void endDrawing() override {
    log_.add("end");
    drawingOpen = false;
  }
  std::shared_ptr<lumora::DecodedPicture> lendPicture() override {
    return std::make_shared<lumora::DecodedPicture>();
  }
  // Keeps each picture in the output layout: a picture already in it as it came, a planar one
  // converted as it would be painted.
  bool presentPicture(std::shared_ptr<lumora::DecodedPicture> picture, int w, int h) override {
    log_.add("present:" + std::to_string(w) + "x" + std::to_string(h));
    const std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
    Bytes pixels(stride * std::size_t(h < 0 ? -h : h), 0);
    if (picture->isDib() && picture->bottomUp() == (h > 0) &&
        picture->dib().size() == pixels.size())
      pixels.assign(picture->dib().begin(), picture->dib().end());
    else if (!picture->toBgr(pixels, stride, h > 0))
      log_.add("present:not convertible");
    frames.push_back({std::move(pixels), w, h});
    return presentSucceeds;
  }
  bool pictureWanted() override { return wantsPicture; }
  void showStatus(const std::string& t) override {
    log_.add("status:" + t);
    if (onStatus) onStatus(t);
  }
  void recordingFailed(const std::string& t) override { log_.add("recordingFailed:" + t); }

  bool beginSucceeds = true;
  bool presentSucceeds = true;
  bool wantsPicture = true;
  bool drawingOpen = false;
  std::vector<PresentedFrame> frames;
  std::function<void(const std::string&)> onMessage;
  std::function<void(const std::string&)> onStatus;

 private:
  EventLog& log_;
};

// A codec that takes one FourCC ("FAKE") and "decodes" each frame by filling the pixels with
// the frame's first byte; it records the formats and frames it was given.
class FakeCodec : public lumora::Codec {
 public:
  static constexpr std::uint32_t kFourcc = 0x454B4146;  // "FAKE"

  struct Session : lumora::CodecSession {
    FakeCodec& codec;
    explicit Session(FakeCodec& c) : codec(c) {}
    ~Session() override { codec.log_.add("codec:close"); }
    bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
      codec.frames.emplace_back(frame.begin(), frame.end());
      codec.pixelBufferSizes.push_back(pixels.size());
      if (codec.failDecompress) return false;
      for (auto& p : pixels) p = frame[0];
      return true;
    }
    bool decode(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
      return decompress(f, p.dib());
    }
    bool decodeUnseen(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
      return decode(f, p);
    }
    bool keepsStateBetweenFrames() override { return true; }
    // The frame's second byte: 'K' a key frame, 'D' a frame that depends on earlier ones.
    lumora::KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
      if (frame.size() < 2) return lumora::KeyFrame::Unknown;
      if (frame[1] == 'K') return lumora::KeyFrame::Yes;
      if (frame[1] == 'D') return lumora::KeyFrame::No;
      return lumora::KeyFrame::Unknown;
    }
  };

  explicit FakeCodec(EventLog& log) : log_(log) {}
  std::unique_ptr<lumora::CodecSession> locate(std::span<const std::uint8_t> in,
                                               std::span<const std::uint8_t> out) override {
    inFormats.emplace_back(in.begin(), in.end());
    outFormats.emplace_back(out.begin(), out.end());
    if (in.size() < 20 || (std::uint32_t(in[16]) | std::uint32_t(in[17]) << 8 |
                           std::uint32_t(in[18]) << 16 | std::uint32_t(in[19]) << 24) != kFourcc)
      return nullptr;
    log_.add("codec:open");
    return std::make_unique<Session>(*this);
  }

  std::vector<Bytes> inFormats;
  std::vector<Bytes> outFormats;
  std::vector<Bytes> frames;
  std::vector<std::size_t> pixelBufferSizes;
  bool failDecompress = false;

 private:
  EventLog& log_;
};

// Snapshot files kept in memory by name; names in `unwritable` fail.
class FakeSnapshotWriter : public lumora::SnapshotFileWriter {
 public:
  explicit FakeSnapshotWriter(EventLog& log) : log_(log) {}
  std::string fullPath(const std::string& name) override { return "/snapshots/" + name; }
  bool write(const std::string& name, std::span<const std::uint8_t> bytes) override {
    log_.add("write:" + name);
    if (failWrites) return false;
    files[name] = Bytes(bytes.begin(), bytes.end());
    return true;
  }
  bool failWrites = false;
  std::map<std::string, Bytes> files;

 private:
  EventLog& log_;
};

// The receive thread's and the display's parts as fakes, all writing into one log.
struct FakeViewerParts {
  EventLog log;
  RecordingTrace trace{log};
  FakeHost host{log};
  FakeCodec codec{log};
  FakeSnapshotWriter writer{log};
  std::atomic<bool> snapshotRequested{false};
};

}  // namespace lumora::testing
