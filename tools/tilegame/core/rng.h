// The game's own random numbers: xorshift64* seeded through splitmix64, so a seed gives the same
// tiles on every platform and with every standard library.
#pragma once

#include <cstdint>

namespace tilegame {

class Rng {
 public:
  explicit Rng(std::uint64_t seed);

  std::uint64_t next();
  // Uniform in 0 .. n - 1 (n >= 1).
  int below(int n);

 private:
  std::uint64_t state_;
};

// One of the eight ordinary kinds, uniformly.
int randomKind(Rng& rng);

}  // namespace tilegame
