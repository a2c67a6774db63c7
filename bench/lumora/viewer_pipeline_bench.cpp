// The viewer's whole path in one process over loopback: a server thread sends the frames of a
// stream as fast as they are taken; the receive thread reads, decodes and converts them and hands
// them to the video control, painted on Qt's offscreen platform. Streams: camserver's picture as
// MJPEG and H.264, and a camera-like picture (noise over a moving scene) as 4:2:2 and 4:2:0 JPEG.
// Printed beside ffmpeg -threads 1 on the same frames, decoding only and decoding to bgr24:
//   frames a second and their ratios, processor time a frame (Lumora: the whole process but
//   the sending server's thread, so Qt's painting helpers count too; ffmpeg: the whole process),
//   the time from a frame's last byte to its paint (median, 99th percentile), TurboJPEG's own
//   decode rate to BGR on one thread (MJPEG rows), and resident memory over a long run.
// Usage: bench_lumora_pipeline [--frames N] [--long N] [--ffmpeg PATH] [--codec chain|ffmpeg]
//                              [--rows TEXT]
//   --codec ffmpeg runs the viewer with the FFmpeg member alone, for comparison.
//   --rows runs only the rows whose stream and size ("mjpeg noisy 422 1280x720") hold TEXT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <turbojpeg.h>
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "lumora/app/qt/lumora_dlg.h"
#include "lumora/app/qt/qt_viewer_host.h"
#include "lumora/app/qt/runtime_dir_note.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/viewer_session.h"
#include "lumora/platform/ffmpeg/ffmpeg_codec.h"
#include "lumora/platform/linux/linux_codec_chain.h"
#include "lumora/platform/posix/stderr_trace_sink.h"
#include "lumora/platform/posix/tcp_network.h"
#include "stream_records.h"
#include "tools/camserver/test_pattern.h"
#include "tools/camserver/video_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::appendRecord;
using testsupport::Bytes;

constexpr int kDistinctFrames = 60;

struct EncodedStream {
  Bytes header;
  std::vector<Bytes> frames;  // kDistinctFrames payloads, sent in a cycle
  bool h264 = false;
};

EncodedStream encodeCamserver(camserver::VideoCodec codec, int width, int height) {
  camserver::quietCodecLog();
  std::string error;
  auto encoder = camserver::VideoEncoder::open({codec, width, height, 30, 30}, error);
  if (!encoder) {
    std::fprintf(stderr, "encoder: %s\n", error.c_str());
    std::exit(1);
  }
  EncodedStream s;
  s.h264 = codec == camserver::VideoCodec::H264;
  s.header.assign(encoder->formatHeader().begin(), encoder->formatHeader().end());
  for (int n = 0; n < kDistinctFrames; ++n) {
    Bytes f;
    encoder->encode(camserver::testPattern(width, height, n), f);
    s.frames.push_back(std::move(f));
  }
  return s;
}

// A camera's kind of picture: soft shapes that move from frame to frame under sensor noise, as
// JPEG of quality 85 from TurboJPEG's encoder with the given chroma subsampling.
EncodedStream encodeCameraLike(int subsampling, int width, int height) {
  EncodedStream s;
  s.header.assign(40, 0);
  lumora::BitmapInfoHeader h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = lumora::fourcc('M', 'J', 'P', 'G');
  h.biSizeImage = std::uint32_t(width * height * 3);
  lumora::serializeBitmapInfoHeader(h, s.header);
  tjhandle encoder = tjInitCompress();
  std::mt19937 random(7);
  std::vector<std::uint8_t> bgr(std::size_t(width) * height * 3);
  for (int n = 0; n < kDistinctFrames; ++n) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int cx = (x + 4 * n) % width, cy = (y + 2 * n) % height;
        const int base[3] = {
            (cx * 160) / width + 40, (cy * 140) / height + 50,
            ((cx + cy) * 90) / (width + height) + 80 + (((cx / 64) + (cy / 64)) % 2) * 40};
        for (int c = 0; c < 3; ++c) {
          const int v = base[c] + int(random() % 25) - 12;
          bgr[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t(std::clamp(v, 0, 255));
        }
      }
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, bgr.data(), width, 0, height, TJPF_BGR, &jpeg, &size, subsampling, 85, 0);
    Bytes f(jpeg, jpeg + size);
    tjFree(jpeg);
    if (f.size() < 500) f.resize(500, 0);
    s.frames.push_back(std::move(f));
  }
  tjDestroy(encoder);
  return s;
}

