// Mersenne-twister (MT19937) random generator of the FFT search modes.
#ifndef ZEZORURA_MERSENNE_H
#define ZEZORURA_MERSENNE_H

#include <cstdint>
#include <random>

class CRandomMersenne {
 public:
  explicit CRandomMersenne(std::uint32_t seed) { RandomInit(seed); }
  // Standard MT19937 seeding; the first 37 outputs are then thrown away.
  void RandomInit(std::uint32_t seed);
  // Next raw 32-bit output.
  std::uint32_t BRandom() { return static_cast<std::uint32_t>(engine_()); }
  // Uniform double in [0, 1): the next raw output scaled by 2^-32.
  double Random() { return BRandom() * (1.0 / 4294967296.0); }

 private:
  std::mt19937 engine_;
};

#endif
