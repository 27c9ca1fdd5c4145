/*
 * Checks CRandomMersenne against an MT19937 written out in this file. The reference is first
 * pinned to published outputs for seed 5489. The generator under test must then match it draw for
 * draw once the reference has skipped 37 outputs. Further tests check one far output, the scaling
 * of Random into [0, 1), and that RandomInit restarts the sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Mersenne.h"

namespace {

// Textbook MT19937 (Matsumoto and Nishimura's genrand_int32), written out here
// as a reference independent of the generator under test.
class ReferenceMT {
 public:
  explicit ReferenceMT(std::uint32_t seed) {
    mt_[0] = seed;
    // Each word comes from the previous one times the multiplier plus its index, wrapping mod
    // 2^32; the loop leaves index_ at kN, so the first next() refills the whole state.
    for (index_ = 1; index_ < kN; ++index_) {
      mt_[index_] = 1812433253u * (mt_[index_ - 1] ^ (mt_[index_ - 1] >> 30)) + static_cast<std::uint32_t>(index_);
    }
  }
  std::uint32_t next() {
    static const std::uint32_t mag01[2] = {0u, 0x9908b0dfu};
    // The 624 words are regenerated in three stretches because mt_[k + kM] runs past the end once
    // k >= kN - kM and must wrap to k + kM - kN, and the last word pairs with mt_[0].
    if (index_ >= kN) {
      int k = 0;
      for (; k < kN - kM; ++k) {
        const std::uint32_t y = (mt_[k] & 0x80000000u) | (mt_[k + 1] & 0x7fffffffu);
        mt_[k] = mt_[k + kM] ^ (y >> 1) ^ mag01[y & 1u];
      }
      for (; k < kN - 1; ++k) {
        const std::uint32_t y = (mt_[k] & 0x80000000u) | (mt_[k + 1] & 0x7fffffffu);
        mt_[k] = mt_[k + (kM - kN)] ^ (y >> 1) ^ mag01[y & 1u];
      }
      const std::uint32_t y = (mt_[kN - 1] & 0x80000000u) | (mt_[0] & 0x7fffffffu);
      mt_[kN - 1] = mt_[kM - 1] ^ (y >> 1) ^ mag01[y & 1u];
      index_ = 0;
    }
    std::uint32_t y = mt_[index_++];
    // Tempering scrambles the returned copy only; the stored state is unchanged.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

 private:
  static constexpr int kN = 624;
  static constexpr int kM = 397;
  std::uint32_t mt_[kN];
  int index_;
};

}  // namespace

TEST(ReferenceMT, GivesThePublishedOutputsForTheStandardSeed) {
  ReferenceMT ref(5489u);
  const std::uint32_t published[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (std::uint32_t value : published) EXPECT_EQ(ref.next(), value);
}

TEST(CRandomMersenne, DiscardsThirtySevenOutputsAfterSeeding) {
  for (std::uint32_t seed : {0u, 1u, 5489u, 1765432100u, 0xffffffffu}) {
    ReferenceMT ref(seed);
    for (int i = 0; i < 37; ++i) ref.next();
    CRandomMersenne rg(seed);
    // Past the first state refill too (624 outputs).
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(rg.BRandom(), ref.next()) << "seed " << seed << " draw " << i;
  }
}

TEST(CRandomMersenne, TenThousandthOutputOfTheStandardSeed) {
  // The 10000th output of MT19937 seeded with 5489 is 4123659995; 37 are discarded.
  CRandomMersenne rg(5489u);
  // The loop makes 9962 calls, so the next call is draw 9963 after seeding, which is MT output
  // 10000 once the 37 skipped are counted.
  for (int i = 1; i < 10000 - 37; ++i) rg.BRandom();
  EXPECT_EQ(rg.BRandom(), 4123659995u);
}

TEST(CRandomMersenne, RandomScalesTheRawOutputIntoTheUnitInterval) {
  ReferenceMT ref(20261214u);
  for (int i = 0; i < 37; ++i) ref.next();
  CRandomMersenne rg(20261214u);
  double lowest = 1.0;
  double highest = 0.0;
  for (int i = 0; i < 2000; ++i) {
    const double u = rg.Random();
    ASSERT_EQ(u, ref.next() / 4294967296.0);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }
  EXPECT_LT(lowest, 0.01);
  EXPECT_GT(highest, 0.99);
}

TEST(CRandomMersenne, ReseedingRestartsTheSequence) {
  CRandomMersenne rg(42u);
  std::vector<std::uint32_t> first;
  for (int i = 0; i < 10; ++i) first.push_back(rg.BRandom());
  rg.RandomInit(43u);
  const std::uint32_t other = rg.BRandom();
  rg.RandomInit(42u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rg.BRandom(), first[i]);
  EXPECT_NE(other, first[0]);
}
