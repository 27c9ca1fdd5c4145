// The FFT pre-screen pieces and the radial shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "fit_case.h"
#include "fkernel.h"
#include "fpad.h"
#include "fwr.h"
#include "search_modes.h"

namespace {

const double kPi = 3.141592653589793;

std::unique_ptr<vlVolume> volumeOf(const std::vector<float>& values) {
  auto v = std::make_unique<vlVolume>(vlDim(static_cast<uint16_t>(values.size()), 1, 1), Float, vlUnit(1, 1, 1));
  for (std::size_t i = 0; i < values.size(); ++i) v->setVoxel(vlPoint3ui(static_cast<uint16_t>(i), 0, 0), values[i]);
  return v;
}

// A volume whose voxel (i, j, k) holds 1 + i + 100 j + 10000 k, voxels of 1.5 Å.
std::unique_ptr<vlVolume> numbered(const vlDim& d) {
  auto v = std::make_unique<vlVolume>(d, Float, vlUnit(1.5f, 1.5f, 1.5f));
  v->setPosition(vlPoint3f(2.0f, -3.0f, 4.5f));
  for (int k = 0; k < d.z(); ++k)
    for (int j = 0; j < d.y(); ++j)
      for (int i = 0; i < d.x(); ++i) v->setVoxel(vlPoint3ui(i, j, k), 1.0f + i + 100.0f * j + 10000.0f * k);
  return v;
}

// Grown or cut, odd or even differences: exactly the asked size, every voxel
// kept at its world place, the low side taking (old - new) / 2.
TEST(FitToDimensions, ExactSizeContentInPlace) {
  const struct {
    vlDim from, to;
  } cases[] = {{{10, 9, 8}, {13, 12, 8}}, {{10, 9, 8}, {7, 6, 5}}, {{5, 5, 5}, {5, 6, 9}}, {{12, 12, 12}, {12, 12, 12}}};
  for (const auto& c : cases) {
    auto v = numbered(c.from);
    const vlPoint3f before = v->position;
    ASSERT_TRUE(fitToDimensions(v, c.to));
    const vlDim d = v->dim();
    ASSERT_EQ(d.x(), c.to.x());
    ASSERT_EQ(d.y(), c.to.y());
    ASSERT_EQ(d.z(), c.to.z());
    const int lo[3] = {(c.from.x() - c.to.x()) / 2, (c.from.y() - c.to.y()) / 2, (c.from.z() - c.to.z()) / 2};
    EXPECT_FLOAT_EQ(v->position.x(), before.x() + 1.5f * lo[0]);
    EXPECT_FLOAT_EQ(v->position.z(), before.z() + 1.5f * lo[2]);
    for (int k = 0; k < d.z(); ++k)
      for (int j = 0; j < d.y(); ++j)
        for (int i = 0; i < d.x(); ++i) {
          const int oi = i + lo[0], oj = j + lo[1], ok = k + lo[2];
          const bool inside = oi >= 0 && oj >= 0 && ok >= 0 && oi < c.from.x() && oj < c.from.y() && ok < c.from.z();
          float value = -1.0f;
          v->getVoxel(vlPoint3ui(i, j, k), value);
          EXPECT_EQ(value, inside ? 1.0f + oi + 100.0f * oj + 10000.0f * ok : 0.0f) << i << " " << j << " " << k;
        }
  }
}

// Counted voxels are those above 1e-15; mean and variance divide by count + 1.
TEST(PrescreenStats, CountsAboveTinyAndDividesByOneMore) {
  const PrescreenStats st = prescreenStats(volumeOf({0.0f, 1e-16f, 2.0f, -3.0f, 4.0f}).get());
  EXPECT_EQ(st.count, 2);
  EXPECT_DOUBLE_EQ(st.mean, 2.0);                        // 6 / 3
  EXPECT_NEAR(st.sd, std::sqrt(20.0 / 3.0 - 4.0), 1e-12);
  EXPECT_DOUBLE_EQ(st.max, 4.0);
  EXPECT_EQ(countAbove(volumeOf({0.0f, 1e-16f, 2.0f, -3.0f, 4.0f}).get()), 2);

  const PrescreenStats empty = prescreenStats(volumeOf({0.0f, -1.0f}).get());
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.mean, 0.0);
  EXPECT_EQ(empty.max, -9999.0);
}

