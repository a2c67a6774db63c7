/*
 * Reads files to send through Win32 handles. sizeOf looks a path up without opening it and turns
 * directories away. open takes a read handle shared with nobody, keeps it only for disk files, and
 * hands it with its size to Win32OpenFile. Win32OpenFile's read loops ReadFile until the buffer is
 * full or the file ends, and its destructor closes the handle.
 */
#include "lumora/platform/win32/win32_file_source.h"

#include <windows.h>

#include "lumora/platform/win32/wide_text.h"

namespace lumora {
namespace {

class Win32OpenFile : public OpenFile {
 public:
  Win32OpenFile(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}
  ~Win32OpenFile() override { CloseHandle(file_); }
  std::uint64_t size() const override { return size_; }
  long read(std::span<std::uint8_t> into) override {
    // Fills the buffer unless the file ends: a short count means the end of the file.
    std::size_t got = 0;
    while (got < into.size()) {
      // ReadFile takes a 32-bit count, so each call asks for at most 1 GiB (0x40000000); a 3 GiB
      // buffer takes three calls.
      DWORD ask = into.size() - got > 0x40000000 ? 0x40000000 : DWORD(into.size() - got);
      DWORD n = 0;
      if (!ReadFile(file_, into.data() + got, ask, &n, nullptr)) return -1;
      if (n == 0) break;
      got += n;
    }
    return long(got);
  }

 private:
  HANDLE file_;
  std::uint64_t size_;
};

}  // namespace

std::optional<std::uint64_t> Win32FileSource::sizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return std::uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::unique_ptr<OpenFile> Win32FileSource::open(const std::string& path) {
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  // CreateFileW also opens pipes, consoles and devices; only a disk file whose size can be read is
  // kept, and any other handle is closed again.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<Win32OpenFile>(file, std::uint64_t(size.QuadPart));
}

}  // namespace lumora
