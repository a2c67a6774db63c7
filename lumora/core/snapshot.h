// Snapshots: one decoded frame as an uncompressed 24-bit bitmap file named after the server.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lumora/core/snapshot_file_writer.h"
#include "lumora/core/viewer_host.h"

namespace lumora {

// The file's bytes: the 14-byte file header, the first 40 bytes of `outFormat` (at least 40),
// the pixels.
std::vector<std::uint8_t> snapshotFileBytes(std::span<const std::uint8_t> outFormat,
                                            std::span<const std::uint8_t> pixels);

// True when `name` names a file in the folder itself: not empty, not "." or "..", and without a
// '/' or a null byte.
bool isPlainFileName(const std::string& name);

// Writes the snapshot, tells the user where (or that it failed) and clears the request once
// the message has been dismissed. Runs on the thread that publishes the frame.
void SaveSnapshot(const std::string& remoteIP, std::span<const std::uint8_t> outFormat,
                  std::span<const std::uint8_t> pixels, SnapshotFileWriter& writer,
                  ViewerHost& host, std::atomic<bool>& snapshotRequested);

}  // namespace lumora
