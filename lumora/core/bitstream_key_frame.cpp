/*
 * Looks at a frame's start codes (00 00 01) and reads the unit behind each to decide whether the
 * frame is a key frame. The FourCC chooses the reading: for H.264 any IDR slice makes a key frame;
 * for MPEG-4 part 2 the first VOP's coding type decides.
 */
#include "lumora/core/bitstream_key_frame.h"

#include <cctype>
#include <string>
#include <string_view>

namespace lumora {
namespace {

enum class Family { Other, H264, Mpeg4 };

Family familyOf(std::uint32_t compression) {
  // Each FourCC byte is upper-cased, low byte first, so "h264" and "H264" name the same family.
  std::string name(4, ' ');
  for (std::size_t i = 0; i < name.size(); ++i)
    name[i] = char(std::toupper(int((compression >> (8 * i)) & 0xFF)));
  for (std::string_view h264 : {"H264", "X264"})
    if (name == h264) return Family::H264;
  for (std::string_view mpeg4 : {"FMP4", "XVID", "DIVX", "DX50", "MP4V", "M4S2", "MP4S"})
    if (name == mpeg4) return Family::Mpeg4;
  return Family::Other;
}

constexpr std::uint8_t kVopStartCode = 0xB6;
constexpr int kIdrSlice = 5;

}  // namespace

KeyFrame keyFrameFromBitstream(std::uint32_t compression, std::span<const std::uint8_t> frame) {
  const Family family = familyOf(compression);
  if (family == Family::Other) return KeyFrame::Unknown;
  bool otherSlices = false;
  // The bound keeps the code byte at i + 3 inside the frame.
  for (std::size_t i = 0; i + 3 < frame.size(); ++i) {
    if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
    const std::uint8_t code = frame[i + 3];
    if (family == Family::H264) {
      // The NAL unit type is the low five bits of the header byte; 0x65 gives 5, an IDR slice.
      const int unitType = code & 0x1F;
      if (unitType == kIdrSlice) return KeyFrame::Yes;
      // Types 1 to 4 carry non-IDR slice data. Parameter sets (7, 8) set nothing, so a frame
      // holding only them stays Unknown.
      if (unitType >= 1 && unitType <= 4) otherSlices = true;
    } else if (code == kVopStartCode) {
      // The coding type lives in the byte after the code, so a VOP cut right after its start code
      // gives Unknown.
      if (i + 4 >= frame.size()) return KeyFrame::Unknown;
      // vop_coding_type, the first two bits after the start code: 0 is an intra-coded VOP.
      return (frame[i + 4] >> 6) == 0 ? KeyFrame::Yes : KeyFrame::No;
    }
    // Together with the loop's ++i, the scan resumes at the code byte, three bytes on.
    i += 2;
  }
  return otherSlices ? KeyFrame::No : KeyFrame::Unknown;
}

}  // namespace lumora
