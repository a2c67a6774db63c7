/*
 * Writes an .ico file: makeIcoFile checks each picture and depth, and makeImage encodes each pair
 * as a bitmap header, palette, colour rows and mask rows. The file then gets a six-byte header,
 * one 16-byte directory entry per image and the images in the same order. Palettes come from
 * paletteFor and pixels are matched to them by nearest; put16 and put32 write little-endian
 * values.
 */
#include "lumora/app/win32/icon/ico_file.h"

#include <array>
#include <cstddef>

namespace lumora {

namespace {

struct Rgb {
  int r, g, b;
};

std::vector<Rgb> paletteFor(int bitCount) {
  std::vector<Rgb> palette;
  if (bitCount == 4) {
    palette = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
               {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
               {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
               {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  } else if (bitCount == 8) {
    // The 216 colours of a cube, each channel in steps of 51 from 0 to 255.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) palette.push_back({r * 51, g * 51, b * 51});
    for (int i = 0; i < 40; ++i) {
      // Greys run from 6 (i = 0) to 248 (i = 39), making 256 entries with the cube.
      const int v = (i + 1) * 255 / 41;
      palette.push_back({v, v, v});
    }
  }
  return palette;
}

int nearest(const std::vector<Rgb>& palette, int r, int g, int b) {
  int best = 0;
  // -1 marks no distance yet; with a strict <, ties keep the lower index.
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long dr = r - palette[i].r, dg = g - palette[i].g, db = b - palette[i].b;
    // Weighted as the eye sees the channels.
    const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = int(i);
    }
  }
  return best;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
std::size_t rowBytes(int width, int bitCount) {
  // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 * 4 = 12 bytes; a
  // 16-pixel mask row is 4.
  return (std::size_t(width) * std::size_t(bitCount) + 31) / 32 * 4;
}

// One image of the file: its header (twice the height: the colours, then the mask), its
// palette, its colours and its mask, rows bottom-up.
std::vector<std::uint8_t> makeImage(const RgbaPicture& picture, int bitCount) {
  const int n = picture.size;
  const std::vector<Rgb> palette = paletteFor(bitCount);
  const std::size_t colourRow = rowBytes(n, bitCount);
  const std::size_t maskRow = rowBytes(n, 1);
  std::vector<std::uint8_t> image;
  // 40 is the header's own size; then come width, height, one plane and the depth.
  put32(image, 40);
  put32(image, std::uint32_t(n));
  put32(image, std::uint32_t(2 * n));
  put16(image, 1);
  put16(image, unsigned(bitCount));
  put32(image, 0);  // uncompressed
  put32(image, std::uint32_t((colourRow + maskRow) * std::size_t(n)));
  put32(image, 0);
  put32(image, 0);
  // The palette length: 16, 256, or 0 for 24 bits.
  put32(image, std::uint32_t(palette.size()));
  put32(image, 0);
  for (const Rgb& c : palette) {
    image.push_back(std::uint8_t(c.b));
    image.push_back(std::uint8_t(c.g));
    image.push_back(std::uint8_t(c.r));
    image.push_back(0);
  }
  std::vector<std::uint8_t> colours(colourRow * std::size_t(n), 0);
  std::vector<std::uint8_t> mask(maskRow * std::size_t(n), 0);
  for (int y = 0; y < n; ++y) {
    const std::size_t row = std::size_t(n - 1 - y);  // bottom-up
    for (int x = 0; x < n; ++x) {
      const std::uint32_t p = picture.argb[std::size_t(y) * std::size_t(n) + std::size_t(x)];
      // For example, alpha 127 sets the mask bit and 128 does not.
      const bool opaque = (p >> 24) >= 128;
      if (!opaque) {
        // A set mask bit is transparent; the leftmost pixel is the high bit, so x = 9 sets 0x40 in
        // byte 1.
        mask[row * maskRow + std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
        continue;  // colour 0 (black) under a transparent mask bit
      }
      const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
      std::uint8_t* at = colours.data() + row * colourRow;
      if (bitCount == 24) {
        at[3 * x] = std::uint8_t(b);
        at[3 * x + 1] = std::uint8_t(g);
        at[3 * x + 2] = std::uint8_t(r);
      } else if (bitCount == 8) {
        at[x] = std::uint8_t(nearest(palette, r, g, b));
      } else {
        const auto index = std::uint8_t(nearest(palette, r, g, b));
        // Two pixels a byte: even x in the high nibble, odd x in the low one.
        at[x / 2] |= x % 2 == 0 ? std::uint8_t(index << 4) : index;
      }
    }
  }
  image.insert(image.end(), colours.begin(), colours.end());
  image.insert(image.end(), mask.begin(), mask.end());
  return image;
}

}  // namespace

std::vector<std::uint8_t> makeIcoFile(const std::vector<RgbaPicture>& pictures,
                                      const std::vector<int>& bitCounts) {
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<std::array<int, 2>> entries;  // size, bit count
  for (const RgbaPicture& picture : pictures) {
    // The directory holds width and height in one byte each, hence 1 to 255.
    if (picture.size < 1 || picture.size > 255 ||
        picture.argb.size() != std::size_t(picture.size) * std::size_t(picture.size))
      return {};
    for (int bitCount : bitCounts) {
      // Depths are only checked while a picture is encoded, so with no pictures the file is just
      // the six-byte header with a count of 0.
      if (bitCount != 4 && bitCount != 8 && bitCount != 24) return {};
      images.push_back(makeImage(picture, bitCount));
      entries.push_back({picture.size, bitCount});
    }
  }
  std::vector<std::uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, unsigned(images.size()));
  // Images start after the header and directory: two images give 6 + 2 x 16 = 38.
  std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto [size, bitCount] = entries[i];
    file.push_back(std::uint8_t(size));
    file.push_back(std::uint8_t(size));
    file.push_back(std::uint8_t(bitCount == 4 ? 16 : 0));  // colours, 0 for 256 and more
    file.push_back(0);
    put16(file, 1);
    put16(file, unsigned(bitCount));
    put32(file, std::uint32_t(images[i].size()));
    put32(file, offset);
    offset += std::uint32_t(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  return file;
}

}  // namespace lumora