// TurboJPEG alone decoding the frames to bottom-up BGR rows on this thread: frames a second.
double turboJpegRate(const EncodedStream& stream, int width, int height, int count) {
  tjhandle decoder = tjInitDecompress();
  const int pitch = int(lumora::paddedRowBytes24(width));
  std::vector<std::uint8_t> pixels(std::size_t(pitch) * height);
  auto start = Clock::now();
  for (int n = 0; n < count; ++n) {
    const Bytes& f = stream.frames[std::size_t(n % kDistinctFrames)];
    tjDecompress2(decoder, f.data(), f.size(), pixels.data(), width, pitch, height, TJPF_BGR,
                  TJFLAG_BOTTOMUP | TJFLAG_FASTUPSAMPLE);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  tjDestroy(decoder);
  return count / seconds;
}

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A listening socket on an ephemeral loopback port; sends `count` frames to the one viewer.
class FrameServer {
 public:
  FrameServer(const EncodedStream& stream, int count) {
    thread_ = std::thread([this, &stream, count] {
      const double cpuStart = threadCpuSeconds();
      int fd = listener_.accept();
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
      cpuSeconds_ = threadCpuSeconds() - cpuStart;
    });
  }
  ~FrameServer() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // The sending thread's processor time, once joined.
  double cpuSeconds() const { return cpuSeconds_; }
  std::uint16_t port() const { return listener_.port(); }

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
  testsupport::LoopbackListener listener_;
  std::atomic<double> cpuSeconds_{0};
  std::thread thread_;
};

// Times every frame: the decoder session is entered right after the frame's last byte has been
// read; the picture's sequence number matches its paint to it.
struct FrameTimes {
  std::mutex mutex;
  std::vector<Clock::time_point> lastByte;
  std::vector<double> latencyMs;
  std::atomic<int> decoded{0};
  Clock::time_point first, last;
};

class TimingCodec : public lumora::Codec {
 public:
  TimingCodec(std::unique_ptr<lumora::Codec> inner, FrameTimes& times)
      : inner_(std::move(inner)), times_(times) {}
  std::unique_ptr<lumora::CodecSession> locate(std::span<const std::uint8_t> in,
                                               std::span<const std::uint8_t> out) override {
    struct Session : lumora::CodecSession {
      std::unique_ptr<lumora::CodecSession> inner;
      FrameTimes* times;
      bool decompress(std::span<const std::uint8_t> f, std::span<std::uint8_t> px) override {
        return inner->decompress(f, px);
      }
      // The picture's sequence number matches the paint to the frame's last byte.
      bool decode(std::span<const std::uint8_t> f, lumora::DecodedPicture& picture) override {
        auto t = Clock::now();
        bool ok = inner->decode(f, picture);
        mark(t);
        return ok;
      }
      bool decodeUnseen(std::span<const std::uint8_t> f, lumora::DecodedPicture& s) override {
        auto t = Clock::now();
        bool ok = inner->decodeUnseen(f, s);
        mark(t);
        return ok;
      }
      bool keepsStateBetweenFrames() override { return inner->keepsStateBetweenFrames(); }
      lumora::KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
        return inner->keyFrame(frame);
      }
      void mark(Clock::time_point t) {
        {
          std::lock_guard lock(times->mutex);
          if (times->lastByte.empty()) times->first = t;
          times->lastByte.push_back(t);
          times->last = Clock::now();
        }
        times->decoded++;
      }
    };
    auto s = std::make_unique<Session>();
    s->inner = inner_->locate(in, out);
    s->times = &times_;
    if (!s->inner) return nullptr;
    return s;
  }

 private:
  std::unique_ptr<lumora::Codec> inner_;
  FrameTimes& times_;
};

// The Qt host without message boxes: the stream's end ("連線中斷") must not wait for a click; it
// is the receive thread's last call.
class NoMessageHost : public lumora::ViewerHost {
 public:
  explicit NoMessageHost(lumora::QtViewerHost& inner) : inner_(inner) {}
  void setTitle(const std::string& t) override { inner_.setTitle(t); }
  void showMessage(const std::string&) override { streamEnded = true; }
  void moveVideoControl(int x, int y, int w, int h) override {
    inner_.moveVideoControl(x, y, w, h);
  }
  void sizeMainWindow(int w, int h) override { inner_.sizeMainWindow(w, h); }
  bool beginDrawing(int w, int h) override { return inner_.beginDrawing(w, h); }
  void endDrawing() override { inner_.endDrawing(); }
  std::shared_ptr<lumora::DecodedPicture> lendPicture() override { return inner_.lendPicture(); }
  bool presentPicture(std::shared_ptr<lumora::DecodedPicture> p, int w, int h) override {
    return inner_.presentPicture(std::move(p), w, h);
  }
  bool pictureWanted() override { return inner_.pictureWanted(); }
  void showStatus(const std::string& text) override { inner_.showStatus(text); }

  std::atomic<bool> streamEnded{false};

