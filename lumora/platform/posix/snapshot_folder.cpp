/*
 * Resolves snapshot names against the working directory and writes each file through a temporary
 * file beside the target.
 */
#include "lumora/platform/posix/snapshot_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace lumora {

std::string SnapshotFolder::fullPath(const std::string& fileName) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  // When the working directory cannot be read, the bare name is returned.
  if (ec) return fileName;
  return (folder / fileName).string();
}

bool SnapshotFolder::write(const std::string& fileName, std::span<const std::uint8_t> bytes) {
  // mkstemp replaces the six Xs with a unique suffix, and the leading dot hides the temporary.
  std::string temporary = "." + fileName + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file readable by its owner only, so 0644 gives the usual permissions
  // before the rename.
  bool ok = ::fchmod(fd, 0644) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += std::size_t(n);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), fileName.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace lumora
