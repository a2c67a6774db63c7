// The viewer's whole path in one process over loopback: a server thread sends camserver's MJPEG
// frames as fast as they are taken; the receive thread reads, decodes and converts them and hands
// them to the video control, painted on Qt's offscreen platform. Printed beside ffmpeg decoding
// and converting the same frames on one thread:
//   frames a second, the time from a frame's last byte to its paint (median, 99th percentile),
//   and resident memory over a long run.
// Usage: bench_lumora_pipeline [--frames N] [--long N] [--ffmpeg PATH]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/app/qt/lumora_dlg.h"
#include "lumora/app/qt/qt_viewer_host.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/receive_thread.h"
#include "lumora/platform/ffmpeg/linux_codec_chain.h"
#include "lumora/platform/posix/stderr_trace_sink.h"
#include "lumora/platform/posix/tcp_network.h"
#include "test_pattern.h"
#include "video_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr int kDistinctFrames = 60;

struct EncodedStream {
  Bytes header;
  std::vector<Bytes> frames;  // kDistinctFrames payloads, sent in a cycle
};

EncodedStream encode(int width, int height) {
  camserver::quietCodecLog();
  std::string error;
  auto encoder =
      camserver::VideoEncoder::open({camserver::VideoCodec::Mjpeg, width, height, 30, 30}, error);
  if (!encoder) {
    std::fprintf(stderr, "encoder: %s\n", error.c_str());
    std::exit(1);
  }
  EncodedStream s;
  s.header.assign(encoder->formatHeader().begin(), encoder->formatHeader().end());
  for (int n = 0; n < kDistinctFrames; ++n) {
    Bytes f;
    encoder->encode(camserver::testPattern(width, height, n), f);
    s.frames.push_back(std::move(f));
  }
  return s;
}

void appendRecord(Bytes& out, const Bytes& payload) {
  std::uint8_t len[4];
  lumora::writeLe32(len, 0, std::uint32_t(payload.size()));
  out.insert(out.end(), len, len + 4);
  out.insert(out.end(), payload.begin(), payload.end());
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A listening socket on an ephemeral loopback port; sends `count` frames to the one viewer.
class FrameServer {
 public:
  FrameServer(const EncodedStream& stream, int count) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 1);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, &stream, count] {
      int fd = ::accept(listenFd_, nullptr, nullptr);
      Bytes chunk;
      appendRecord(chunk, stream.header);
      for (int n = 0; n < count; ++n) {
        appendRecord(chunk, stream.frames[n % kDistinctFrames]);
        if (chunk.size() > (1 << 20) || n + 1 == count) {
          if (!sendAll(fd, chunk)) break;
          chunk.clear();
        }
      }
      ::shutdown(fd, SHUT_WR);
      char c;
      while (::recv(fd, &c, 1, 0) > 0) {
      }
      ::close(fd);
    });
  }
  ~FrameServer() {
    thread_.join();
    ::close(listenFd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  static bool sendAll(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
      ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  }
  int listenFd_;
  std::uint16_t port_;
  std::thread thread_;
};

// Times every frame: the decoder session is entered right after the frame's last byte has been
// read; the frame's number is stamped into its first pixels so the paint can be matched to it.
struct FrameTimes {
  std::mutex mutex;
  std::vector<Clock::time_point> lastByte;
  std::vector<double> latencyMs;
  std::atomic<int> decoded{0};
  Clock::time_point first, last;
};

class TimingCodec : public lumora::Codec {
 public:
  TimingCodec(lumora::Codec& inner, FrameTimes& times) : inner_(inner), times_(times) {}
  std::unique_ptr<lumora::CodecSession> locate(std::span<const std::uint8_t> in,
                                               std::span<const std::uint8_t> out) override {
    struct Session : lumora::CodecSession {
      std::unique_ptr<lumora::CodecSession> inner;
      FrameTimes* times;
      bool decompress(std::span<const std::uint8_t> f, std::span<std::uint8_t> px) override {
        auto t = Clock::now();
        bool ok = inner->decompress(f, px);
        std::uint32_t n;
        {
          std::lock_guard lock(times->mutex);
          n = std::uint32_t(times->lastByte.size());
          times->lastByte.push_back(t);
          if (n == 0) times->first = t;
          times->last = Clock::now();
        }
        std::memcpy(px.data(), &n, sizeof n);  // bottom-left pixels of the picture
        times->decoded++;
        return ok;
      }
    };
    auto s = std::make_unique<Session>();
    s->inner = inner_.locate(in, out);
    s->times = &times_;
    if (!s->inner) return nullptr;
    return s;
  }

 private:
  lumora::Codec& inner_;
  FrameTimes& times_;
};

// The Qt host without message boxes: the stream's end ("連線中斷") must not wait for a click.
class NoMessageHost : public lumora::ViewerHost {
 public:
  explicit NoMessageHost(lumora::QtViewerHost& inner) : inner_(inner) {}
  void setTitle(const std::string& t) override { inner_.setTitle(t); }
  void showMessage(const std::string&) override {}
  void moveVideoControl(int x, int y, int w, int h) override {
    inner_.moveVideoControl(x, y, w, h);
  }
  void sizeMainWindow(int w, int h) override { inner_.sizeMainWindow(w, h); }
  bool beginDrawing(int w, int h) override { return inner_.beginDrawing(w, h); }
  void endDrawing() override { inner_.endDrawing(); }
  bool presentFrame(std::span<const std::uint8_t> p, int w, int h) override {
    return inner_.presentFrame(p, w, h);
  }

 private:
  lumora::QtViewerHost& inner_;
};

struct PipelineResult {
  int frames;
  double fps;
  double medianMs, p99Ms;
  int painted;
  long rssStartKiB, rssEndKiB;
};

PipelineResult runPipeline(const EncodedStream& stream, int width, int height, int count) {
  std::atomic<bool> snapshotRequested{false};
  lumora::CLumoraDlg dlg(snapshotRequested, {});
  dlg.OnInitDialog();
  dlg.show();
  lumora::QtViewerHost qtHost(dlg, "Lumora");
  NoMessageHost host(qtHost);
  FrameTimes times;
  long rssAfterWarmUp = -1;
  dlg.videoControl()->setPaintObserver([&](const QImage& image) {
    auto now = Clock::now();
    std::uint32_t n;
    std::memcpy(&n, image.constScanLine(image.height() - 1), sizeof n);
    std::lock_guard lock(times.mutex);
    if (n < times.lastByte.size())
      times.latencyMs.push_back(
          std::chrono::duration<double, std::milli>(now - times.lastByte[n]).count());
    if (rssAfterWarmUp < 0 && n >= 1000) rssAfterWarmUp = residentKiB();
  });
  std::unique_ptr<lumora::Codec> chain = lumora::makeCodecChain();
  TimingCodec codec(*chain, times);
  lumora::StderrTraceSink trace(false);
  lumora::TcpNetwork network;
  struct NoFiles : lumora::SnapshotFileWriter {
    std::string fullPath(const std::string& n) override { return n; }
    bool write(const std::string&, std::span<const std::uint8_t>) override { return false; }
  } noFiles;
  FrameServer server(stream, count);
  std::atomic<bool> done{false};
  // The stream's end shows "連線中斷": the host is shut down first so that nothing waits.
  std::thread receiver([&] {
    lumora::ReceiveEnvironment env{"127.0.0.1", server.port(), network, host,
                                   trace,       codec,         noFiles, snapshotRequested};
    lumora::ReceiveThreadProc(env);
    done = true;
  });
  // The user-interface thread sleeps in its event loop between paints, as in the program.
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (times.decoded.load() >= count || done.load()) loop.quit();
  });
  check.start(10);
  loop.exec();
  qtHost.shutDown();
  if (times.decoded.load() < count)
    std::fprintf(stderr, "the stream ended after %d of %d frames\n", times.decoded.load(), count);
  receiver.join();
  QApplication::processEvents();

  PipelineResult r{};
  std::lock_guard lock(times.mutex);
  r.frames = times.decoded.load();
  r.fps = r.frames / std::chrono::duration<double>(times.last - times.first).count();
  auto lat = times.latencyMs;
  std::sort(lat.begin(), lat.end());
  r.painted = int(lat.size());
  if (!lat.empty()) {
    r.medianMs = lat[lat.size() / 2];
    r.p99Ms = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
  }
  r.rssStartKiB = rssAfterWarmUp;
  r.rssEndKiB = residentKiB();
  (void)width;
  (void)height;
  return r;
}

