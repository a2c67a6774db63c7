// Records uncompressed frames into the current folder through the recorder and the Windows
// recording folder, one frame every 40 ms of arrival time, and after each frame prints
// "frame <n> <adler32 of the frame>", to be ended by TerminateProcess.
// Usage: recording_writer_win32 FRAMES PACE_MS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "lumora/core/recorder.h"
#include "lumora/platform/win32/recording_folder.h"
#include "raw_stream.h"

int main(int argc, char** argv) {
  using namespace recording::testing;
  if (argc < 3) return 2;
  const int frames = std::atoi(argv[1]);
  const int paceMs = std::atoi(argv[2]);
  lumora::Win32RecordingFolder folder;
  lumora::Recorder recorder({folder, "127.0.0.1",
                             [] {
                               std::time_t now = std::time(nullptr);
                               std::tm t{};
                               localtime_s(&t, &now);
                               return t;
                             },
                             [](const std::string& message) {
                               std::printf("failure %s\n", message.c_str());
                               std::fflush(stdout);
                             }});
  recorder.formatHeader(rawHeader());
  recorder.requestStart();
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 0; n < frames; ++n) {
    auto frame = rawFrame(n);
    recorder.frame(frame, lumora::KeyFrame::Unknown, t0 + std::chrono::milliseconds(40 * n));
    std::printf("frame %d %s\n", n, adler32Hex(frame).c_str());
    std::fflush(stdout);
    Sleep(DWORD(paceMs));
  }
  recorder.streamEnded();
  return 0;
}
