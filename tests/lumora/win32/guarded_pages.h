// A buffer placed against an inaccessible page, so that a codec that writes past its end
// crashes the test at once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace lumora::testing {

class GuardedPages {
 public:
  explicit GuardedPages(std::size_t size) : size_(size) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    const std::size_t dataPages = (size + page - 1) / page;
    base_ = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) return;
    DWORD old = 0;
    VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + dataPages * page - size;
  }
  ~GuardedPages() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool valid() const { return data_ != nullptr; }
  std::span<std::uint8_t> span() { return {data_, size_}; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_;
};

}  // namespace lumora::testing
