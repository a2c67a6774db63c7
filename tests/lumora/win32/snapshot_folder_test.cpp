// Snapshot files in the current folder on Windows: written whole, replaced only by a complete
// new file, and refused for names Windows forbids.
#include "lumora/platform/win32/snapshot_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "lumora/platform/win32/wide_text.h"
#include "temp_folder.h"

namespace lumora::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as no bytes at all.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  // The byte value wraps modulo 256, and a different seed gives different bytes from the start, so
  // two patterns of equal length still compare unequal.
  for (std::size_t i = 0; i < size; ++i) b[i] = std::uint8_t(seed + i * 13);
  return b;
}

TEST(Win32SnapshotFolder, WritesTheFileAndASecondOneReplacesItWithNoTemporaryLeft) {
  TempCurrentFolder folder;
  lumora::Win32SnapshotFolder writer;
  // The second file is smaller, so a replacement that left the old file's tail in place would fail
  // the comparison below.
  const Bytes first = pattern(230454, 1), second = pattern(57654, 2);
  ASSERT_TRUE(writer.write("127.0.0.1.bmp", first));
  EXPECT_EQ(readFile(folder.path() / "127.0.0.1.bmp"), first);
  ASSERT_TRUE(writer.write("127.0.0.1.bmp", second));
  EXPECT_EQ(readFile(folder.path() / "127.0.0.1.bmp"), second);
  // Only the final name may remain in the folder, so the replacement leaves no temporary file
  // behind.
  EXPECT_EQ(folder.names(), (std::vector<std::wstring>{L"127.0.0.1.bmp"}));
}

TEST(Win32SnapshotFolder, FullPathIsTheCurrentFolderAndTheName) {
  TempCurrentFolder folder;
  lumora::Win32SnapshotFolder writer;
  const std::string expected = lumora::toUtf8((folder.path() / L"10.0.0.5.bmp").wstring());
  EXPECT_EQ(writer.fullPath("10.0.0.5.bmp"), expected);
  // The path uses Windows separators throughout, with no forward slash.
  EXPECT_EQ(writer.fullPath("10.0.0.5.bmp").find('/'), std::string::npos);
}

TEST(Win32SnapshotFolder, NamesWindowsForbidsFailAndWriteNothing) {
  TempCurrentFolder folder;
  lumora::Win32SnapshotFolder writer;
  // The colon and the backslash are forbidden here as well, along with device names and the other
  // reserved characters.
  for (const char* name : {"CON.bmp", "nul.bmp", "COM1.bmp", "a:b.bmp", "a*b.bmp", "a?b.bmp",
                           "a|b.bmp", "a\"b.bmp", "a<b.bmp", "a\\b.bmp"}) {
    EXPECT_FALSE(writer.write(name, pattern(600, 3))) << name;
  }
  // Checked once after the loop: no failed write may leave behind a file or a partial one.
  EXPECT_TRUE(folder.names().empty());
}

TEST(Win32SnapshotFolder, AFailedReplacementKeepsTheEarlierFile) {
  TempCurrentFolder folder;
  lumora::Win32SnapshotFolder writer;
  const Bytes first = pattern(1000, 4);
  ASSERT_TRUE(writer.write("cam.bmp", first));
  {
    // Another program holds the snapshot open and shares it with nobody.
    HANDLE held = CreateFileW((folder.path() / L"cam.bmp").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // With share mode 0 the replacement cannot take the name's place, so write reports failure.
    EXPECT_FALSE(writer.write("cam.bmp", pattern(2000, 5)));
    CloseHandle(held);
  }
  // The failed replacement must leave the earlier content exactly as it was written.
  EXPECT_EQ(readFile(folder.path() / "cam.bmp"), first);
  // A folder of the snapshot's name cannot be replaced either.
  std::filesystem::create_directory(folder.path() / "dir.bmp");
  EXPECT_FALSE(writer.write("dir.bmp", pattern(600, 6)));
  // The folder survives the failed write, and nothing new appears beside it.
  EXPECT_EQ(folder.names(), (std::vector<std::wstring>{L"cam.bmp", L"dir.bmp"}));
}

}  // namespace
}  // namespace lumora::testing
