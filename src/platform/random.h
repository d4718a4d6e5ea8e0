// The game's one random generator: a Mersenne Twister with an exactly
// uniform draw, so a seed gives the same game on every standard library.
#pragma once

#include <cstdint>
#include <random>

namespace dd {

class Rng {
 public:
  void Seed(uint32_t seed) { engine_.seed(seed); }

  // Uniform over 0..n-1; n of 0 counts as 1.
  uint16_t Below(uint16_t n) {
    if (n <= 1) return 0;
    // Reject the top partial bucket so every value is equally likely.
    const uint32_t limit = UINT32_MAX - (UINT32_MAX % n + 1) % n;
    uint32_t draw;
    do { draw = static_cast<uint32_t>(engine_()); } while (draw > limit);
    return static_cast<uint16_t>(draw % n);
  }

 private:
  std::mt19937 engine_{5489u};
};

}  // namespace dd
