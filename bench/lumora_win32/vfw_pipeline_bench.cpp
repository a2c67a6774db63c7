// Lumora on Windows against the installed codec's own limit, on the same recorded frames in one
// run (under Wine or on Windows):
//   - the limit: ICDecompress alone in a loop, one session, into one 24-bit picture;
//   - the most the loopback lets through: a reader that only receives, fed as the viewer is;
//   - Lumora.exe itself, started with 127.0.0.1 and fed on port 9046 as fast as it reads; its
//     rate counts the frames it took over the time it took them (its socket buffers hold a few
//     frames not yet decoded: well under one per cent of thousands);
//   - the viewer's dialog, receive thread and codec chain in this process: the rate, processor
//     time per frame, and the time from a frame's last byte to the paint that shows it.
// Usage: bench_lumora_vfw STREAM LUMORA_EXE [FRAMES]
//   STREAM: records as camserver sends them (4-byte length, payload), a format header first.
#include <winsock2.h>

#include <windows.h>

#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bench_stream.h"
#include "in_process_viewer.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/output_format.h"

namespace lumora::bench {
namespace {

constexpr std::uint16_t kVideoPort = 9046;
constexpr int kWarmUpFrames = 10;

struct Rate {
  double fps = 0;
  double cpuMsPerFrame = -1;
  bool ok = false;
};

Rate codecLoop(const Stream& s, int count) {
  Rate rate;
  auto size = frameSizeOf(s.header);
  if (!size) return rate;
  // Room for a colour table behind the header, as the viewer gives the codec.
  std::vector<std::uint64_t> inWords((std::max<std::size_t>(s.header.size(), 1064) + 7) / 8, 0);
  std::memcpy(inWords.data(), s.header.data(), s.header.size());
  auto* in = reinterpret_cast<BITMAPINFOHEADER*>(inWords.data());
  BITMAPINFOHEADER out{};
  out.biSize = sizeof out;
  out.biWidth = in->biWidth;
  out.biHeight = in->biHeight;
  out.biPlanes = 1;
  out.biBitCount = 24;
  out.biCompression = BI_RGB;
  out.biSizeImage = DWORD(paddedRowBytes24(size->width) * size->rows());
  HIC hic = ICLocate(ICTYPE_VIDEO, 0, in, &out, ICMODE_DECOMPRESS);
  if (!hic) return rate;
  bool ok = ICDecompressBegin(hic, in, &out) == ICERR_OK;
  Bytes picture(out.biSizeImage);
  // Each frame with zero bytes behind it, as the viewer gives it.
  std::vector<Bytes> inputs;
  for (const Bytes& frame : s.frames) {
    inputs.push_back(frame);
    inputs.back().resize(frame.size() + 4096, 0);
  }
  const double cpuStart = processCpuSeconds();
  const auto start = Clock::now();
  for (int n = 0; ok && n < count; ++n) {
    const std::size_t i = std::size_t(n) % s.frames.size();
    in->biSizeImage = DWORD(s.frames[i].size());
    ok = ICDecompress(hic, 0, in, inputs[i].data(), &out, picture.data()) == ICERR_OK;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rate.cpuMsPerFrame = (processCpuSeconds() - cpuStart) * 1000 / count;
  ICDecompressEnd(hic);
  ICClose(hic);
  rate.fps = count / seconds;
  rate.ok = ok;
  return rate;
}

void sinkReader(std::uint16_t port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::vector<char> buffer(64 * 1024);
    while (recv(s, buffer.data(), int(buffer.size()), 0) > 0) {
    }
  }
  closesocket(s);
}

// Feeds `count` frames to the reader that only receives (empty `exe`) or to Lumora.exe.
Rate feedViewer(const Stream& s, const std::wstring& exe, int count) {
  Rate rate;
  std::uint16_t port = exe.empty() ? 0 : kVideoPort;
  SOCKET listener = listenOn(port, &port);
  if (listener == INVALID_SOCKET) {
    std::fprintf(stderr, "bench: port %u is taken\n", kVideoPort);
    return rate;
  }
  std::thread sink;
  PROCESS_INFORMATION child{};
  if (exe.empty()) {
    sink = std::thread(sinkReader, port);
  } else {
    std::wstring commandLine = L"\"" + exe + L"\" 127.0.0.1";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &child)) {
      std::fprintf(stderr, "bench: cannot start Lumora.exe (error %lu)\n", GetLastError());
      closesocket(listener);
      return rate;
    }
  }
  SOCKET viewer = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (viewer != INVALID_SOCKET) {
    // A small send buffer keeps what is counted as taken close to what the viewer has read.
    int small = 64 * 1024;
    setsockopt(viewer, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
    Feed feed = feedStream(viewer, s, kWarmUpFrames, count);
    rate.fps = feed.frames / feed.seconds();
    rate.ok = feed.ok;
    closesocket(viewer);
  }
  if (child.hProcess) {
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  if (sink.joinable()) sink.join();
  return rate;
}

}  // namespace
}  // namespace lumora::bench

