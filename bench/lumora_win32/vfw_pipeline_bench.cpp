// Lumora.exe against the installed codec's own limit, on the same recorded frames in one run:
//   - the limit: ICDecompress alone in a loop, one session, into one 24-bit picture;
//   - Lumora.exe: started with 127.0.0.1, fed the stream on port 9046 as fast as it reads it;
//     its rate is the frames it took over the time it took them, counted from the 10th frame.
// Lumora's socket buffers hold a few frames that are counted as taken before they are decoded;
// with thousands of frames that error is well under one per cent. A reader that only receives,
// fed the same way, gives the most that Winsock (under Wine: Wine's sockets) lets through.
// Usage: bench_lumora_vfw STREAM LUMORA_EXE [FRAMES]
//   STREAM: records as camserver sends them (4-byte length, payload), a format header first.
#include <windows.h>
#include <winsock2.h>

#include <vfw.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/output_format.h"
#include "lumora/core/record.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t kVideoPort = 9046;
constexpr int kWarmUpFrames = 10;

struct Stream {
  Bytes header;
  std::vector<Bytes> frames;
};

bool loadStream(const char* path, Stream& stream) {
  std::ifstream in(path, std::ios::binary);
  Bytes all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t at = 0;
  while (at + 4 <= all.size()) {
    std::size_t length = lumora::readLe32(all, at);
    if (at + 4 + length > all.size()) break;
    Bytes record(all.begin() + std::ptrdiff_t(at + 4),
                 all.begin() + std::ptrdiff_t(at + 4 + length));
    at += 4 + length;
    if (length <= lumora::kLargestFormatHeader) {
      if (stream.header.empty()) stream.header = std::move(record);
    } else if (!stream.header.empty()) {
      stream.frames.push_back(std::move(record));
    }
  }
  return !stream.header.empty() && !stream.frames.empty();
}

double processCpuSeconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  auto seconds = [](FILETIME t) {
    return double(ULONGLONG(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

// ICDecompress alone: the installed codec's limit on these frames.
struct LoopResult {
  double fps = 0;
  double cpuMsPerFrame = 0;
};

bool codecLoop(const Stream& s, int count, LoopResult& result) {
  auto size = lumora::frameSizeOf(s.header);
  if (!size) return false;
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
  out.biSizeImage = DWORD(lumora::paddedRowBytes24(size->width) * size->rows());
  HIC hic = ICLocate(ICTYPE_VIDEO, 0, in, &out, ICMODE_DECOMPRESS);
  if (!hic) return false;
  bool ok = ICDecompressBegin(hic, in, &out) == ICERR_OK;
  Bytes picture(out.biSizeImage);
  Bytes input;
  const double cpuStart = processCpuSeconds(GetCurrentProcess());
  const auto start = Clock::now();
  for (int n = 0; ok && n < count; ++n) {
    const Bytes& frame = s.frames[std::size_t(n) % s.frames.size()];
    // The same slack of zero bytes behind the frame as the viewer gives the codec.
    input.assign(frame.begin(), frame.end());
    input.resize(frame.size() + 4096, 0);
    in->biSizeImage = DWORD(frame.size());
    ok = ICDecompress(hic, 0, in, input.data(), &out, picture.data()) == ICERR_OK;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = processCpuSeconds(GetCurrentProcess()) - cpuStart;
  ICDecompressEnd(hic);
  ICClose(hic);
  result.fps = count / seconds;
  result.cpuMsPerFrame = cpu * 1000 / count;
  return ok;
}

void appendRecord(Bytes& out, const Bytes& payload) {
  std::uint32_t n = std::uint32_t(payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(n >> (8 * i)));
  out.insert(out.end(), payload.begin(), payload.end());
}

bool sendAll(SOCKET s, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    int n = send(s, reinterpret_cast<const char*>(bytes.data() + done),
                 int(std::min<std::size_t>(bytes.size() - done, 1 << 20)), 0);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

struct ViewerResult {
  int frames = 0;
  double fps = 0;
  double cpuMsPerFrame = -1;
};

// A reader that only receives, in the bench's own process: the most this harness can send.
void sinkReader() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(kVideoPort);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::vector<char> buffer(64 * 1024);
    while (recv(s, buffer.data(), int(buffer.size()), 0) > 0) {
    }
  }
  closesocket(s);
}

// Lumora.exe (or, with an empty `exe`, the sink reader), fed as fast as it reads.
bool viewerRun(const Stream& s, const std::wstring& exe, int count, ViewerResult& result) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL yes = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(kVideoPort);
  // Another program may hold the port for a while (a test of the viewer, say).
  bool bound = false;
  for (int tries = 0; !bound && tries < 300; ++tries) {
    bound = bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!bound) Sleep(100);
  }
  if (!bound || listen(listener, 1) != 0) {
    std::fprintf(stderr, "bench: port %u is taken\n", kVideoPort);
    closesocket(listener);
    return false;
  }
  std::wstring commandLine = L"\"" + exe + L"\" 127.0.0.1";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  std::thread sink;
  if (exe.empty()) {
    sink = std::thread(sinkReader);
  } else if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &child)) {
    std::fprintf(stderr, "bench: cannot start Lumora.exe (error %lu)\n", GetLastError());
    closesocket(listener);
    return false;
  }
  SOCKET viewer = accept(listener, nullptr, nullptr);
  closesocket(listener);
  // A small send buffer keeps what is counted as taken close to what the viewer has read.
  int small = 64 * 1024;
  setsockopt(viewer, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
  Bytes header;
  appendRecord(header, s.header);
  bool ok = viewer != INVALID_SOCKET && sendAll(viewer, header);
  Clock::time_point start;
  double cpuStart = 0;
  int sent = 0;
  // Records go out in sends of about 64 KiB, as a server streaming small frames fills its
  // socket; the warm-up frames go alone, before the clock starts.
  Bytes chunk;
  int inChunk = 0;
  for (int n = 0; ok && n < count + kWarmUpFrames; ++n) {
    if (n == kWarmUpFrames) {
      start = Clock::now();
      cpuStart = child.hProcess ? processCpuSeconds(child.hProcess) : -1;
    }
    appendRecord(chunk, s.frames[std::size_t(n) % s.frames.size()]);
    ++inChunk;
    if (n + 1 >= kWarmUpFrames && (chunk.size() >= 64 * 1024 || n + 1 == count + kWarmUpFrames)) {
      ok = sendAll(viewer, chunk);
      if (ok && n >= kWarmUpFrames) sent += inChunk;
      chunk.clear();
      inChunk = 0;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuEnd = child.hProcess ? processCpuSeconds(child.hProcess) : -1;
  if (child.hProcess) {
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  closesocket(viewer);
  if (sink.joinable()) sink.join();
  result.frames = sent;
  result.fps = sent / seconds;
  if (cpuStart >= 0 && cpuEnd >= 0) result.cpuMsPerFrame = (cpuEnd - cpuStart) * 1000 / sent;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_lumora_vfw STREAM LUMORA_EXE [FRAMES]\n");
    return 2;
  }
  const int count = argc > 3 ? std::max(100, std::atoi(argv[3])) : 3000;
  Stream stream;
  if (!loadStream(argv[1], stream)) {
    std::fprintf(stderr, "bench: %s holds no format header and frames\n", argv[1]);
    return 1;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  std::wstring exe(argv[2], argv[2] + std::strlen(argv[2]));
  auto size = lumora::frameSizeOf(stream.header);
  std::printf("stream: %d x %d, %zu distinct frames, %d frames a run\n", size->width,
              int(size->rows()), stream.frames.size(), count);

  LoopResult limit;
  if (!codecLoop(stream, count, limit)) {
    std::fprintf(stderr, "bench: no installed codec decodes this stream\n");
    return 1;
  }
  std::printf("| run | frames/s | CPU ms/frame |\n|---|---|---|\n");
  std::printf("| ICDecompress alone | %.0f | %.2f |\n", limit.fps, limit.cpuMsPerFrame);
  std::fflush(stdout);
  ViewerResult harness;
  if (viewerRun(stream, L"", count, harness))
    std::printf("| a reader that only receives | %.0f | - |\n", harness.fps);
  ViewerResult viewer;
  if (!viewerRun(stream, exe, count, viewer)) {
    std::fprintf(stderr, "bench: the run of Lumora.exe failed\n");
    return 1;
  }
  std::printf("| Lumora.exe | %.0f | %.2f |\n", viewer.fps, viewer.cpuMsPerFrame);
  std::printf("Lumora.exe / ICDecompress: %.2f\n", viewer.fps / limit.fps);
  WSACleanup();
  return 0;
}
