// Throughput of a file transfer over loopback into camserver's file receiver: the viewer's
// transfer code (with a user interface that shows nothing) beside socat sending the same bytes,
// in the same run, into the same receiver.
// Usage: bench_file_transfer [MiB] [runs]   (default 1024 MiB, 3 runs each)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "lumora/core/file_transfer.h"
#include "lumora/platform/posix/posix_file_source.h"
#include "lumora/platform/posix/tcp_outbound.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Stands in for the viewer's user interface. It always hands over the same file, draws no progress
// and never cancels, so SendFile runs straight through to the end; only messages reach stderr.
class SilentHost : public lumora::TransferHost {
 public:
  explicit SilentHost(std::string path, std::string name)
      : chosen_{std::move(path), std::move(name)} {}
  // Returns the file given to the constructor on every call.
  std::optional<lumora::ChosenFile> chooseFile() override { return chosen_; }
  void showProgress(const std::string&) override {}
  void setProgressRange(int) override {}
  void setProgressPosition(int) override {}
  void closeProgress() override {}
  bool cancelRequested() override { return false; }
  void showMessage(const std::string& text) override { std::cerr << "message: " << text << "\n"; }

 private:
  lumora::ChosenFile chosen_;
};

// Counts how often camserver's log says a file arrived. Moving `at` one past each match keeps the
// same line from being counted twice; an empty log gives 0.
int countReceived(const std::string& log) {
  int n = 0;
  for (std::size_t at = 0; (at = log.find("received file:", at)) != std::string::npos; ++at) ++n;
  return n;
}

// Waits until camserver has logged `count` received files.
void waitReceived(testsupport::ChildProcess& server, int count) {
  // Polls every 2 ms with no deadline, so it returns only once the log holds `count` arrivals. The
  // count is the total for the whole run, from both senders.
  while (countReceived(server.stdoutText()) < count)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Takes the vector by value so sorting leaves the caller's order alone. With an even count it
// picks the upper middle value: four times give index 2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1024;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / ("transfer-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "inbox");
  // MiB to bytes: the default 1024 gives 1073741824.
  const std::uint64_t size = mib << 20;
  // The length travels in the 4 bytes built below, so larger files cannot be announced; the error
  // text gives the limit in MiB.
  if (size > lumora::kLargestSendableFile) {
    std::cerr << "at most 4095 MiB\n";
    return 1;
  }

  // The file, and for socat the same bytes behind the length and name fields.
  const fs::path data = dir / "payload.bin";
  // What socat sends: the little-endian length, the 100-byte name field, then the same data as
  // payload.bin. This is the wire form the viewer's transfer code builds itself.
  const fs::path framed = dir / "framed.bin";
  {
    // One 1 MiB block of the pattern i*131+7, cut to a char, written `mib` times into both files
    // so that both senders carry identical bytes.
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
    std::ofstream out(data, std::ios::binary), withHeader(framed, std::ios::binary);
    auto field = lumora::makeNameField("payload.bin");
    // Least significant byte first: 1073741824 (0x40000000) becomes {0, 0, 0, 0x40}.
    char length[4] = {char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
    withHeader.write(length, 4).write(reinterpret_cast<const char*>(field.data()), 100);
    for (std::uint64_t i = 0; i < mib; ++i) {
      out.write(block.data(), std::streamsize(block.size()));
      withHeader.write(block.data(), std::streamsize(block.size()));
    }
  }

  // Port 0 lets camserver choose free ports; the file port is then read from its log.
  testsupport::ChildProcess server(
      {CAMSERVER, "--port", "0", "--file-port", "0", "--inbox", (dir / "inbox").string()});
  if (!server.waitForOutput("receiving files on", std::chrono::seconds(10))) {
    std::cerr << "camserver did not start: " << server.stderrText() << "\n";
    return 1;
  }
  std::smatch m;
  std::string log = server.stdoutText();
  // Takes the file port's digits from the start-up line that waitForOutput has already seen.
  std::regex_search(log, m, std::regex("receiving files on (\\d+)"));
  const std::string port = m[1];

  std::vector<double> ours, socat;
  // The running total of stored files across both senders; each wait asks for one more file than
  // the last.
  int received = 0;
  // The two senders take turns within each run, so both meet the same machine state, and each
  // keeps its own list of times.
  for (int run = 0; run < runs; ++run) {
    {
      // Built inside the block so that the host, network and file source are gone before socat's
      // turn.
      SilentHost host(data.string(), "payload.bin");
      lumora::TcpOutboundNetwork network;
      lumora::PosixFileSource files;
      // Timing covers connecting, sending and camserver logging the stored file, so the server's
      // write into the inbox is included.
      auto start = Clock::now();
      lumora::SendFile("127.0.0.1", host, network, files, std::uint16_t(std::stoi(port)));
      waitReceived(server, ++received);
      ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    {
      auto start = Clock::now();
      // -u makes socat one-way: it reads the framed file and writes it to the TCP connection.
      testsupport::ChildProcess sender(
          {"/usr/bin/socat", "-u", framed.string(), "TCP:127.0.0.1:" + port});
      // socat's exit only means the bytes were sent, so the wait below for camserver's log line is
      // still needed.
      sender.waitFor(std::chrono::minutes(5));
      waitReceived(server, ++received);
      socat.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }

  // Decimal megabytes: 1024 MiB prints as 1074 MB.
  const double mb = double(size) / 1e6;
  std::printf("file %.0f MB in %s, %d runs each (median)\n", mb, base.c_str(), runs);
  std::printf("viewer transfer: %8.1f MB/s  (%.3f s)\n", mb / median(ours), median(ours));
  std::printf("socat:           %8.1f MB/s  (%.3f s)\n", mb / median(socat), median(socat));
  // socat's time over the viewer's time equals the viewer's throughput over socat's; above 1 the
  // viewer was faster.
  std::printf("ratio viewer/socat: %.2f\n", median(socat) / median(ours));
  // Removes the payloads, the framed copy and everything the inbox received.
  fs::remove_all(dir);
}
