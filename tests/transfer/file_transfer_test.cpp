/*
 * Drives SendFile against fakes that share one log, so each test checks both the order of the
 * sender's steps (file dialog, progress window, connect, open, messages, clean-up) and the exact
 * bytes it put on the wire. The wire format checked is a 4-byte little-endian length, a 100-byte
 * zero-filled name, then the content in sends of at most 8000 bytes. Parameterised suites cover
 * content sizes, the server's answer after the last byte, a failure at each send step and name
 * truncation. The plain tests cover refusals, cancelling and file errors. Every test builds a
 * fresh Transfer, sets its fakes' knobs, then calls run or SendFile once.
 */
#include <gtest/gtest.h>

#include <string>

#include "lumora/core/file_transfer.h"
#include "transfer_fakes.h"

namespace lumora {
namespace {

using namespace lumora::testing;

const std::string kPath = "/home/user/clips/a.bin";

// One transfer's fakes, all writing to the same log, so order across objects (such as "close file"
// before "close connection") can be checked; the fakes are built from log, so log must be
// declared, and thus constructed, before them.
struct Transfer {
  Log log;
  FakeTransferHost host{log};
  FakeNetwork network{log};
  FakeFileSource files{log};

  // The dialog will return kPath under `name`, and the fake file source holds `content` at that
  // path; by default an empty file called a.bin.
  explicit Transfer(std::string content = "", std::string name = "a.bin") {
    host.chosen = ChosenFile{kPath, std::move(name)};
    files.files[kPath] = std::move(content);
  }
  // Port 8850 is the one every expected "connect" entry names; the empty command line is tested on
  // its own below.
  void run(std::string_view commandLine = "10.1.2.3") {
    SendFile(commandLine, host, network, files, 8850);
  }
};

// Little-endian: 999 (0x3E7) gives the bytes E7 03 00 00.
std::string lengthField(std::uint32_t n) {
  return {char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
}

// Pads with zero bytes up to 100; a longer name would be cut to 100, so the cases pass names of at
// most 99 bytes.
std::string nameField(const std::string& name) {
  std::string field = name;
  field.resize(100, '\0');
  return field;
}

// `sends` lists the byte count of each network send in order; `range` and `positions` are what the
// fake host recorded for the progress bar.
struct SizeCase {
  std::size_t size;
  std::vector<std::size_t> sends;
  int range;
  std::vector<int> positions;
};

class TransferSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TransferSizes, WireBytesChunksAndProgress) {
  const SizeCase& c = GetParam();
  std::string content(c.size, '\0');
  // A byte pattern that changes from one index to the next, so a dropped, repeated or reordered
  // chunk changes the wire.
  for (std::size_t i = 0; i < c.size; ++i) content[i] = char(i * 7 + 3);
  Transfer t(content);
  t.run();
  EXPECT_EQ(t.network.wire, lengthField(std::uint32_t(c.size)) + nameField("a.bin") + content);
  EXPECT_EQ(t.network.sends, c.sends);
  // In these cases the range is the size in whole thousands: 25000 gives 25, 999 gives 0.
  EXPECT_EQ(t.host.ranges, std::vector<int>{c.range});
  EXPECT_EQ(t.host.positions, c.positions);
  // Without an explicit wait SendFile logs "finish 5000 ms"; compare the 1234 passed further down.
  EXPECT_EQ(t.log, (Log{"choose", "progress " + kPath, "connect 10.1.2.3:8850", "open " + kPath,
                        "close file", "finish 5000 ms", "close connection", "close progress"}));
}

// Content goes out in sends of at most 8000 bytes, and a size that is a multiple of 8000, 0
// included, ends with an empty send; after each content send the position is the bytes sent so far
// in thousands, so 25000 gives 8000, 8000, 8000, 1000 and 8, 16, 24, 25.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TransferSizes,
    ::testing::Values(SizeCase{0, {4, 100, 0}, 0, {0}}, SizeCase{999, {4, 100, 999}, 0, {0}},
                      SizeCase{8000, {4, 100, 8000, 0}, 8, {8, 8}},
                      SizeCase{8001, {4, 100, 8000, 1}, 8, {8, 8}},
                      SizeCase{25000, {4, 100, 8000, 8000, 8000, 1000}, 25, {8, 16, 24, 25}}));

struct AnswerCase {
  ServerAnswer answer;
  bool cancelled;
  std::vector<std::string> messages;
};

class ServerAnswers : public ::testing::TestWithParam<AnswerCase> {};

// After the last byte the server's answer decides: a reset is the refusal of the file, a close
// or silence a transfer that went through; a reset that the user's stop caused is no failure.
TEST_P(ServerAnswers, DecideTheOutcomeAfterTheLastByte) {
  const AnswerCase& c = GetParam();
  Transfer t(std::string(20000, 'a'));
  t.network.answer = c.answer;
  // 20000 bytes make three chunks (8000, 8000, 4000), so the third position is the last one and
  // the stop comes only once everything is sent.
  if (c.cancelled) t.host.cancelAfterPositions = 3;  // after the last chunk's position
  SendFile("10.1.2.3", t.host, t.network, t.files, 8850, std::chrono::milliseconds(1234));
  Log expected = {"choose",        "progress " + kPath, "connect 10.1.2.3:8850",
                  "open " + kPath, "close file",        "finish 1234 ms"};
  for (const auto& m : c.messages) expected.push_back("message " + m);
  expected.insert(expected.end(), {"close connection", "close progress"});
  EXPECT_EQ(t.log, expected);
  // The whole file reaches the wire in every case; only the log differs.
  EXPECT_EQ(t.network.wire.size(), 4u + 100u + 20000u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ServerAnswers,
                         ::testing::Values(AnswerCase{ServerAnswer::Closed, false, {}},
                                           AnswerCase{ServerAnswer::Silent, false, {}},
                                           AnswerCase{ServerAnswer::Reset, false, {"傳送檔案失敗"}},
                                           AnswerCase{ServerAnswer::Reset, true, {}}));

TEST(FileTransfer, EmptyCommandLineGoesToLoopback) {
  Transfer t("x");
  t.run("");
  // Entry 2 is the connect step, after "choose" and "progress".
  EXPECT_EQ(t.log.at(2), "connect 127.0.0.1:8850");
}

TEST(FileTransfer, CancelledDialogDoesNothing) {
  Transfer t("x");
  t.host.chosen.reset();
  t.run();
  // Nothing follows the dialog: no progress window and no connection.
  EXPECT_EQ(t.log, Log{"choose"});
}

TEST(FileTransfer, RefusedConnectionNeverOpensTheFile) {
  Transfer t("x");
  t.network.refuse = true;
  t.run();
  // The refusal is reported while the progress window is still up, and the file is never opened.
  EXPECT_EQ(t.log, (Log{"choose", "progress " + kPath, "connect 10.1.2.3:8850", "message 連線失敗",
                        "close progress"}));
}

// The index of the send that fails: 0 the length field, 1 the name, 2 and 3 the first two content
// chunks.
struct FailureCase {
  int failAtSend;
  const char* message;
};

class SendFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SendFailures, MessageWhileTheProgressWindowIsUpThenCleanUp) {
  Transfer t(std::string(20000, 'z'));
  t.network.failAtSend = GetParam().failAtSend;
  t.run();
  EXPECT_EQ(t.log, (Log{"choose", "progress " + kPath, "connect 10.1.2.3:8850", "open " + kPath,
                        std::string("message ") + GetParam().message, "close file",
                        "close connection", "close progress"}));
  // The failing send is not recorded, so the count of recorded sends equals its index.
  EXPECT_EQ(t.network.sends.size(), std::size_t(GetParam().failAtSend));
}

INSTANTIATE_TEST_SUITE_P(Steps, SendFailures,
                         ::testing::Values(FailureCase{0, "傳送檔案大小失敗"},
                                           FailureCase{1, "傳送檔案名稱失敗"},
                                           FailureCase{2, "傳送檔案失敗"},
                                           FailureCase{3, "傳送檔案失敗"}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return "FailAtSend" + std::to_string(info.param.failAtSend);
                         });

// The user's stop cuts a waiting send (or the connect) short: that failure is no failure to
// report, and the clean-up runs as for any other end.
TEST_P(SendFailures, ACancelledStepEndsQuietly) {
  Transfer t(std::string(20000, 'z'));
  t.network.failAtSend = GetParam().failAtSend;
  // With the stop already requested, the failing step's error brings no message, and no "finish"
  // step is logged.
  t.host.cancelAfterPositions = 0;  // stopped before the failing step
  t.run();
  EXPECT_EQ(t.log, (Log{"choose", "progress " + kPath, "connect 10.1.2.3:8850", "open " + kPath,
                        "close file", "close connection", "close progress"}));
}

TEST(FileTransfer, ACancelledConnectEndsQuietly) {
  Transfer t("x");
  t.network.refuse = true;
  t.host.cancelAfterPositions = 0;
  t.run();
  EXPECT_EQ(t.log, (Log{"choose", "progress " + kPath, "connect 10.1.2.3:8850", "close progress"}));
}

// Unlike send failures, file errors are reported only after the progress window has closed.
TEST(FileTransfer, FileErrorsAreShownAfterTheCleanUp) {
  {
    Transfer t("x");
    t.files.unopenable = true;
    t.run();
    EXPECT_EQ(t.log, (Log{"choose", "progress " + kPath, "connect 10.1.2.3:8850", "open " + kPath,
                          "close connection", "close progress",
                          "message " + fileOpenFailedMessage(kPath)}));
    // Nothing, not even the length field, is sent before the file opens.
    EXPECT_TRUE(t.network.wire.empty());
  }
  {
    Transfer t(std::string(20000, 'z'));
    // The first read succeeds and the second fails, so a single 8000-byte chunk follows the
    // header.
    t.files.failAtRead = 1;
    t.run();
    EXPECT_EQ(t.log, (Log{"choose", "progress " + kPath, "connect 10.1.2.3:8850", "open " + kPath,
                          "close file", "close connection", "close progress",
                          "message " + fileReadFailedMessage(kPath)}));
    EXPECT_EQ(t.network.sends, (std::vector<std::size_t>{4, 100, 8000}));
  }
}

TEST(FileTransfer, FilesOfFourGibibytesAreRefusedBeforeConnecting) {
  Transfer t("x");
  // 2^32 does not fit the 4-byte length field, so the file is refused before the progress window
  // or any connection.
  t.files.reportedSize = 0x100000000ull;
  t.run();
  EXPECT_EQ(t.log, (Log{"choose", "message " + fileTooLargeMessage(kPath)}));

  // 0xFFFFFFFF, the largest value that fits, is still sent as the length.
  Transfer justBelow("x");
  justBelow.files.reportedSize = 0xFFFFFFFFull;
  justBelow.run();
  EXPECT_EQ(justBelow.network.wire.substr(0, 4), lengthField(0xFFFFFFFFu));
}

TEST(FileTransfer, NeverSendsMoreThanTheLengthFieldAnnounced) {
  Transfer t(std::string(9000, 'q'));
  t.files.reportedSize = 8500;  // the file grew after its size was taken
  t.run();
  // The sender stops at the announced 8500 bytes although the file holds 9000.
  EXPECT_EQ(t.network.wire.size(), 4u + 100u + 8500u);
}

TEST(FileTransfer, CancelStopsAfterTheCurrentChunk) {
  Transfer t(std::string(30000, 'c'));
  // After two positions, that is two 8000-byte chunks, the rest of the 30000 bytes is never sent.
  t.host.cancelAfterPositions = 2;
  t.run();
  EXPECT_EQ(t.network.sends, (std::vector<std::size_t>{4, 100, 8000, 8000}));
  EXPECT_EQ(t.log.back(), "close progress");
}

struct NameCase {
  std::string name;
  std::string sent;
};

class NameFields : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameFields, CutAtACharacterBoundaryAndZeroFilled) {
  auto field = makeNameField(GetParam().name);
  std::string asText(field.begin(), field.end());
  EXPECT_EQ(asText, nameField(GetParam().sent));
  // The last of the 100 bytes is always zero, which leaves at most 99 bytes for the name.
  EXPECT_EQ(field.back(), 0);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

// The cut falls only on UTF-8 character boundaries: "ab" plus 32 three-byte characters is 98 bytes
// and a 33rd would need 101; the four-byte emoji fits 24 times in 96 bytes, since 25 would need
// 100.
INSTANTIATE_TEST_SUITE_P(
    Names, NameFields,
    ::testing::Values(NameCase{"", ""}, NameCase{"a.bin", "a.bin"},
                      NameCase{std::string(99, 'n'), std::string(99, 'n')},
                      NameCase{std::string(100, 'n'), std::string(99, 'n')},
                      NameCase{std::string(250, 'n'), std::string(99, 'n')},
                      NameCase{"影像檔案.txt", "影像檔案.txt"},
                      // 33 three-byte characters fill 99 bytes exactly.
                      NameCase{repeat("檔", 40), repeat("檔", 33)},
                      // One byte more in front: the 33rd character would be split, so it goes.
                      NameCase{"a" + repeat("檔", 40), "a" + repeat("檔", 32)},
                      NameCase{"ab" + repeat("檔", 40), "ab" + repeat("檔", 32)},
                      NameCase{repeat("😀", 30), repeat("😀", 24)}));

}  // namespace
}  // namespace lumora
