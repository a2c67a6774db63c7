// The record loop of the receive thread over real loopback connections to scripted servers.
#include "lumora/core/receive_thread.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/core/record.h"
#include "test_network.h"

namespace lumora {
namespace {

using namespace lumora::testing;

using Events = std::vector<std::string>;

// One receive-thread run: a TestNetwork plus the inherited fakes, whose log records each title,
// status, trace line and message in order.
struct ReceiveRun : FakeViewerParts {
  TestNetwork network;

  // Runs ReceiveThreadProc to its end on the calling thread and returns its exit code; every test
  // here that checks the code expects 0xFFFFFFFF.
  std::uint32_t run(const std::string& commandLine, std::uint16_t port) {
    lumora::ReceiveEnvironment env{commandLine, port,  network, host,
                                   trace,       codec, writer,  snapshotRequested};
    return lumora::ReceiveThreadProc(env);
  }
  // The trace lines and messages, in order.
  Events traceAndMessages() {
    Events out;
    // rfind(prefix, 0) == 0 is a starts-with test; title and status lines are dropped so the cases
    // compare only what the thread traced and told the user.
    for (auto& e : log.snapshot())
      if (e.rfind("trace:", 0) == 0 || e.rfind("message:", 0) == 0) out.push_back(e);
    return out;
  }
};

// The trace a failed length read gives; a server closing cleanly between records ends the thread
// this same way, followed by kBroken.
const std::string kSizeFail = "trace:socket rcv size fail!!!!!!!!!!!!!!!!\n";
const std::string kDataFail = "trace:socket rcv data fail\n";
const std::string kBroken = "message:連線中斷";
const std::string kFormatError = "message:接收格式錯誤";
// Takes a long so a length with all bits set can be passed as -1, matching the signed print of the
// thread's own line.
std::string incoming(long n) {
  return "trace:incoming size: " + std::to_string(n) + "\n";
}

// Bytes first, first+7, first+14, … wrapping at 256, so a payload that is cut short, shifted or
// joined wrongly no longer compares equal.
Bytes frameOf(std::size_t size, std::uint8_t first) {
  Bytes f(size);
  for (std::size_t i = 0; i < size; ++i) f[i] = std::uint8_t(first + i * 7);
  return f;
}

TEST(ReceiveThread, RecordSplitAnywhereIsReadLikeOneInOnePiece) {
  const Bytes header = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  const Bytes frame = frameOf(600, 0x42);
  // Two records, each a little-endian 32-bit length then its payload: 4 + 40 + 4 + 600 = 648
  // bytes, then the server closes.
  const Bytes stream = concat({record(header), record(frame)});
  // Piece sizes: the whole stream, one byte at a time (inside the length field too), and
  // sizes that put the cuts at every offset of the length fields in turn.
  for (std::size_t piece : {stream.size(), std::size_t(1), std::size_t(2), std::size_t(3),
                            std::size_t(5), std::size_t(41), std::size_t(43), std::size_t(500)}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    LoopbackServer server(splitEvery(stream, piece));
    ReceiveRun r;
    // The close after the last record fails the next length read, so every split ends with
    // kSizeFail and kBroken.
    EXPECT_EQ(r.run("127.0.0.1", server.port()), 0xFFFFFFFFu);
    EXPECT_EQ(r.traceAndMessages(),
              (Events{incoming(40), "trace:received a frame header\n", incoming(600),
                      "trace:received a frame\n", kSizeFail, kBroken}));
    // The payloads arrive whole and unchanged.
    ASSERT_EQ(r.codec.inFormats.size(), 1u);
    EXPECT_EQ(r.codec.inFormats[0], header);
    EXPECT_EQ(r.codec.frames, std::vector<Bytes>{frame});
    // The thread only reads: any byte sent to the server would show here.
    EXPECT_EQ(server.bytesFromViewer(), 0u);
  }
}

TEST(ReceiveThread, LengthAloneDecidesHeaderOrFrame) {
  struct Case {
    Bytes stream;
    Events expected;
  };
  const Bytes header = markedFormatHeader(16, 8, FakeCodec::kFourcc);
  // The two lengths are one apart and the payload bytes play no part: 499 is traced as a frame
  // header, 500 as a frame.
  std::vector<Case> cases = {
      // F3 01 00 00: a 499-byte format header.
      {concat({Bytes{0xF3, 0x01, 0x00, 0x00}, markedFormatHeader(16, 8, FakeCodec::kFourcc, 499)}),
       {incoming(499), "trace:received a frame header\n", kSizeFail, kBroken}},
      // F4 01 00 00: a 500-byte frame.
      {concat({record(header), Bytes{0xF4, 0x01, 0x00, 0x00}, frameOf(500, 1)}),
       {incoming(40), "trace:received a frame header\n", incoming(500), "trace:received a frame\n",
        kSizeFail, kBroken}},
  };
  for (auto& c : cases) {
    LoopbackServer server({c.stream});
    ReceiveRun r;
    r.run("127.0.0.1", server.port());
    EXPECT_EQ(r.traceAndMessages(), c.expected);
    EXPECT_EQ(server.bytesFromViewer(), 0u);
  }
}

TEST(ReceiveThread, FailuresEndTheThreadWithTheirTraceLineAndMessage) {
  struct Case {
    const char* name;
    Bytes stream;
    Events expected;
  };
  const Bytes header = record(markedFormatHeader(16, 8, FakeCodec::kFourcc));
  // Bad lengths (zero, or above the cap) trace the length as unsigned and give kFormatError;
  // closes give kSizeFail or kDataFail and kBroken. The cap plus one prints as 67108865, so
  // kLargestRecord is 67108864.
  std::vector<Case> cases = {
      {"zero length", le32(0), {incoming(0), "trace:recv invalid buffer size, 0\n", kFormatError}},
      {"zero length after a header",
       concat({header, le32(0)}),
       {incoming(40), "trace:received a frame header\n", incoming(0),
        "trace:recv invalid buffer size, 0\n", kFormatError}},
      {"close before any record", {}, {kSizeFail, kBroken}},
      {"close between records",
       header,
       {incoming(40), "trace:received a frame header\n", kSizeFail, kBroken}},
      {"close inside the length field",
       concat({header, Bytes{0x58, 0x02}}),
       {incoming(40), "trace:received a frame header\n", kSizeFail, kBroken}},
      {"close inside a payload",
       concat({header, le32(600), frameOf(100, 0)}),
       {incoming(40), "trace:received a frame header\n", incoming(600), kDataFail, kBroken}},
      {"one byte above the length cap",
       le32(lumora::kLargestRecord + 1),
       {incoming(lumora::kLargestRecord + 1), "trace:recv invalid buffer size, 67108865\n",
        kFormatError}},
      {"all bits set, printed signed",
       le32(0xFFFFFFFFu),
       {incoming(-1), "trace:recv invalid buffer size, 4294967295\n", kFormatError}},
      // The cap itself is received: the read starts and fails only because the server closes.
      {"the length cap",
       le32(lumora::kLargestRecord),
       {incoming(lumora::kLargestRecord), kDataFail, kBroken}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({c.stream});
    ReceiveRun r;
    EXPECT_EQ(r.run("127.0.0.1", server.port()), 0xFFFFFFFFu);
    EXPECT_EQ(r.traceAndMessages(), c.expected);
    EXPECT_EQ(server.bytesFromViewer(), 0u);
  }
}

TEST(ReceiveThread, ViewerSendsNothingWhileTheServerIsSilent) {
  // StaySilent keeps the connection open after the header, so the thread's next receive blocks
  // instead of seeing a close.
  LoopbackServer server({record(markedFormatHeader(16, 8, FakeCodec::kFourcc))},
                        LoopbackServer::Ending::StaySilent);
  ReceiveRun r;
  std::thread viewer([&] { r.run("127.0.0.1", server.port()); });
  // The viewer blocks in a receive; cutting the connection from our side ends it.
  for (int i = 0; i < 2000 && r.log.only("trace:received a frame header").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Polling for the header trace (at most 2000 × 5 ms) puts the thread in its next length read
  // before the cancel; a cancelled read ends like a close.
  r.network.cancel();
  viewer.join();
  EXPECT_EQ(server.bytesFromViewer(), 0u);
  EXPECT_EQ(r.traceAndMessages(),
            (Events{incoming(40), "trace:received a frame header\n", kSizeFail, kBroken}));
}

TEST(ReceiveThread, TitleAndConnectFailureShowTheAddressAsTyped) {
  struct Case {
    std::string commandLine;
    std::string shown;
  };
  for (const Case& c :
       {Case{"", "127.0.0.1"}, Case{"127.0.0.1", "127.0.0.1"}, Case{"localhost", "localhost"}}) {
    SCOPED_TRACE("command line '" + c.commandLine + "'");
    {
      // A server with nothing to send accepts and closes, so the first length read fails.
      LoopbackServer server({});
      ReceiveRun r;
      r.run(c.commandLine, server.port());
      EXPECT_TRUE(server.accepted());
      EXPECT_EQ(r.log.snapshot(), (Events{"title:遠端影像: " + c.shown, "status:連線中… " + c.shown,
                                          kSizeFail, "status:", kBroken}));
    }
    {
      ReceiveRun r;
      // Nothing listens on this port: the connect fails, no receive starts, so there is no
      // kSizeFail and the message names the address.
      EXPECT_EQ(r.run(c.commandLine, unusedPort()), 0xFFFFFFFFu);
      EXPECT_EQ(r.log.snapshot(), (Events{"title:遠端影像: " + c.shown, "status:連線中… " + c.shown,
                                          "status:", "message:" + c.shown + " 連線失敗!"}));
    }
  }
}

TEST(ReceiveThread, CancelBeforeConnectFailsTheConnect) {
  LoopbackServer server({});
  ReceiveRun r;
  // The cancel comes before run(), so the connect itself fails and the only message is the connect
  // failure.
  r.network.cancel();
  r.run("127.0.0.1", server.port());
  EXPECT_EQ(r.log.only("message:"), (Events{"message:127.0.0.1 連線失敗!"}));
}

}  // namespace
}  // namespace lumora
