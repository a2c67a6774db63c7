/*
 * Maps a buffer between two inaccessible pages, so any access past the chosen edge of it faults at
 * once; the whole mapping is released with the object.
 */
#include "guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace testsupport {

// The data pages between two inaccessible ones.
GuardedMemory::GuardedMemory(std::size_t size, Against against) : size_(size) {
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  const std::size_t dataPages = (size + page - 1) / page;
  mapped_ = (dataPages + 2) * page;
  void* p = ::mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  base_ = static_cast<std::uint8_t*>(p);
  ::mprotect(base_ + page, dataPages * page, PROT_READ | PROT_WRITE);
  // With 10 bytes and 4096-byte pages, End puts data_ at base_ + 8182, so the tenth byte is the
  // last one before the trailing guard page; Start puts the leading guard page just before data_.
  data_ = against == Against::Start ? base_ + page : base_ + page + dataPages * page - size;
}

GuardedMemory::~GuardedMemory() {
  if (base_) ::munmap(base_, mapped_);
}

}  // namespace testsupport