 private:
  lumora::QtViewerHost& inner_;
};

class NoFiles : public lumora::SnapshotFileWriter {
 public:
  std::string fullPath(const std::string& n) override { return n; }
  bool write(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

struct PipelineResult {
  int frames;
  double fps;
  double cpuMsPerFrame;  // the process but the server's thread
  double medianMs, p99Ms;
  int painted;
  long rssStartKiB, rssEndKiB;
};

bool gFfmpegOnly = false;

PipelineResult runPipeline(const EncodedStream& stream, int width, int height, int count) {
  std::atomic<bool> snapshotRequested{false};
  lumora::CLumoraDlg dlg(snapshotRequested, {});  // the session below starts the receive thread
  dlg.OnInitDialog();
  dlg.show();
  lumora::QtViewerHost qtHost(dlg, "Lumora");
  NoMessageHost host(qtHost);
  FrameTimes times;
  long rssAfterWarmUp = -1;
  dlg.videoControl()->setPaintObserver([&](const QImage&) {
    auto now = Clock::now();
    const std::uint64_t n = dlg.videoControl()->paintedSequence();
    std::lock_guard lock(times.mutex);
    if (n < times.lastByte.size())
      times.latencyMs.push_back(
          std::chrono::duration<double, std::milli>(now - times.lastByte[n]).count());
    if (rssAfterWarmUp < 0 && n >= 1000) rssAfterWarmUp = testsupport::residentKiB(::getpid());
  });
  const double cpuStart = processCpuSeconds();
  FrameServer server(stream, count);
  // The program's session on a set of the Linux backends, its codec timed.
  lumora::PlatformSet platform;
  platform.makeCodec = [&] {
    return std::make_unique<TimingCodec>(
        gFfmpegOnly ? lumora::makeFfmpegCodec() : lumora::makeCodecChain(), times);
  };
  platform.makeNetwork = [] { return std::make_unique<lumora::TcpNetwork>(); };
  platform.makeTraceSink = [](bool enabled) {
    return std::make_unique<lumora::StderrTraceSink>(enabled);
  };
  platform.makeSnapshotFolder = [] { return std::make_unique<NoFiles>(); };
  lumora::ViewerSession session(platform,
                                {"127.0.0.1", server.port(), false, [&] { qtHost.shutDown(); }});
  session.start(host, dlg.streamStats());
  // The user-interface thread sleeps in its event loop between paints, as in the program.
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (times.decoded.load() >= count || host.streamEnded.load()) loop.quit();
  });
  check.start(10);
  loop.exec();
  if (times.decoded.load() < count)
    std::fprintf(stderr, "the stream ended after %d of %d frames\n", times.decoded.load(), count);
  session.stop();
  QApplication::processEvents();
  server.join();
  const double cpu = processCpuSeconds() - cpuStart - server.cpuSeconds();

  PipelineResult r{};
  std::lock_guard lock(times.mutex);
  r.frames = times.decoded.load();
  r.fps = r.frames / std::chrono::duration<double>(times.last - times.first).count();
  r.cpuMsPerFrame = r.frames > 0 ? cpu * 1000.0 / r.frames : 0.0;
  auto lat = times.latencyMs;
  std::sort(lat.begin(), lat.end());
  r.painted = int(lat.size());
  if (!lat.empty()) {
    r.medianMs = lat[lat.size() / 2];
    r.p99Ms = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
  }
  r.rssStartKiB = rssAfterWarmUp;
  r.rssEndKiB = testsupport::residentKiB(::getpid());
  (void)width;
  (void)height;
  return r;
}

struct FfmpegResult {
  double fps = 0;
  double cpuMsPerFrame = 0;
};

double childrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ffmpeg -threads 1 on the same frames from a file: decoding only, or decoding to bgr24 with
// the conversion on one thread too (its scale filter runs slice threads otherwise).
FfmpegResult runFfmpeg(const std::string& ffmpeg, bool toBgr, const EncodedStream& stream,
                       int count) {
  char pattern[] = "/tmp/lumora-bench-XXXXXX.video";
  int fd = ::mkstemps(pattern, 6);
  if (fd < 0) return {};
  {
    Bytes all;
    if (stream.h264) all.assign(stream.header.begin() + 40, stream.header.end());
    for (int n = 0; n < count; ++n) {
      const Bytes& f = stream.frames[std::size_t(n % kDistinctFrames)];
      all.insert(all.end(), f.begin(), f.end());
      if (all.size() > (8 << 20) || n + 1 == count) {
        if (::write(fd, all.data(), all.size()) != ssize_t(all.size())) return {};
        all.clear();
      }
    }
    ::close(fd);
  }
  std::string command = ffmpeg + " -hide_banner -loglevel error -threads 1" +
                        (stream.h264 ? " -f h264 -i " : " -f mjpeg -i ") + pattern +
                        (toBgr ? " -filter_threads 1 -pix_fmt bgr24" : "") + " -f null -";
  const double cpuStart = childrenCpuSeconds();
  auto start = Clock::now();
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = childrenCpuSeconds() - cpuStart;
  ::unlink(pattern);
  if (status != 0) return {};
  return {count / seconds, cpu * 1000.0 / count};
}

