// The hand-off of decoded pictures from the receive thread to the painter. The newest picture
// offered is the one painted; one replaced before anyone took it, and the one painted before
// once the painter has taken a newer one, are lent out again for later frames as soon as nobody
// else holds them, which spares a picture's allocation, clearing and page faults a frame.
// A paint is pending from the first offer after a settled paint until settle(): the first offer
// says so, so that one paint request is posted for each batch of frames.
// Threading: offer(), lend() and paintPending() from the decoding thread, takeNewest(),
// taken() and settle() from the painting thread; one mutex guards the state, and no call waits
// for anything else.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "lumora/core/decoded_picture.h"

namespace lumora {

class FrameMailbox {
 public:
  // Keeps `picture` as the newest. A newest one not yet taken is replaced: it becomes the spare
  // when nobody else holds it. True when no paint was pending: the caller asks for one paint.
  bool offer(std::shared_ptr<DecodedPicture> picture);
  // A picture to decode into: the spare, or a new one; never one that anybody else holds.
  std::shared_ptr<DecodedPicture> lend();
  // True from the offer that asked for a paint until settle() finds nothing newer to paint:
  // a frame decoded meanwhile would only replace the newest picture.
  bool paintPending() const { return paintPending_.load(); }

  // The newest picture when it is not the one taken last, else null. The picture taken before
  // it becomes the spare once nobody else holds it.
  std::shared_ptr<DecodedPicture> takeNewest();
  // The picture taken last (the one on screen); null before the first.
  const std::shared_ptr<DecodedPicture>& taken() const { return taken_; }
  // After a paint: false, ending the pending paint, when no picture newer than the one taken
  // waits; true when one does (the paint stays pending and the painter paints again).
  bool settle();

 private:
  void keepAsSpare(std::shared_ptr<DecodedPicture> picture);  // with mutex_ held

  mutable std::mutex mutex_;  // guards newest_ and spare_
  std::shared_ptr<DecodedPicture> newest_;
  std::shared_ptr<DecodedPicture> spare_;
  std::atomic<bool> paintPending_{false};
  std::shared_ptr<DecodedPicture> taken_;  // written under mutex_ by the painting thread
};

}  // namespace lumora
