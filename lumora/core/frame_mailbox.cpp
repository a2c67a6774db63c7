#include "lumora/core/frame_mailbox.h"

#include <utility>

namespace lumora {

// A count of 1 cannot rise behind this check: new holders get their copy from newest_, spare_
// or taken_, all under mutex_. A holder letting go meanwhile only keeps a picture from recycling.
void FrameMailbox::keepAsSpare(std::shared_ptr<DecodedPicture> picture) {
  if (picture && picture.use_count() == 1 && !spare_) spare_ = std::move(picture);
}

bool FrameMailbox::offer(std::shared_ptr<DecodedPicture> picture) {
  std::lock_guard lock(mutex_);
  // One the painter has taken is still held: it becomes a spare after a newer one's paint.
  keepAsSpare(std::exchange(newest_, std::move(picture)));
  return !paintPending_.exchange(true);
}

std::shared_ptr<DecodedPicture> FrameMailbox::lend() {
  {
    std::lock_guard lock(mutex_);
    if (spare_) return std::move(spare_);
  }
  return std::make_shared<DecodedPicture>();
}

std::shared_ptr<DecodedPicture> FrameMailbox::takeNewest() {
  std::lock_guard lock(mutex_);
  if (!newest_ || newest_ == taken_) return nullptr;
  std::shared_ptr<DecodedPicture> previous = std::exchange(taken_, newest_);
  keepAsSpare(std::move(previous));
  return taken_;
}

bool FrameMailbox::settle() {
  std::lock_guard lock(mutex_);
  if (newest_ && newest_ != taken_) return true;
  paintPending_.store(false);
  return false;
}

}  // namespace lumora
