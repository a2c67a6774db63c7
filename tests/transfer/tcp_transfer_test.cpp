// Transfers over real loopback connections, with real files, into servers of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "loopback_listener.h"
#include "lumora/core/file_transfer.h"
#include "lumora/platform/posix/posix_file_source.h"
#include "lumora/platform/posix/tcp_outbound.h"
#include "tools/camserver/file_receiver.h"
#include "transfer_fakes.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testsupport::LoopbackListener;
using testsupport::receiveAll;

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/transfer-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string write(const std::string& name, const std::string& content) {
    std::string p = (fs::path(path_) / name).string();
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct LoopbackTransfer {
  testing::Log log;
  testing::FakeTransferHost host{log};
  TcpOutboundNetwork network;
  PosixFileSource files;
};

std::string header(std::uint32_t size, std::string name) {
  std::string h = {char(size & 0xFF), char(size >> 8 & 0xFF), char(size >> 16 & 0xFF),
                   char(size >> 24 & 0xFF)};
  name.resize(100, '\0');
  return h + name;
}

struct WireCase {
  std::string name;  // on disk
  std::size_t size;
  std::string sentName;
};

class WireBytes : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireBytes, WhatTheServerReceives) {
  const WireCase& c = GetParam();
  TempDir dir;
  std::string content(c.size, '\0');
  for (std::size_t i = 0; i < c.size; ++i) content[i] = char(i % 251);
  std::string path = dir.write(c.name, content);
  LoopbackListener listener;
  auto received = std::async(std::launch::async, [&] { return receiveAll(listener.accept()); });
  LoopbackTransfer run;
  run.host.chosen = ChosenFile{path, c.name};
  SendFile("127.0.0.1", run.host, run.network, run.files, listener.port());
  ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(received.get(), header(std::uint32_t(c.size), c.sentName) + content);
  EXPECT_EQ(run.log.back(), "close progress") << "no message for a transfer that went through";
}

std::string many(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WireBytes,
    ::testing::Values(WireCase{"empty.bin", 0, "empty.bin"}, WireCase{"a.bin", 8000, "a.bin"},
                      WireCase{"b.bin", 8001, "b.bin"}, WireCase{"big.bin", 3000000, "big.bin"},
                      WireCase{std::string(99, 'n'), 10, std::string(99, 'n')},
                      WireCase{std::string(140, 'm'), 10, std::string(99, 'm')},
                      WireCase{"監視器影像.txt", 1234, "監視器影像.txt"},
                      WireCase{"x" + many("影", 50), 5, "x" + many("影", 32)}));

std::size_t countOf(const testing::Log& log, const std::string& entry) {
  return std::size_t(std::count(log.begin(), log.end(), entry));
}

// While it lives, no file of this process grows beyond `bytes`: a write past it fails (EFBIG)
// as a write to a full disk fails, without a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, nullptr, &savedAction_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  struct sigaction savedAction_ {};
  bool ok_ = false;
};

