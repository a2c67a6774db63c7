// One file transfer from a viewer: a 4-byte little-endian length, the 100-byte name field, the
// data. The file is written under a temporary name in the inbox and renamed to its own name
// only when all its bytes have come, so a transfer cut short leaves nothing under the real
// name. Nothing is written outside the inbox: files are opened relative to the inbox's
// descriptor, never through a symbolic link, never over an existing file.
// Threading: one call per connection, on the connection's own thread; `buffer` is its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/camserver/stop_signal.h"
#include "tools/camserver/unique_fd.h"

namespace camserver {

struct TransferOutcome {
  bool stored = false;
  std::string name;         // the received name, when it could be read
  std::uint64_t bytes = 0;  // data bytes received
  std::string problem;      // why nothing was stored
};

TransferOutcome receiveFile(int fd, int inboxFd, std::span<std::uint8_t> buffer,
                            const StopSignal& stop);

// Closes the transfer's connection: a plain close once the file is stored; a reset when it was
// refused, so that the sender learns of the refusal even when its last bytes were still on
// their way (a plain close would then look like a file taken).
void endTransfer(UniqueFd fd, const TransferOutcome& outcome);

}  // namespace camserver
