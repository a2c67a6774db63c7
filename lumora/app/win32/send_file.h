// One file transfer, as the send button runs it: the transfer's steps on a worker thread, the
// user-interface thread in a message loop meanwhile, so the windows keep painting and the video
// keeps running. Returns when the transfer has ended.
// Threading: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lumora/core/file_source.h"
#include "lumora/core/file_transfer.h"
#include "lumora/core/outbound_stream.h"

namespace lumora {

struct SendFileServices {
  std::wstring caption;         // for message boxes
  std::string commandLineText;  // the server address, "" for 127.0.0.1
  std::uint16_t port = kFileTransferPort;
  // The platform set's backends, made anew for each transfer.
  std::function<std::unique_ptr<OutboundNetwork>()> makeOutboundNetwork;
  std::function<std::unique_ptr<FileSource>()> makeFileSource;
};

void RunFileTransfer(HWND mainWindow, const SendFileServices& services);

// Ends a transfer in progress at once (the program is closing); does nothing when none runs.
void abortFileTransfer();

}  // namespace lumora
