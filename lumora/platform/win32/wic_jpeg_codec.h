// The JPEG codec member of the Windows Imaging Component, for the JPEG FourCCs (MJPG, mjpg,
// JPEG, jpeg) that no installed Video for Windows codec takes: a clean Windows has none for
// MJPEG, the format most cameras send. Each frame is one JPEG picture, decoded by WIC's JPEG
// decoder (chosen by container format, not by sniffing the bytes), converted to 24-bit BGR and
// copied into the output layout, bottom-up or top-down as the output format says. A picture
// whose size differs from the format's is a failed frame: nothing is written past the rows.
// COM is started for the receive thread while a session lives.
// Not covered: JPEG frames without Huffman tables (some cameras leave the standard ones out);
// they fail to decode.
// Threading: as lumora::Codec.
#pragma once

#include <memory>

#include "lumora/core/codec.h"

namespace lumora {

std::unique_ptr<Codec> makeWicJpegCodec();

}  // namespace lumora
