/*
 * Receives one file from a socket: a head of a 4-byte length and a 100-byte name field, then
 * exactly that many bytes. The data goes into a uniquely named partial file in the inbox. Only
 * after every byte is written and the file closed is it renamed to the sent name. Any failure
 * returns an outcome with a problem, and the partial file is removed when it goes out of scope.
 * endTransfer then closes the socket, with a reset when nothing was stored.
 */
#include "tools/camserver/file_receiver.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "lumora/core/bitmap_info_header.h"
#include "tools/camserver/file_name.h"
#include "tools/camserver/socket_io.h"
#include "tools/camserver/unique_fd.h"

namespace camserver {

namespace {

// A file being received under a temporary name; removed unless it was renamed into place.
class PartialFile {
 public:
  PartialFile(int dirFd) : dirFd_(dirFd) {
    static std::atomic<unsigned> counter{0};
    // Names join the process id and a process-wide counter. O_EXCL turns an existing name into
    // EEXIST, which tries the next counter value, up to 100 attempts. Any other error stops at
    // once.
    for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
      name_ = std::string(kPartialFilePrefix) + std::to_string(::getpid()) + "-" +
              std::to_string(counter++);
      fd_ = UniqueFd(::openat(dirFd_, name_.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      if (!fd_.valid() && errno != EEXIST) break;
    }
    // errno still comes from the last openat here, so the message names why the final attempt
    // failed.
    if (!fd_.valid()) error_ = std::strerror(errno);
  }
  ~PartialFile() {
    fd_.reset();
    // The descriptor is closed before the uncommitted name is unlinked, so no partial file stays
    // after a failed transfer.
    if (!name_.empty() && !committed_) ::unlinkat(dirFd_, name_.c_str(), 0);
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  bool open() const { return fd_.valid(); }
  const std::string& error() const { return error_; }

  bool write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      // A write interrupted by a signal is retried. A write that returns 0 is treated as a
      // failure, just like an error.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = std::strerror(errno);
        return false;
      }
      bytes = bytes.subspan(std::size_t(n));
    }
    return true;
  }

  bool commit(const std::string& finalName) {
    // The descriptor is closed before the rename, since close can report a delayed write error.
    // With that error, the file is never stored under its final name.
    if (::close(fd_.get()) != 0) {
      error_ = std::strerror(errno);
      return false;
    }
    fd_ = UniqueFd();
    // renameat replaces an existing file of the same final name in the inbox.
    if (::renameat(dirFd_, name_.c_str(), dirFd_, finalName.c_str()) != 0) {
      error_ = std::strerror(errno);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  int dirFd_;
  std::string name_;
  UniqueFd fd_;
  std::string error_;
  bool committed_ = false;
};

}  // namespace

TransferOutcome receiveFile(int fd, int inboxFd, std::span<std::uint8_t> buffer,
                            const StopSignal& stop) {
  TransferOutcome outcome;
  // 104 bytes: the 4-byte length followed by the name field.
  std::uint8_t head[4 + kNameFieldSize];
  if (receiveAll(fd, head, stop) != IoStatus::Ok) {
    outcome.problem = "connection closed before the name";
    return outcome;
  }
  // A 32-bit length, so files are at most 4 GiB - 1 bytes. It is held in 64 bits to match the
  // outcome's byte count.
  const std::uint64_t length = lumora::readLe32(head, 0);
  std::span<const std::uint8_t, kNameFieldSize> field(head + 4, kNameFieldSize);
  auto name = fileNameFromField(field);
  if (!name) {
    outcome.problem = "not a plain file name";
    return outcome;
  }
  outcome.name = *name;

  PartialFile file(inboxFd);
  if (!file.open()) {
    outcome.problem = "cannot create a file in the inbox: " + file.error();
    return outcome;
  }
  // A length of 0 skips the loop and commits an empty file.
  while (outcome.bytes < length) {
    // Asks for at most the smaller of the buffer and the bytes left. With a 1 MiB buffer and
    // 1500000 bytes, the first request is 1048576 and the next is 451424, unless reads return
    // less.
    std::size_t want = std::size_t(std::min<std::uint64_t>(buffer.size(), length - outcome.bytes));
    long n = receiveSome(fd, buffer.first(want), stop);
    // Zero or a negative result ends the transfer and reports how many bytes arrived.
    if (n <= 0) {
      outcome.problem = "cut short after " + std::to_string(outcome.bytes) + " of " +
                        std::to_string(length) + " bytes";
      return outcome;
    }
    if (!file.write(buffer.first(std::size_t(n)))) {
      outcome.problem = "cannot write: " + file.error();
      return outcome;
    }
    outcome.bytes += std::uint64_t(n);
  }
  if (!file.commit(*name)) {
    outcome.problem = "cannot store: " + file.error();
    return outcome;
  }
  outcome.stored = true;
  return outcome;
}

void endTransfer(UniqueFd fd, const TransferOutcome& outcome) {
  if (!outcome.stored && fd.valid()) {
    // With the reset, the sender sees an error rather than an orderly end when the file was not
    // stored.
    linger reset{1, 0};  // close at once with a reset
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  fd.reset();
}

}  // namespace camserver
