// Files to send on Windows: sizes before opening, reads in order to the end, and a file that is
// open for sending shared with nobody.
#include "lumora/platform/win32/win32_file_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "lumora/platform/win32/wide_text.h"
#include "temp_folder.h"

namespace lumora::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the bytes unchanged and hands back the path as UTF-8, the form Win32FileSource takes;
// going through wstring keeps a non-ASCII name whole.
std::string writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return lumora::toUtf8(path.wstring());
}

TEST(Win32FileSource, SizeOfFilesAndOfWhatIsNoFile) {
  TempCurrentFolder folder;
  lumora::Win32FileSource source;
  const std::string empty = writeFile(folder.path() / "empty", {});
  const std::string some = writeFile(folder.path() / L"\u6a94\u6848.bin", Bytes(8001, 7));
  // An empty file must still have a size, zero, which differs from the empty answer given below
  // for a missing path.
  EXPECT_EQ(source.sizeOf(empty), 0u);
  EXPECT_EQ(source.sizeOf(some), 8001u);
  EXPECT_FALSE(source.sizeOf(lumora::toUtf8((folder.path() / "missing").wstring())));
  // A folder has no size and cannot be opened, just like a path that does not exist.
  EXPECT_FALSE(source.sizeOf(lumora::toUtf8(folder.path().wstring())));
  EXPECT_FALSE(source.open(lumora::toUtf8(folder.path().wstring())));
  EXPECT_FALSE(source.open(lumora::toUtf8((folder.path() / "missing").wstring())));
}

TEST(Win32FileSource, ReadsInChunksToAShortReadAtTheEnd) {
  TempCurrentFolder folder;
  Bytes bytes(20000);
  // Each byte depends on its index modulo 256, so a chunk delivered twice or out of order breaks
  // the comparison with got.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + 5);
  const std::string path = writeFile(folder.path() / L"\u6a94\u6848.bin", bytes);
  lumora::Win32FileSource source;
  auto file = source.open(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 20000u);
  Bytes got, chunk(8000);
  std::vector<long> counts;
  // Reads stop at a short read or at zero or less; with 20000 bytes and an 8000-byte chunk that
  // gives 8000, 8000 and then 4000, and the 4000 ends the loop without another read.
  for (;;) {
    long n = file->read(chunk);
    counts.push_back(n);
    if (n <= 0) break;
    got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    if (std::size_t(n) < chunk.size()) break;
  }
  EXPECT_EQ(counts, (std::vector<long>{8000, 8000, 4000}));
  EXPECT_EQ(got, bytes);
}

TEST(Win32FileSource, AnOpenFileIsSharedWithNobodyAndAHeldFileCannotBeOpened) {
  TempCurrentFolder folder;
  const std::filesystem::path path = folder.path() / "held.bin";
  const std::string utf8 = writeFile(path, Bytes(100, 1));
  lumora::Win32FileSource source;
  {
    auto file = source.open(utf8);
    ASSERT_TRUE(file);
    // Even a request that shares both reading and writing is refused while the source's file is
    // open, so the source shares with nobody.
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  // Share mode 0 holds the file against every other opener, so the source's open must fail until
  // CloseHandle, and succeed after it.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(source.open(utf8));
  CloseHandle(held);
  EXPECT_TRUE(source.open(utf8));
}

}  // namespace
}  // namespace lumora::testing
