/*
 * Runs the viewer's own session and dialog in this process against a server thread that replays
 * the stream over loopback with feedStream. The session's codec is wrapped so each decode call
 * appends a timestamp to a shared FrameTimes, and the dialog's paint observer turns a picture's
 * sequence number into a latency against that timestamp. When the host's showMessage runs, it
 * records the receive thread's processor time and closes the window, which ends DoModal. The
 * session is then stopped, the server joined, and the frame rate, processor time per frame and
 * latency percentiles are derived from the collected times.
 */
#include "in_process_viewer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "lumora/app/win32/lumora_dlg.h"
#include "lumora/app/win32/win32_viewer_host.h"
#include "lumora/core/viewer_session.h"
#include "lumora/platform/win32/win32_platform.h"

namespace lumora::bench {
namespace {

// Every frame is timed as its decoding starts, right after its last byte was read; the paint
// of a picture finds its frame by the picture's sequence number.
struct FrameTimes {
  // Guards both vectors: mark appends to lastByte from the decoding thread while the paint
  // observer reads it and appends to latencyMs.
  std::mutex mutex;
  // Index n is the nth marked decode, which the paint observer treats as picture sequence number
  // n.
  std::vector<Clock::time_point> lastByte;
  std::vector<double> latencyMs;
};

class TimingCodec : public Codec {
 public:
  TimingCodec(std::unique_ptr<Codec> inner, FrameTimes& times)
      : inner_(std::move(inner)), times_(times) {}
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t> in,
                                       std::span<const std::uint8_t> out) override {
    // A failed locate returns nullptr unwrapped, so the caller sees no session at all.
    auto inner = inner_->locate(in, out);
    if (!inner) return nullptr;
    return std::make_unique<Session>(std::move(inner), times_);
  }

 private:
  struct Session : CodecSession {
    Session(std::unique_ptr<CodecSession> s, FrameTimes& t) : inner(std::move(s)), times(t) {}
    // Not marked: frames that go only through decompress get no time and are not counted as
    // decoded.
    bool decompress(std::span<const std::uint8_t> f, std::span<std::uint8_t> px) override {
      return inner->decompress(f, px);
    }
    bool decode(std::span<const std::uint8_t> f, DecodedPicture& picture) override {
      mark();
      return inner->decode(f, picture);
    }
    bool decodeUnseen(std::span<const std::uint8_t> f, DecodedPicture& scratch) override {
      mark();
      return inner->decodeUnseen(f, scratch);
    }
    bool keepsStateBetweenFrames() override { return inner->keepsStateBetweenFrames(); }
    lumora::KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
      return inner->keyFrame(frame);
    }
    // Called before the inner decode, so the measured latency includes decoding as well as
    // painting.
    void mark() {
      std::lock_guard lock(times.mutex);
      times.lastByte.push_back(Clock::now());
    }
    std::unique_ptr<CodecSession> inner;
    FrameTimes& times;
  };
  std::unique_ptr<Codec> inner_;
  FrameTimes& times_;
};

// The Win32 host without message boxes: the stream's end must not wait for a click. It is the
// receive thread's last call: its processor time is taken there, and the window is closed.
class NoMessageHost : public ViewerHost {
 public:
  NoMessageHost(Win32ViewerHost& inner, HWND window) : inner_(inner), window_(window) {}
  void setTitle(const std::string& t) override { inner_.setTitle(t); }
  void showMessage(const std::string&) override {
    receiverCpu = threadCpuSeconds();
    PostMessageW(window_, WM_CLOSE, 0, 0);
  }
  void moveVideoControl(int x, int y, int w, int h) override {
    inner_.moveVideoControl(x, y, w, h);
  }
  void sizeMainWindow(int w, int h) override { inner_.sizeMainWindow(w, h); }
  bool beginDrawing(int w, int h) override { return inner_.beginDrawing(w, h); }
  void endDrawing() override { inner_.endDrawing(); }
  std::shared_ptr<DecodedPicture> lendPicture() override { return inner_.lendPicture(); }
  bool presentPicture(std::shared_ptr<DecodedPicture> p, int w, int h) override {
    return inner_.presentPicture(std::move(p), w, h);
  }
  bool pictureWanted() override { return inner_.pictureWanted(); }
  void showStatus(const std::string& text) override { inner_.showStatus(text); }

