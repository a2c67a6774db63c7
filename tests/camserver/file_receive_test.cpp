// camserver's file port, run as a real program on ephemeral ports with an inbox of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "loopback_socket.h"
#include "stream_client.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace camserver {
namespace {

// A folder of its own for each test: root/inbox is the inbox, root itself must stay empty.
class FileReceive : public ::testing::Test {
 protected:
  // Each test gets a fresh root from mkdtemp and its own server. The inbox path under that root is
  // only handed to the server, and the tests then list and read it directly.
  void SetUp() override {
    char pattern[] = "/tmp/camserver-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    inbox_ = root_ / "inbox";
    server_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        CAMSERVER_BINARY, "--port", "0", "--file-port", "0", "--inbox", inbox_.string()});
    // Port 0 for both ports lets the system pick them, and the file port is read back from the
    // "receiving files on " line.
    ASSERT_TRUE(server_->waitForOutput("receiving files on ", 10s)) << server_->stderrText();
    port_ = camserver::testing::portFromLine(server_->stdoutText(), "receiving files on ");
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    // The server is dropped before its folder is removed.
    server_.reset();
    fs::remove_all(root_);
  }

  // Connects, sends `bytes`, closes. Then waits for the server's line about it.
  void send(const std::vector<std::uint8_t>& bytes) {
    const int fd = testsupport::connectToLoopback(port_);
    ASSERT_GE(fd, 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
      // MSG_NOSIGNAL makes a connection closed by the server show up as an error return instead of
      // raising SIGPIPE in the test process.
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      done += std::size_t(n);
    }
    ::close(fd);
    ++transfers_;
    // Each completed send adds one to transfers_, and the wait requires at least that many outcome
    // lines in total, so each send waits for its own outcome.
    ASSERT_TRUE(waitForLines(transfers_)) << server_->stdoutText();
  }

  // Polls stdout up to 1000 times, 10 ms apart (about 10 s), and counts accepted and refused lines
  // together.
  bool waitForLines(std::size_t count) {
    for (int i = 0; i < 1000; ++i) {
      std::string out = server_->stdoutText();
      std::size_t n = 0;
      for (const char* what : {"received file: ", "refused file"})
        for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
      if (n >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Wire format: a 4-byte little-endian data length, a 100-byte name field, then the data. For
  // length 700 the first bytes are 0xbc 0x02 0x00 0x00. Without zeroAfterName, the rest of the
  // name field is filled with 'z', so the name has no terminating zero.
  static std::vector<std::uint8_t> transfer(std::uint32_t length, const std::string& name,
                                            const std::vector<std::uint8_t>& data,
                                            bool zeroAfterName = true) {
    std::vector<std::uint8_t> bytes = {std::uint8_t(length), std::uint8_t(length >> 8),
                                       std::uint8_t(length >> 16), std::uint8_t(length >> 24)};
    std::vector<std::uint8_t> field(100, 0);
    std::copy(name.begin(), name.begin() + std::min<std::size_t>(name.size(), 100), field.begin());
    if (!zeroAfterName) std::fill(field.begin() + std::ptrdiff_t(name.size()), field.end(), 'z');
    bytes.insert(bytes.end(), field.begin(), field.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  }

  std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<std::uint8_t> contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A missing file gives an empty vector instead of an exception from file_size, so the
    // comparisons fail cleanly.
    std::vector<std::uint8_t> bytes(fs::exists(file) ? fs::file_size(file) : 0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
  }

  // Deterministic, non-repeating bytes: the salt sets them apart from one transfer to the next,
  // and i >> 9 shifts the pattern every 512 bytes. For example, byte 0 with salt 1 is 1.
  static std::vector<std::uint8_t> pattern(std::size_t n, unsigned salt) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = std::uint8_t((i * 131 + salt) ^ (i >> 9));
    return data;
  }

  fs::path root_, inbox_;
  std::unique_ptr<testsupport::ChildProcess> server_;
  std::uint16_t port_ = 0;
  std::size_t transfers_ = 0;
};

TEST_F(FileReceive, HostileNamesAreRefusedAndNothingIsWrittenAnywhere) {
  struct Case {
    std::string name;
    bool zeroAfterName;
  };
  // Covers parent and absolute paths, empty and dot names, slashes, a field of 100 'a' with no
  // terminator, unterminated "abc", and a name in the form of the server's partial files. Each
  // must leave both folders as they were.
  const Case cases[] = {{"../x", true}, {"/etc/x", true},
                        {"", true},     {"..", true},
                        {".", true},    {"sub/x", true},
                        {"x/", true},   {std::string(100, 'a'), false},
                        {"abc", false}, {".camserver-part-1-1", true}};
  const auto data = pattern(700, 1);
  for (const Case& c : cases) {
    send(transfer(std::uint32_t(data.size()), c.name, data, c.zeroAfterName));
    EXPECT_EQ(entries(inbox_), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(entries(root_), std::vector<std::string>{"inbox"}) << c.name;
  }
  std::string out = server_->stdoutText();
  EXPECT_EQ(out.find("received file"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("/etc/x"));
}

TEST_F(FileReceive, PlainNamesAreStoredWithTheirExactBytes) {
  struct Case {
    std::string name;
    std::size_t size;
  };
  // A 99-character name still leaves room for the terminating zero in the 100-byte field. The
  // other names include non-ASCII UTF-8 text, a space, an empty file and a leading dot.
  const Case cases[] = {{"a.txt", 1234},
                        {"empty", 0},
                        {"報告 1.bmp", 8000},
                        {".hidden", 10},
                        {std::string(99, 'n'), 20000}};
  unsigned salt = 0;
  for (const Case& c : cases) {
    auto data = pattern(c.size, ++salt);
    send(transfer(std::uint32_t(data.size()), c.name, data));
    EXPECT_EQ(contents(inbox_ / c.name), data) << c.name;
    // The log line gives the stored name and the byte count in parentheses.
    EXPECT_NE(server_->stdoutText().find("received file: " + c.name + " (" +
                                         std::to_string(c.size) + " bytes)"),
              std::string::npos);
  }
  EXPECT_EQ(entries(inbox_).size(), std::size(cases));
}

TEST_F(FileReceive, TwoTransfersOneAfterTheOtherAndASecondOfTheSameNameReplacesTheFirst) {
  auto first = pattern(5000, 1), second = pattern(3000, 2), third = pattern(100, 3);
  send(transfer(5000, "one.bin", first));
  send(transfer(3000, "two.bin", second));
  EXPECT_EQ(contents(inbox_ / "one.bin"), first);
  EXPECT_EQ(contents(inbox_ / "two.bin"), second);
  send(transfer(100, "one.bin", third));
  EXPECT_EQ(contents(inbox_ / "one.bin"), third);
  EXPECT_EQ(entries(inbox_), (std::vector<std::string>{"one.bin", "two.bin"}));
}

TEST_F(FileReceive, ATransferCutShortLeavesNoFile) {
  auto data = pattern(10000, 4);
  // Cut inside the length, inside the name field, and inside the data.
  auto whole = transfer(10000, "cut.bin", data);
  // 2 bytes cut inside the length and 50 inside the name field. 104 ends right after the name
  // field with no data, and 6000 cuts inside the data.
  for (std::size_t keep : {std::size_t(2), std::size_t(50), std::size_t(104), std::size_t(6000)}) {
    send(std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(keep)));
    EXPECT_EQ(entries(inbox_), std::vector<std::string>{}) << keep;
  }
  // An earlier complete file of that name survives a later cut transfer.
  send(whole);
  // A cut resend of the same name must leave the earlier complete file untouched.
  send(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 5000));
  EXPECT_EQ(contents(inbox_ / "cut.bin"), data);
  EXPECT_EQ(entries(inbox_), std::vector<std::string>{"cut.bin"});
}

TEST_F(FileReceive, BytesAfterTheAnnouncedLengthAreNotStored) {
  auto data = pattern(2000, 5);
  // The length field says 1500 but 2000 bytes follow; only the first 1500 may reach the file.
  auto bytes = transfer(1500, "short.bin", data);
  send(bytes);
  EXPECT_EQ(contents(inbox_ / "short.bin"),
            std::vector<std::uint8_t>(data.begin(), data.begin() + 1500));
}

TEST_F(FileReceive, ASymbolicLinkInTheInboxIsReplacedNotFollowed) {
  fs::path outside = root_ / "outside.txt";
  std::ofstream(outside) << "keep";
  // The link points outside the inbox at a file the transfer must not touch.
  fs::create_symlink(outside, inbox_ / "link");
  send(transfer(600, "link", pattern(600, 6)));
  EXPECT_EQ(contents(outside), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(inbox_ / "link"));
  EXPECT_EQ(contents(inbox_ / "link"), pattern(600, 6));
}

TEST_F(FileReceive, StoppingDuringATransferLeavesNoFile) {
  const int fd = testsupport::connectToLoopback(port_);
  ASSERT_GE(fd, 0);
  auto whole = transfer(100000, "pending.bin", pattern(100000, 8));
  // Sends 50,000 of the 100,104 bytes and holds the connection open.
  ASSERT_EQ(::send(fd, whole.data(), 50000, MSG_NOSIGNAL), 50000);
  // The partial file exists once the server has taken the name field.
  bool partialSeen = false;
  // Waits until the server has created its partial file, so that SIGTERM arrives mid-transfer.
  for (int i = 0; i < 1000 && !partialSeen; ++i) {
    partialSeen = !entries(inbox_).empty();
    if (!partialSeen) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(partialSeen);
  server_->signal(SIGTERM);
  auto status = server_->waitFor(10s);
  ::close(fd);
  ASSERT_TRUE(status);
  EXPECT_EQ(testsupport::exitCode(*status), 0);
  // The shutdown must remove the partial file as well.
  EXPECT_EQ(entries(inbox_), std::vector<std::string>{});
}

TEST_F(FileReceive, ALargeTransferArrivesWhole) {
  // 96 MiB is 100,663,296 bytes, which still fits the 32-bit length field.
  const std::size_t size = 96u << 20;
  auto data = pattern(size, 7);
  send(transfer(std::uint32_t(size), "large.bin", data));
  EXPECT_EQ(fs::file_size(inbox_ / "large.bin"), size);
  // EXPECT_TRUE on the comparison means a failure reports only false instead of printing both 96
  // MiB vectors.
  EXPECT_TRUE(contents(inbox_ / "large.bin") == data);
}

}  // namespace
}  // namespace camserver
