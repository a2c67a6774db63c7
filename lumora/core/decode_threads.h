// How many threads decode the frames of a stream whose frames stand alone (MJPEG, raw).
#pragma once

#include <optional>

namespace lumora {

// More threads than this stop helping: a frame in flight a thread, each a picture, and a painter
// that shows one of them.
inline constexpr unsigned kMostDecodeThreads = 4;
// The environment variable that sets the viewer's count (unset: one thread for such frames, the
// processors for restart-marker slices); 1 decodes every frame, slices too, on the receive thread.
inline constexpr const char* kDecodeThreadsVariable = "LUMORA_DECODE_THREADS";

// The variable's count: a whole number from 1 to 64; nothing for anything else or null.
std::optional<unsigned> decodeThreadSetting(const char* setting);

// The count for `processors` (those the process may run on, 0 when unknown), as the benchmark
// that compares one thread with the processors takes it. `setting`: the variable's value, or
// null. A whole number from 1 to 64 is taken as it stands; anything else gives the processors,
// at most kMostDecodeThreads, and at least one.
unsigned decodeThreadCount(unsigned processors, const char* setting);

}  // namespace lumora
