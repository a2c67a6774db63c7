// Camera streams that lie to the viewer, as scripts of ScriptedServer: the hostile suites of the
// Linux program and of Lumora.exe run the same ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "scripted_peer.h"
#include "stream_records.h"

namespace lumora::testing {

// A 64 x 48 uncompressed stream whose first frame record says it is `length` bytes long; 1000
// zero bytes follow.
inline testsupport::Script frameClaiming(std::uint32_t length) {
  return [length](testsupport::Peer& peer) {
    testsupport::Bytes stream = testsupport::record(testsupport::formatHeader(64, 48, 0));
    testsupport::append(stream, testsupport::le32(length));
    testsupport::append(stream, testsupport::Bytes(1000, 0));
    peer.send(stream);
  };
}

// `header`'s record, then the first 100 bytes (all `fill`) of a frame said to be 5000 bytes long:
// the server stalls inside the frame.
inline testsupport::Script stallInsideAFrame(testsupport::Bytes header, std::uint8_t fill) {
  return [header = std::move(header), fill](testsupport::Peer& peer) {
    testsupport::Bytes stream = testsupport::record(header);
    testsupport::append(stream, testsupport::le32(5000));
    testsupport::append(stream, testsupport::Bytes(100, fill));
    peer.send(stream);
  };
}

// `header`'s record sent one byte at a time, `every` apart.
inline testsupport::Script trickle(testsupport::Bytes header, std::chrono::milliseconds every) {
  return [bytes = testsupport::record(header), every](testsupport::Peer& peer) {
    for (std::uint8_t b : bytes)
      if (!peer.send(std::span(&b, 1)) || !peer.pause(every)) return;
  };
}

// 150 frames of random bytes after the 64 x 48 `small` header, then the 320 x 240 `large` header
// and five more: the viewer must still be reading records after the garbage.
inline testsupport::Script garbageFrames(testsupport::Bytes small, testsupport::Bytes large) {
  return [small = std::move(small), large = std::move(large)](testsupport::Peer& peer) {
    testsupport::Bytes stream = testsupport::record(small);
    for (std::uint32_t i = 0; i < 150; ++i)
      testsupport::append(stream,
                          testsupport::record(testsupport::randomBytes(500 + (i * 977) % 6000, i)));
    testsupport::append(stream, testsupport::record(large));
    for (std::uint32_t i = 0; i < 5; ++i)
      testsupport::append(stream, testsupport::record(testsupport::randomBytes(3000, 1000 + i)));
    peer.send(stream);
  };
}

}  // namespace lumora::testing
