// Decoding of the frames of a stream whose sessions keep no state between frames on several
// worker threads, each with a session of its own, publishing the frames strictly in stream
// order. A bounded number of frames is in flight (handed in and not yet published): handing in
// one more waits for the oldest to be published, which keeps the sender's back-pressure.
// Each frame's trace lines are kept with the frame and written when it is published, so every
// frame's lines stay together and in stream order. A frame that fails to decode is published
// as a black picture of its size in its place.
// Threading: submit(), drain() and stop() from one thread (the receive thread); publish() runs
// on whichever worker finishes the oldest outstanding frame, one frame at a time, in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string_view>
#include <thread>
#include <vector>

#include "lumora/core/codec.h"
#include "lumora/core/decoded_picture.h"
#include "lumora/core/record.h"
#include "lumora/core/trace_sink.h"

namespace lumora {

// One decoded frame as it is published.
struct OrderedFrame {
  std::uint64_t sequence = 0;
  std::shared_ptr<DecodedPicture> picture;  // decoded, or a black Dib when decoding failed
  bool decoded = false;
};

// The display's steps after decoding, taken for each frame in stream order: offering the
// picture to the host, the snapshot. Its own trace lines go straight to the trace: they are
// written after the frame's buffered ones and before the next frame's.
class OrderedFramePublisher {
 public:
  virtual ~OrderedFramePublisher() = default;
  virtual void publish(OrderedFrame& frame) = 0;
};

// Where a frame is decoded to: a picture lent by the host, made a Dib of the frame's size.
// An `unseen` frame (one that would only replace a picture still waiting for its paint) is
// given to the session's decodeUnseen() and, when that succeeds, passes only its trace line
// through the order; when it fails it is published black, as a failing frame. It needs no
// picture.
struct OrderedFrameTarget {
  std::shared_ptr<DecodedPicture> picture;
  int width = 0;
  int rows = 0;
  bool bottomUp = true;
  bool unseen = false;
};

class OrderedDecoding {
 public:
  // One worker per session; `maxInFlight` at least the number of workers (raised to it).
  OrderedDecoding(std::vector<std::unique_ptr<CodecSession>> sessions, std::size_t maxInFlight,
                  TraceSink& trace, OrderedFramePublisher& publisher);
  ~OrderedDecoding();  // stop()
  OrderedDecoding(const OrderedDecoding&) = delete;
  OrderedDecoding& operator=(const OrderedDecoding&) = delete;

  // Hands one frame to the workers, numbered `sequence` (numbers rise by one from the first
  // frame handed in). Waits while maxInFlight frames are in flight. False after stop().
  bool submit(std::uint64_t sequence, Payload payload, OrderedFrameTarget target);
  // Waits until every frame handed in has been published: what follows (a format header, its
  // trace line) comes after them.
  void drain();
  // Frames not yet begun are dropped unpublished; the ones being decoded finish and are
  // dropped too. Returns once every worker has ended: nothing is published after it.
  void stop();

  std::size_t workerCount() const { return workers_.size(); }
  std::size_t maxInFlight() const { return maxInFlight_; }

 private:
  struct Job {
    std::uint64_t sequence = 0;
    Payload payload;
    OrderedFrameTarget target;
  };
  struct Finished {
    OrderedFrame frame;
    std::vector<std::string_view> trace;  // the frame's lines (literals), written at publish
  };

  void work(CodecSession& session);
  Finished decodeOne(CodecSession& session, Job& job, DecodedPicture& scratch);
  void publishReady(std::unique_lock<std::mutex>& lock);  // with mutex_ held

  TraceSink& trace_;
  OrderedFramePublisher& publisher_;
  std::vector<std::unique_ptr<CodecSession>> sessions_;
  std::size_t maxInFlight_;

  std::mutex mutex_;
  std::condition_variable workReady_;  // a job waits, or stopping
  std::condition_variable published_;  // a frame was published, or stopping
  std::queue<Job> jobs_;
  std::map<std::uint64_t, Finished> finished_;  // decoded and waiting for their turn
  bool firstSubmitted_ = false;
  std::uint64_t nextToPublish_ = 0;
  std::size_t inFlight_ = 0;
  bool publishing_ = false;  // a worker is publishing; others leave their frames to it
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace lumora
