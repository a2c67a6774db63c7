/*
 * Creates recording files in the current folder with CreateFileW and hands each one, wrapped in a
 * RecordingSink, to AviRecordingFile. The sink keeps the file's length itself in end_. append
 * writes at end_ and moves it, overwrite may only rewrite bytes already written, and truncate sets
 * both the file's end and end_. Every write names its offset, so writes do not depend on where the
 * file pointer is left.
 */
#include "lumora/platform/win32/recording_folder.h"

#include <windows.h>

#include "lumora/core/avi_recording_file.h"
#include "lumora/platform/win32/snapshot_folder.h"
#include "lumora/platform/win32/wide_text.h"
#include "lumora/platform/win32/windows_file_name.h"

namespace lumora {
namespace {

class Win32RecordingSink : public RecordingSink {
 public:
  explicit Win32RecordingSink(HANDLE file) : file_(file) {}
  // The sink owns the handle and closes it when destroyed.
  ~Win32RecordingSink() override { CloseHandle(file_); }
  Win32RecordingSink(const Win32RecordingSink&) = delete;
  Win32RecordingSink& operator=(const Win32RecordingSink&) = delete;

  bool append(std::span<const std::uint8_t> bytes) override {
    if (!writeAt(end_, bytes)) return false;
    end_ += bytes.size();
    return true;
  }
  bool overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // For example, with end_ at 1000, a 20-byte overwrite at 990 is refused because it would reach
    // past the written bytes.
    return offset + bytes.size() <= end_ && writeAt(offset, bytes);
  }
  bool truncate(std::uint64_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size);
    // After truncating, later appends continue from the new length.
    if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) return false;
    end_ = size;
    return true;
  }
  bool sync() override { return FlushFileBuffers(file_) != 0; }

 private:
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      OVERLAPPED at{};
      // The 64-bit offset is split into its low and high 32-bit halves for OVERLAPPED.
      at.Offset = DWORD(offset);
      at.OffsetHigh = DWORD(offset >> 32);
      // Writes go in chunks of at most 0x40000000 bytes because WriteFile takes a DWORD count. A
      // write of zero bytes counts as failure, so the loop cannot spin forever.
      DWORD ask = bytes.size() > 0x40000000 ? 0x40000000 : DWORD(bytes.size());
      DWORD n = 0;
      if (!WriteFile(file_, bytes.data(), ask, &n, &at) || n == 0) return false;
      bytes = bytes.subspan(n);
      offset += n;
    }
    return true;
  }

  HANDLE file_;
  std::uint64_t end_ = 0;
};

}  // namespace

std::string Win32RecordingFolder::fullPath(const std::string& fileName) {
  // Recordings live in the same folder as snapshots and get the same path form.
  return Win32SnapshotFolder().fullPath(fileName);
}

RecordingOpen Win32RecordingFolder::create(const std::string& fileName,
                                           const RecordingFormat& format) {
  RecordingOpen opened;
  // A name Windows forbids or reads as a device is refused without touching the disk.
  if (!isPlainWindowsFileName(fileName)) return opened;
  const std::wstring name = toWide(fileName);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // nameTaken is set true only when a file of that name already exists.
    opened.nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return opened;
  }
  opened.file = AviRecordingFile::start(std::make_unique<Win32RecordingSink>(file), format);
  // When the recording cannot start, the new file is deleted so no empty file keeps the name.
  if (!opened.file) DeleteFileW(name.c_str());
  return opened;
}

}  // namespace lumora
