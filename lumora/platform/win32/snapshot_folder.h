// Snapshot files in the current folder, written to a temporary name beside the target and moved
// over it (MoveFileExW, replacing), so a failed write leaves the earlier file as it was. A name
// that Windows forbids or would read as a device (isPlainWindowsFileName) is a failed write.
// Threading: the receive thread only.
#pragma once

#include "lumora/core/snapshot_file_writer.h"

namespace lumora {

class Win32SnapshotFolder : public SnapshotFileWriter {
 public:
  std::string fullPath(const std::string& fileName) override;
  bool write(const std::string& fileName, std::span<const std::uint8_t> bytes) override;
};

}  // namespace lumora
