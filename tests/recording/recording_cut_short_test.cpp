// Recordings cut short: a writer process killed with SIGKILL, and a disk that refuses the writes
// (a full tmpfs; a file size limit). What was written plays, byte for byte.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "child_process.h"
#include "recorded_streams.h"

namespace recording::testing {
namespace {

using namespace std::chrono_literals;

struct Reported {
  std::vector<std::string> md5;  // every frame the writer handled, in order
  std::vector<bool> recording;   // whether it was recording after the frame
  std::vector<std::string> failures;
};

Reported parseReport(const std::string& text) {
  Reported r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("failure ", 0) == 0) r.failures.push_back(line.substr(8));
    if (line.rfind("frame ", 0) != 0) continue;
    std::istringstream f(line.substr(6));
    int n = 0, on = 0;
    std::string md5;
    if (f >> n >> md5 >> on) {
      r.md5.push_back(md5);
      r.recording.push_back(on == 1);
    }
  }
  return r;
}

class CutShort : public ::testing::TestWithParam<std::string> {
 protected:
  std::filesystem::path folder_;
  void SetUp() override {
    char name[] = "/tmp/recording-cut-XXXXXX";
    ASSERT_TRUE(::mkdtemp(name));
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The one recording in `folder`: its packets are the first `count` frames reported, and ffmpeg
  // decodes at least as many frames.
  void expectPlays(const std::filesystem::path& folder, const Reported& r, std::size_t count) {
    auto files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    auto packets = probePackets(files[0]);
    ASSERT_GE(packets.size(), count);
    ASSERT_LE(packets.size(), r.md5.size());
    for (std::size_t i = 0; i < packets.size(); ++i)
      EXPECT_EQ(packets[i].md5, r.md5[i]) << "frame " << i;
    std::string errors;
    EXPECT_GE(decodedFrames(files[0], errors), int(count)) << errors;
  }
};

TEST_P(CutShort, AKilledWriterLeavesAFilePlayingToWithinASecondOfTheKill) {
  testsupport::ChildProcess writer({RECORDING_WRITER, GetParam(), "2000", "--pace-ms", "5"}, {},
                                   folder_.string());
  ASSERT_TRUE(writer.started());
  ASSERT_TRUE(writer.waitForOutput("frame 100 ", 60s)) << writer.stderrText();
  writer.signal(SIGKILL);
  ASSERT_TRUE(writer.waitFor(10s).has_value());
  Reported r = parseReport(writer.stdoutText());
  ASSERT_GE(r.md5.size(), 101u);
  // Frames come every 40 ms of arrival time: those a second or more before the last one
  // reported were written before the kill and must all play.
  expectPlays(folder_, r, r.md5.size() - 25);
}

TEST_P(CutShort, AFileSizeLimitStopsTheRecordingWithTheMessageAndTheVideoGoesOn) {
  testsupport::ChildProcess writer(
      {RECORDING_WRITER, GetParam(), "120", "--file-size-limit", "400000"}, {}, folder_.string());
  ASSERT_TRUE(writer.started());
  auto status = writer.waitFor(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 0) << writer.stderrText();
  Reported r = parseReport(writer.stdoutText());
  ASSERT_EQ(r.md5.size(), 120u);
  auto files = recordingsIn(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(r.failures, (std::vector<std::string>{"錄影無法儲存至 " + files[0]}));
  std::size_t recorded = 0;
  while (recorded < r.recording.size() && r.recording[recorded]) ++recorded;
  ASSERT_GT(recorded, 5u);
  ASSERT_LT(recorded, 120u);
  for (std::size_t i = recorded; i < r.recording.size(); ++i) EXPECT_FALSE(r.recording[i]);
  // Every frame written in full before the failing one plays; the failing one does not.
  expectPlays(folder_, r, recorded);
  EXPECT_EQ(probePackets(files[0]).size(), recorded);
}

TEST_P(CutShort, AFullDiskStopsTheRecordingWithTheMessageAndLeavesItPlayable) {
  if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "a small tmpfs of its own needs root and mount namespaces (unshare -m)";
  const std::filesystem::path disk = folder_ / "disk";
  const std::filesystem::path copy = folder_ / "copy";
  std::filesystem::create_directories(disk);
  std::filesystem::create_directories(copy);
  const std::string script = "mount --make-rprivate / && mount -t tmpfs -o size=600k tmpfs '" +
                             disk.string() + "' && cd '" + disk.string() + "' && '" +
                             RECORDING_WRITER + "' " + GetParam() + " 120; status=$?; cp '" +
                             disk.string() + "'/*.avi '" + copy.string() + "'; exit $status";
  testsupport::ChildProcess writer({"/usr/bin/unshare", "-m", "sh", "-c", script});
  ASSERT_TRUE(writer.started());
  auto status = writer.waitFor(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(testsupport::exitCode(*status), 0) << writer.stderrText();
  Reported r = parseReport(writer.stdoutText());
  ASSERT_EQ(r.md5.size(), 120u);
  auto files = recordingsIn(copy);
  ASSERT_EQ(files.size(), 1u);
  const std::string name = std::filesystem::path(files[0]).filename().string();
  EXPECT_EQ(r.failures, (std::vector<std::string>{"錄影無法儲存至 " + (disk / name).string()}));
  std::size_t recorded = 0;
  while (recorded < r.recording.size() && r.recording[recorded]) ++recorded;
  ASSERT_GT(recorded, 5u);
  ASSERT_LT(recorded, 120u);
  expectPlays(copy, r, recorded);
  EXPECT_EQ(probePackets(files[0]).size(), recorded);
}

INSTANTIATE_TEST_SUITE_P(Writers, CutShort, ::testing::Values("avformat", "own"),
                         [](const auto& info) {
                           return info.param == "avformat" ? "Avformat" : "OwnLayout";
                         });

}  // namespace
}  // namespace recording::testing
