// A test viewer for camserver's video port: connects and reads whole records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camserver::testing {

class StreamClient {
 public:
  explicit StreamClient(std::uint16_t port);
  ~StreamClient();
  StreamClient(const StreamClient&) = delete;
  StreamClient& operator=(const StreamClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // The next record's payload, or nothing when the server closed the connection (or 10 s
  // passed without a byte).
  std::optional<std::vector<std::uint8_t>> readRecord();
  // True when the server closes the connection with no further byte.
  bool closedByServer();
  void close();

 private:
  bool readExactly(std::uint8_t* to, std::size_t n);
  int fd_ = -1;
};

// Runs `camserver` with `args` and returns the port it printed after "listening on ", or 0.
std::uint16_t portFromLine(const std::string& output, const std::string& prefix);

}  // namespace camserver::testing
