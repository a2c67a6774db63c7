// Every codec member of the chain, and the chain itself, with the camserver streams each one
// decodes: the contract suites run against each of them by parameter.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lumora/core/codec.h"
#include "lumora/core/uncompressed_codec.h"
#include "lumora/platform/ffmpeg/ffmpeg_codec.h"
#include "lumora/platform/linux/linux_codec_chain.h"
#include "lumora/platform/turbojpeg/turbojpeg_codec.h"
#include "tools/camserver/video_encoder.h"

namespace lumora::testing {

struct CodecMember {
  std::string name;
  std::unique_ptr<lumora::Codec> (*make)();
  std::vector<camserver::VideoCodec> streams;  // what this member decodes
  bool decodes(camserver::VideoCodec stream) const {
    return std::ranges::find(streams, stream) != streams.end();
  }
};

inline const std::vector<CodecMember>& codecMembers() {
  using camserver::VideoCodec;
  static const std::vector<CodecMember> members = {
      {"uncompressed", lumora::makeUncompressedCodec, {VideoCodec::Raw}},
      {"turbojpeg", lumora::makeTurboJpegCodec, {VideoCodec::Mjpeg}},
      {"ffmpeg", lumora::makeFfmpegCodec, {VideoCodec::Mjpeg, VideoCodec::Mpeg4, VideoCodec::H264}},
      {"chain",
       lumora::makeCodecChain,
       {VideoCodec::Raw, VideoCodec::Mjpeg, VideoCodec::Mpeg4, VideoCodec::H264}},
  };
  return members;
}

// One member with one stream it decodes, and the figures that stream is held to.
template <typename Figures>
struct MemberCase {
  const CodecMember* member;
  Figures figures;
  std::string name() const { return member->name + "_" + figures.name; }
};

// Every pairing of a member with a stream case it decodes (`Figures` has `name` and `codec`).
template <typename Figures>
std::vector<MemberCase<Figures>> memberCases(const std::vector<Figures>& streams) {
  std::vector<MemberCase<Figures>> cases;
  for (const CodecMember& m : codecMembers())
    for (const Figures& s : streams)
      if (m.decodes(s.codec)) cases.push_back({&m, s});
  return cases;
}

inline std::vector<const CodecMember*> allMembers() {
  std::vector<const CodecMember*> out;
  for (const CodecMember& m : codecMembers()) out.push_back(&m);
  return out;
}

// The members that decode one kind of stream, for suites about that kind.
inline std::vector<const CodecMember*> membersDecoding(camserver::VideoCodec stream) {
  std::vector<const CodecMember*> out;
  for (const CodecMember& m : codecMembers())
    if (m.decodes(stream)) out.push_back(&m);
  return out;
}

}  // namespace lumora::testing
