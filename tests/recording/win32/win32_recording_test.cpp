// Recordings of the Windows recording folder read back by ffprobe and ffmpeg (Linux programs,
// which Wine starts from a Windows process): the packets are the frames sent at their arrival
// times; names never replace a file; a writer ended by TerminateProcess leaves a file that
// plays to within a second of its end.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_command.h"
#include "lumora/core/recorder.h"
#include "lumora/platform/win32/recording_folder.h"
#include "raw_stream.h"
#include "temp_folder.h"

namespace recording::testing {
namespace {

using namespace std::chrono_literals;

// Reads the whole file as raw bytes; the polling loop below calls it again while the writer
// process is still appending to the file.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Packet {
  long long dts;
  std::size_t size;
  std::string adler32;
};

// Runs ffprobe through the host on the first video stream and keeps each packet's decode
// timestamp, size and adler32 data hash, in order; lines that do not yield all three fields are
// dropped, and so are empty packets.
std::vector<Packet> probePackets(const std::wstring& file) {
  std::istringstream in(
      testsupport::runOnHost(L"ffprobe -v error -select_streams v:0 -show_entries "
                             L"packet=dts,size,data_hash -show_data_hash adler32 "
                             L"-of csv=p=0 '" +
                                 testsupport::hostPathOf(file) + L"'",
                             L"packets.txt"));
  std::vector<Packet> packets;
  for (std::string line; std::getline(in, line);) {
    Packet p{};
    char hash[64] = {};
    if (std::sscanf(line.c_str(), "%lld,%zu,adler32:%63s", &p.dts, &p.size, hash) == 3 &&
        p.size > 0) {
      p.adler32 = hash;
      packets.push_back(p);
    }
  }
  return packets;
}

// Decodes the whole file with ffmpeg into framemd5 output; each line that does not start with '#'
// is one decoded frame.
int decodedFrames(const std::wstring& file) {
  std::istringstream in(testsupport::runOnHost(
      L"ffmpeg -nostdin -v error -i '" + testsupport::hostPathOf(file) + L"' -f framemd5 -",
      L"frames.txt"));
  int frames = 0;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') ++frames;
  return frames;
}

std::vector<std::wstring> recordings(const lumora::testing::TempCurrentFolder& folder) {
  std::vector<std::wstring> out;
  for (auto& name : folder.names())
    if (name.size() > 4 && name.substr(name.size() - 4) == L".avi") out.push_back(name);
  return out;
}

// A constant local time, so the recorder builds the same file name on every call and the tests can
// write out the expected names.
std::tm fixedTime() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_hour = 18;
  t.tm_min = 30;
  return t;
}

TEST(Win32Recording, PacketsAreTheFramesSentAtTheirArrivalTimesAndNoFileIsReplaced) {
  lumora::testing::TempCurrentFolder folder;
  // A file of the first name is there already: it stays as it was.
  { std::ofstream(folder.path() / "127.0.0.1-20261217-183000.avi") << "someone's file"; }
  lumora::Win32RecordingFolder recordings_;
  std::vector<std::string> failures;
  lumora::Recorder recorder(
      {recordings_, "127.0.0.1", fixedTime, [&](const std::string& m) { failures.push_back(m); }});
  // Arrival times start an hour past the clock's zero; the expected dts of 0 for the first packet
  // shows that timestamps count from the first frame.
  const auto t0 = lumora::ArrivalTime{} + 1h;
  // Uneven gaps: frame 3 arrives at 99 ms, frame 4 at 132 + 4 = 136 ms.
  auto arrival = [](int i) { return std::chrono::milliseconds(i * 33 + (i % 3) * 4); };
  recorder.formatHeader(rawHeader());
  recorder.requestStart();
  for (int i = 0; i < 40; ++i)
    recorder.frame(rawFrame(i), lumora::KeyFrame::Unknown, t0 + arrival(i));
  recorder.streamEnded();
  EXPECT_TRUE(failures.empty());

  EXPECT_EQ(readText((folder.path() / "127.0.0.1-20261217-183000.avi").wstring()),
            "someone's file");
  const std::wstring file = L"127.0.0.1-20261217-183000-2.avi";
  auto packets = probePackets(file);
  ASSERT_EQ(packets.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(packets[i].adler32, adler32Hex(rawFrame(i))) << "frame " << i;
    // Timestamps are in 10 ms units, rounded to the nearest: frame 2 arrives at 66 + 8 = 74 ms,
    // and (74 + 5) / 10 gives dts 7.
    EXPECT_EQ(packets[i].dts, (arrival(i).count() + 5) / 10) << "frame " << i;
  }
  EXPECT_EQ(decodedFrames(file), 40);
}

TEST(Win32Recording, ANameWindowsRefusesStopsTheRecordingWithTheMessage) {
  lumora::testing::TempCurrentFolder folder;
  lumora::Win32RecordingFolder recordings_;
  std::vector<std::string> failures;
  lumora::Recorder recorder(
      {recordings_, "cam:1", fixedTime, [&](const std::string& m) { failures.push_back(m); }});
  recorder.formatHeader(rawHeader());
  recorder.requestStart();
  recorder.frame(rawFrame(0), lumora::KeyFrame::Unknown, lumora::ArrivalTime{});
  EXPECT_FALSE(recorder.recording());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("錄影無法儲存至 ", 0), 0u) << failures[0];
  EXPECT_NE(failures[0].find("cam:1-20261217-183000.avi"), std::string::npos) << failures[0];
  EXPECT_TRUE(recordings(folder).empty());
}

TEST(Win32Recording, AWriterEndedByTerminateProcessLeavesAFilePlayingToWithinASecond) {
  lumora::testing::TempCurrentFolder folder;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring writer = self;
  writer = writer.substr(0, writer.find_last_of(L'\\') + 1) + L"recording_writer_win32.exe";

  // The handle is inheritable and shared for reading, so the child writes its stdout and stderr
  // into this file while this process reads it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(L"writer.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + writer + L"\" 2000 5";
  ASSERT_TRUE(CreateProcessW(writer.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process));
  CloseHandle(out);
  bool reached = false;
  // Polls every 100 ms for up to 600 rounds, about a minute.
  for (int i = 0; i < 600 && !reached; ++i) {
    Sleep(100);
    reached = readText(L"writer.txt").find("frame 100 ") != std::string::npos;
  }
  // Kills the writer before streamEnded runs, so the file stays as the recorder had written it so
  // far; the wait lets the process finish ending before the file is read.
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Checked only after the writer is ended and its handles are closed, so a timeout never leaves
  // the writer running.
  ASSERT_TRUE(reached) << readText(L"writer.txt");

  std::vector<std::string> reported;
  std::istringstream in(readText(L"writer.txt"));
  for (std::string line; std::getline(in, line);) {
    int n = 0;
    char hash[16] = {};
    if (std::sscanf(line.c_str(), "frame %d %15s", &n, hash) == 2) reported.push_back(hash);
  }
  auto files = recordings(folder);
  ASSERT_EQ(files.size(), 1u);
  auto packets = probePackets(files[0]);
  // Frames come every 40 ms of arrival time: every frame a second or more before the last one
  // reported must play.
  const std::size_t promised = reported.size() - 25;
  ASSERT_GE(packets.size(), promised);
  ASSERT_LE(packets.size(), reported.size());
  for (std::size_t i = 0; i < packets.size(); ++i)
    EXPECT_EQ(packets[i].adler32, reported[i]) << "frame " << i;
  EXPECT_GE(decodedFrames(files[0]), int(promised));
}

}  // namespace
}  // namespace recording::testing
