/*
 * Commits a block whose first and last pages stay inaccessible and places the data against one of
 * them, so touching memory just outside it faults.
 */
#include "guarded_memory.h"

#include <windows.h>

namespace testsupport {

// The data pages between two inaccessible ones.
GuardedMemory::GuardedMemory(std::size_t size, Against against) : size_(size) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize;
  const std::size_t dataPages = (size + page - 1) / page;
  mapped_ = (dataPages + 2) * page;
  base_ = static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  if (!base_) return;
  DWORD old = 0;
  VirtualProtect(base_ + page, dataPages * page, PAGE_READWRITE, &old);
  // With 4096-byte pages and size 100 there is one data page; Against::End places data 100 bytes
  // before the last guard page, so data[100] faults.
  data_ = against == Against::Start ? base_ + page : base_ + page + dataPages * page - size;
}

GuardedMemory::~GuardedMemory() {
  if (base_) VirtualFree(base_, 0, MEM_RELEASE);
}

}  // namespace testsupport
