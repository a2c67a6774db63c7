// Lumora.exe under Wine recording the stream: the system menu's record item and the key R, the
// title's suffix and the red mark while recording, the file read back by the host's ffprobe,
// and a recording cut by TerminateProcess that still plays to within a second of the kill.
//
// Wine allowances (see lumora_exe_test.cpp for the others):
//  - WineRunsHostProgramsDetached: ffprobe is a Linux program that Wine starts without a handle
//    that waits or a pipe for its output, so it writes a file that is renamed when complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host_command.h"
#include "lumora_exe_fixture.h"

namespace lumora::testing {
namespace {

constexpr int kWidth = 160, kHeight = 120;
const std::vector<std::string> kCamserverArgs = {"--codec", "mjpeg",  "--size",
                                                 "160x120", "--rate", "10"};
const std::wstring kRecordingTitle = kTitle + L" [錄影]";

// The host shell's `command`, its standard output read back once it has ended.
std::string runOnHost(const std::string& command, const WorkFolder& folder) {
  return testsupport::runOnHost(std::wstring(command.begin(), command.end()),
                                windowsPathOf(folder.unix() + "/host-output.txt"));
}

// The recordings in the work folder: the address, the date and time, ".avi".
std::vector<std::string> recordings(const WorkFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.unix())) {
    const std::string name = entry.path().filename().string();
    if (name.size() == std::string("127.0.0.1-20261217-203000.avi").size() &&
        name.rfind("127.0.0.1-", 0) == 0 && name.substr(name.size() - 4) == ".avi")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::uintmax_t recordedBytes(const WorkFolder& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& name : recordings(folder))
    bytes += std::filesystem::file_size(folder.unix() + "/" + name);
  return bytes;
}

// The presentation times of the frames ffprobe decodes from the file, in seconds.
std::vector<double> decodedFrameTimes(const WorkFolder& folder, const std::string& name) {
  std::istringstream in(
      runOnHost("ffprobe -v error -select_streams v:0 -show_entries "
                "frame=pts_time -of csv=p=0 '" +
                    folder.unix() + "/" + name + "'",
                folder));
  std::vector<double> times;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) times.push_back(std::atof(line.c_str()));
  return times;
}

// The packets ffprobe finds in the file, as it reads them without decoding.
std::size_t packets(const WorkFolder& folder, const std::string& name) {
  std::istringstream in(
      runOnHost("ffprobe -v error -select_streams v:0 -show_entries "
                "packet=size -of csv=p=0 '" +
                    folder.unix() + "/" + name + "'",
                folder));
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) count += std::atoi(line.c_str()) > 0;
  return count;
}

class Recording : public LumoraExeTest {
 protected:
  // The red dot inside the picture's top-right corner.
  bool markShown() const {
    const auto pixels = clientPixels(window, kWidth - 14, 25 + 8, 6, 6);
    return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) {
             return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
           }) > 20;
  }
};

TEST_F(Recording, TheItemAndTheKeyRecordTheStreamWithTheTitleAndTheMarkOnScreenOnly) {
  ASSERT_NO_FATAL_FAILURE(startCamserver(kCamserverArgs));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(kWidth, kHeight, 8.0, 200); }, 15s));
  EXPECT_FALSE(markShown());

  ASSERT_TRUE(chooseFromSystemMenu(kRecordItemKeys)) << "no system menu";
  EXPECT_TRUE(eventually([&] { return windowText(window) == kRecordingTitle; }))
      << utf8(windowText(window));
  EXPECT_TRUE(eventually([&] { return markShown(); })) << "no red mark";
  // A snapshot meanwhile is the frame alone.
  clickControl(GetDlgItem(window, kCaptureButton));
  HWND box = waitForBox();
  ASSERT_TRUE(box);
  const auto bmp = readWholeFile(folder.windows() + L"\\127.0.0.1.bmp");
  ASSERT_EQ(bmp.size(), 54u + kWidth * kHeight * 3);
  int red = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = kWidth - 20; x < kWidth; ++x) {
      const std::uint8_t* p = bmp.data() + 54 + (std::size_t(kHeight - 1 - y) * kWidth + x) * 3;
      red += p[2] > 0xC0 && p[1] < 0x40 && p[0] < 0x40;
    }
  EXPECT_EQ(red, 0) << "the mark went into the snapshot";
  ASSERT_TRUE(answer(box));
  ASSERT_TRUE(eventually([&] { return recordedBytes(folder) > 20000; }, 15s)) << "nothing recorded";

  bringToFront(window);
  pressKey('R');
  EXPECT_TRUE(eventually([&] { return windowText(window) == kTitle; })) << utf8(windowText(window));
  EXPECT_TRUE(eventually([&] { return !markShown(); })) << "the mark stayed";
  const auto names = recordings(folder);
  ASSERT_EQ(names.size(), 1u);
  // The file is complete once its size stops changing.
  std::uintmax_t size = 0;
  ASSERT_TRUE(eventually([&] {
    const auto now = std::filesystem::file_size(folder.unix() + "/" + names[0]);
    const bool settled = now == size;
    size = now;
    return settled;
  }));
  const std::size_t written = packets(folder, names[0]);
  EXPECT_GE(written, 5u);
  EXPECT_EQ(decodedFrameTimes(folder, names[0]).size(), written) << "frames that do not decode";

  // The key starts it again, into a file of its own.
  bringToFront(window);
  pressKey('R');
  EXPECT_TRUE(eventually([&] { return windowText(window) == kRecordingTitle; }));
  EXPECT_TRUE(eventually([&] { return markShown(); }));
  EXPECT_TRUE(app->running());
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  expectExitZero();
}

TEST_F(Recording, TerminateProcessLeavesAFileThatPlaysToWithinASecondOfTheKill) {
  ASSERT_NO_FATAL_FAILURE(startCamserver(kCamserverArgs));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_TRUE(eventually([&] { return pictureShown(kWidth, kHeight, 8.0, 200); }, 15s));
  bringToFront(window);
  pressKey('R');
  ASSERT_TRUE(eventually([&] { return windowText(window) == kRecordingTitle; }));
  const auto started = std::chrono::steady_clock::now();
  // The length of the recording cut short.
  std::this_thread::sleep_for(3s);
  app.reset();  // TerminateProcess
  const double recorded =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const auto names = recordings(folder);
  ASSERT_EQ(names.size(), 1u);
  const auto times = decodedFrameTimes(folder, names[0]);
  ASSERT_GE(times.size(), 2u) << "the file does not play";
  // The first frame comes up to a frame's time (0.1 s) after the title changed.
  EXPECT_GE(times.back() - times.front(), recorded - 1.0 - 0.1)
      << times.size() << " frames decoded of " << recorded << " s recorded";
}

}  // namespace
}  // namespace lumora::testing
