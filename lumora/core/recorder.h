// Recording the stream as received, without re-encoding: the requests, the files' names, where a
// file starts and ends, the frames' times and the failures.
// - A start request records from the next frame that a player can start at (KeyFrame::Yes or
//   Unknown); frames before it are skipped. A stop request ends the file at the next frame (or at
//   the stream's end, whichever comes first).
// - The file is "<remoteIP>-<YYYYMMDD-HHMMSS>.avi" in the snapshot folder, under the snapshots'
//   plain-name rules, the local time of its first frame in the name; a name already taken gets
//   "-2", "-3"... before ".avi", so no file is ever replaced.
// - A format header whose bytes differ from the last ends the file; the next one starts at the
//   next key frame. So does the end of the stream (a new connection sends its header anew), and
//   a file that has grown past kLargestRecordingBytes (AVI's 32-bit sizes).
// - A frame's time is its arrival time in ticks since the file's first frame, one tick at least
//   after the frame before. The file is flushed to the disk whenever a second or more of arrival
//   time has passed since the last flush, and when it ends.
// - A write error stops the recording: the file stays as written, the request is cleared and
//   the failure is reported once with the file's path ("錄影無法儲存至 %s").
// Threading: requestStart(), requestStop() and recording() from any thread; everything else on
// the receive thread. reportFailure is called on the receive thread and must not wait for the
// user (the video goes on).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "lumora/core/key_frame.h"
#include "lumora/core/recording_file.h"
#include "lumora/core/recording_format.h"

namespace lumora {

using ArrivalTime = std::chrono::steady_clock::time_point;

// A file ends at its first key frame after this many bytes of frames and chunk headers.
inline constexpr std::uint64_t kLargestRecordingBytes = 1ull << 30;
// Shown after the window's title while recording.
inline constexpr const char* kRecordingTitleSuffix = " [錄影]";

struct RecorderEnvironment {
  RecordingFolder& folder;
  std::string remoteIP;
  // The local wall-clock time, for the file names.
  std::function<std::tm()> localTime;
  // A write error's message, to be shown without holding up the video.
  std::function<void(const std::string& message)> reportFailure;
};

// "<remoteIP>-<YYYYMMDD-HHMMSS>.avi"; `attempt` 2 and on add "-<attempt>" before ".avi".
std::string recordingFileName(const std::string& remoteIP, const std::tm& localTime,
                              int attempt = 1);
// The window's title while recording, or `title` itself.
std::string recordingTitle(const std::string& title, bool recording);

class Recorder {
 public:
  explicit Recorder(RecorderEnvironment env);
  // Completes the file if one is open.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Any thread: the user's "record" and "stop".
  void requestStart();
  void requestStop();
  // Any thread: true from a start request until a stop request or a write error; the title's
  // suffix and the on-screen mark show it.
  bool recording() const { return wanted_.load(); }

  // The receive thread, for every format header record, frame record, and the stream's end.
  void formatHeader(std::span<const std::uint8_t> header);
  void frame(std::span<const std::uint8_t> frame, KeyFrame key, ArrivalTime arrival);
  void streamEnded();

  // The receive thread: the path of the file being written, empty when none is open.
  const std::string& currentPath() const { return path_; }

 private:
  bool startFile(ArrivalTime arrival);
  void endFile();
  void fail();

  RecorderEnvironment env_;
  std::atomic<bool> wanted_{false};
  std::optional<RecordingFormat> format_;
  std::unique_ptr<RecordingFile> file_;
  std::string path_;
  ArrivalTime first_{};
  ArrivalTime lastFlush_{};
  std::int64_t lastTick_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t framesInFile_ = 0;
};

}  // namespace lumora