namespace lumora::bench {
namespace {

// The stream's keyframes alone, which each decode the whole picture: Cinepak's inter frames of
// a still scene cost the codec next to nothing, so they measure the viewer's own work per frame.
Stream keyframesOf(const Stream& s) {
  std::vector<std::size_t> sizes;
  for (const Bytes& f : s.frames) sizes.push_back(f.size());
  std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
  const std::size_t median = sizes[sizes.size() / 2];
  Stream keys{s.header, {}};
  for (const Bytes& f : s.frames)
    if (f.size() >= 3 * median) keys.frames.push_back(f);
  return keys;
}

// One table row block: the codec's limit, the loopback's, Lumora.exe and the in-process viewer.
bool runRows(const char* name, const Stream& stream, const std::wstring& exe, int count) {
  const Rate limit = codecLoop(stream, count);
  if (!limit.ok) {
    std::fprintf(stderr, "bench: no installed codec decodes %s\n", name);
    return false;
  }
  std::printf("| %s | ICDecompress alone | %.0f | %.3f | - |\n", name, limit.fps,
              limit.cpuMsPerFrame);
  const Rate loopback = feedViewer(stream, L"", count);
  if (loopback.ok)
    std::printf("| %s | a reader that only receives | %.0f | - | - |\n", name, loopback.fps);
  std::fflush(stdout);
  const Rate program = feedViewer(stream, exe, count);
  if (program.ok) std::printf("| %s | Lumora.exe | %.0f | - | - |\n", name, program.fps);
  const InProcessResult inProcess = runInProcess(stream, count);
  if (inProcess.ok)
    std::printf("| %s | the viewer in this process | %.0f | %.3f | %.2f / %.2f (%d painted) |\n",
                name, inProcess.fps, inProcess.cpuMsPerFrame, inProcess.medianMs, inProcess.p99Ms,
                inProcess.painted);
  std::printf("| %s | Lumora.exe / ICDecompress alone | %.2f | in this process: %.2f | |\n", name,
              program.fps / limit.fps, inProcess.fps / limit.fps);
  std::fflush(stdout);
  return program.ok && inProcess.ok;
}

}  // namespace
}  // namespace lumora::bench

int main(int argc, char** argv) {
  using namespace lumora::bench;
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_lumora_vfw STREAM LUMORA_EXE [FRAMES]\n");
    return 2;
  }
  const int count = argc > 3 ? std::max(100, std::atoi(argv[3])) : 5000;
  Stream stream;
  if (!loadStream(argv[1], stream)) {
    std::fprintf(stderr, "bench: %s holds no format header and frames\n", argv[1]);
    return 1;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  const std::wstring exe(argv[2], argv[2] + std::strlen(argv[2]));
  auto size = lumora::frameSizeOf(stream.header);
  const Stream keys = keyframesOf(stream);
  std::printf("stream: %d x %d, %zu distinct frames (%zu keyframes), %d frames a run\n",
              size->width, int(size->rows()), stream.frames.size(), keys.frames.size(), count);
  std::printf("| frames | run | frames/s | CPU ms/frame | paint latency median / p99 ms |\n");
  std::printf("|---|---|---|---|---|\n");
  bool ok = runRows("all", stream, exe, count);
  if (!keys.frames.empty()) ok = runRows("keyframes", keys, exe, std::max(100, count / 4)) && ok;
  WSACleanup();
  return ok ? 0 : 1;
}
