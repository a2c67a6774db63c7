// A buffer placed against an inaccessible page, so that any read or write past its end (or
// before its start) crashes the test at once, also from code the sanitizers do not see.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <span>

namespace lumora::testing {

class GuardedMemory {
 public:
  enum class Against { End, Start };

  GuardedMemory(std::size_t size, Against against) : size_(size) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (size + page - 1) / page;
    mapped_ = (dataPages + 2) * page;
    void* p = ::mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(p);
    ::mprotect(base_ + page, dataPages * page, PROT_READ | PROT_WRITE);
    data_ = against == Against::Start ? base_ + page : base_ + page + dataPages * page - size;
  }
  ~GuardedMemory() {
    if (base_) ::munmap(base_, mapped_);
  }
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;

  bool valid() const { return data_ != nullptr; }
  std::span<std::uint8_t> span() { return {data_, size_}; }
  void fill(std::span<const std::uint8_t> bytes) { std::memcpy(data_, bytes.data(), size_); }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

}  // namespace lumora::testing
