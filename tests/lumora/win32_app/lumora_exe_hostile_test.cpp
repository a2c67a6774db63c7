// Lumora.exe under Wine against hostile camera servers on the fixed video port: absurd lengths,
// headers too short and too long, frames of random bytes for the Video for Windows codecs, a
// drip and a stall. The program stays up, shows a message box for the format errors only, and
// ends with status 0 when its window is closed.
//
// Wine allowances: WineStartsSlowly and WineCursorRace, as in lumora_exe_test.cpp.
// Winsock's header before the one of Windows that the fixture brings.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "hostile_streams.h"
#include "lumora_exe_fixture.h"
#include "scripted_peer.h"
#include "stream_records.h"
#include "winsock_start.h"

namespace lumora::testing {
namespace {

using testsupport::append;
using testsupport::Bytes;
using testsupport::formatHeader;
using testsupport::fourcc;
using testsupport::le32;
using testsupport::Peer;
using testsupport::record;
using testsupport::Script;
using testsupport::ScriptedServer;
using testsupport::startWinsock;

enum class Ends { StillShowing, FormatError };

struct Size {
  int width, height;
};

struct HostileRow {
  const char* name;
  Script script;  // done once the viewer is in the state the row checks; the connection stays
  Ends ends;
  Size frame;  // the video control's size once the script is done
};

// Frames of random bytes for a codec, then a header of another size: the viewer must still be
// reading records after the garbage.
Script garbageFrames(const char* code, std::uint16_t bitCount) {
  return lumora::testing::garbageFrames(formatHeader(64, 48, fourcc(code), 40, bitCount),
                                        formatHeader(320, 240, fourcc(code), 40, bitCount));
}

const std::vector<HostileRow>& rows() {
  static const std::vector<HostileRow> table = {
      {"LengthZero", frameClaiming(0), Ends::FormatError, {64, 48}},
      {"LengthOfAllBits", frameClaiming(0xFFFFFFFFu), Ends::FormatError, {64, 48}},
      {"ShortHeader",
       [](Peer& peer) {
         Bytes stream = record(formatHeader(64, 48, 0));
         append(stream, record(formatHeader(320, 240, 0, 20)));
         peer.send(stream);
       },
       Ends::FormatError,
       {64, 48}},
      {"OversizedHeader",
       [](Peer& peer) {
         Bytes stream = record(formatHeader(320, 240, 0, 499));
         append(stream, record(Bytes(std::size_t(320) * 3 * 240, 0x80)));
         peer.send(stream);
       },
       Ends::StillShowing,
       {320, 240}},
      {"GarbageCinepakFrames", garbageFrames("cvid", 24), Ends::StillShowing, {320, 240}},
      {"GarbageMsVideo1Frames", garbageFrames("MSVC", 16), Ends::StillShowing, {320, 240}},
      {"DripOneByteEvery50ms",
       trickle(formatHeader(320, 240, fourcc("cvid")), std::chrono::milliseconds(50)),
       Ends::StillShowing,
       {320, 240}},
      {"StallInsideAFrame",
       stallInsideAFrame(formatHeader(320, 240, fourcc("MSVC"), 40, 16), 0x55),
       Ends::StillShowing,
       {320, 240}},
  };
  return table;
}

class HostileServer : public LumoraExeTest, public ::testing::WithParamInterface<HostileRow> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(startWinsock()); }
};

TEST_P(HostileServer, ProgramStaysUpAndClosesWithStatusZero) {
  const HostileRow& row = GetParam();
  ScriptedServer hostile(9046, row.script);
  ASSERT_TRUE(hostile.listening())
      << "cannot listen on port 9046: Winsock error " << hostile.error();
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return hostile.scriptDone(); }, 20s)) << "the script did not end";
  EXPECT_TRUE(eventually([&] { return holdsFrame(row.frame.width, row.frame.height); }))
      << "the records were not all handled";
  if (row.ends == Ends::FormatError) {
    HWND box = waitForBox();
    ASSERT_TRUE(box) << "no message for the format error";
    const auto texts = staticTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"接收格式錯誤"), texts.end());
    expectWarningWithOk(box);
    ASSERT_TRUE(answer(box));
    EXPECT_TRUE(IsWindowVisible(window));
  } else {
    HWND box = waitForBox(500ms);
    EXPECT_FALSE(box) << "a message box came: " << boxText(box);
  }
  EXPECT_TRUE(app->running());
  PostMessageW(window, WM_CLOSE, 0, 0);
  expectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileServer, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora::testing
