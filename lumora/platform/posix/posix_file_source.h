// Files to send, through POSIX calls: opened read-only, read in order.
// Threading: used by the transferring thread.
#pragma once

#include "lumora/core/file_source.h"

namespace lumora {

class PosixFileSource : public FileSource {
 public:
  std::optional<std::uint64_t> sizeOf(const std::string& path) override;
  std::unique_ptr<OpenFile> open(const std::string& path) override;
};

}  // namespace lumora
