#include "lumora/core/display.h"

#include <algorithm>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/snapshot.h"

namespace lumora {

Display::Display(DisplayEnvironment env) : env_(std::move(env)) {}

// Frames already received are published first, as they are when decoded one by one: a decode
// takes CPU only, and once the user interface is gone the host returns at once.
Display::~Display() {
  if (ordered_) ordered_->drain();
  ordered_.reset();
  session_.reset();
  if (drawingOpen_) env_.host.endDrawing();
}

bool Display::ApplyFormatHeader(Payload payload) {
  // A header follows every frame before it: those in flight are published first.
  if (ordered_) ordered_->drain();
  env_.trace.trace("received a frame header\n");
  std::optional<FrameSize> size = frameSizeOf(payload.view());
  if (!size) {
    env_.trace.trace("recv invalid frame format\n");
    return false;
  }
  // A header whose bytes differ needs a codec session of its own.
  if (!std::ranges::equal(payload.view(), inFormat_.view())) {
    ordered_.reset();
    orderedTried_ = false;
    session_.reset();
    located_ = false;
  }
  inFormat_ = std::move(payload);
  frameWidth_ = size->width;
  frameHeight_ = size->height;
  if (frameWidth_ == lastWidth_ && frameHeight_ == lastHeight_) return true;
  lastWidth_ = frameWidth_;
  lastHeight_ = frameHeight_;
  changeFormat(*size);
  return true;
}

void Display::changeFormat(FrameSize size) {
  outFormat_ = makeOutputFormat(inFormat_.view(), size);
  // Pictures of another size keep bytes a new one would have cleared (the rows' padding).
  pictures_.reset();
  const int rows = int(size.rows());
  env_.host.moveVideoControl(0, 25, size.width, rows);
  env_.host.sizeMainWindow(size.width + 7, rows + 50);
  if (drawingOpen_) env_.host.endDrawing();
  drawingOpen_ = env_.host.beginDrawing(size.width, size.height);
  if (!drawingOpen_) env_.trace.trace("DrawDibBegin fail\n");
}

// The format's session and as many more as there are workers, decided at the format's first
// frame; the first stays the one frames are decoded with here when no other can be had.
bool Display::startOrderedDecoding(std::span<const std::uint8_t> frame) {
  if (ordered_) return true;
  if (orderedTried_ || sideBySideWorkers_ < 2 || outFormat_.empty()) return false;
  orderedTried_ = true;
  if (!located_) {
    session_ = env_.codec.locate(inFormat_.view(), outFormat_);
    located_ = true;
  }
  // A frame sliced by the session has the processors already, at a latency below one whole
  // decode; frames side by side would only add to it.
  if (!session_ || session_->keepsStateBetweenFrames() || session_->slicesFrame(frame))
    return false;
  std::vector<std::unique_ptr<CodecSession>> sessions;
  sessions.push_back(std::move(session_));
  while (sessions.size() < sideBySideWorkers_) {
    std::unique_ptr<CodecSession> more = env_.codec.locate(inFormat_.view(), outFormat_);
    if (!more) break;
    sessions.push_back(std::move(more));
  }
  if (sessions.size() < 2) {
    session_ = std::move(sessions.front());
    return false;
  }
  // One frame in flight a worker: a frame waiting for a free worker would only wait longer than
  // on one thread when the decoders fall behind (a 3840 x 2160 stream at 30 frames/s on two
  // cores reached 260 ms against 61 ms so), where the receive thread, blocked here, lets the
  // frames behind it be decoded unseen.
  const std::size_t maxInFlight = sessions.size();
  // One more for the host's newest and one for the picture it paints.
  if (!pictures_) pictures_ = PicturePool::make(maxInFlight + 2);
  ordered_ = std::make_unique<OrderedDecoding>(std::move(sessions), maxInFlight, env_.trace,
                                               static_cast<OrderedFramePublisher&>(*this));
  return true;
}

bool Display::ShowFrame(Payload payload, bool laterFrameWaiting) {
  if (startOrderedDecoding(payload.view())) {
    const int rows = int(FrameSize{frameWidth_, frameHeight_}.rows());
    // As below: a frame that would only replace a picture waiting for its paint is unseen.
    const bool unseen = drawingOpen_ && laterFrameWaiting && !env_.snapshotRequested.load() &&
                        !env_.host.pictureWanted();
    ordered_->submit(
        framesShown_++, std::move(payload),
        {unseen ? nullptr : pictures_->lend(), frameWidth_, rows, frameHeight_ > 0, unseen});
    return true;
  }
  env_.trace.trace("received a frame\n");
  if (outFormat_.empty()) {
    env_.trace.trace("frame before any format header, dropped\n");
    return true;
  }
  if (!located_) {
    session_ = env_.codec.locate(inFormat_.view(), outFormat_);
    located_ = true;
  }
  if (!session_) env_.trace.trace("ICLocate fail\n");
  // Every frame is decoded here; a picture left in planes is converted only where it is seen.
  const FrameSize size{frameWidth_, frameHeight_};
  const int rows = int(size.rows());
  const bool bottomUp = frameHeight_ > 0;
  const std::uint64_t sequence = framesShown_++;
  // A frame that would only replace a picture still waiting to be painted, with a later frame
  // to replace it in turn, is decoded for the codec's state alone; one that fails is drawn
  // black like any other.
  const bool unseen = session_ && drawingOpen_ && laterFrameWaiting &&
                      !env_.snapshotRequested.load() && !env_.host.pictureWanted();
  if (unseen) {
    unseen_.useDib(frameWidth_, rows, bottomUp);
    if (session_->decodeUnseen(payload.view(), unseen_)) return true;
  }
  std::shared_ptr<DecodedPicture> picture = env_.host.lendPicture();
  picture->useDib(frameWidth_, rows, bottomUp);
  picture->setSequence(sequence);
  if (unseen || !session_ || !session_->decode(payload.view(), *picture)) {
    env_.trace.trace("Decompress error\n");
    picture->useDib(frameWidth_, rows, bottomUp);
    std::ranges::fill(picture->dib(), std::uint8_t(0));
  }
  presentAndSnapshot(picture);
  return true;
}

KeyFrame Display::keyFrameOf(std::span<const std::uint8_t> frame) {
  if (ordered_ || outFormat_.empty()) return KeyFrame::Unknown;
  if (!located_) {
    session_ = env_.codec.locate(inFormat_.view(), outFormat_);
    located_ = true;
  }
  return session_ ? session_->keyFrame(frame) : KeyFrame::Unknown;
}

void Display::publish(OrderedFrame& frame) {
  presentAndSnapshot(frame.picture);
}

void Display::presentAndSnapshot(const std::shared_ptr<DecodedPicture>& picture) {
  const FrameSize size{frameWidth_, frameHeight_};
  const bool bottomUp = frameHeight_ > 0;
  if (!drawingOpen_ || !env_.host.presentPicture(picture, frameWidth_, frameHeight_))
    env_.trace.trace("DrawDibDraw fail\n");
  if (env_.snapshotRequested.load()) {
    // The snapshot is this frame in the output format, whether or not it is ever painted. The
    // picture is only read from here on, as the user-interface thread may be painting it.
    snapshotPixels_.assign(pixelBytes(size), 0);
    if (!picture->toBgr(snapshotPixels_, paddedRowBytes24(frameWidth_), bottomUp))
      std::fill(snapshotPixels_.begin(), snapshotPixels_.end(), std::uint8_t(0));
    SaveSnapshot(env_.remoteIP, outFormat_, snapshotPixels_, env_.snapshotWriter, env_.host,
                 env_.snapshotRequested);
  }
}

}  // namespace lumora
