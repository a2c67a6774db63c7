#include "lumora/core/codec_chain.h"

#include <cstdint>

namespace lumora {

namespace {

class ChainSession final : public CodecSession {
 public:
  struct Link {
    Codec* member;
    std::unique_ptr<CodecSession> session;
    bool asked;  // the member has been asked for a session (it may have refused)
  };

  ChainSession(std::vector<Link> links, std::span<const std::uint8_t> inFormat,
               std::span<const std::uint8_t> outFormat)
      : links_(std::move(links)),
        inFormat_(inFormat.begin(), inFormat.end()),
        outFormat_(outFormat.begin(), outFormat.end()) {}

  bool decompress(std::span<const std::uint8_t> frame, std::span<std::uint8_t> pixels) override {
    for (Link& link : links_) {
      locateIfNotAsked(link);
      if (link.session && link.session->decompress(frame, pixels)) return true;
    }
    return false;
  }

  bool decode(std::span<const std::uint8_t> frame, DecodedPicture& picture) override {
    return decodeBy(frame, picture, &CodecSession::decode);
  }
  bool decodeUnseen(std::span<const std::uint8_t> frame, DecodedPicture& scratch) override {
    return decodeBy(frame, scratch, &CodecSession::decodeUnseen);
  }
  // Any member may decode a frame, so the chain keeps state when any member's session does;
  // the members not yet asked are asked now.
  bool keepsStateBetweenFrames() override {
    for (Link& link : links_) {
      locateIfNotAsked(link);
      if (link.session && link.session->keepsStateBetweenFrames()) return true;
    }
    return false;
  }
  // The first member with a session that can tell answers. Members not asked for a session yet
  // are not asked now: they have decoded no frame, and a fallback decoder is opened only for a
  // frame the first declines.
  KeyFrame keyFrame(std::span<const std::uint8_t> frame) override {
    for (Link& link : links_) {
      if (!link.session) continue;
      const KeyFrame key = link.session->keyFrame(frame);
      if (key != KeyFrame::Unknown) return key;
    }
    return KeyFrame::Unknown;
  }

  // The frame goes to the first member that has a session.
  bool slicesFrame(std::span<const std::uint8_t> frame) override {
    for (Link& link : links_) {
      locateIfNotAsked(link);
      if (link.session) return link.session->slicesFrame(frame);
    }
    return false;
  }

 private:
  void locateIfNotAsked(Link& link) {
    if (link.asked) return;
    link.session = link.member->locate(inFormat_, outFormat_);
    link.asked = true;
  }

  using DecodeStep = bool (CodecSession::*)(std::span<const std::uint8_t>, DecodedPicture&);

  bool decodeBy(std::span<const std::uint8_t> frame, DecodedPicture& picture, DecodeStep step) {
    const int width = picture.width(), rows = picture.rows();
    const bool bottomUp = picture.bottomUp();
    for (Link& link : links_) {
      locateIfNotAsked(link);
      if (!link.session) continue;
      // A member that declined may have left the picture in a layout of its own.
      picture.useDib(width, rows, bottomUp);
      if ((link.session.get()->*step)(frame, picture)) return true;
    }
    return false;
  }

  std::vector<Link> links_;  // the member that offered the session first, then the later ones
  std::vector<std::uint8_t> inFormat_;
  std::vector<std::uint8_t> outFormat_;
};

}  // namespace

CodecChain::CodecChain(std::vector<std::unique_ptr<Codec>> members) {
  for (auto& member : members)
    if (member) members_.push_back(std::move(member));
}

std::unique_ptr<CodecSession> CodecChain::locate(std::span<const std::uint8_t> inFormat,
                                                 std::span<const std::uint8_t> outFormat) {
  for (std::size_t first = 0; first < members_.size(); ++first) {
    std::unique_ptr<CodecSession> session = members_[first]->locate(inFormat, outFormat);
    if (!session) continue;
    if (first + 1 == members_.size()) return session;  // nobody left to fall back on
    std::vector<ChainSession::Link> links;
    links.push_back({members_[first].get(), std::move(session), true});
    for (std::size_t next = first + 1; next < members_.size(); ++next)
      links.push_back({members_[next].get(), nullptr, false});
    return std::make_unique<ChainSession>(std::move(links), inFormat, outFormat);
  }
  return nullptr;
}

}  // namespace lumora
