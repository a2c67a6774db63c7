// Which local addresses camserver takes connections on: only 127.0.0.1 unless --listen names
// another. 127.0.0.2 is a loopback address too, so a server bound to 127.0.0.1 refusing it
// shows the bind, not the route.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "stream_client.h"

using namespace std::chrono_literals;

namespace camserver {
namespace {

// A blocking connect from a fresh socket: true only when a connection to that address and port is
// made.
bool reachable(const std::string& address, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
  ::close(fd);
  return connected;
}

// One --listen setting: the options added, the addresses that both ports must and must not take
// connections on, and the line the server must print.
struct ListenCase {
  std::vector<std::string> options;
  std::vector<std::string> reachableOn;
  std::vector<std::string> unreachableOn;
  std::string announced;
};

class ListenAddress : public ::testing::TestWithParam<ListenCase> {};

// Starts the server on ports chosen by the system, reads both ports from its output, and tries
// each listed address on each port.
TEST_P(ListenAddress, BothPortsTakeConnectionsOnlyThere) {
  const ListenCase& c = GetParam();
  char pattern[] = "/tmp/camserver-listen-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // The server runs with this folder as its working folder, so the relative inbox lands inside it
  // and is removed with it.
  const std::string dir = pattern;
  {
    // Port 0 for both asks the system for free ports, which the server then prints.
    std::vector<std::string> argv = {CAMSERVER_BINARY, "--port", "0",      "--file-port", "0",
                                     "--inbox",        "inbox",  "--rate", "5",           "--size",
                                     "64x48"};
    // The case's options follow the fixed ones; the default case adds none.
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    testsupport::ChildProcess server(argv, {}, dir);
    ASSERT_TRUE(server.waitForOutput("taking connections on", 10s)) << server.stderrText();
    const std::string out = server.stdoutText();
    // The announced line must appear whole and end in a newline, so a longer line with the same
    // start does not pass.
    EXPECT_NE(out.find(c.announced + "\n"), std::string::npos) << out;
    const std::uint16_t ports[] = {testing::portFromLine(out, "listening on "),
                                   testing::portFromLine(out, "receiving files on ")};
    for (std::uint16_t port : ports) {
      ASSERT_NE(port, 0) << out;
      for (const auto& address : c.reachableOn)
        EXPECT_TRUE(reachable(address, port)) << address << ":" << port;
      // Both ports are checked, so a listener bound to the wrong address on either one fails the
      // case.
      for (const auto& address : c.unreachableOn)
        EXPECT_FALSE(reachable(address, port)) << address << ":" << port;
    }
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Addresses, ListenAddress,
                         ::testing::Values(ListenCase{{},
                                                      {"127.0.0.1"},
                                                      {"127.0.0.2"},
                                                      "taking connections on 127.0.0.1 only"},
                                           ListenCase{{"--listen", "127.0.0.2"},
                                                      {"127.0.0.2"},
                                                      {"127.0.0.1"},
                                                      "taking connections on 127.0.0.2 only"},
                                           ListenCase{{"--listen", "0.0.0.0"},
                                                      {"127.0.0.1", "127.0.0.2"},
                                                      {},
                                                      "taking connections on every address"}));

struct BadAddressCase {
  std::string address;
  int exitCode;  // 2: a bad command line; 1: a port that cannot be used
  std::string message;
};

class BadListenAddress : public ::testing::TestWithParam<BadAddressCase> {};

// The server must exit by itself within 10 seconds, with the case's exit code and its message on
// stderr.
TEST_P(BadListenAddress, IsRefusedWithAMessage) {
  testsupport::ChildProcess server(
      {CAMSERVER_BINARY, "--port", "0", "--no-files", "--listen", GetParam().address});
  auto status = server.waitFor(10s);
  // No status within 10 seconds means the server did not exit, and the case fails.
  ASSERT_TRUE(status);
  EXPECT_EQ(testsupport::exitCode(*status), GetParam().exitCode);
  EXPECT_NE(server.stderrText().find(GetParam().message), std::string::npos) << server.stderrText();
}

// 192.0.2.1 is a documentation address that no interface of the test's machine has.
INSTANTIATE_TEST_SUITE_P(Addresses, BadListenAddress,
                         ::testing::Values(BadAddressCase{"localhost", 2, "bad address: localhost"},
                                           BadAddressCase{"1.2.3", 2, "bad address: 1.2.3"},
                                           BadAddressCase{"192.0.2.1", 1, "on 192.0.2.1: "}));

// The help text must name the --listen option and describe its default address.
TEST(CamServerHelp, NamesTheListenOptionAndItsDefault) {
  testsupport::ChildProcess help({CAMSERVER_BINARY, "--help"});
  auto status = help.waitFor(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(testsupport::exitCode(*status), 0);
  EXPECT_NE(help.stdoutText().find("--listen ADDRESS"), std::string::npos) << help.stdoutText();
  EXPECT_NE(help.stdoutText().find("127.0.0.1: only this machine"), std::string::npos);
}

}  // namespace
}  // namespace camserver
