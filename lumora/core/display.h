// The display state of the receive thread: the kept input format, the derived output format,
// the drawing set-up and the per-frame decoding, drawing and snapshot.
// Threading: lives on the receive thread; reaches the user interface only through ViewerHost.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumora/core/codec.h"
#include "lumora/core/key_frame.h"
#include "lumora/core/ordered_decoding.h"
#include "lumora/core/output_format.h"
#include "lumora/core/picture_pool.h"
#include "lumora/core/record.h"
#include "lumora/core/snapshot_file_writer.h"
#include "lumora/core/trace_sink.h"
#include "lumora/core/viewer_host.h"

namespace lumora {

struct DisplayEnvironment {
  ViewerHost& host;
  TraceSink& trace;
  Codec& codec;
  SnapshotFileWriter& snapshotWriter;
  std::atomic<bool>& snapshotRequested;
  std::string remoteIP;
};

class Display : private OrderedFramePublisher {
 public:
  explicit Display(DisplayEnvironment env);
  ~Display() override;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // A format header record (1 to 499 bytes). False when it is a format error that ends the
  // thread.
  bool ApplyFormatHeader(Payload payload);
  // A frame record (500 bytes or more). Always true: frame failures only write trace lines.
  // `laterFrameWaiting`: the next record has begun to arrive. Only then may a frame that would
  // replace a picture still waiting for its paint be decoded unseen, so that the last frame of
  // a burst is always painted.
  bool ShowFrame(Payload payload, bool laterFrameWaiting = false);
  // What the current format's codec session tells of a frame before it is decoded (ShowFrame
  // decodes it next); Unknown before any format, without a session, and for frames decoded side
  // by side, whose sessions keep no state between frames.
  KeyFrame keyFrameOf(std::span<const std::uint8_t> frame);
  // With `workers` of 2 or more, the frames of a format whose codec session keeps no state
  // between frames are decoded side by side on that many threads, each with a session of its
  // own, and published in stream order: the same trace lines, pictures and snapshots as when
  // decoded here one by one. A format whose first frame the session slices itself (restart
  // markers) stays here, decoded slice by slice. Off (0) unless set; set before the first frame.
  void decodeFramesSideBySide(unsigned workers) { sideBySideWorkers_ = workers; }

 private:
  void changeFormat(FrameSize size);
  bool startOrderedDecoding(std::span<const std::uint8_t> frame);
  // Offers a frame's picture to the host and saves it as the snapshot when one is asked for.
  void presentAndSnapshot(const std::shared_ptr<DecodedPicture>& picture);
  void publish(OrderedFrame& frame) override;  // on a decode worker, in stream order

  DisplayEnvironment env_;
  Payload inFormat_;
  std::vector<std::uint8_t> outFormat_;  // empty until the first format change
  std::int32_t frameWidth_ = 0;
  std::int32_t frameHeight_ = 0;
  std::int32_t lastWidth_ = -1;  // the size of the header that last changed the format
  std::int32_t lastHeight_ = 0;
  bool drawingOpen_ = false;
  // One codec session per input format; `located_` once it has been looked for.
  std::unique_ptr<CodecSession> session_;
  bool located_ = false;
  std::uint64_t framesShown_ = 0;
  std::vector<std::uint8_t> snapshotPixels_;  // a snapshot's frame, in the output format
  DecodedPicture unseen_;  // what decoders that need one write frames nobody sees into
  unsigned sideBySideWorkers_ = 0;
  // The frames of the current input format when they are decoded side by side; until then
  // `orderedTried_` tells whether the format's session was found to allow it.
  std::unique_ptr<OrderedDecoding> ordered_;
  std::shared_ptr<PicturePool> pictures_;  // the pictures of the frames in flight
  bool orderedTried_ = false;
};

}  // namespace lumora
