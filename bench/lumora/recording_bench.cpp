// What recording costs per frame: processor time of the recorder's frame() (the file's writes
// included) and the bytes the file holds beyond the frames themselves, for camserver's 640 x 480
// MJPEG picture arriving at 30 frames a second (arrival times given, not waited for), through
// libavformat's AVI muxer and through our own AVI layout (the Windows writer's, over plain Linux
// files here). Prints figures, asserts nothing.
// Usage: bench_recording [--frames N] [--folder PATH]
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "lumora/core/recorder.h"
#include "lumora/platform/ffmpeg/avformat_recording_file.h"
#include "recorded_streams.h"

namespace {

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace recording::testing;
  int frames = 1800;
  std::string base = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--folder") == 0) base = argv[i + 1];
  }
  EncodedStream s = encodeStream(camserver::VideoCodec::Mjpeg, 640, 480, 60);
  if (s.frames.empty()) return 1;
  double frameBytes = 0;
  for (int n = 0; n < frames; ++n) frameBytes += double(s.frames[std::size_t(n) % 60].size());
  std::printf("640x480 MJPEG, %d frames of %.0f bytes on average, 30 frames a second\n", frames,
              frameBytes / frames);
  std::printf("%-10s %14s %14s %16s %14s\n", "writer", "cpu us/frame", "wall us/frame",
              "bytes/frame more", "overhead %");

  const char* writers[] = {"avformat", "own"};
  for (const char* writer : writers) {
    std::string folder = base + "/bench-recording-XXXXXX";
    if (!::mkdtemp(folder.data())) return 1;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
      std::unique_ptr<lumora::RecordingFolder> recordings;
      if (std::strcmp(writer, "avformat") == 0)
        recordings = std::make_unique<lumora::AvformatRecordingFolder>();
      else
        recordings = std::make_unique<AviLayoutFolder>();
      lumora::Recorder recorder(
          {*recordings, "127.0.0.1", [] { return std::tm{}; },
           [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); }});
      recorder.formatHeader(s.header);
      recorder.requestStart();
      const auto t0 = std::chrono::steady_clock::now();
      const double cpu0 = processSeconds(), wall0 = wallSeconds();
      for (int n = 0; n < frames; ++n)
        recorder.frame(s.frames[std::size_t(n) % 60], lumora::KeyFrame::Unknown,
                       t0 + std::chrono::microseconds(33333 * n));
      recorder.streamEnded();
      const double cpu = processSeconds() - cpu0, wall = wallSeconds() - wall0;
      double fileBytes = 0;
      for (const auto& f : recordingsIn(".")) fileBytes += double(std::filesystem::file_size(f));
      std::printf("%-10s %14.1f %14.1f %16.1f %14.3f\n", writer, cpu / frames * 1e6,
                  wall / frames * 1e6, (fileBytes - frameBytes) / frames,
                  (fileBytes - frameBytes) / frameBytes * 100);
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
  }
  return 0;
}
