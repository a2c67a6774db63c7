// camserver's video port, run as a real program on an ephemeral port.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "lumora/core/bitmap_info_header.h"
#include "stream_client.h"
#include "tools/camserver/video_encoder.h"

using namespace std::chrono_literals;
using camserver::testing::StreamClient;

namespace camserver {
namespace {

struct Server {
  std::unique_ptr<testsupport::ChildProcess> process;
  std::uint16_t port = 0;
};

Server startServer(std::vector<std::string> args) {
  // Port 0 makes the server pick a free port and print it after "listening on ", and the caller's
  // arguments are appended after these defaults.
  std::vector<std::string> argv = {CAMSERVER_BINARY, "--port", "0", "--no-files"};
  argv.insert(argv.end(), args.begin(), args.end());
  Server s;
  s.process = std::make_unique<testsupport::ChildProcess>(argv);
  // When the line does not appear within 10 s, port stays 0, and every test that uses this helper
  // stops at its ASSERT_NE(port, 0).
  if (s.process->waitForOutput("listening on ", 10s))
    s.port = camserver::testing::portFromLine(s.process->stdoutText(), "listening on ");
  return s;
}

// A record that does not parse as a BITMAPINFOHEADER is compared as a default-constructed header,
// so the field checks fail instead of the test aborting on an empty optional.
lumora::BitmapInfoHeader headerOf(const std::vector<std::uint8_t>& record) {
  return lumora::parseBitmapInfoHeader(record).value_or(lumora::BitmapInfoHeader{});
}

// One codec under test: the --codec name, the compression fourcc the format header must carry, the
// codec the encoder check is asked about, and the expected bit count and width.
struct CodecCase {
  const char* name;
  std::uint32_t fourcc;
  camserver::VideoCodec codec;
  std::uint16_t bitCount = 24;
  int width = 162;  // Cinepak and MS Video 1 take multiples of 4 only
};

class RecordsPerCodec : public ::testing::TestWithParam<CodecCase> {};

// Each viewer first gets a format header record under 500 bytes and then frame records of at least
// 500 bytes, and later tests tell the two apart by that size.
TEST_P(RecordsPerCodec, HeaderThenFramesOfTheAnnouncedFormat) {
  const CodecCase& c = GetParam();
  // Codecs whose encoder is not available to this build are reported as skipped, not failed.
  if (!camserver::canEncode(c.codec)) GTEST_SKIP() << "no encoder for " << c.name;
  Server server =
      startServer({"--codec", c.name, "--size", std::to_string(c.width) + "x120", "--rate", "max"});
  ASSERT_NE(server.port, 0) << server.process->stderrText();
  StreamClient viewer(server.port);
  ASSERT_TRUE(viewer.connected());

  auto header = viewer.readRecord();
  ASSERT_TRUE(header);
  // 40 bytes is the size of a BITMAPINFOHEADER and 499 the largest size a header record may have,
  // one below the smallest frame.
  ASSERT_GE(header->size(), 40u);
  ASSERT_LE(header->size(), 499u);
  auto h = headerOf(*header);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, c.width);
  EXPECT_EQ(h.biHeight, 120);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, c.bitCount);
  EXPECT_EQ(h.biCompression, c.fourcc);

  // With --rate max the 20 frames are not paced, so this loop never waits on the frame interval.
  for (int i = 0; i < 20; ++i) {
    auto frame = viewer.readRecord();
    ASSERT_TRUE(frame) << "frame " << i;
    EXPECT_GE(frame->size(), 500u);
    EXPECT_LT(frame->size(), 1000000u);
    if (c.codec == camserver::VideoCodec::Raw) {
      // A raw frame is the padded 24-bit rows of the whole picture; the raw case keeps the default
      // width of 162.
      EXPECT_EQ(frame->size(), lumora::paddedRowBytes24(162) * 120);
    }
    if (c.codec == camserver::VideoCodec::Mjpeg) {
      EXPECT_EQ((*frame)[0], 0xff);
      EXPECT_EQ((*frame)[1], 0xd8);  // start of image
    }
  }
}

