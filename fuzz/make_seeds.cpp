// Writes the seed corpora of the fuzz targets: camserver's real MJPEG, H.264, MPEG-4 and raw
// records, JPEG frames of every subsampling and progressive ones from TurboJPEG's encoder, and
// the hostile cases of the tests, each kept to a few kilobytes.
// Usage: fuzz_make_seeds <corpus folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "lumora/core/bitmap_info_header.h"
#include "stream_records.h"
#include "tools/camserver/test_pattern.h"
#include "tools/camserver/video_encoder.h"

namespace {

using testsupport::append;
using testsupport::appendRecord;
using testsupport::Bytes;
using testsupport::formatHeader;
using testsupport::fourcc;
using testsupport::le32;
namespace fs = std::filesystem;

// Creates missing folders, replaces any existing file and prints each seed's size so the corpus
// can be checked at a glance.
void write(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s: %zu bytes\n", file.c_str(), bytes.size());
}

// Stream seeds start with the piece size and flags bytes of the receive-and-display target.
Bytes streamSeed(std::uint8_t piece, std::uint8_t flags) {
  // Every stream seed starts with these two bytes; the records follow them.
  return {piece, flags};
}

void receiveDisplaySeeds(const fs::path& dir) {
  using camserver::VideoCodec;
  for (VideoCodec codec :
       {VideoCodec::Mjpeg, VideoCodec::H264, VideoCodec::Mpeg4, VideoCodec::Raw}) {
    // Codecs this build cannot encode are skipped silently, and one that fails to open is reported
    // and skipped, so the corpus may lack some camserver seeds.
    if (!camserver::canEncode(codec)) continue;
    std::string error;
    // 32 x 24 matches the test pattern frames encoded below.
    auto encoder = camserver::VideoEncoder::open({codec, 32, 24, 30, 3}, error);
    if (!encoder) {
      std::fprintf(stderr, "%s: %s\n", std::string(camserver::videoCodecName(codec)).c_str(),
                   error.c_str());
      continue;
    }
    Bytes seed = streamSeed(0, 1);
    auto format = encoder->formatHeader();
    // The format header goes first as its own record, followed by four encoded frames.
    appendRecord(seed, Bytes(format.begin(), format.end()));
    for (int frame = 0; frame < 4; ++frame) {
      Bytes payload;
      encoder->encode(camserver::testPattern(32, 24, frame), payload);
      appendRecord(seed, payload);
    }
    write(dir / ("camserver_" + std::string(camserver::videoCodecName(codec))), seed);
  }

  const Bytes frame(500, 0x11);
  Bytes seed;
  seed = streamSeed(0, 0);
  // Seeds that hold a bare length and no payload: zero, all 32 bits set, and 64 MiB + 1
  // (67108865).
  append(seed, le32(0));
  write(dir / "length_zero", seed);
  seed = streamSeed(0, 0);
  append(seed, le32(0xFFFFFFFFu));
  write(dir / "length_all_bits", seed);
  seed = streamSeed(0, 0);
  append(seed, le32(64u * 1024 * 1024 + 1));
  write(dir / "length_above_cap", seed);
  seed = streamSeed(0, 0);
  // Announces 1000 bytes but sends only 20, so the stream ends inside the payload.
  append(seed, le32(1000));
  seed.insert(seed.end(), 20, 0);
  write(dir / "cut_inside_payload", seed);
  seed = streamSeed(0, 1);
  appendRecord(seed, frame);
  // A frame arrives before any header, then a header whose fourth field is 39, where the
  // size-change seed passes 40.
  appendRecord(seed, formatHeader(16, 16, 0, 39, 24));
  write(dir / "frame_first_short_header", seed);
  seed = streamSeed(2, 1);
  for (int i = 1; i <= 12; ++i)
    appendRecord(seed, formatHeader(4 * i + i % 3, i % 2 ? i : -i, fourcc("MJPG")));
  write(dir / "header_storm", seed);
  seed = streamSeed(1, 1);
  for (int i = 1; i <= 4; ++i) {
    // Sizes 4x4, 5x3, 6x2 and 7x1 with 16, 24, 32 and 40 in the last field; each header is
    // followed by the 500-byte frame.
    appendRecord(seed, formatHeader(i + 3, 5 - i, 0, 40, std::uint16_t(8 * (i + 1))));
    appendRecord(seed, frame);
  }
  write(dir / "size_change_every_frame_raw", seed);
  // JPEG frames of each kind in one stream, in both row orders, each saved as a snapshot.
  for (std::int32_t height : {24, -24}) {
    seed = streamSeed(3, 1);
    appendRecord(seed, formatHeader(32, height, fourcc("MJPG")));
    tjhandle encoder = tjInitCompress();
    const auto picture = camserver::testPattern(32, 24, 1);
    // Pairs of subsampling and encoder flags; a flag of -1 means a plain JPEG cut in half.
    const int kinds[][2] = {{TJSAMP_444, 0},
                            {TJSAMP_422, 0},
                            {TJSAMP_420, 0},
                            {TJSAMP_GRAY, 0},
                            {TJSAMP_440, 0},
                            {TJSAMP_411, 0},
                            {TJSAMP_420, TJFLAG_PROGRESSIVE},
                            {TJSAMP_420, -1}};
    for (const auto& [subsampling, flags] : kinds) {
      unsigned char* jpeg = nullptr;
      unsigned long size = 0;
      // A pitch of 0 tells TurboJPEG that the rows are packed (32 * 3 bytes); quality is 90.
      tjCompress2(encoder, picture.bgr.data(), 32, 0, 24, TJPF_BGR, &jpeg, &size, subsampling, 90,
                  flags < 0 ? 0 : flags);
      Bytes payload(jpeg, jpeg + (flags < 0 ? size / 2 : size));  // -1: cut in half
      tjFree(jpeg);
      // Pads with zeros to at least 500 bytes; longer payloads stay as they are.
      payload.resize(std::max<std::size_t>(payload.size(), 500), 0);
      appendRecord(seed, payload);
    }
    tjDestroy(encoder);
    write(dir / (height > 0 ? "jpeg_kinds" : "jpeg_kinds_top_down"), seed);
  }
  for (const char* code : {"MJPG", "H264", "FMP4", "XVID"}) {
    seed = streamSeed(0, 0);
    appendRecord(seed, formatHeader(24, -18, fourcc(code)));
    Bytes noise(600);
    // The same i*131+7 pattern as the transfer bench, labelled with each codec in turn.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 131 + 7);
    appendRecord(seed, noise);
    write(dir / (std::string("noise_") + code), seed);
  }
}

void snapshotSeeds(const fs::path& dir) {
  auto seed = [](const std::string& name, const Bytes& h) {
    // Snapshot seed layout: one byte of name length, the name, then the header.
    Bytes s{std::uint8_t(name.size())};
    s.insert(s.end(), name.begin(), name.end());
    s.insert(s.end(), h.begin(), h.end());
    return s;
  };
  write(dir / "address", seed("10.0.0.5", formatHeader(320, 240, fourcc("MJPG"))));
  write(dir / "odd_width_top_down", seed("cam", formatHeader(7, -5, fourcc("H264"), 64, 24)));
  write(dir / "slash", seed("a/b", formatHeader(8, 8, 0)));
  write(dir / "dot_dot", seed("..", formatHeader(8, 8, 0)));
  write(dir / "empty_address", seed("", formatHeader(3, 3, 0)));
  write(dir / "short_header", seed("x", formatHeader(8, 8, 0, 20, 24)));
  write(dir / "too_wide", seed("x", formatHeader(16385, 1, 0)));
}

// Builds a file receiver transfer: the 32-bit length, a zero-filled 100-byte name field, then
// `dataBytes` bytes counting 0, 1, 2, ... and wrapping at 256.
void fileReceiverSeeds(const fs::path& dir) {
  auto transfer = [](std::uint32_t length, const std::string& name, std::size_t dataBytes,
                     bool terminated = true) {
    Bytes s;
    append(s, le32(length));
    Bytes field(100, 0);
    std::copy(name.begin(), name.end(), field.begin());
    // Fills the rest of the field with 'x' so that no zero byte ends the name: "name" is followed
    // by 96 'x'.
    if (!terminated) std::fill(field.begin() + long(name.size()), field.end(), 'x');
    s.insert(s.end(), field.begin(), field.end());
    for (std::size_t i = 0; i < dataBytes; ++i) s.push_back(std::uint8_t(i));
    return s;
  };
  write(dir / "whole", transfer(300, "photo.jpg", 300));
  write(dir / "empty_file", transfer(0, "empty", 0));
  write(dir / "name_without_zero", transfer(10, "name", 10, false));
  // Announces 5000 bytes but only 100 follow.
  write(dir / "length_beyond_data", transfer(5000, "cut", 100));
  write(dir / "dot_dot", transfer(4, "..", 4));
  write(dir / "partial_prefix", transfer(4, ".camserver-part-1", 4));
  write(dir / "slash", transfer(4, "a/b", 4));
  write(dir / "nothing", Bytes{});
  // Four bytes of length, then only two bytes of the name field.
  write(dir / "cut_in_name", Bytes{4, 0, 0, 0, 'a', 'b'});
}

// Palette indexes of the board target: 0 black, 1 and 2 the signature, then both colours of
// each detector.
constexpr std::uint8_t kSigA = 1, kSigB = 2;
// Each detector takes two palette slots: code 1 uses 3 and 4, code 9 uses 19 and 20.
constexpr std::uint8_t detector(int code) {
  return std::uint8_t(3 + 2 * (code - 1));
}

// Probe offsets of the nine detectors.
constexpr int kProbe[9][2] = {{10, 2}, {10, 10}, {10, 3}, {10, 5}, {10, 4},
                              {4, 13}, {10, 3},  {4, 3},  {3, 16}};

// The origin is shifted by 32 so that -32..223 fits in one byte (-32 becomes 0), and the tile size
// is stored minus one (68 becomes 67). Then come 36 bytes of i*37 and the tile's palette indexes.
Bytes boardSeed(bool search, int originX, int originY, int tileW, int tileH,
                const std::vector<std::uint8_t>& tile) {
  Bytes s{std::uint8_t(search),
          std::uint8_t(originX + 32),
          std::uint8_t(originY + 32),
          255,
          1,
          255,
          1,
          std::uint8_t(tileW - 1),
          std::uint8_t(tileH - 1)};
  // i*37 is cut to a byte: i = 7 gives 259, stored as 3.
  for (int i = 0; i < 36; ++i) s.push_back(std::uint8_t(i * 37));
  s.insert(s.end(), tile.begin(), tile.end());
  return s;
}

void zooBoardSeeds(const fs::path& dir) {
  // A 68 x 68 tile: the signature at its corner and four cells, so the board repeats a 2 x 2
  // block of codes.
  auto checker = [](int a, int b) {
    std::vector<std::uint8_t> tile(68 * 68, 0);
    // Coordinates wrap into the tile, which is row-major, 68 * 68 = 4624 indexes.
    auto set = [&](int x, int y, std::uint8_t v) { tile[std::size_t(y % 68) * 68 + x % 68] = v; };
    set(0, 0, kSigA);
    set(1, 1, kSigA);
    set(1, 0, kSigB);
    set(0, 1, kSigB);
    // The codes swap along the diagonal, giving a 2 x 2 checkerboard of a and b.
    const int codes[2][2] = {{a, b}, {b, a}};
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 2; ++r) {
        // Cells are 34 pixels wide and start at 1, so code 4 in the top-left cell marks (11, 6).
        const int code = codes[c][r];
        set(1 + 34 * c + kProbe[code - 1][0], 1 + 34 * r + kProbe[code - 1][1], detector(code));
      }
    return tile;
  };
  write(dir / "checker_found", boardSeed(true, 0, 0, 68, 68, checker(4, 5)));
  write(dir / "special_tile", boardSeed(false, 1, 1, 68, 68, checker(8, 2)));
  write(dir / "no_board", boardSeed(true, 0, 0, 3, 3, {0, 3, 0, 5, 0, 7, 0, 9, 0}));
  // Origin -32 is stored as 0, with a 1 x 1 tile and no tile bytes.
  write(dir / "off_screen_origin", boardSeed(false, -32, -32, 1, 1, {}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  camserver::quietCodecLog();
  const fs::path root = argv[1];
  // Each fuzz target gets its own subfolder of the corpus.
  receiveDisplaySeeds(root / "receive_display");
  snapshotSeeds(root / "snapshot");
  fileReceiverSeeds(root / "file_receiver");
  zooBoardSeeds(root / "zoo_board");
  return 0;
}
