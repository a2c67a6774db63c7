// Writing a snapshot file into the current working directory.
// Threading: called on the receive thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lumora {

class SnapshotFileWriter {
 public:
  virtual ~SnapshotFileWriter() = default;
  // The full path of `fileName` in the current working directory.
  virtual std::string fullPath(const std::string& fileName) = 0;
  // Writes `bytes` as `fileName` (a plain name, no folder) in the current working directory,
  // replacing any earlier file only once the new one is complete. False when it cannot.
  virtual bool write(const std::string& fileName, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace lumora
