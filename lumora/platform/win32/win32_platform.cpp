#include "lumora/platform/win32/win32_platform.h"

#include <windows.h>

#include "lumora/platform/win32/debug_output_trace_sink.h"
#include "lumora/platform/win32/snapshot_folder.h"
#include "lumora/platform/win32/vfw_codec.h"
#include "lumora/platform/win32/wide_text.h"
#include "lumora/platform/win32/win32_file_source.h"
#include "lumora/platform/win32/winsock_network.h"

namespace lumora {

PlatformSet makeWin32PlatformSet() {
  PlatformSet set;
  set.startSockets = startWinsock;
  set.makeNetwork = [] { return std::make_unique<WinsockNetwork>(); };
  set.makeOutboundNetwork = [] { return std::make_unique<WinsockOutboundNetwork>(); };
  set.makeFileSource = [] { return std::make_unique<Win32FileSource>(); };
  set.makeSnapshotFolder = [] { return std::make_unique<Win32SnapshotFolder>(); };
  set.makeTraceSink = [](bool enabled) { return std::make_unique<DebugOutputTraceSink>(enabled); };
  set.makeCodec = makeVfwCodec;
  return set;
}

std::string programFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return "Lumora";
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
