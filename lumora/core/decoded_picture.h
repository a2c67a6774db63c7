// A decoded frame in the layout its decoder left it: either already in the output layout (BGR
// rows padded to 4 bytes, bottom-up or top-down) or as Y, Cb and Cr planes. A planar picture is
// turned into BGR only where it is seen: when it is painted, or saved as a snapshot.
// Threading: filled on the receive thread; once handed to the host it is only read, from any
// thread, until the host lends it back for another frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumora {

enum class PictureLayout {
  Dib,     // the output layout itself
  Yuv420,  // full-size Y, Cb and Cr of half width and half height
  Yuv422,  // Cb and Cr of half width
  Yuv444,  // Cb and Cr of full size
};

struct DecodedPicture;

// Turns planar pictures into BGR rows. Implementations hold no state: callable from any thread.
class PictureConverter {
 public:
  virtual ~PictureConverter() = default;
  // Writes the picture's `width` x `rows` pixels as BGR rows of `stride` bytes into `out`
  // (stride * rows bytes), top row first or, with `bottomUp`, last. False when it cannot.
  virtual bool toBgr(const DecodedPicture& picture, std::span<std::uint8_t> out, std::size_t stride,
                     bool bottomUp) const = 0;
  // The same as 32-bit pixels: B, G, R and 255 in memory (a little-endian 0xFFRRGGBB), the
  // layout screens take without another conversion. False when this converter has none.
  virtual bool toBgra(const DecodedPicture&, std::span<std::uint8_t>, std::size_t, bool) const {
    return false;
  }
};

struct DecodedPicture {
  int width = 0;
  int rows = 0;
  PictureLayout layout = PictureLayout::Dib;
  // Dib: the row order of `bytes`. Planar: unused (planes are top-down).
  bool bottomUp = true;
  // Planar: where each plane starts in `bytes` and its row length; the colour range, and the
  // converter that the decoder chose.
  std::array<std::size_t, 3> planeOffset{};
  std::array<int, 3> planeStride{};
  // Planar, instead of `bytes`: planes that lie in memory `planeOwner` keeps alive (a decoder's
  // own frame, shared with the decoder, which writes no frame it has handed out), at planeData.
  std::shared_ptr<const void> planeOwner;
  std::array<const std::uint8_t*, 3> planeData{};
  bool fullRange = true;
  const PictureConverter* converter = nullptr;
  // The frame's number on the receive thread, counted from 0 per display.
  std::uint64_t sequence = 0;
  std::vector<std::uint8_t> bytes;  // kept from frame to frame: its capacity is reused

  // Makes this a Dib picture of this size (the bytes sized for it, their content as it was);
  // lets go of shared planes.
  void useDib(int pictureWidth, int pictureRows, bool rowsBottomUp);
  // The pixel bytes of a Dib picture.
  std::span<std::uint8_t> dib() { return bytes; }
  std::span<const std::uint8_t> dib() const { return bytes; }
  const std::uint8_t* plane(int i) const {
    return planeOwner ? planeData[std::size_t(i)] : bytes.data() + planeOffset[std::size_t(i)];
  }

  // Writes the picture as BGR rows of `stride` bytes (at least the padded row length) in the
  // given row order; a Dib picture by copying its rows, a planar one through its converter.
  // False when `out` is too small or the picture cannot be converted.
  bool toBgr(std::span<std::uint8_t> out, std::size_t stride, bool outBottomUp) const;
  // The same as 32-bit pixels: B, G, R and 255 in memory, rows of `stride` bytes (at least
  // width * 4). False also when the picture's converter has no such conversion.
  bool toBgra(std::span<std::uint8_t> out, std::size_t stride, bool outBottomUp) const;
};

}  // namespace lumora