  // Atomic because it is written by the thread that calls showMessage and read on this thread
  // after DoModal returns.
  std::atomic<double> receiverCpu{0};  // the receive thread's, from its start

 private:
  Win32ViewerHost& inner_;
  HWND window_;
};

class NoFiles : public SnapshotFileWriter {
 public:
  std::string fullPath(const std::string& name) override { return name; }
  // Returns false without writing anything.
  bool write(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

}  // namespace

InProcessResult runInProcess(const Stream& stream, int count) {
  constexpr int kWarmUp = 10;
  InProcessResult result;
  std::uint16_t port = 0;
  SOCKET listener = listenOn(0, &port);
  if (listener == INVALID_SOCKET) return result;
  Feed feed;
  std::thread server([&] {
    SOCKET viewer = accept(listener, nullptr, nullptr);
    if (viewer == INVALID_SOCKET) return;
    feed = feedStream(viewer, stream, kWarmUp, count);
    // Half-closing tells the viewer the stream has ended; the loop below then waits until the
    // viewer closes its side or fails.
    shutdown(viewer, SD_SEND);
    char c;
    while (recv(viewer, &c, 1, 0) > 0) {
    }
    closesocket(viewer);
  });

  FrameTimes times;
  // The program's session on the Windows set, its codec timed and no snapshot files.
  PlatformSet platform = makeWin32PlatformSet();
  // The original factory is captured by value before it is replaced; otherwise the new lambda
  // would call itself.
  platform.makeCodec = [&, makeChain = platform.makeCodec] {
    return std::make_unique<TimingCodec>(makeChain(), times);
  };
  platform.makeSnapshotFolder = [] { return std::make_unique<NoFiles>(); };
  std::unique_ptr<Win32ViewerHost> win32Host;
  std::unique_ptr<NoMessageHost> host;
  // win32Host exists only once startReceiveThread has run, hence the null check.
  ViewerSession session(platform, {"127.0.0.1", port, false, [&] {
                                     if (win32Host) win32Host->shutDown();
                                   }});

  CLumoraDlg dlg(session.snapshotRequested());
  dlg.videoControl().setPaintObserver([&](std::uint64_t n) {
    const auto now = Clock::now();
    std::lock_guard lock(times.mutex);
    // Warm-up pictures are skipped, as is any number with no recorded decode time.
    if (n >= kWarmUp && n < times.lastByte.size())
      times.latencyMs.push_back(
          std::chrono::duration<double, std::milli>(now - times.lastByte[n]).count());
  });
  dlg.startReceiveThread = [&](CLumoraDlg& window) {
    win32Host = std::make_unique<Win32ViewerHost>(window, L"Lumora");
    host = std::make_unique<NoMessageHost>(*win32Host, window.hwnd());
    session.start(*host, window.streamStats());
  };
  dlg.onClosing = [&] { session.stop(); };
  // Only the time spent in the dialog's message loop is charged to the user-interface thread.
  const double uiStart = threadCpuSeconds();
  dlg.DoModal();
  const double uiCpu = threadCpuSeconds() - uiStart;
  session.stop();
  const double receiverCpu = host ? host->receiverCpu.load() : 0.0;
  server.join();
  closesocket(listener);

  std::lock_guard lock(times.mutex);
  const int decoded = int(times.lastByte.size());
  // A rate needs at least two timed frames after the warm-up: with 12 decodes, frames is 2 and fps
  // is 1 over lastByte[11] minus lastByte[10].
  if (decoded <= kWarmUp + 1) return result;
  result.frames = decoded - kWarmUp;
  result.fps =
      (result.frames - 1) /
      std::chrono::duration<double>(times.lastByte.back() - times.lastByte[kWarmUp]).count();
  // Both processor spans cover the whole run, warm-up included, so they are divided by every
  // decoded frame.
  result.cpuMsPerFrame = (receiverCpu + uiCpu) * 1000.0 / decoded;
  std::vector<double> latency = times.latencyMs;
  std::sort(latency.begin(), latency.end());
  result.painted = int(latency.size());
  if (!latency.empty()) {
    result.medianMs = latency[latency.size() / 2];
    // With 200 latencies the index is min(199, 198), which is 198.
    result.p99Ms = latency[std::min(latency.size() - 1, latency.size() * 99 / 100)];
  }
  // Stays false when the server thread never accepted a viewer, since feed then keeps its default.
  result.ok = feed.ok;
  return result;
}

}  // namespace lumora::bench
