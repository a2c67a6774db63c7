// camserver's file receiver fed any bytes from a client over a socket pair: a file is stored
// exactly when a whole transfer with a plain name arrived, holding exactly the announced bytes,
// and nothing else is ever left in the inbox.
// Input: the bytes the client sends before it closes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "lumora/core/bitmap_info_header.h"
#include "tools/camserver/file_name.h"
#include "tools/camserver/file_receiver.h"
#include "tools/camserver/socket_io.h"
#include "tools/camserver/stop_signal.h"
#include "tools/camserver/unique_fd.h"

namespace {

struct Inbox {
  std::string path;
  camserver::UniqueFd fd;
  Inbox() {
    char pattern[] = "/tmp/file-receiver-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    path = pattern;
    fd = camserver::UniqueFd(::open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FUZZ_CHECK(fd.valid());
  }
  ~Inbox() { ::rmdir(path.c_str()); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (DIR* dir = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          out.push_back(e->d_name);
      ::closedir(dir);
    }
    return out;
  }
  std::vector<std::uint8_t> read(const std::string& name) const {
    std::vector<std::uint8_t> bytes;
    camserver::UniqueFd file(::openat(fd.get(), name.c_str(), O_RDONLY | O_CLOEXEC));
    FUZZ_CHECK(file.valid());
    std::uint8_t chunk[4096];
    ssize_t n;
    while ((n = ::read(file.get(), chunk, sizeof chunk)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
  }
};

// The name a correct receiver stores the transfer under, or empty when it must store nothing.
std::string expectedName(std::span<const std::uint8_t> sent) {
  constexpr std::size_t head = 4 + camserver::kNameFieldSize;
  if (sent.size() < head) return {};
  auto field = sent.subspan(4, camserver::kNameFieldSize);
  auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
  if (zero == field.end()) return {};
  std::string name(field.begin(), zero);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.starts_with(camserver::kPartialFilePrefix))
    return {};
  if (sent.size() - head < lumora::readLe32(sent, 0)) return {};
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Inbox inbox;
  static camserver::StopSignal stop;
  int pair[2];
  FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
  camserver::UniqueFd server(pair[0]), client(pair[1]);
  int bufferSize = 1 << 20;
  ::setsockopt(client.get(), SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  // camserver's listener hands the receiver non-blocking sockets.
  for (int fd : pair) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::span<const std::uint8_t> sent(data, size);
  if (size > 0 && ::send(client.get(), data, size, MSG_NOSIGNAL) != ssize_t(size)) return -1;
  ::shutdown(client.get(), SHUT_WR);

  std::vector<std::uint8_t> buffer(97);
  camserver::TransferOutcome outcome =
      camserver::receiveFile(server.get(), inbox.fd.get(), buffer, stop);

  const std::string expected = expectedName(sent);
  const std::vector<std::string> left = inbox.names();
  FUZZ_CHECK(outcome.stored == !expected.empty());
  if (!outcome.stored) {
    FUZZ_CHECK(!outcome.problem.empty());
    FUZZ_CHECK(left.empty());
    return 0;
  }
  FUZZ_CHECK(outcome.name == expected);
  FUZZ_CHECK(left.size() == 1 && left[0] == expected);
  const std::uint32_t length = lumora::readLe32(sent, 0);
  FUZZ_CHECK(outcome.bytes == length);
  const std::vector<std::uint8_t> stored = inbox.read(expected);
  FUZZ_CHECK(std::ranges::equal(stored, sent.subspan(4 + camserver::kNameFieldSize, length)));
  FUZZ_CHECK(::unlinkat(inbox.fd.get(), expected.c_str(), 0) == 0);
  return 0;
}
