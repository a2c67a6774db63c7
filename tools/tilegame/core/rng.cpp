#include "tools/tilegame/core/rng.h"

#include "tools/tilegame/core/grid.h"

namespace tilegame {

Rng::Rng(std::uint64_t seed) {
  // splitmix64 of the seed; it never yields the all-zero state xorshift cannot leave.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  state_ = z ? z : 0x9E3779B97F4A7C15ull;
}

std::uint64_t Rng::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

int Rng::below(int n) {
  // The high 32 bits scaled to n: no modulo, and the better bits of xorshift64*.
  return int(((next() >> 32) * std::uint64_t(n)) >> 32);
}

int randomKind(Rng& rng) {
  return kOrdinaryKinds[std::size_t(rng.below(int(kOrdinaryKinds.size())))];
}

}  // namespace tilegame
