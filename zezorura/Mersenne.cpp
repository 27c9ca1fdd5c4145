/*
 * Implements the generator's seeding; reseeding with the same seed replays the same output
 * sequence.
 */
#include "Mersenne.h"

void CRandomMersenne::RandomInit(std::uint32_t seed) {
  engine_.seed(seed);
  engine_.discard(37);
}
