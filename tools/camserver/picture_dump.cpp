/*
 * Turns a BGR picture into a complete 24-bit BMP file in memory and writes it into a folder, named
 * after the frame's number. The bytes go first to a partial file with a unique name, which is
 * renamed into place only after every byte has been written.
 */
#include "tools/camserver/picture_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "libs/bmp_file/bmp_file.h"
#include "lumora/core/bitmap_info_header.h"
#include "tools/camserver/unique_fd.h"

namespace camserver {

std::vector<std::uint8_t> bmpFileBytes(const BgrPicture& p) {
  // Each row holds width * 3 bytes, rounded up to the padded BMP row length; for example, width 5
  // gives 15 bytes, which pad to 16.
  std::size_t stride = lumora::paddedRowBytes24(p.width);
  std::size_t pixelBytes = stride * std::size_t(p.height);
  lumora::BitmapInfoHeader h;
  h.biSize = 40;
  h.biWidth = p.width;
  h.biHeight = p.height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = std::uint32_t(pixelBytes);
  std::uint8_t infoHeader[bmp_file::kInfoHeaderSize];
  serializeBitmapInfoHeader(h, infoHeader);
  // Zero-filled, so the padding bytes at the end of each row are zeros.
  std::vector<std::uint8_t> bottomUp(pixelBytes, 0);
  // The top-down row y lands at row height - 1 - y, which gives BMP's bottom-up order; with height
  // 3, row 0 goes to offset 2 * stride.
  for (int y = 0; y < p.height; ++y)
    std::memcpy(bottomUp.data() + std::size_t(p.height - 1 - y) * stride, p.row(y),
                std::size_t(p.width) * 3);
  return bmp_file::fileBytes(infoHeader, bottomUp);
}

bool dumpPicture(const std::string& dir, std::int64_t frameNumber, const BgrPicture& picture) {
  // Written under a name of its own and renamed, so that a reader (or another viewer's thread
  // dumping the same frame) never sees a half-written file.
  static std::atomic<unsigned> counter{0};
  char name[48];
  // The frame number is zero-padded to six digits, and larger numbers simply get more digits. The
  // leading slash joins the name onto `dir`.
  std::snprintf(name, sizeof name, "/frame-%06lld.bmp", static_cast<long long>(frameNumber));
  const std::string path = dir + name;
  // The process-wide counter gives every call its own partial name, so two calls for the same
  // frame never collide on O_EXCL.
  const std::string partial = path + ".part-" + std::to_string(counter++);
  std::vector<std::uint8_t> bytes = bmpFileBytes(picture);
  UniqueFd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    // A write of zero bytes also counts as failure, which keeps the loop from spinning; the
    // partial file is removed.
    if (n <= 0) {
      ::unlink(partial.c_str());
      return false;
    }
    done += std::size_t(n);
  }
  // The file is closed before the rename, so the final name only ever refers to a finished file.
  fd.reset();
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    ::unlink(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace camserver
