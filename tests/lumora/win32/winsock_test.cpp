// The Winsock connections of the viewer: connect, receive to the peer's close, send-all, and
// cancel() from another thread ending a receive, a send and later connects promptly.
#include "lumora/platform/win32/winsock_network.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "loopback_server.h"

using namespace std::chrono_literals;

namespace lumora::testing {
namespace {

// A listener that accepts one connection and never reads from it.
class DeafServer {
 public:
  DeafServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 1);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~DeafServer() {
    if (accepted_ != INVALID_SOCKET) closesocket(accepted_);
    closesocket(listen_);
  }
  std::uint16_t port() const { return port_; }
  SOCKET listener() const { return listen_; }
  void acceptOne() { accepted_ = accept(listen_, nullptr, nullptr); }
  void closeAccepted() {
    closesocket(accepted_);
    accepted_ = INVALID_SOCKET;
  }

 private:
  SOCKET listen_ = INVALID_SOCKET;
  SOCKET accepted_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

Bytes receiveAll(lumora::ByteStream& stream) {
  Bytes got;
  std::uint8_t buffer[1000];
  for (;;) {
    long n = stream.receive(buffer);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

TEST(WinsockNetwork, ReceivesEveryByteUntilThePeerCloses) {
  Bytes sent(100000);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = std::uint8_t(i * 7 + i / 256);
  LoopbackServer server(splitEvery(sent, 9999));
  ASSERT_TRUE(server.listening());
  lumora::WinsockNetwork network;
  for (const char* address : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(address);
    if (std::string(address) == "localhost") {
      LoopbackServer again({sent});
      auto stream = network.connect(address, again.port());
      ASSERT_TRUE(stream);
      EXPECT_EQ(receiveAll(*stream), sent);
      continue;
    }
    auto stream = network.connect(address, server.port());
    ASSERT_TRUE(stream);
    EXPECT_EQ(receiveAll(*stream), sent);
    std::uint8_t byte;
    EXPECT_EQ(stream->receive({&byte, 1}), 0);
  }
}

TEST(WinsockNetwork, NothingListeningOrNoSuchAddressGivesNoConnection) {
  lumora::WinsockNetwork network;
  // Ports of nobody's: other programs on this machine may listen on the fixed ones.
  EXPECT_FALSE(network.connect("127.0.0.1", unusedPort()));
  EXPECT_FALSE(network.connect("999.1.1.1", unusedPort()));
  EXPECT_FALSE(network.connect("no such host name", unusedPort()));
}

TEST(WinsockNetwork, CancelEndsAWaitingReceiveAsClosedAndLaterConnectsFail) {
  LoopbackServer server({}, LoopbackServer::Ending::StaySilent);
  lumora::WinsockNetwork network;
  auto stream = network.connect("127.0.0.1", server.port());
  ASSERT_TRUE(stream);
  auto received = std::async(std::launch::async, [&] {
    std::uint8_t buffer[16];
    return stream->receive(buffer);
  });
  EXPECT_EQ(received.wait_for(300ms), std::future_status::timeout);
  network.cancel();
  ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(received.get(), 0);
  LoopbackServer other({Bytes(10, 1)});
  EXPECT_FALSE(network.connect("127.0.0.1", other.port()));
}

TEST(WinsockOutboundNetwork, SendsEveryByteInOrder) {
  LoopbackServer server({}, LoopbackServer::Ending::StaySilent);
  lumora::WinsockOutboundNetwork network;
  {
    auto stream = network.connect("127.0.0.1", server.port());
    ASSERT_TRUE(stream);
    Bytes chunk(8000, 0x5A);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(stream->sendAll(chunk));
    EXPECT_TRUE(stream->sendAll({}));
  }
  EXPECT_EQ(server.bytesFromViewer(), 400000u);
}

TEST(WinsockOutboundNetwork, CancelEndsASendThatWaitsForAPeerThatNeverReads) {
  DeafServer deaf;
  lumora::WinsockOutboundNetwork network;
  auto stream = network.connect("127.0.0.1", deaf.port());
  ASSERT_TRUE(stream);
  deaf.acceptOne();
  // Far more than the two sides' buffers hold: the send waits until cancelled.
  Bytes lots(64 * 1024 * 1024, 1);
  auto sent = std::async(std::launch::async, [&] { return stream->sendAll(lots); });
  EXPECT_EQ(sent.wait_for(500ms), std::future_status::timeout);
  network.cancel();
  ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  EXPECT_FALSE(network.connect("127.0.0.1", deaf.port()));
}

TEST(WinsockOutboundNetwork, APeerThatClosesEarlyFailsTheSend) {
  DeafServer deaf;
  lumora::WinsockOutboundNetwork network;
  auto stream = network.connect("127.0.0.1", deaf.port());
  ASSERT_TRUE(stream);
  deaf.acceptOne();
  deaf.closeAccepted();
  Bytes chunk(8000, 2);
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) failed = !stream->sendAll(chunk);
  EXPECT_TRUE(failed);
}

enum class PeerEnd { ClosesAfterTakingAll, StaysSilent };

struct FinishCase {
  PeerEnd end;
  ServerAnswer answer;
};

class FinishSending : public ::testing::TestWithParam<FinishCase> {};

// After the last byte the viewer ends its side and waits for the server's answer: a close
// after the server took everything, or silence until the bound. (A reset from a peer that is
// itself a Wine socket reads as a close under Wine; the reset of the Linux camserver is covered
// by the Lumora.exe suite.)
TEST_P(FinishSending, TellsTheServersAnswer) {
  const FinishCase& c = GetParam();
  DeafServer server;
  lumora::WinsockOutboundNetwork network;
  auto stream = network.connect("127.0.0.1", server.port());
  ASSERT_TRUE(stream);
  std::promise<void> allSent, senderDone;
  auto peer = std::async(std::launch::async, [&] {
    SOCKET s = accept(server.listener(), nullptr, nullptr);
    allSent.get_future().wait();
    char buffer[4096];
    std::size_t got = 0;
    for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) got += std::size_t(n);
    if (c.end == PeerEnd::StaysSilent) senderDone.get_future().wait();
    closesocket(s);
    return got;
  });
  // Less than the socket buffers hold, so every send is done before the peer reads.
  Bytes data(100000, 7);
  ASSERT_TRUE(stream->sendAll(data));
  allSent.set_value();
  EXPECT_EQ(stream->finishSending(300ms), c.answer);
  senderDone.set_value();
  const std::size_t got = peer.get();
  EXPECT_EQ(got, data.size());
}

INSTANTIATE_TEST_SUITE_P(Ends, FinishSending,
                         ::testing::Values(FinishCase{PeerEnd::ClosesAfterTakingAll,
                                                      ServerAnswer::Closed},
                                           FinishCase{PeerEnd::StaysSilent, ServerAnswer::Silent}));

TEST(WinsockOutboundNetwork, CancelEndsTheWaitForTheServersAnswer) {
  DeafServer deaf;
  lumora::WinsockOutboundNetwork network;
  auto stream = network.connect("127.0.0.1", deaf.port());
  ASSERT_TRUE(stream);
  deaf.acceptOne();
  auto answer = std::async(std::launch::async, [&] { return stream->finishSending(60s); });
  EXPECT_EQ(answer.wait_for(300ms), std::future_status::timeout);
  network.cancel();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), ServerAnswer::Reset);
}

}  // namespace
}  // namespace lumora::testing
