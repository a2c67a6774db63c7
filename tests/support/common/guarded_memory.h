// A buffer placed against an inaccessible page, so that any read or write past its end (or
// before its start) crashes the test at once, also from code the sanitizers do not see: a
// codec's own library, or a system codec under Wine. Pages of mmap (posix/) or VirtualAlloc
// (win32/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace testsupport {

class GuardedMemory {
 public:
  enum class Against { End, Start };

  GuardedMemory(std::size_t size, Against against);
  ~GuardedMemory();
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

}  // namespace testsupport
