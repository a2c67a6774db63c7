#include "lumora/core/display.h"

#include <algorithm>

#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/snapshot.h"

namespace lumora {

Display::Display(DisplayEnvironment env) : env_(std::move(env)) {}

Display::~Display() {
  session_.reset();
  if (drawingOpen_) env_.host.endDrawing();
}

bool Display::ApplyFormatHeader(Payload payload) {
  env_.trace.trace("received a frame header\n");
  std::optional<FrameSize> size = frameSizeOf(payload.view());
  if (!size) {
    env_.trace.trace("recv invalid frame format\n");
    return false;
  }
  // A header whose bytes differ needs a codec session of its own.
  if (!std::ranges::equal(payload.view(), inFormat_.view())) {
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
  const int rows = int(size.rows());
  env_.host.moveVideoControl(0, 25, size.width, rows);
  env_.host.sizeMainWindow(size.width + 7, rows + 50);
  if (drawingOpen_) env_.host.endDrawing();
  drawingOpen_ = env_.host.beginDrawing(size.width, size.height);
  if (!drawingOpen_) env_.trace.trace("DrawDibBegin fail\n");
}

bool Display::ShowFrame(Payload payload, bool laterFrameWaiting) {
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
  return true;
}

}  // namespace lumora
