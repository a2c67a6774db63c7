#include "lumora/app/win32/send_file.h"

#include <atomic>
#include <thread>

#include "lumora/app/win32/dialog.h"
#include "lumora/app/win32/win32_transfer_host.h"

namespace lumora {
namespace {

// The one transfer that runs; it is only touched on the user-interface thread.
struct RunningTransfer {
  Win32TransferHost* host;
  OutboundNetwork* network;
};
RunningTransfer* running = nullptr;

}  // namespace

void RunFileTransfer(HWND mainWindow, const SendFileServices& services) {
  if (running) return;  // one transfer at a time
  std::unique_ptr<OutboundNetwork> network = services.makeOutboundNetwork();
  std::unique_ptr<FileSource> files = services.makeFileSource();
  if (!network || !files) return;
  Win32TransferHost host(mainWindow, services.caption, [&network] { network->cancel(); });
  RunningTransfer current{&host, network.get()};
  running = &current;

  std::atomic<bool> finished{false};
  std::thread worker([&] {
    SendFile(services.commandLineText, host, *network, *files, services.port);
    finished.store(true);
    PostMessageW(mainWindow, WM_NULL, 0, 0);  // wakes the loop below
  });
  if (!Dialog::pumpUntil([&] { return finished.load(); })) {
    // The program was asked to quit: the transfer stops now.
    host.stop();
    network->cancel();
  }
  worker.join();
  running = nullptr;
}

void abortFileTransfer() {
  if (!running) return;
  running->host->stop();
  running->network->cancel();
}

}  // namespace lumora
