// The file that a transfer sends.
// Threading: used by the one thread that runs the transfer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lumora {

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual std::uint64_t size() const = 0;
  // Reads up to into.size() bytes from the current position: the number read, 0 at the end of
  // the file, -1 on an error.
  virtual long read(std::span<std::uint8_t> into) = 0;
};

class FileSource {
 public:
  virtual ~FileSource() = default;
  // The size of the file at `path` without opening it, or nothing when it cannot be found.
  virtual std::optional<std::uint64_t> sizeOf(const std::string& path) = 0;
  // The existing file at `path`, open for reading from its start; null when it cannot be opened.
  virtual std::unique_ptr<OpenFile> open(const std::string& path) = 0;
};

}  // namespace lumora