// Raw frames carry compression 0, and MS Video 1 is the one case with 16 bits per pixel. Cinepak
// and MS Video 1 run at 160 wide because of the multiple-of-4 rule.
INSTANTIATE_TEST_SUITE_P(Codecs, RecordsPerCodec,
                         ::testing::Values(CodecCase{"mjpeg", lumora::fourcc('M', 'J', 'P', 'G'),
                                                     camserver::VideoCodec::Mjpeg},
                                           CodecCase{"mpeg4", lumora::fourcc('F', 'M', 'P', '4'),
                                                     camserver::VideoCodec::Mpeg4},
                                           CodecCase{"h264", lumora::fourcc('H', '2', '6', '4'),
                                                     camserver::VideoCodec::H264},
                                           CodecCase{"cinepak", lumora::fourcc('c', 'v', 'i', 'd'),
                                                     camserver::VideoCodec::Cinepak, 24, 160},
                                           CodecCase{"msvideo1", lumora::fourcc('M', 'S', 'V', 'C'),
                                                     camserver::VideoCodec::MsVideo1, 16, 160},
                                           CodecCase{"raw", 0, camserver::VideoCodec::Raw}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both viewers connect to the same server in turn, so the limit of 3 is shown to apply to each
// connection and not once for the whole server.
TEST(CamServerStream, FrameLimitClosesEachViewerAfterThatManyFrames) {
  Server server = startServer({"--frames", "3", "--size", "64x48", "--rate", "max"});
  ASSERT_NE(server.port, 0);
  for (int viewerNo = 0; viewerNo < 2; ++viewerNo) {
    StreamClient viewer(server.port);
    ASSERT_TRUE(viewer.connected());
    auto header = viewer.readRecord();
    ASSERT_TRUE(header);
    EXPECT_LT(header->size(), 500u);
    for (int i = 0; i < 3; ++i) {
      auto frame = viewer.readRecord();
      ASSERT_TRUE(frame);
      EXPECT_GE(frame->size(), 500u);
    }
    // After the header and exactly 3 frames, the next thing the viewer sees must be the server
    // closing the connection.
    EXPECT_TRUE(viewer.closedByServer());
  }
}

// --resize-after 2 30x20 sends 2 frames at 64x48, then a fresh format header for 30x20, then
// frames at the new size.
TEST(CamServerStream, ResizeAfterSendsANewHeaderThenFramesOfTheNewSize) {
  Server server =
      startServer({"--codec", "raw", "--size", "64x48", "--resize-after", "2", "30x20"});
  ASSERT_NE(server.port, 0);
  StreamClient viewer(server.port);
  struct Expected {
    bool header;
    int width, height;
  };
  // Each entry is either a header whose width and height are checked, or a raw frame whose byte
  // count must match the size in force.
  const Expected sequence[] = {{true, 64, 48}, {false, 64, 48}, {false, 64, 48},
                               {true, 30, 20}, {false, 30, 20}, {false, 30, 20}};
  for (const Expected& e : sequence) {
    auto record = viewer.readRecord();
    ASSERT_TRUE(record);
    if (e.header) {
      ASSERT_LT(record->size(), 500u);
      auto h = headerOf(*record);
      EXPECT_EQ(h.biWidth, e.width);
      EXPECT_EQ(h.biHeight, e.height);
    } else {
      // Raw frames are the padded rows, never shorter than a frame record may be.
      std::size_t rows = lumora::paddedRowBytes24(e.width) * std::size_t(e.height);
      // At both sizes here the rows alone exceed 500 bytes (30 x 20 is already 1,800 bytes before
      // padding), so the max only matters for smaller pictures.
      EXPECT_EQ(record->size(), std::max<std::size_t>(rows, 500));
    }
  }
}

// The stalled connection stays open and unread for the whole test, while a and b must each receive
// 200 records, and each read may wait at most 10 s.
TEST(CamServerStream, AViewerThatStopsReadingHoldsUpNobodyElse) {
  Server server = startServer({"--size", "320x240", "--rate", "max"});
  ASSERT_NE(server.port, 0);
  StreamClient stalled(server.port);  // connects and never reads
  ASSERT_TRUE(stalled.connected());
  StreamClient a(server.port), b(server.port);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(a.readRecord()) << "record " << i;
    ASSERT_TRUE(b.readRecord()) << "record " << i;
  }
}

TEST(CamServerStream, ReportsViewersAndStopsOnSigtermWhileAViewerIsStalled) {
  Server server = startServer({"--size", "320x240", "--rate", "max"});
  ASSERT_NE(server.port, 0);
  {
    // Leaving this scope closes the viewer after one record. The test then waits for the
    // disconnect line so that the two viewers' lines appear in a known order.
    StreamClient leaving(server.port);
    ASSERT_TRUE(leaving.readRecord());
  }
  EXPECT_TRUE(server.process->waitForOutput("viewer disconnected", 10s));
  StreamClient stalled(server.port);
  // Reading one record shows the stalled viewer is connected. From then on it never reads, and
  // SIGTERM must still stop the server with status 0.
  ASSERT_TRUE(stalled.readRecord());
  ASSERT_TRUE(server.process->waitForOutput("viewer connected", 10s));

  server.process->signal(SIGTERM);
  auto status = server.process->waitFor(10s);
  ASSERT_TRUE(status) << "camserver did not stop";
  EXPECT_EQ(testsupport::exitCode(*status), 0);
  std::string out = server.process->stdoutText();
  // The printed port must be the one this test parsed, followed directly by a newline.
  EXPECT_NE(out.find("listening on " + std::to_string(server.port) + "\n"), std::string::npos);
  // One connected line and one disconnected line for each of the two viewers.
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    // The search resumes one past each match. "viewer connected" is not a substring of "viewer
    // disconnected", so the two counts do not overlap.
    for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  // The stalled viewer's disconnect line only appears once SIGTERM has closed its connection.
  EXPECT_EQ(count("viewer connected"), 2u);
  EXPECT_EQ(count("viewer disconnected"), 2u);
}

TEST(CamServerStream, SigintStopsAnIdleServer) {
  Server server = startServer({});
  ASSERT_NE(server.port, 0);
  server.process->signal(SIGINT);
  auto status = server.process->waitFor(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(testsupport::exitCode(*status), 0);
}

TEST(CamServerStream, PacedStreamKeepsGoingAcrossTheFrameInterval) {
  // At 5 frames a second the server waits between frames; the stream must resume each time.
  Server server = startServer({"--size", "64x48", "--rate", "5"});
  ASSERT_NE(server.port, 0);
  StreamClient viewer(server.port);
  // A header plus 3 frames at 5 frames a second is about 200 ms per frame, well inside
  // readRecord's 10 s wait.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(viewer.readRecord());
}

TEST(CamServerStream, DumpedSourcePicturesAreTheRawFramesThatWereSent) {
  char pattern[] = "/tmp/camserver-dump-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern holds the created directory's name
  // afterwards.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  Server server = startServer(
      {"--codec", "raw", "--size", "66x40", "--frames", "3", "--dump-frames", dir.string()});
  ASSERT_NE(server.port, 0);
  StreamClient viewer(server.port);
  ASSERT_TRUE(viewer.readRecord());
  for (int n = 0; n < 3; ++n) {
    auto frame = viewer.readRecord();
    ASSERT_TRUE(frame);
    char name[32];
    // Dumped pictures are numbered from 0 with six digits, in the order the frames were sent.
    std::snprintf(name, sizeof name, "frame-%06d.bmp", n);
    std::ifstream in(dir / name, std::ios::binary);
    std::vector<std::uint8_t> bmp{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // A BMP file here is 54 bytes of headers (the 14-byte file header and the 40-byte info header)
    // followed by exactly the pixel bytes that went over the wire.
    ASSERT_EQ(bmp.size(), 54 + frame->size()) << name;
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Bytes 2..5 of a BMP hold the whole file size and bytes 10..13 the offset of the pixel data,
    // both little-endian.
    EXPECT_EQ(lumora::readLe32(bmp, 2), bmp.size());
    EXPECT_EQ(lumora::readLe32(bmp, 10), 54u);
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54, bmp.end()), *frame) << name;
  }
  EXPECT_TRUE(viewer.closedByServer());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The dump holds exactly one file per frame sent and nothing else, sorted so the order on disk
  // does not matter.
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame-000000.bmp", "frame-000001.bmp", "frame-000002.bmp"}));
  std::filesystem::remove_all(dir);
}

