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

class DecodedPicture;

// Memory a shell lends with a picture for its pixels as the screen takes them: 32-bit pixels,
// B, G, R and 255 in memory, top row first. A decoder that works in parts on several threads
// fills it part by part (see DecodedPicture::screenRowsToFill), sparing the painter a
// conversion; the memory may be the shell's shared memory with the display server.
class ScreenRows {
 public:
  virtual ~ScreenRows() = default;
  virtual int width() const = 0;
  virtual int rows() const = 0;
  virtual std::size_t stride() const = 0;       // at least width() * 4
  virtual std::span<std::uint8_t> bytes() = 0;  // stride() * rows() bytes
};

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
  virtual bool toBgra(const DecodedPicture& picture, std::span<std::uint8_t> out,
                      std::size_t stride, bool bottomUp) const = 0;
};

// How a planar picture's planes are laid out and turned into BGR.
struct PlaneFormat {
  PictureLayout layout = PictureLayout::Yuv420;  // one of the planar layouts
  int width = 0;
  int rows = 0;
  std::array<int, 3> stride{};  // each plane's row length in bytes, at least its width
  bool fullRange = true;
  const PictureConverter* converter = nullptr;  // never null in a planar picture
};

// Either layout is set by one call, which keeps what the layout needs: a Dib picture holds
// exactly its padded rows in its own bytes, in the row order it names; a planar picture holds
// three top-down planes of the sizes its format names, either in its own bytes or in memory
// that a shared owner keeps alive, and a converter. A new picture is a Dib of 0 x 0.
class DecodedPicture {
 public:
  // Makes this a Dib picture of this size in this row order: its bytes sized for the rows
  // (their content as it was, their capacity reused), shared planes let go of.
  void useDib(int width, int rows, bool bottomUp);
  // Makes this a planar picture whose planes lie in its own bytes at `offsets`; the bytes grow
  // to hold them and never shrink (the next frame is made a Dib of the same size again without
  // a pass that clears them). Fill them through writablePlane(). False, and the picture as it
  // was, when the format is not a planar one with a converter and strides at least the planes'
  // widths.
  bool usePlanes(const PlaneFormat& format, const std::array<std::size_t, 3>& offsets);
  // Makes this a planar picture whose planes lie at `planes` in memory that `owner` keeps alive
  // (a decoder's own frame, which the decoder writes no more once handed out). False, and the
  // picture as it was, for a format as above, a null owner or a null plane.
  bool usePlanes(const PlaneFormat& format, std::shared_ptr<const void> owner,
                 const std::array<const std::uint8_t*, 3>& planes);

  int width() const { return width_; }
  int rows() const { return rows_; }
  PictureLayout layout() const { return layout_; }
  bool isDib() const { return layout_ == PictureLayout::Dib; }
  // A Dib's row order; planes are always top-down.
  bool bottomUp() const { return isDib() && bottomUp_; }
  // A Dib's pixel bytes (paddedRowBytes24(width) * rows); empty for a planar picture.
  std::span<std::uint8_t> dib() { return isDib() ? std::span(bytes_) : std::span<std::uint8_t>(); }
  std::span<const std::uint8_t> dib() const {
    return isDib() ? std::span(bytes_) : std::span<const std::uint8_t>();
  }
  // Plane i (0 Y, 1 Cb, 2 Cr) of a planar picture; null for a Dib.
  const std::uint8_t* plane(int i) const;
  // Plane i of a planar picture in its own bytes, to fill; null otherwise.
  std::uint8_t* writablePlane(int i);
  const std::array<int, 3>& planeStrides() const { return format_.stride; }
  bool fullRange() const { return format_.fullRange; }

  // The screen rows the shell lent with this picture; null when none. They stay with the
  // picture from frame to frame; useDib() and usePlanes() mark them unfilled.
  const std::shared_ptr<ScreenRows>& screenRows() const { return screenRows_; }
  void setScreenRows(std::shared_ptr<ScreenRows> rows);
  // The screen rows to fill with this frame: those of the picture's size that only the picture
  // holds (a painter still showing them holds them too), else null.
  ScreenRows* screenRowsToFill() const;
  // True once the decoder has written every screen row of this frame.
  bool screenRowsFilled() const { return screenRowsFilled_; }
  void markScreenRowsFilled() { screenRowsFilled_ = screenRows_ != nullptr; }

  // The frame's number on the receive thread, counted from 0 per display.
  std::uint64_t sequence() const { return sequence_; }
  void setSequence(std::uint64_t sequence) { sequence_ = sequence; }

  // Writes the picture as BGR rows of `stride` bytes (at least the padded row length) in the
  // given row order; a Dib picture by copying its rows, a planar one through its converter.
  // False when `out` is too small or the picture cannot be converted.
  bool toBgr(std::span<std::uint8_t> out, std::size_t stride, bool outBottomUp) const;
  // The same as 32-bit pixels: B, G, R and 255 in memory, rows of `stride` bytes (at least
  // width * 4). False also when the picture's converter has no such conversion.
  bool toBgra(std::span<std::uint8_t> out, std::size_t stride, bool outBottomUp) const;

 private:
  int width_ = 0;
  int rows_ = 0;
  PictureLayout layout_ = PictureLayout::Dib;
  bool bottomUp_ = true;
  PlaneFormat format_;                   // planar only
  std::array<std::size_t, 3> offset_{};  // planar in own bytes
  std::shared_ptr<const void> owner_;    // planar in shared memory
  std::array<const std::uint8_t*, 3> shared_{};
  std::uint64_t sequence_ = 0;
  std::shared_ptr<ScreenRows> screenRows_;
  bool screenRowsFilled_ = false;
  std::vector<std::uint8_t> bytes_;  // kept from frame to frame: its capacity is reused
};

// The rows of plane i of a planar layout `rows` high, and its width in samples.
std::size_t planeRows(PictureLayout layout, int i, int rows);
std::size_t planeWidth(PictureLayout layout, int i, int width);

}  // namespace lumora
