/*
 * Assembles the Windows platform set. Each factory builds its Win32 or Winsock implementation, the
 * codec factory builds a chain with its members in a fixed order, and the processor count comes
 * from the process affinity mask. programFileName reads the running program's path, growing its
 * buffer until the path fits, and keeps the name between the last separator and the last dot.
 */
#include "lumora/platform/win32/win32_platform.h"

#include <windows.h>

#include <vector>

#include "lumora/core/codec_chain.h"
#include "lumora/core/uncompressed_codec.h"
#include "lumora/platform/win32/debug_output_trace_sink.h"
#include "lumora/platform/win32/snapshot_folder.h"
#include "lumora/platform/win32/vfw_codec.h"
#include "lumora/platform/win32/wic_jpeg_codec.h"
#include "lumora/platform/win32/wide_text.h"
#include "lumora/platform/win32/win32_file_source.h"
#include "lumora/platform/win32/winsock_network.h"

namespace lumora {

namespace {
// The uncompressed member first, then the codecs installed on the machine, then the Imaging
// Component's JPEG decoder for the MJPEG that a clean Windows has no installed codec for.
std::unique_ptr<Codec> makeWin32CodecChain() {
  std::vector<std::unique_ptr<Codec>> members;
  members.push_back(makeUncompressedCodec());
  members.push_back(makeVfwCodec());
  members.push_back(makeWicJpegCodec());
  return std::make_unique<CodecChain>(std::move(members));
}
unsigned processorsToRunOn() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  // Clears the lowest set bit each turn, so the count is the number of processors in the mask:
  // 0b1011 takes three turns and gives 3.
  for (; process != 0; process &= process - 1) ++count;
  return count;
}
}  // namespace

PlatformSet makeWin32PlatformSet() {
  PlatformSet set;
  set.startSockets = startWinsock;
  set.makeNetwork = [] { return std::make_unique<WinsockNetwork>(); };
  set.makeOutboundNetwork = [] { return std::make_unique<WinsockOutboundNetwork>(); };
  set.makeFileSource = [] { return std::make_unique<Win32FileSource>(); };
  set.makeSnapshotFolder = [] { return std::make_unique<Win32SnapshotFolder>(); };
  set.makeTraceSink = [](bool enabled) { return std::make_unique<DebugOutputTraceSink>(enabled); };
  set.makeCodec = makeWin32CodecChain;
  set.countProcessors = processorsToRunOn;
  return set;
}

std::string programFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return "Lumora";
    // A result equal to the buffer size means the path was cut short, so the buffer doubles and
    // the call repeats: 260, then 520, and so on until the path fits.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name.empty() ? "Lumora" : toUtf8(name);
}

}  // namespace lumora
