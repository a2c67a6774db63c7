// Records camserver's MJPEG picture (320 x 240) into the current working directory through the
// recorder, one frame every 40 ms of arrival time, and after each frame prints
// "frame <n> <md5 of the frame> <1 while recording, else 0>"; a failure's message as
// "failure <text>". Frames go on after a failure, as the video does.
// Usage: recording_writer avformat|own FRAMES [--pace-ms N] [--file-size-limit BYTES]
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "lumora/core/recorder.h"
#include "lumora/platform/ffmpeg/avformat_recording_file.h"
#include "recorded_streams.h"

int main(int argc, char** argv) {
  using namespace recording::testing;
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: recording_writer avformat|own FRAMES [--pace-ms N] "
                 "[--file-size-limit BYTES]\n");
    return 2;
  }
  const std::string writer = argv[1];
  const int frames = std::atoi(argv[2]);
  int paceMs = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pace-ms") == 0) paceMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--file-size-limit") == 0) {
      std::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
      rlimit limit{rlim_t(std::atoll(argv[i + 1])), rlim_t(std::atoll(argv[i + 1]))};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    }
  }
  EncodedStream s = encodeStream(camserver::VideoCodec::Mjpeg, 320, 240, 30);
  if (s.frames.empty()) return 4;

  std::unique_ptr<lumora::RecordingFolder> folder;
  if (writer == "avformat")
    folder = std::make_unique<lumora::AvformatRecordingFolder>();
  else
    folder = std::make_unique<AviLayoutFolder>();
  lumora::Recorder recorder({*folder, "127.0.0.1",
                             [] {
                               std::time_t now = std::time(nullptr);
                               std::tm t{};
                               ::localtime_r(&now, &t);
                               return t;
                             },
                             [](const std::string& message) {
                               std::printf("failure %s\n", message.c_str());
                               std::fflush(stdout);
                             }});
  recorder.formatHeader(s.header);
  recorder.requestStart();
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 0; n < frames; ++n) {
    const auto& frame = s.frames[std::size_t(n) % s.frames.size()];
    recorder.frame(frame, s.keys[std::size_t(n) % s.keys.size()],
                   t0 + std::chrono::milliseconds(40 * n));
    std::printf("frame %d %s %d\n", n, md5Hex(frame).c_str(), recorder.recording() ? 1 : 0);
    std::fflush(stdout);
    if (paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
  }
  recorder.streamEnded();
  std::printf("done\n");
  return 0;
}
