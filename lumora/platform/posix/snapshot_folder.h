// Snapshot files in the current working directory, written to a temporary name beside the
// target and renamed over it, so a failed write leaves the earlier file as it was.
// Threading: the receive thread only.
#pragma once

#include "lumora/core/snapshot_file_writer.h"

namespace lumora {

class SnapshotFolder : public SnapshotFileWriter {
 public:
  std::string fullPath(const std::string& fileName) override;
  bool write(const std::string& fileName, std::span<const std::uint8_t> bytes) override;
};

}  // namespace lumora
