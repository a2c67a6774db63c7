/*
 * lend hands out pictures whose deleter returns them through a weak pointer, so a pool that is
 * already gone is never touched. giveBack keeps at most keep_ pictures and deletes the rest.
 */
#include "lumora/core/picture_pool.h"

namespace lumora {

std::shared_ptr<PicturePool> PicturePool::make(std::size_t keep) {
  auto pool = std::make_shared<PicturePool>(keep);
  // Only pools made here can take pictures back; with an empty self_, every picture is simply
  // deleted.
  pool->self_ = pool;
  return pool;
}

std::shared_ptr<DecodedPicture> PicturePool::lend() {
  std::unique_ptr<DecodedPicture> picture;
  {
    std::lock_guard lock(mutex_);
    if (!kept_.empty()) {
      picture = std::move(kept_.back());
      kept_.pop_back();
    }
  }
  // A new picture is allocated outside the lock.
  if (!picture) picture = std::make_unique<DecodedPicture>();
  return std::shared_ptr<DecodedPicture>(picture.release(), [pool = self_](DecodedPicture* p) {
    if (auto alive = pool.lock())
      alive->giveBack(p);
    else
      delete p;
  });
}

std::size_t PicturePool::kept() {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

void PicturePool::giveBack(DecodedPicture* picture) {
  std::unique_ptr<DecodedPicture> owned(picture);
  std::lock_guard lock(mutex_);
  // Past keep_, owned deletes the picture when the function returns.
  if (kept_.size() < keep_) kept_.push_back(std::move(owned));
}

}  // namespace lumora
