// Pictures for the frames in flight when they are decoded side by side: a picture comes back to
// the pool when its last holder (the decoding, the host, its painter) lets go, so that a frame
// is decoded into memory already written instead of a new picture's allocation, clearing and
// page faults.
// Threading: lend() from any thread; a picture may be let go on any thread, also after the pool.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "lumora/core/decoded_picture.h"

namespace lumora {

class PicturePool {
 public:
  // Keeps at most `keep` pictures nobody holds.
  static std::shared_ptr<PicturePool> make(std::size_t keep);
  // A kept picture, or a new one; its layout and size are the caller's to set.
  std::shared_ptr<DecodedPicture> lend();
  std::size_t kept();

  explicit PicturePool(std::size_t keep) : keep_(keep) {}

 private:
  void giveBack(DecodedPicture* picture);

  std::weak_ptr<PicturePool> self_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<DecodedPicture>> kept_;
  const std::size_t keep_;
};

}  // namespace lumora
