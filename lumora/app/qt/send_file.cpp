/*
 * Runs one file transfer on a worker thread while the user-interface thread runs a local event
 * loop. That loop keeps windows painting and runs the host's queued calls. abortFileTransfer
 * reaches the running transfer through a file-scope pointer to stop its host and cancel its
 * network.
 */
#include "lumora/app/qt/send_file.h"

#include <QEventLoop>
#include <thread>

#include "lumora/app/qt/qt_transfer_host.h"
#include "lumora/core/file_transfer.h"

namespace lumora {
namespace {

// The one transfer that runs; it is only touched on the user-interface thread.
struct RunningTransfer {
  QtTransferHost* host;
  OutboundNetwork* network;
  QEventLoop* loop;
};
RunningTransfer* running = nullptr;

}  // namespace

void RunFileTransfer(QWidget& mainWindow, const SendFileServices& services) {
  // loop.exec() below handles user input, so this can be re-entered; a second request returns at
  // once.
  if (running) return;  // one transfer at a time
  std::unique_ptr<OutboundNetwork> network = services.makeOutboundNetwork();
  std::unique_ptr<FileSource> files = services.makeFileSource();
  // The stop callback captures network by reference; it stays valid because the host is destroyed
  // first, on return.
  QtTransferHost host(mainWindow, services.caption, [&network] { network->cancel(); });
  QEventLoop loop;
  RunningTransfer current{&host, network.get(), &loop};
  running = &current;
  if (services.watch) services.watch(&host);

  std::thread worker([&] {
    SendFile(services.commandLineText, host, *network, *files, services.port);
    // Queued, so the quit runs on the loop's own thread after SendFile has returned.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();

  // Cleared before the locals it points to are destroyed, so abortFileTransfer finds nothing
  // afterwards.
  running = nullptr;
  if (services.watch) services.watch(nullptr);
}

void abortFileTransfer() {
  if (!running) return;
  running->host->stop();
  running->network->cancel();
}

}  // namespace lumora
