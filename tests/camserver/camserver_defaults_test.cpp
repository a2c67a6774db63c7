// camserver with no options: the fixed video and file ports, the inbox in the working folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "lumora/core/bitmap_info_header.h"
#include "stream_client.h"

using namespace std::chrono_literals;
using camserver::testing::StreamClient;

namespace camserver {
namespace {

// Runs camserver with no options, using a fresh temporary folder as its working folder. It checks
// the announced ports and inbox path, that the inbox folder exists, and that a viewer on 9046
// first gets a 640x480 MJPG header.
TEST(CamServerDefaults, ServesOnTheFixedPortsWithAnInboxInTheWorkingFolder) {
  char pattern[] = "/tmp/camserver-defaults-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // canonical makes the folder an absolute path so it can be compared with the inbox path the
  // server prints.
  const std::filesystem::path dir = std::filesystem::canonical(pattern);
  {
    testsupport::ChildProcess server({CAMSERVER_BINARY}, {}, dir.string());
    ASSERT_TRUE(server.waitForOutput("receiving files on ", 10s)) << server.stderrText();
    std::string out = server.stdoutText();
    EXPECT_NE(out.find("listening on 9046\n"), std::string::npos) << out;
    EXPECT_NE(out.find("receiving files on 8850 into " + (dir / "inbox").string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "inbox"));
    StreamClient viewer(9046);
    auto header = viewer.readRecord();
    ASSERT_TRUE(header);
    // A header that does not parse becomes a zeroed one, so the checks below fail instead of the
    // test crashing.
    auto h = lumora::parseBitmapInfoHeader(*header).value_or(lumora::BitmapInfoHeader{});
    EXPECT_EQ(h.biWidth, 640);
    EXPECT_EQ(h.biHeight, 480);
    EXPECT_EQ(h.biCompression, lumora::fourcc('M', 'J', 'P', 'G'));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace camserver