// Seven voxels of 1 and three high ones: mean 34.5 / 11; at most 2 of the 11
// may stay above factor * mean, so the factor must lift the cut past 8.3:
// 2.60 leaves three, 2.65 two.
TEST(MaskFFTFactor, FirstFactorLeavingAFifth) {
  auto v = volumeOf({1, 1, 1, 1, 1, 1, 1, 8.3f, 9.0f, 10.2f});
  const PrescreenStats st = prescreenStats(v.get());
  EXPECT_NEAR(maskFFTFactor(v.get(), st), 2.65f, 1e-4f);
  // few high voxels: the first factor already does
  auto flat = volumeOf({1, 1, 1, 1, 1, 1, 1, 1, 1, 3});
  EXPECT_NEAR(maskFFTFactor(flat.get(), prescreenStats(flat.get())), 1.05f, 1e-6f);
}

// Nothing counted (no voxel above 1e-15, some just above 0): no factor can
// lower the fraction, and the search must still end.
TEST(MaskFFTFactor, EndsWithNothingCounted) {
  auto v = volumeOf({1e-16f, 1e-16f, 0.0f});
  EXPECT_NEAR(maskFFTFactor(v.get(), prescreenStats(v.get())), 1.05f, 1e-6f);
}

// Shell numbers far beyond a thousand are remembered; negative ones are
// never scanned.
TEST(ShellFlags, GrowsOnDemand) {
  ShellFlags f;
  EXPECT_FALSE(f.scanned(0));
  f.mark(5000);
  f.mark(3);
  EXPECT_TRUE(f.scanned(5000));
  EXPECT_TRUE(f.scanned(3));
  EXPECT_FALSE(f.scanned(4999));
  EXPECT_FALSE(f.scanned(1000000));
  EXPECT_TRUE(f.scanned(-1));
}

// ceil(0.8 (2 pi rho / T)^2) points, at least one.
TEST(ShellPoints, AreaRule) {
  EXPECT_EQ(shellPoints(0.0f, 2.0f), 1);
  EXPECT_EQ(shellPoints(0.1f, 1.0f), 1);   // 0.8 * 0.395 = 0.32
  EXPECT_EQ(shellPoints(0.2f, 1.0f), 2);   // 0.8 * 1.579 = 1.26
  EXPECT_EQ(shellPoints(1.0f, 1.0f), 32);  // 0.8 * 39.48 = 31.58
  EXPECT_EQ(shellPoints(4.0f, 2.0f), 127);  // 0.8 * 157.9 = 126.3
}

// The spiral runs from the south pole (alpha pi) to the north pole (alpha 0)
// with beta 0 at both, and spreads its points over the sphere.
TEST(ShellSpiral, PoleToPoleWellSpread) {
  const int n = shellPoints(3.0f, 1.0f);
  ShellSpiral spiral(n);
  std::vector<std::array<double, 3>> points;
  for (int p = 1; p <= n; ++p) {
    float alpha = -1, beta = -1;
    spiral.next(p, &alpha, &beta);
    if (p == 1) {
      EXPECT_FLOAT_EQ(alpha, static_cast<float>(kPi));
      EXPECT_EQ(beta, 0.0f);
    }
    if (p == n) {
      EXPECT_EQ(alpha, 0.0f);
      EXPECT_EQ(beta, 0.0f);
    }
    points.push_back({std::sin(alpha) * std::cos(beta), std::sin(alpha) * std::sin(beta), std::cos(alpha)});
  }
  // n points of an even spread lie about sqrt(4 pi / n) apart
  const double spacing = std::sqrt(4 * kPi / n);
  for (std::size_t a = 0; a < points.size(); ++a)
    for (std::size_t b = a + 1; b < points.size(); ++b) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (points[a][k] - points[b][k]) * (points[a][k] - points[b][k]);
      EXPECT_GT(std::sqrt(d2), 0.4 * spacing) << a << " " << b;
    }
  ShellSpiral single(1);
  float alpha = -1, beta = -1;
  single.next(1, &alpha, &beta);
  EXPECT_EQ(alpha, 0.0f);
  EXPECT_EQ(beta, 0.0f);
}

// Each search mode, through the program without refinement, puts the
// simulated pose among its three best solutions within the lattice error:
// translations on a grid of 1.5 Å voxels (mode 0 every voxel, mode 1 shells,
// mode 3 every voxel it keeps) leave up to 1.3 Å, rotations on the bw-12
// grid about 1.6 Å at the chain's radius: under 2.5 Å in all.
struct ModeCase {
  const char* name;
  const char* options;
  const char* logLine;  // what the mode prints
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class SearchModeRun : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SearchModeRun, FindsTheSimulatedPose) {
  const ModeCase& m = GetParam();
  const fitcase::Case c(fitcase::freshDir(std::string("zlmem_mode_") + m.name), 1.5, 32, 10.0);
  const fitcase::ProgramRun r = fitcase::runProgram(c.dir, c.args(12, 10.0, std::string("-n 3 --off ") + m.options));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(m.logLine), std::string::npos) << r.out;
  EXPECT_LT(c.bestRmsd(3), 2.5) << r.out;
  std::filesystem::remove_all(c.dir);
}

