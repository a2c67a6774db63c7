/*
 * Drives recording on the receive thread: formatHeader() keeps the parsed stream format, frame()
 * opens a file at a key frame while a start request stands, writes each frame with its tick and
 * flushes, and streamEnded() or a changed header closes the file. The request flag wanted_ is the
 * only state other threads touch. startFile(), endFile() and fail() clear it on any failure, so
 * recording() turns false and no new file is started. file_ and path_ are set together by
 * startFile() and cleared together.
 */
#include "lumora/core/recorder.h"

#include <algorithm>
#include <utility>

#include "lumora/core/snapshot.h"
#include "lumora/core/text_format.h"

namespace lumora {
namespace {

// Names tried per file: the plain name, then "-2" up to "-100". If all are taken, the recording
// stops.
constexpr int kMostNameAttempts = 100;
// A chunk's header and its index entries, for the size limit.
constexpr std::uint64_t kChunkOverhead = 32;

std::string failureText(const std::string& where) {
  return format("錄影無法儲存至 %s", where.c_str());
}

}  // namespace

// std::tm keeps years since 1900 and months from 0, hence the offsets. Attempt 1 adds no suffix;
// attempt 3 adds "-3".
std::string recordingFileName(const std::string& remoteIP, const std::tm& t, int attempt) {
  std::string name = remoteIP + format("-%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  if (attempt > 1) name += format("-%d", attempt);
  return name + ".avi";
}

std::string recordingTitle(const std::string& title, bool recording) {
  return recording ? title + kRecordingTitleSuffix : title;
}

Recorder::Recorder(RecorderEnvironment env) : env_(std::move(env)) {}

Recorder::~Recorder() {
  if (file_) file_->close();
}

void Recorder::requestStart() {
  wanted_.store(true);
}
void Recorder::requestStop() {
  wanted_.store(false);
}

void Recorder::formatHeader(std::span<const std::uint8_t> header) {
  // A repeated identical header leaves the open file alone. A different one closes the file first.
  // An unparsable one leaves format_ empty, and frames are dropped until a valid header arrives.
  if (format_ && std::ranges::equal(format_->header, header)) return;
  endFile();
  format_ = recordingFormat(header);
}

void Recorder::streamEnded() {
  endFile();
  format_.reset();
}

void Recorder::frame(std::span<const std::uint8_t> frame, KeyFrame key, ArrivalTime arrival) {
  // Without a request, any open file is closed at this frame and nothing is written.
  if (!wanted_.load()) {
    endFile();
    return;
  }
  if (!format_) return;
  const bool isKey = key != KeyFrame::No;
  // The size limit is checked only at key frames, so the frame that ends one file can start the
  // next. KeyFrame::Unknown counts as key here.
  if (file_ && isKey && bytes_ >= kLargestRecordingBytes) endFile();
  if (!file_) {
    if (!isKey || !startFile(arrival)) return;
  }
  std::int64_t tick = 0;
  // A file's first frame is tick 0. Later frames round their arrival to the nearest 10 ms tick: 35
  // ms after the first gives (35000 + 5000) / 10000 = 4. A frame that would land on or before the
  // previous tick is pushed to lastTick_ + 1, so ticks strictly increase, as write() requires.
  if (framesInFile_ > 0) {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(arrival - first_);
    const std::int64_t tickMicroseconds = 1000000 / kRecordingTicksPerSecond;
    tick = std::max((std::int64_t(elapsed.count()) + tickMicroseconds / 2) / tickMicroseconds,
                    lastTick_ + 1);
  }
  if (!file_->write(frame, tick, isKey)) return fail();
  // Adds the frame plus 32 bytes for each tick from lastTick_ through tick. The first frame adds
  // 32; a frame 4 ticks after the previous one adds 160.
  bytes_ += frame.size() + kChunkOverhead * std::uint64_t(tick - lastTick_ + 1);
  lastTick_ = tick;
  ++framesInFile_;
  // lastFlush_ starts at the file's first frame, so the first flush comes with the first frame a
  // second or more later.
  if (arrival - lastFlush_ >= std::chrono::seconds(1)) {
    if (!file_->flush()) return fail();
    lastFlush_ = arrival;
  }
}

bool Recorder::startFile(ArrivalTime arrival) {
  const std::tm now = env_.localTime();
  const std::string firstName = recordingFileName(env_.remoteIP, now);
  // Only attempt 1 is checked: suffixes add just '-' and digits, so later names pass whenever this
  // one does.
  if (!isPlainFileName(env_.remoteIP) || !isPlainFileName(firstName)) {
    wanted_.store(false);
    env_.reportFailure(failureText(firstName));
    return false;
  }
  for (int attempt = 1; attempt <= kMostNameAttempts; ++attempt) {
    const std::string name = recordingFileName(env_.remoteIP, now, attempt);
    RecordingOpen opened = env_.folder.create(name, *format_);
    if (opened.file) {
      file_ = std::move(opened.file);
      path_ = env_.folder.fullPath(name);
      first_ = arrival;
      lastFlush_ = arrival;
      lastTick_ = 0;
      bytes_ = 0;
      framesInFile_ = 0;
      return true;
    }
    // Any failure other than a taken name stops at once instead of trying the next suffix.
    if (!opened.nameTaken) {
      wanted_.store(false);
      env_.reportFailure(failureText(env_.folder.fullPath(name)));
      return false;
    }
  }
  // All 100 names are taken; the report shows the first name's path.
  wanted_.store(false);
  env_.reportFailure(failureText(env_.folder.fullPath(firstName)));
  return false;
}

void Recorder::endFile() {
  if (!file_) return;
  // The file is dropped even when close() fails. The failure then clears the request, so no new
  // file starts at the next key frame.
  const bool completed = file_->close();
  file_.reset();
  if (!completed) {
    wanted_.store(false);
    env_.reportFailure(failureText(path_));
  }
  path_.clear();
}

void Recorder::fail() {
  // Drops the file without close(): it stays as written, without its index, and takes no more
  // writes.
  file_.reset();
  wanted_.store(false);
  env_.reportFailure(failureText(path_));
  path_.clear();
}

}  // namespace lumora
