// Files to send, through CreateFileW and ReadFile: opened for reading and shared with nobody
// while they are sent; the size from GetFileSizeEx (GetFileAttributesExW before opening).
// Directories are not files. Paths are UTF-8 and converted to UTF-16.
// Threading: used by the transferring thread.
#pragma once

#include "lumora/core/file_source.h"

namespace lumora {

class Win32FileSource : public FileSource {
 public:
  std::optional<std::uint64_t> sizeOf(const std::string& path) override;
  std::unique_ptr<OpenFile> open(const std::string& path) override;
};

}  // namespace lumora