TEST(CamServerStream, APortInUseStopsItAtStartWithTheReason) {
  Server first = startServer({});
  ASSERT_NE(first.port, 0);
  // Both rounds reuse the first server's video port number, once as --port (argv[2]) and once as
  // --file-port (argv[4]), so either bind must fail at start.
  for (const char* option : {"--port", "--file-port"}) {
    std::vector<std::string> argv = {CAMSERVER_BINARY, "--port", "0", "--file-port", "0",
                                     "--inbox",        "/tmp"};
    argv[option == std::string("--port") ? 2 : 4] = std::to_string(first.port);
    testsupport::ChildProcess second(argv);
    auto status = second.waitFor(10s);
    ASSERT_TRUE(status);
    // A port that cannot be bound ends the program with status 1, and stderr must name that port.
    EXPECT_EQ(testsupport::exitCode(*status), 1);
    EXPECT_NE(second.stderrText().find("cannot bind port " + std::to_string(first.port)),
              std::string::npos)
        << second.stderrText();
  }
}

struct CommandLineCase {
  std::vector<std::string> args;
  int exitCode;
  const char* expectedText;  // in stdout for status 0, stderr otherwise
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// The program is run with nothing but the case's arguments, and its output is searched for the
// expected text in stdout on status 0 and in stderr otherwise.
TEST_P(CommandLine, ExitsWithItsStatusAndSaysWhy) {
  const CommandLineCase& c = GetParam();
  std::vector<std::string> argv = {CAMSERVER_BINARY};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  testsupport::ChildProcess p(argv);
  auto status = p.waitFor(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(testsupport::exitCode(*status), c.exitCode);
  std::string text = c.exitCode == 0 ? p.stdoutText() : p.stderrText();
  EXPECT_NE(text.find(c.expectedText), std::string::npos) << text;
}

// Options that do not parse end with status 2. A size the chosen codec refuses, including the size
// given to --resize-after, ends with status 1. --help ends with status 0 and lists the options in
// stdout.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        CommandLineCase{{"--help"}, 0, "--resize-after N WxH"},
        CommandLineCase{{"--help"}, 0, "--inbox DIR"},
        CommandLineCase{{"--codec", "vp9"}, 2, "unknown codec: vp9"},
        CommandLineCase{
            {"--codec", "cinepak", "--size", "162x120"}, 1, "divisible by 4, not 162x120"},
        CommandLineCase{
            {"--codec", "msvideo1", "--size", "160x120", "--resize-after", "5", "160x122"},
            1,
            "divisible by 4, not 160x122"},
        CommandLineCase{{"--size", "0x10"}, 2, "bad size"},
        CommandLineCase{{"--size", "640"}, 2, "bad size"},
        CommandLineCase{{"--rate", "0"}, 2, "bad rate"},
        CommandLineCase{{"--port", "70000"}, 2, "bad port"},
        CommandLineCase{{"--frames"}, 2, "needs a value"},
        CommandLineCase{{"--resize-after", "3"}, 2, "needs two values"},
        CommandLineCase{{"--help"}, 0, "--restart-rows N"},
        CommandLineCase{{"--restart-rows", "0"}, 2, "bad --restart-rows: 0"},
        CommandLineCase{{"--restart-interval", "65536"}, 2, "bad --restart-interval"},
        CommandLineCase{{"--codec", "mpeg4", "--restart-rows", "2"}, 2, "need --codec mjpeg"},
        CommandLineCase{{"--bogus"}, 2, "unknown option"}));

}  // namespace
}  // namespace camserver
