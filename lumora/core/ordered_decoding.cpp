/*
 * Each worker loops taking jobs from the shared queue and decodes outside the mutex into the
 * frame's target. It then parks the result in finished_ under its sequence. A worker that finds
 * publishing_ unset publishes consecutive sequences starting at nextToPublish_. inFlight_ counts
 * frames from submit to publish: it bounds submit, and drain waits for it to reach zero. stop
 * empties the queue, joins every worker and drops unpublished results.
 */
#include "lumora/core/ordered_decoding.h"

#include <algorithm>
#include <utility>

namespace lumora {

OrderedDecoding::OrderedDecoding(std::vector<std::unique_ptr<CodecSession>> sessions,
                                 std::size_t maxInFlight, TraceSink& trace,
                                 OrderedFramePublisher& publisher)
    : trace_(trace),
      publisher_(publisher),
      sessions_(std::move(sessions)),
      maxInFlight_(std::max<std::size_t>({maxInFlight, sessions_.size(), 1})) {
  workers_.reserve(sessions_.size());
  // The session is captured by reference; sessions_ owns it and outlives the workers, because the
  // destructor's stop() joins them first.
  for (auto& session : sessions_) workers_.emplace_back([this, &s = *session] { work(s); });
}

OrderedDecoding::~OrderedDecoding() {
  stop();
}

bool OrderedDecoding::submit(std::uint64_t sequence, Payload payload, OrderedFrameTarget target) {
  std::unique_lock lock(mutex_);
  // Woken by each publish and by stop().
  published_.wait(lock, [this] { return stopping_ || inFlight_ < maxInFlight_; });
  if (stopping_ || workers_.empty()) return false;
  // Only the first sequence sets nextToPublish_, so a stream may start at any number. publishReady
  // looks up only nextToPublish_, so each later sequence must be one more than the last.
  if (!firstSubmitted_) {
    firstSubmitted_ = true;
    nextToPublish_ = sequence;
  }
  ++inFlight_;
  jobs_.push(Job{sequence, std::move(payload), std::move(target)});
  workReady_.notify_one();
  return true;
}

void OrderedDecoding::drain() {
  std::unique_lock lock(mutex_);
  published_.wait(lock, [this] { return stopping_ || inFlight_ == 0; });
}

void OrderedDecoding::stop() {
  {
    std::lock_guard lock(mutex_);
    // A second stop (the destructor's after an explicit one) returns at once.
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    while (!jobs_.empty()) jobs_.pop();
  }
  workReady_.notify_all();
  published_.notify_all();
  // Joined outside the lock, since a worker needs the mutex to see stopping_ and return.
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard lock(mutex_);
  // Results finished but never published are dropped with the count.
  finished_.clear();
  inFlight_ = 0;
}

void OrderedDecoding::work(CodecSession& session) {
  // Kept for the worker's life, so unseen frames reuse its memory.
  DecodedPicture scratch;  // what unseen frames are decoded into
  std::unique_lock lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop();
    lock.unlock();
    Finished done = decodeOne(session, job, scratch);
    lock.lock();
    // A frame decoded while stopping is dropped, not published.
    if (stopping_) return;
    finished_.emplace(job.sequence, std::move(done));
    // If another worker is publishing, it finds this frame on its next lookup, because it was
    // added under the lock.
    if (!publishing_) publishReady(lock);
  }
}

OrderedDecoding::Finished OrderedDecoding::decodeOne(CodecSession& session, Job& job,
                                                     DecodedPicture& scratch) {
  Finished done;
  done.trace.push_back("received a frame\n");
  done.frame.sequence = job.sequence;
  OrderedFrameTarget& target = job.target;
  if (target.unseen) {
    scratch.useDib(target.width, target.rows, target.bottomUp);
    // On success the result carries no picture, so only its trace line is written, but it still
    // takes its turn in the order.
    if (session.decodeUnseen(job.payload.view(), scratch)) return done;
    // Failure needs a picture to publish black, and the host may have lent none for an unseen
    // frame.
    if (!target.picture) target.picture = std::make_shared<DecodedPicture>();
  }
  DecodedPicture& picture = *target.picture;
  picture.useDib(target.width, target.rows, target.bottomUp);
  picture.setSequence(job.sequence);
  // An unseen frame that got here failed decodeUnseen, so it is not decoded again and goes black.
  done.frame.decoded = !target.unseen && session.decode(job.payload.view(), picture);
  if (!done.frame.decoded) {
    done.trace.push_back("Decompress error\n");
    // The layout is set to the frame's size again before the pixels are cleared.
    picture.useDib(target.width, target.rows, target.bottomUp);
    std::ranges::fill(picture.dib(), std::uint8_t(0));
  }
  done.frame.picture = std::move(target.picture);
  return done;
}

// Publishes every frame that is next in order, outside the mutex; frames finished meanwhile by
// other workers are found on the next turn of the loop, so none waits for a later finisher.
void OrderedDecoding::publishReady(std::unique_lock<std::mutex>& lock) {
  publishing_ = true;
  for (;;) {
    // Exact lookup: a later frame stays in the map until every frame before it is published.
    auto next = finished_.find(nextToPublish_);
    if (stopping_ || next == finished_.end()) break;
    Finished done = std::move(next->second);
    finished_.erase(next);
    lock.unlock();
    for (std::string_view line : done.trace) trace_.trace(line);
    // A frame without a picture is a successful unseen one.
    if (done.frame.picture) publisher_.publish(done.frame);
    done.frame.picture.reset();  // the host holds what it keeps
    lock.lock();
    ++nextToPublish_;
    // inFlight_ drops only once a frame is published, so submit's bound counts decoded frames
    // still waiting.
    --inFlight_;
    published_.notify_all();
  }
  publishing_ = false;
}

}  // namespace lumora
