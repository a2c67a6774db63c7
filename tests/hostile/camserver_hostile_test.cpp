// The real camserver's file port against hostile clients: a name field without its zero byte,
// a length larger than the data, a client that connects and sends nothing. None of them may
// leave a file in the inbox or keep the server from taking the next transfer, and the server
// still ends cleanly afterwards.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "child_process.h"
#include "scripted_peer.h"

namespace camserver {
namespace {

using namespace testsupport;

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::exitCode;
namespace fs = std::filesystem;

Bytes transfer(std::uint32_t length, const std::string& name, const Bytes& data) {
  Bytes t = le32(length);
  Bytes field(100, 0);
  std::copy(name.begin(), name.end(), field.begin());
  append(t, field);
  append(t, data);
  return t;
}

struct FileRow {
  const char* name;
  Script script;
  std::string logged;  // what camserver's log says of the transfer
};

const std::vector<FileRow>& fileRows() {
  static const std::vector<FileRow> rows = {
      {"NameWithoutItsZeroByte",
       [](Peer& peer) {
         Bytes t = le32(10);
         append(t, Bytes(100, 'n'));
         append(t, Bytes(10, 1));
         peer.send(t);
         peer.finishSending();
         peer.waitForClose();
       },
       "refused file from 127.0.0.1"},
      {"LengthLargerThanTheData",
       [](Peer& peer) {
         peer.send(transfer(5000, "cut.bin", Bytes(1000, 2)));
         peer.finishSending();
         peer.waitForClose();
       },
       "refused file cut.bin from 127.0.0.1"},
      {"ConnectsAndSendsNothing", [](Peer& peer) { peer.waitForClose(); }, ""},
  };
  return rows;
}

void PrintTo(const FileRow& row, std::ostream* os) {
  *os << row.name;
}

class CamserverAgainstHostileClient : public ::testing::TestWithParam<FileRow> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/camserver-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    inbox = dir / "inbox";
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{CAMSERVER_BINARY, "--port", "0", "--file-port", "0", "--inbox",
                                 inbox.string()},
        std::vector<std::string>{}, dir.string());
    ASSERT_TRUE(server->waitForOutput("receiving files on", 10s)) << server->stderrText();
    std::smatch m;
    const std::string out = server->stdoutText();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("receiving files on ([0-9]+)")));
    filePort = std::uint16_t(std::stoi(m[1]));
  }
  void TearDown() override {
    server.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::vector<std::string> inboxNames() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(inbox)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir, inbox;
  std::unique_ptr<ChildProcess> server;
  std::uint16_t filePort = 0;
};

TEST_P(CamserverAgainstHostileClient, StoresNothingAndTakesTheNextTransfer) {
  const FileRow& row = GetParam();
  auto hostile = std::make_unique<ScriptedClient>(filePort, row.script);
  ASSERT_TRUE(hostile->connected());
  if (!row.logged.empty()) {
    EXPECT_TRUE(server->waitForOutput(row.logged, 10s)) << server->stdoutText();
    hostile->join();
  }

  // While the hostile client is still connected (or just gone), a proper transfer succeeds.
  const Bytes data = randomBytes(70000, 7);
  ScriptedClient good(filePort, [&](Peer& peer) {
    peer.send(transfer(std::uint32_t(data.size()), "good.bin", data));
    peer.finishSending();
    peer.waitForClose();
  });
  ASSERT_TRUE(good.connected());
  ASSERT_TRUE(server->waitForOutput("received file: good.bin (70000 bytes)", 10s))
      << server->stdoutText();
  EXPECT_EQ(inboxNames(), std::vector<std::string>{"good.bin"});
  std::ifstream in(inbox / "good.bin", std::ios::binary);
  EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), {}), data);

  // The silent client is refused once it goes, and leaves nothing behind.
  hostile.reset();
  if (row.logged.empty()) {
    EXPECT_TRUE(server->waitForOutput("connection closed before the name", 10s))
        << server->stdoutText();
  }
  EXPECT_EQ(inboxNames(), std::vector<std::string>{"good.bin"});

  server->signal(SIGTERM);
  auto status = server->waitFor(10s);
  ASSERT_TRUE(status.has_value()) << "camserver did not stop";
  EXPECT_EQ(exitCode(*status), 0) << server->stderrText();
  EXPECT_EQ(server->stderrText().find("Sanitizer"), std::string::npos) << server->stderrText();
}

INSTANTIATE_TEST_SUITE_P(Clients, CamserverAgainstHostileClient, ::testing::ValuesIn(fileRows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace camserver
