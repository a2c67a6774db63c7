// Building the viewer's stream for tests, fuzz seeds and benchmarks: records (a 4-byte
// little-endian length, then the payload) and format header payloads (a 40-byte bitmap
// information header). The standard library only, so every test folder can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

Bytes le32(std::uint32_t v);
void append(Bytes& to, const Bytes& more);
Bytes concat(const std::vector<Bytes>& parts);
// Splits `bytes` into pieces of `size` bytes (the last may be shorter).
std::vector<Bytes> splitEvery(const Bytes& bytes, std::size_t size);

Bytes record(const Bytes& payload);
void appendRecord(Bytes& to, const Bytes& payload);

// A four-character code as the header stores it: the first character in the low byte.
std::uint32_t fourcc(const char* code);

// A format header payload of `size` bytes: the 40-byte header (biSize 40, biPlanes 1, this
// size, FourCC and bit count, every other field 0), cut short or followed by zero bytes.
Bytes formatHeader(std::int32_t width, std::int32_t height, std::uint32_t compression,
                   std::size_t size = 40, std::uint16_t bitCount = 24);
// The same with a distinct value in every other field and in the bytes behind the header, so
// a test can see that they are kept as they were.
Bytes markedFormatHeader(std::int32_t width, std::int32_t height, std::uint32_t compression,
                         std::size_t size = 40, std::uint16_t bitCount = 24);

// Resident memory of a process in KiB, from /proc; -1 when it cannot be read.
long residentKiB(int pid);

}  // namespace testsupport
