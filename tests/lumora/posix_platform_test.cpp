// The Linux platform set as the program gets it: every backend made, cancellation through the
// core's interfaces, the program's file name and the stop signals.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "loopback_listener.h"
#include "lumora/platform/linux/linux_platform.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

TEST(PosixPlatform, MakesEveryBackend) {
  PlatformSet set = makeLinuxPlatformSet();
  ASSERT_TRUE(set.startSockets && set.makeNetwork && set.makeOutboundNetwork &&
              set.makeFileSource && set.makeSnapshotFolder && set.makeTraceSink && set.makeCodec);
  EXPECT_TRUE(set.startSockets());
  EXPECT_NE(set.makeNetwork(), nullptr);
  EXPECT_NE(set.makeOutboundNetwork(), nullptr);
  EXPECT_NE(set.makeFileSource(), nullptr);
  EXPECT_NE(set.makeSnapshotFolder(), nullptr);
  EXPECT_NE(set.makeTraceSink(false), nullptr);
  EXPECT_NE(set.makeCodec(), nullptr);
}

TEST(PosixPlatform, CancelEndsAReceiveThatWaitsAndRefusesLaterConnects) {
  testsupport::LoopbackListener listener;
  ASSERT_TRUE(listener.listening());
  std::unique_ptr<Network> network = makeLinuxPlatformSet().makeNetwork();
  std::unique_ptr<ByteStream> stream = network->connect("127.0.0.1", listener.port());
  ASSERT_NE(stream, nullptr);
  int server = listener.acceptWithin(5s);
  ASSERT_GE(server, 0);

  // The server stays silent: only the cancel can end this receive.
  auto received = std::async(std::launch::async, [&] {
    std::uint8_t byte;
    return stream->receive(std::span(&byte, 1));
  });
  EXPECT_EQ(received.wait_for(100ms), std::future_status::timeout);
  network->cancel();
  const bool ended = received.wait_for(10s) == std::future_status::ready;
  if (!ended) ::shutdown(server, SHUT_RDWR);  // ends the receive, so the test can report
  EXPECT_TRUE(ended) << "the receive went on waiting after cancel()";
  EXPECT_LE(received.get(), 0);

  EXPECT_EQ(network->connect("127.0.0.1", listener.port()), nullptr);
  EXPECT_FALSE(listener.connectionWaiting());
  ::close(server);
}

TEST(PosixPlatform, CancelledOutboundNetworkMakesNoConnection) {
  testsupport::LoopbackListener listener;
  ASSERT_TRUE(listener.listening());
  std::unique_ptr<OutboundNetwork> network = makeLinuxPlatformSet().makeOutboundNetwork();
  network->cancel();
  EXPECT_EQ(network->connect("127.0.0.1", listener.port()), nullptr);
  EXPECT_FALSE(listener.connectionWaiting());
  // A new network for the next transfer connects again.
  std::unique_ptr<OutboundNetwork> next = makeLinuxPlatformSet().makeOutboundNetwork();
  EXPECT_NE(next->connect("127.0.0.1", listener.port()), nullptr);
}

TEST(PosixPlatform, ProgramFileNameIsWhatFollowsTheLastSlash) {
  struct Case {
    const char* argv0;
    std::string name;
  };
  for (const Case& c :
       {Case{"/usr/bin/Lumora", "Lumora"}, Case{"Lumora", "Lumora"},
        Case{"./build/bin/viewer", "viewer"}, Case{"dir/", ""}, Case{nullptr, "Lumora"}}) {
    SCOPED_TRACE(c.argv0 ? c.argv0 : "null");
    EXPECT_EQ(programFileName(c.argv0), c.name);
  }
}

TEST(PosixPlatform, StopSignalsBecomeAReadableByteAndNothingOnceThePipeIsGone) {
  {
    StopSignalPipe stops;
    ASSERT_TRUE(stops.valid());
    EXPECT_FALSE(readable(stops.readFd()));
    for (int signal : {SIGTERM, SIGINT}) {
      ::raise(signal);
      EXPECT_TRUE(readable(stops.readFd())) << signal;
      stops.drain();
      EXPECT_FALSE(readable(stops.readFd())) << signal;
    }
  }
  // The handlers stay and do nothing: were they gone, SIGTERM would end this test program.
  ::raise(SIGTERM);
}

}  // namespace
}  // namespace lumora