INSTANTIATE_TEST_SUITE_P(
    Program, SearchModeRun,
    ::testing::Values(ModeCase{"FullFFT", "-s 0", "FULL search \n"},
                      ModeCase{"Radial", "-s 1", ">              Rho     Points   Max Corr         Time\n"},
                      ModeCase{"MaskFFT", "-s 3", "Mask FFT search \n"}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The radial search looks as far from the map's centre as the map's and the
// model's radii in voxels allow, whatever the width of the correlation's
// shells: two copies of the chain 14 voxels either side of the map's centre
// lie beyond that limit counted in shells of 3 voxels (about a third of it),
// and -s 1 --lw 3 still finds them.
TEST(RadialSearch, ReachesAsFarWhateverTheShellWidth) {
  const fitcase::fs::path dir = fitcase::freshDir("zlmem_radial_reach");
  fitcase::fs::create_directories(dir);
  const std::vector<sim::Atom> chain = sim::randomChain(40, 20261214u);
  std::ofstream(dir / "model.pdb") << sim::pdbText(chain);
  const double voxel = 1.5;
  const int n = 64;
  const sim::Vec origin{-5.0, 3.0, 7.5};
  const sim::Vec centre = sim::add(origin, {0.5 * n * voxel + 0.37, 0.5 * n * voxel - 0.81, 0.5 * n * voxel + 0.23});
  const sim::Matrix r = sim::rotation({0.3, -0.5, 0.8}, 1.1);
  const std::vector<sim::Atom> left = sim::place(chain, r, sim::add(centre, {-14 * voxel, 0.0, 0.0}));
  const std::vector<sim::Atom> right = sim::place(chain, r, sim::add(centre, {14 * voxel, 0.0, 0.0}));
  std::vector<sim::Atom> both = left;
  both.insert(both.end(), right.begin(), right.end());
  const sim::Map map = sim::simulate(both, n, voxel, origin, 10.0);
  sim::writeMrc((dir / "map.mrc").string(), map);
  char args[128];
  std::snprintf(args, sizeof args, "map.mrc model.pdb 12 %g 10 -n 3 --off -s 1 --lw 3", 0.1 * sim::maximum(map));
  const fitcase::ProgramRun run = fitcase::runProgram(dir, args);
  ASSERT_FALSE(run.signalled);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  double best = 1e9;
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "zlmEM%04d.pdb", i);
    const std::vector<sim::Vec> fitted = sim::readPdbCoordinates((dir / name).string());
    best = std::min({best, sim::rmsd(fitted, left), sim::rmsd(fitted, right)});
  }
  EXPECT_LT(best, 2.5) << run.out;
  std::filesystem::remove_all(dir);
}

// Map into map with the FFT modes: the second map is the chain simulated in
// another box at another voxel size (1.2 Å against the target's 1.5 Å), at
// the target's pose. The fitted map written for solution 1 lies on the
// target: carried onto the target's grid it correlates above 0.9 (the
// right map shifted by two voxels, 3 Å, falls to about 0.8).
class MapIntoMapMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MapIntoMapMode, FittedMapLiesOnTheTarget) {
  const ModeCase& m = GetParam();
  const fitcase::Case c(fitcase::freshDir(std::string("zlmem_map_mode_") + m.name), 1.5, 32, 10.0);
  const sim::Map second = sim::simulate(c.truth, 44, 1.2, {-8.0, 1.0, 4.0}, 10.0);
  sim::writeMrc((c.dir / "second.mrc").string(), second);
  char args[160];
  std::snprintf(args, sizeof args, "map.mrc second.mrc 12 %g 1.0 --cutoff2 %g -n 3 %s", c.cutoff,
                0.1 * sim::maximum(second), m.options);
  const fitcase::ProgramRun r = fitcase::runProgram(c.dir, args);
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(m.logLine), std::string::npos) << r.out;
  std::unique_ptr<vlVolume> target(FOPS::readFile((c.dir / "map.mrc").string().c_str(), 1.0f));
  std::unique_ptr<vlVolume> fitted(FOPS::readFile((c.dir / "zlmEM0001.mrc").string().c_str(), 1.0f));
  ASSERT_TRUE(target && fitted);
  vlVolume onTarget(target.get());
  FOPS::projectVolume(fitted.get(), &onTarget);
  EXPECT_GT(FOPS::correlation(target.get(), &onTarget), 0.9f) << r.out;
  std::filesystem::remove_all(c.dir);
}

INSTANTIATE_TEST_SUITE_P(Program, MapIntoMapMode,
                         ::testing::Values(ModeCase{"FullFFT", "-s 0", "FULL search \n"},
                                           ModeCase{"MaskFFT", "-s 3", "Mask FFT search \n"}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