double runFfmpeg(const std::string& ffmpeg, const std::string& options, const EncodedStream& stream,
                 int count) {
  char pattern[] = "/tmp/lumora-bench-XXXXXX.mjpeg";
  int fd = ::mkstemps(pattern, 6);
  if (fd < 0) return 0;
  {
    Bytes all;
    for (int n = 0; n < count; ++n) {
      const Bytes& f = stream.frames[n % kDistinctFrames];
      all.insert(all.end(), f.begin(), f.end());
      if (all.size() > (8 << 20) || n + 1 == count) {
        if (::write(fd, all.data(), all.size()) != ssize_t(all.size())) return 0;
        all.clear();
      }
    }
    ::close(fd);
  }
  std::string command = ffmpeg + " -hide_banner -loglevel error" + options +
                        " -threads 1 -f mjpeg -i " + pattern + " -pix_fmt bgr24 -f null -";
  auto start = Clock::now();
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::unlink(pattern);
  if (status != 0) return 0;
  return count / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 2000;
  int longRun = 10000;
  std::string ffmpeg = "ffmpeg";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--frames") frames = std::atoi(argv[i + 1]);
    if (a == "--long") longRun = std::atoi(argv[i + 1]);
    if (a == "--ffmpeg") ffmpeg = argv[i + 1];
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // ffmpeg's scale filter runs its own slice threads even with -threads 1; the second figure
  // keeps the conversion on one thread too.
  std::printf("%-10s %8s %10s %10s %7s %12s %7s %9s %9s %8s\n", "size", "frames", "Lumora/s",
              "ffmpeg/s", "ratio", "ffmpeg-1t/s", "ratio", "median ms", "p99 ms", "painted");
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
    EncodedStream stream = encode(w, h);
    PipelineResult r = runPipeline(stream, w, h, frames);
    double reference = runFfmpeg(ffmpeg, "", stream, frames);
    double oneThread = runFfmpeg(ffmpeg, " -filter_threads 1", stream, frames);
    std::printf("%4dx%-5d %8d %10.0f %10.0f %7.2f %12.0f %7.2f %9.2f %9.2f %8d\n", w, h, r.frames,
                r.fps, reference, reference > 0 ? r.fps / reference : 0.0, oneThread,
                oneThread > 0 ? r.fps / oneThread : 0.0, r.medianMs, r.p99Ms, r.painted);
    std::fflush(stdout);
  }
  if (longRun > 0) {
    EncodedStream stream = encode(640, 480);
    PipelineResult r = runPipeline(stream, 640, 480, longRun);
    std::printf(
        "resident memory over %d frames at 640x480: %ld KiB after 1000 frames, %ld KiB "
        "at the end (%.0f frames/s, p99 %.2f ms)\n",
        r.frames, r.rssStartKiB, r.rssEndKiB, r.fps, r.p99Ms);
  }
  return 0;
}