struct Row {
  const char* name;
  int width, height;
  EncodedStream (*make)(int, int);
  bool jpeg;
};

}  // namespace

int main(int argc, char** argv) {
  int frames = 2000;
  int longRun = 10000;
  std::string ffmpeg = "ffmpeg";
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--frames") frames = std::atoi(argv[i + 1]);
    if (a == "--long") longRun = std::atoi(argv[i + 1]);
    if (a == "--ffmpeg") ffmpeg = argv[i + 1];
    if (a == "--codec") gFfmpegOnly = std::string(argv[i + 1]) == "ffmpeg";
    if (a == "--rows") only = argv[i + 1];
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  lumora::dropRuntimeDirNote();
  QApplication app(argc, argv);

  auto camMjpeg = [](int w, int h) { return encodeCamserver(camserver::VideoCodec::Mjpeg, w, h); };
  auto camH264 = [](int w, int h) { return encodeCamserver(camserver::VideoCodec::H264, w, h); };
  auto noisy422 = [](int w, int h) { return encodeCameraLike(TJSAMP_422, w, h); };
  auto noisy420 = [](int w, int h) { return encodeCameraLike(TJSAMP_420, w, h); };
  const Row rows[] = {
      {"mjpeg camserver", 640, 480, camMjpeg, true},
      {"mjpeg camserver", 1280, 720, camMjpeg, true},
      {"mjpeg camserver", 1920, 1080, camMjpeg, true},
      {"mjpeg noisy 422", 640, 480, noisy422, true},
      {"mjpeg noisy 422", 1280, 720, noisy422, true},
      {"mjpeg noisy 422", 1920, 1080, noisy422, true},
      {"mjpeg noisy 420", 640, 480, noisy420, true},
      {"mjpeg noisy 420", 1280, 720, noisy420, true},
      {"mjpeg noisy 420", 1920, 1080, noisy420, true},
      {"h264 camserver", 640, 480, camH264, false},
      {"h264 camserver", 1280, 720, camH264, false},
  };
  std::printf("%-16s %-9s %6s %9s %9s %9s %6s %6s %7s %7s %7s %7s %9s\n", "stream", "size",
              "frames", "Lumora/s", "ff-dec/s", "ff-bgr/s", "x-bgr", "x-dec", "L ms/f", "ff ms/f",
              "med ms", "p99 ms", "tjpeg/s");
  for (const Row& row : rows) {
    if (!row.jpeg && !camserver::canEncode(camserver::VideoCodec::H264)) continue;
    char size[16];
    std::snprintf(size, sizeof size, "%dx%d", row.width, row.height);
    if ((std::string(row.name) + " " + size).find(only) == std::string::npos) continue;
    EncodedStream stream = row.make(row.width, row.height);
    PipelineResult r = runPipeline(stream, row.width, row.height, frames);
    FfmpegResult decodeOnly = runFfmpeg(ffmpeg, false, stream, frames);
    FfmpegResult toBgr = runFfmpeg(ffmpeg, true, stream, frames);
    double turbo = row.jpeg ? turboJpegRate(stream, row.width, row.height, frames) : 0.0;
    std::printf("%-16s %-9s %6d %9.0f %9.0f %9.0f %6.2f %6.2f %7.2f %7.2f %7.2f %7.2f %9.0f\n",
                row.name, size, r.frames, r.fps, decodeOnly.fps, toBgr.fps,
                toBgr.fps > 0 ? r.fps / toBgr.fps : 0.0,
                decodeOnly.fps > 0 ? r.fps / decodeOnly.fps : 0.0, r.cpuMsPerFrame,
                toBgr.cpuMsPerFrame, r.medianMs, r.p99Ms, turbo);
    std::fflush(stdout);
  }
  if (longRun > 0) {
    EncodedStream stream = encodeCamserver(camserver::VideoCodec::Mjpeg, 640, 480);
    PipelineResult r = runPipeline(stream, 640, 480, longRun);
    std::printf(
        "resident memory over %d frames at 640x480: %ld KiB after 1000 frames, %ld KiB "
        "at the end (%.0f frames/s, p99 %.2f ms)\n",
        r.frames, r.rssStartKiB, r.rssEndKiB, r.fps, r.p99Ms);
  }
  return 0;
}
