#include "lumora/core/viewer_session.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "lumora/core/command_line.h"
#include "lumora/core/decode_threads.h"

namespace lumora {

namespace {
// What a platform set without a codec decodes with: every format finds no session.
class NoCodec : public Codec {
 public:
  std::unique_ptr<CodecSession> locate(std::span<const std::uint8_t>,
                                       std::span<const std::uint8_t>) override {
    return nullptr;
  }
};

// What a platform set without a recording folder records into: no file can be made.
class NoRecordingFolder : public RecordingFolder {
 public:
  std::string fullPath(const std::string& fileName) override { return fileName; }
  RecordingOpen create(const std::string&, const RecordingFormat&) override { return {}; }
};

std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}
}  // namespace

ViewerSession::ViewerSession(const PlatformSet& platform, ViewerSessionSettings settings)
    : settings_(std::move(settings)),
      codec_(platform.makeCodec ? platform.makeCodec() : nullptr),
      trace_(platform.makeTraceSink(settings_.traceEnabled)),
      snapshotFolder_(platform.makeSnapshotFolder()),
      network_(platform.makeNetwork()),
      reconnect_(settings_.reconnect,
                 settings_.reconnectClock ? *settings_.reconnectClock : steadyWaitClock()) {
  if (!codec_) codec_ = std::make_unique<NoCodec>();
  if (platform.makeRecordingFolder) recordingFolder_ = platform.makeRecordingFolder();
  if (!recordingFolder_) recordingFolder_ = std::make_unique<NoRecordingFolder>();
  recorder_ = std::make_unique<Recorder>(
      RecorderEnvironment{*recordingFolder_, remoteIPFrom(settings_.commandLineText), localTimeNow,
                          [this](const std::string& message) {
                            if (host_) host_->recordingFailed(message);
                          }});

  // Frames that stand alone go to decode workers only when the variable asks for them: measured
  // on two processors, such frames reached the screen later and at a lower rate than frames
  // decoded on the receive thread, as painting, not decoding, set the pace.
  if (settings_.decodeThreads == 0)
    settings_.decodeThreads = decodeThreadSetting(std::getenv(kDecodeThreadsVariable)).value_or(1);
}

ViewerSession::~ViewerSession() {
  stop();
}

void ViewerSession::start(ViewerHost& host, StreamStats& stats) {
  if (thread_.joinable() || stopped_) return;
  host_ = &host;
  timedCodec_ = std::make_unique<TimedCodec>(*codec_, stats);
  environment_ = std::make_unique<ReceiveEnvironment>(
      ReceiveEnvironment{settings_.commandLineText, settings_.port, *network_, host, *trace_,
                         *timedCodec_, *snapshotFolder_, snapshotRequested_, &stats, &reconnect_,
                         recorder_.get(), settings_.decodeThreads});
  thread_ = std::thread([this] {
    const std::uint32_t result = ReceiveThreadProc(*environment_);
    std::lock_guard lock(end_.mutex);
    end_.ended = true;
    end_.result = result;
    end_.changed.notify_all();
  });
}

void ViewerSession::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (settings_.releaseUserInterface) settings_.releaseUserInterface();
  // Before the cancel, so that the connect it fails is not waited on to be tried again.
  reconnect_.stop();
  network_->cancel();
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(end_.mutex);
    if (!end_.changed.wait_for(lock, settings_.grace, [this] { return end_.ended; })) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
  }
  thread_.join();
}

void ViewerSession::setRecording(bool on) {
  if (on)
    recorder_->requestStart();
  else
    recorder_->requestStop();
}

std::uint32_t ViewerSession::waitForEnd() {
  if (!environment_) return 0;
  std::unique_lock lock(end_.mutex);
  end_.changed.wait(lock, [this] { return end_.ended; });
  return end_.result;
}

}  // namespace lumora
