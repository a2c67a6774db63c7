/*
 * Opens regular files read-only as OpenFile objects that own the descriptor and keep the size read
 * when the file was opened.
 */
#include "lumora/platform/posix/posix_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumora {
namespace {

class PosixOpenFile : public OpenFile {
 public:
  PosixOpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixOpenFile() override { ::close(fd_); }
  std::uint64_t size() const override { return size_; }
  long read(std::span<std::uint8_t> into) override {
    // Fills the buffer unless the file ends: a short count means the end of the file.
    std::size_t got = 0;
    while (got < into.size()) {
      // Retries after an interruption. Any other error returns -1, even when bytes were already
      // read.
      ssize_t n = ::read(fd_, into.data() + got, into.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      got += std::size_t(n);
    }
    return long(got);
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::optional<std::uint64_t> PosixFileSource::sizeOf(const std::string& path) {
  struct stat st {};
  // Directories, devices and other non-regular paths count as absent, just like missing ones.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::uint64_t(st.st_size);
}

std::unique_ptr<OpenFile> PosixFileSource::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checked on the open descriptor, so the type and size belong to the file actually opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<PosixOpenFile>(fd, std::uint64_t(st.st_size));
}

}  // namespace lumora