// camserver's receiving code on one connection, as its file port runs it: the file into
// `inbox`, then the close (a reset when the file was refused).
camserver::TransferOutcome serveOneTransferLikeCamserver(LoopbackListener& listener,
                                                         const std::string& inbox) {
  int fd = listener.accept();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  camserver::UniqueFd connection(fd);
  camserver::UniqueFd inboxFd(::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  camserver::StopSignal stop;
  std::vector<std::uint8_t> buffer(1 << 20);
  camserver::TransferOutcome outcome = camserver::receiveFile(fd, inboxFd.get(), buffer, stop);
  camserver::endTransfer(std::move(connection), outcome);
  return outcome;
}

// `path` sent by SendFile, as the viewer sends a chosen file, to camserver's receiving code on a
// loopback port of its own; what camserver made of it.
camserver::TransferOutcome sendToCamserver(LoopbackTransfer& run, const std::string& path,
                                           const std::string& inbox) {
  LoopbackListener listener;
  auto served = std::async(std::launch::async,
                           [&] { return serveOneTransferLikeCamserver(listener, inbox); });
  run.host.chosen = ChosenFile{path, "clip.bin"};
  SendFile("127.0.0.1", run.host, run.network, run.files, listener.port());
  return served.get();
}

// The inbox cannot take the whole file, so camserver refuses it after its first megabyte,
// while most of the rest is still on its way or in the socket buffers: the sender must learn
// of it every time, not only when a send happens to fail.
TEST(TcpTransfer, AFileCamserverRefusesIsReportedEveryTime) {
  TempDir dir;
  std::string path = dir.write("clip.bin", std::string(5 << 20, 'r'));
  fs::create_directory(dir.path() + "/inbox");
  FileSizeLimit fullDisk(1 << 20);
  ASSERT_TRUE(fullDisk.ok());
  for (int attempt = 0; attempt < 20; ++attempt) {
    LoopbackTransfer run;
    camserver::TransferOutcome outcome = sendToCamserver(run, path, dir.path() + "/inbox");
    EXPECT_FALSE(outcome.stored) << "attempt " << attempt;
    EXPECT_NE(outcome.problem.find("cannot write"), std::string::npos) << outcome.problem;
    EXPECT_EQ(countOf(run.log, "message 傳送檔案失敗"), 1u) << "attempt " << attempt;
    EXPECT_EQ(run.log.back(), "close progress");
  }
  EXPECT_TRUE(fs::is_empty(dir.path() + "/inbox"));
}

// The same server with room for the file: no message, the file stored whole.
TEST(TcpTransfer, AFileCamserverStoresIsNoFailure) {
  TempDir dir;
  std::string content(5 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 13 + i / 4099);
  std::string path = dir.write("clip.bin", content);
  fs::create_directory(dir.path() + "/inbox");
  LoopbackTransfer run;
  camserver::TransferOutcome outcome = sendToCamserver(run, path, dir.path() + "/inbox");
  EXPECT_TRUE(outcome.stored) << outcome.problem;
  EXPECT_EQ(run.log, (testing::Log{"choose", "progress " + path, "close progress"}));
  std::ifstream in(dir.path() + "/inbox/clip.bin", std::ios::binary);
  std::string arrived((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(arrived == content);
}

// A server that takes every byte and then neither closes nor resets until the sender has gone:
// once the bound has passed, the transfer went through, as before.
TEST(TcpTransfer, AServerThatStaysSilentAfterTheLastByteIsNoFailure) {
  TempDir dir;
  std::string path = dir.write("f", std::string(300000, 's'));
  LoopbackListener listener;
  std::promise<void> senderDone;
  auto received = std::async(std::launch::async, [&] {
    int fd = listener.accept();
    std::string got;
    char chunk[65536];
    // Up to the end of the data (the sender's half-close), then silence until the sender ends.
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
      got.append(chunk, std::size_t(n));
    senderDone.get_future().wait();
    ::close(fd);
    return got;
  });
  LoopbackTransfer run;
  run.host.chosen = ChosenFile{path, "f"};
  SendFile("127.0.0.1", run.host, run.network, run.files, listener.port(), 300ms);
  senderDone.set_value();
  EXPECT_EQ(received.get().size(), 4u + 100u + 300000u);
  EXPECT_EQ(run.log, (testing::Log{"choose", "progress " + path, "close progress"}));
}

// A server that closes with part of the file unread resets the connection: a failure, even
// though every byte was handed to the socket.
TEST(TcpTransfer, AServerThatClosesWithUnreadBytesIsAFailure) {
  TempDir dir;
  std::string path = dir.write("f", std::string(100000, 'u'));
  LoopbackListener listener;
  auto received = std::async(std::launch::async, [&] {
    int fd = listener.accept();
    std::string got = receiveAll(fd, 104);  // reads the head only, then closes
    return got;
  });
  LoopbackTransfer run;
  run.host.chosen = ChosenFile{path, "f"};
  SendFile("127.0.0.1", run.host, run.network, run.files, listener.port());
  EXPECT_EQ(received.get().size(), 104u);
  EXPECT_EQ(countOf(run.log, "message 傳送檔案失敗"), 1u);
}

TEST(TcpTransfer, RefusedConnection) {
  TempDir dir;
  std::string path = dir.write("f", "data");
  std::uint16_t port;
  {
    LoopbackListener closed;  // a port that nothing listens on once it is gone
    port = closed.port();
  }
  LoopbackTransfer run;
  run.host.chosen = ChosenFile{path, "f"};
  SendFile("127.0.0.1", run.host, run.network, run.files, port);
  EXPECT_EQ(run.log,
            (testing::Log{"choose", "progress " + path, "message 連線失敗", "close progress"}));
}

TEST(TcpTransfer, ServerThatClosesAfterTheNameGivesTheDataFailure) {
  TempDir dir;
  std::string path = dir.write("f", std::string(64 << 20, 'd'));
  LoopbackListener listener;
  auto received = std::async(std::launch::async, [&] {
    int fd = listener.accept();
    std::string got = receiveAll(fd, 104);
    return got;
  });
  LoopbackTransfer run;
  run.host.chosen = ChosenFile{path, "f"};
  SendFile("127.0.0.1", run.host, run.network, run.files, listener.port());
  EXPECT_EQ(received.get().size(), 104u);
  // The process is still here (no SIGPIPE) and the failure was reported as the data step's.
  EXPECT_NE(std::find(run.log.begin(), run.log.end(), "message 傳送檔案失敗"), run.log.end());
}

TEST(TcpTransfer, CancelEndsASendThatWaitsForASlowServer) {
  TempDir dir;
  std::string path = dir.write("f", std::string(64 << 20, 'd'));
  LoopbackListener listener;
  int server = -1;
  auto accepted = std::async(std::launch::async, [&] { server = listener.accept(); });
  LoopbackTransfer run;
  run.host.chosen = ChosenFile{path, "f"};
  auto transfer = std::async(std::launch::async, [&] {
    SendFile("127.0.0.1", run.host, run.network, run.files, listener.port());
  });
  // The server reads nothing, so the transfer blocks once the socket buffers are full.
  ASSERT_NE(transfer.wait_for(500ms), std::future_status::ready);
  run.network.cancel();
  EXPECT_EQ(transfer.wait_for(5s), std::future_status::ready);
  accepted.get();
  ::close(server);
}

TEST(TcpTransfer, SparseFileOfFourGibibytesIsRefusedBeforeConnecting) {
  TempDir dir;
  std::string path = dir.write("huge.img", "");
  fs::resize_file(path, 0x100000000ull);  // sparse: takes no disk space
  LoopbackListener listener;
  LoopbackTransfer run;
  run.host.chosen = ChosenFile{path, "huge.img"};
  SendFile("127.0.0.1", run.host, run.network, run.files, listener.port());
  EXPECT_EQ(run.log, (testing::Log{"choose", "message " + fileTooLargeMessage(path)}));
  EXPECT_FALSE(listener.connectionWaiting());
}

TEST(TcpTransfer, UnopenableFileMeansAConnectionThatClosesWithoutAByte) {
  TempDir dir;
  LoopbackListener listener;
  auto received = std::async(std::launch::async, [&] { return receiveAll(listener.accept()); });
  LoopbackTransfer run;
  const std::string missing = dir.path() + "/gone.bin";  // chosen, then removed
  run.host.chosen = ChosenFile{missing, "gone.bin"};
  SendFile("127.0.0.1", run.host, run.network, run.files, listener.port());
  ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(received.get(), "");
  EXPECT_EQ(run.log.back(), "message " + fileOpenFailedMessage(missing));
}

}  // namespace
}  // namespace lumora
