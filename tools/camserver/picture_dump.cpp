#include "picture_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "lumora/core/bitmap_info_header.h"
#include "unique_fd.h"

namespace camserver {

std::vector<std::uint8_t> bmpFileBytes(const BgrPicture& p) {
  std::size_t stride = lumora::paddedRowBytes24(p.width);
  std::size_t pixelBytes = stride * std::size_t(p.height);
  std::vector<std::uint8_t> file(54 + pixelBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  lumora::writeLe32(file, 2, std::uint32_t(file.size()));
  lumora::writeLe32(file, 10, 54);
  lumora::BitmapInfoHeader h;
  h.biSize = 40;
  h.biWidth = p.width;
  h.biHeight = p.height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = std::uint32_t(pixelBytes);
  serializeBitmapInfoHeader(h, std::span(file).subspan(14, 40));
  for (int y = 0; y < p.height; ++y)
    std::memcpy(file.data() + 54 + std::size_t(p.height - 1 - y) * stride, p.row(y),
                std::size_t(p.width) * 3);
  return file;
}

bool dumpPicture(const std::string& dir, std::int64_t frameNumber, const BgrPicture& picture) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06lld.bmp", static_cast<long long>(frameNumber));
  std::vector<std::uint8_t> bytes = bmpFileBytes(picture);
  UniqueFd fd(::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace camserver
