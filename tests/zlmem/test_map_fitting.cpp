// Map-into-map fitting: the second map prepared as the model, the fitted maps
// written, and whole runs of the program on maps simulated by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fwr.h"
#include "model.h"
#include "options.h"
#include "output.h"
#include "ranking.h"
#include "sim_map.h"
#include "startup.h"
#include "target.h"
#include "vlvolume.h"
#include "zlmem_test_util.h"

namespace {

namespace fs = std::filesystem;
using zlmem_test::ProgramRun;
using zlmem_test::runProgram;
using zlmem_test::TempDirTest;

// Float voxels of a volume read from a file.
const float* voxels(vlVolume* v) { return static_cast<const float*>(v->getVoxelVoidPtr(vlPoint3ui(0, 0, 0))); }

// Visits the voxels off the outermost layer, with their linear index. A
// rotated map's outermost layer may repeat its neighbour: the interpolation
// holds the value of the last cell of an axis up to its far end, and a turn
// in single precision lands a hair inside it.
template <typename Visit>
void forInterior(const vlDim& d, Visit visit) {
  for (int z = 1; z + 1 < d.z(); ++z)
    for (int y = 1; y + 1 < d.y(); ++y)
      for (int x = 1; x + 1 < d.x(); ++x) visit(x, y, z, (static_cast<std::size_t>(z) * d.y() + y) * d.x() + x);
}

// A map of n^3 voxels with value inner on the box lo..hi (voxel indices,
// inclusive) and outer on the box grown by one voxel.
sim::Map boxMap(int n, double voxel, const sim::Vec& origin, const std::array<int, 3>& lo,
                const std::array<int, 3>& hi, float inner, float outer) {
  sim::Map m{n, voxel, origin, std::vector<float>(static_cast<std::size_t>(n) * n * n, 0.0f)};
  for (int z = lo[2] - 1; z <= hi[2] + 1; ++z)
    for (int y = lo[1] - 1; y <= hi[1] + 1; ++y)
      for (int x = lo[0] - 1; x <= hi[0] + 1; ++x) {
        const bool in = x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1] && z >= lo[2] && z <= hi[2];
        m.v[(static_cast<std::size_t>(z) * n + y) * n + x] = in ? inner : outer;
      }
  return m;
}

// The steps of a run up to the search, in the process, with their log kept.
class SecondMap : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    previous_ = fs::current_path();
    fs::current_path(dir_);  // the fitted maps go to the working directory
    fillLaplacian(laplacian_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    TempDirTest::TearDown();
  }

  // parseOptions, the start-up, Step 1 and the model preparation.
  bool prepare(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"zlmem"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = 0;
    const bool ok = parseOptions(static_cast<int>(argv.size()), argv.data(), s_, status) && startRun(s_, d_) &&
                    prepareTarget(s_, laplacian_, t_) && prepareModel(s_, t_, laplacian_, 0, m_);
    log_ = ::testing::internal::GetCapturedStdout();
    log_ += ::testing::internal::GetCapturedStderr();
    return ok;
  }

  // Writes solution 0 with the given pose; its log in log_.
  bool writeSolution(float psi, float theta, float phi, float x, float y, float z) {
    float row[kSolutionRows] = {0.5f, psi, theta, phi, x, y, z, 0.0f, 0.0f, 0.0f};
    float* rows[kSolutionRows];
    for (int r = 0; r < kSolutionRows; ++r) rows[r] = &row[r];
    FinalSolutions f;
    f.list = rows;
    f.count = 1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool ok = writeMapSolution(t_, m_, f, 0);
    log_ = ::testing::internal::GetCapturedStdout();
    log_ += ::testing::internal::GetCapturedStderr();
    return ok;
  }

  // A 21^3 target holding a block, and a second map holding a 13 x 9 x 5
  // block (value 2, at voxels 3..15, 4..12, 6..10) wrapped in a shell of 0.4.
  std::vector<std::string> blockRun(const std::string& extra = "") {
    sim::writeMrc(path("target.mrc"), boxMap(21, 1.5, {-3.0, 2.0, 5.0}, {4, 4, 4}, {16, 16, 16}, 1.0f, 0.0f));
    sim::writeMrc(path("second.mrc"), boxMap(20, 1.5, kSecondOrigin, {3, 4, 6}, {15, 12, 10}, 2.0f, 0.4f));
    std::vector<std::string> args{"target.mrc", "second.mrc", "8", "0.5", "1.0", "-s", "1"};
    if (!extra.empty()) args.insert(args.end(), {"--cutoff2", extra});
    return args;
  }

  static constexpr double kVoxel = 1.5;
  const sim::Vec kSecondOrigin{10.0, -4.0, 1.5};
  fs::path previous_;
  float laplacian_[27];
  RunSettings s_;
  StartupData d_;
  TargetMap t_;
  ModelState m_;
  std::string log_;
};

struct CutCase {
  const char* name;
  const char* cutoff2;   // "" for the default
  std::array<int, 3> lo;  // the kept box, voxels of the second map
  std::array<int, 3> hi;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SecondMapCut : public SecondMap, public ::testing::WithParamInterface<CutCase> {};

// The map is cut to its density (the shell included unless --cutoff2 drops
// it), given one voxel of margin, and centred on a cube of its largest side.
TEST_P(SecondMapCut, IsCroppedPaddedAndCentredOnACube) {
  const CutCase& c = GetParam();
  ASSERT_TRUE(prepare(blockRun(c.cutoff2))) << log_;
  EXPECT_EQ(t_.vol_hi, nullptr);  // taken over by the model

  // Cropped and padded by one voxel: the kept box plus 2 per axis.
  int n[3], add[3];
  const vlDim d = m_.vol_hi->dim();
  const int dims[3] = {d.x(), d.y(), d.z()};
  for (int a = 0; a < 3; ++a) n[a] = c.hi[static_cast<std::size_t>(a)] - c.lo[static_cast<std::size_t>(a)] + 3;
  const int side = std::max({n[0], n[1], n[2]});
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(dims[a], n[a]) << a;
    add[a] = (side - n[a]) / 2;
  }
  const vlDim b = m_.vol_hi_backup->dim();
  EXPECT_EQ(b.x(), side);
  EXPECT_EQ(b.y(), side);
  EXPECT_EQ(b.z(), side);

  // World places: voxel 0 of vol_hi one voxel before the kept box, the cube
  // add voxels further; the cube holds the map at its world place.
  const float centre[3] = {m_.cx_hi, m_.cy_hi, m_.cz_hi};
  const float origin_hi[3] = {m_.origin_hi.x(), m_.origin_hi.y(), m_.origin_hi.z()};
  const float cube[3] = {m_.vol_hi_backup->position.x(), m_.vol_hi_backup->position.y(),
                         m_.vol_hi_backup->position.z()};
  const float origin_lo[3] = {t_.origin_lo.x(), t_.origin_lo.y(), t_.origin_lo.z()};
  for (int a = 0; a < 3; ++a) {
    const double lo = kSecondOrigin[static_cast<std::size_t>(a)] + (c.lo[static_cast<std::size_t>(a)] - 1) * kVoxel;
    EXPECT_NEAR(origin_hi[a], lo, 1e-4) << a;
    EXPECT_NEAR(cube[a], lo - add[a] * kVoxel, 1e-4) << a;
    EXPECT_FLOAT_EQ(centre[a], (n[a] - 1) * 0.5f) << a;  // the grid centre
    // -(centre in the world): the middle of the kept box
    const double middle =
        kSecondOrigin[static_cast<std::size_t>(a)] +
        0.5 * (c.lo[static_cast<std::size_t>(a)] + c.hi[static_cast<std::size_t>(a)]) * kVoxel;
    EXPECT_NEAR(m_.mov2[a], -middle, 1e-4) << a;
    EXPECT_EQ(m_.diff[a], static_cast<int>(-side * 0.5 * kVoxel + 0.5)) << a;
    // A fitted map's cube centre lands on its point of vol_lo.
    EXPECT_NEAR(m_.map_offset[a] + (side - 1) * 0.5 * kVoxel, origin_lo[a], 1e-4) << a;
  }
  float inner = 0.0f, wrapped = -1.0f;
  m_.vol_hi_backup->getVoxel(vlPoint3ui(static_cast<uint16_t>(add[0] + n[0] / 2),
                                        static_cast<uint16_t>(add[1] + n[1] / 2),
                                        static_cast<uint16_t>(add[2] + n[2] / 2)),
                             inner);
  m_.vol_hi_backup->getVoxel(vlPoint3ui(static_cast<uint16_t>(add[0]), static_cast<uint16_t>(add[1] + n[1] / 2),
                                        static_cast<uint16_t>(add[2] + n[2] / 2)),
                             wrapped);
  EXPECT_FLOAT_EQ(inner, 2.0f);
  EXPECT_FLOAT_EQ(wrapped, 0.0f);  // the margin

  char expected[512];
  std::snprintf(expected, sizeof expected,
                "zlmem>\nzlmem>    3DMAP    second.mrc\nzlmem>           Initial dimensions %dx%dx%d\n"
                "zlmem>\t\t    Grid Size 1.500x1.500x1.500\nzlmem>           DIM: Low pass %dx%dx%d\n"
                "zlmem>           DIM: For rotate %dx%dx%d\n",
                n[0], n[1], n[2], n[0], n[1], n[2], side, side, side);
  EXPECT_NE(log_.find(expected), std::string::npos) << log_;
  EXPECT_EQ(log_.find("Geo  center HI"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("PDB"), std::string::npos) << log_;
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondMapCut,
                         ::testing::Values(CutCase{"WholeDensity", "", {2, 3, 5}, {16, 13, 11}},
                                           CutCase{"AboveCutoff2", "1.0", {3, 4, 6}, {15, 12, 10}}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A cut above every voxel of the second map (its maximum 2) is said as the
// cut that was asked.
TEST_F(SecondMap, Cutoff2AboveTheMapIsRefusedNamingIt) {
  EXPECT_FALSE(prepare(blockRun("1000")));
  EXPECT_NE(log_.find("zlmem> ERROR: no density of the map second.mrc is left above --cutoff2 1000 (map maximum 2)\n"),
            std::string::npos)
      << log_;
  EXPECT_EQ(log_.find("crop>"), std::string::npos) << log_;
}

// --fast makes the target coarser; the second map must follow, or the two
// would be compared on different voxel sizes.
TEST_F(SecondMap, FastResamplingKeepsOneVoxelSize) {
  sim::writeMrc(path("target.mrc"), boxMap(31, 1.0, {0.0, 0.0, 0.0}, {8, 8, 8}, {22, 22, 22}, 1.0f, 0.0f));
  sim::writeMrc(path("second.mrc"), boxMap(24, 1.0, {0.0, 0.0, 0.0}, {6, 7, 8}, {16, 15, 14}, 1.0f, 0.0f));
  ASSERT_TRUE(prepare({"target.mrc", "second.mrc", "8", "0.5", "10", "-s", "1", "--fast"})) << log_;
  EXPECT_FLOAT_EQ(t_.vol_lo->units().x(), 2.0f);
  const vlUnit u = m_.vol_hi->units();
  EXPECT_FLOAT_EQ(u.x(), 2.0f);
  EXPECT_FLOAT_EQ(u.y(), 2.0f);
  EXPECT_FLOAT_EQ(u.z(), 2.0f);
}

// A second map one voxel thick cannot be resampled to the target's finer
// voxels: the run ends instead of fitting a map that is not there.
TEST_F(SecondMap, SecondMapThatCannotBeResampledIsRefused) {
  sim::writeMrc(path("target.mrc"), boxMap(21, 1.5, {0.0, 0.0, 0.0}, {4, 4, 4}, {16, 16, 16}, 1.0f, 0.0f));
  vlVolume flat(vlDim(9, 9, 1), Float, vlUnit(2.0f, 2.0f, 2.0f));
  flat.setVoxel(vlPoint3ui(4, 4, 0), 1.0f);
  ASSERT_TRUE(FOPS::writeFile(&flat, path("second.mrc").c_str(), false));
  EXPECT_FALSE(prepare({"target.mrc", "second.mrc", "8", "0.5", "1.0", "-s", "1"}));
  EXPECT_NE(log_.find("ERROR: resampling the map failed"), std::string::npos) << log_;
}

// At psi = theta = phi = 0 (a turn of 2 pi) the written map is the cube
// itself, placed so that its centre lies on the fitted point.
TEST_F(SecondMap, FittedMapAtTheIdentityIsTheCubeOnItsPoint) {
  ASSERT_TRUE(prepare(blockRun())) << log_;
  ASSERT_TRUE(writeSolution(0.0f, 0.0f, 0.0f, 4.0f, 5.0f, 6.0f)) << log_;
  EXPECT_EQ(log_, "zlm_vol_em>  1    0.00    0.00    0.00    4.00   5.00   6.00    0.500\n");
  std::unique_ptr<vlVolume> fitted(FOPS::readFile("zlmEM0001.mrc", 1.0f));
  ASSERT_NE(fitted, nullptr);
  vlVolume* cube = m_.vol_hi_backup.get();
  const vlDim d = fitted->dim(), b = cube->dim();
  ASSERT_EQ(d.x(), b.x());
  ASSERT_EQ(d.y(), b.y());
  ASSERT_EQ(d.z(), b.z());
  const float* f = voxels(fitted.get());
  const float* c = voxels(cube);
  forInterior(d,
              [&](int x, int y, int z, std::size_t i) { ASSERT_NEAR(f[i], c[i], 1e-4) << x << " " << y << " " << z; });
  const vlUnit u = t_.vol_lo->units();
  const double half = (b.x() - 1) * 0.5 * kVoxel;
  EXPECT_NEAR(fitted->position.x() + half, t_.origin_lo.x() + 4.0 * u.x(), 1e-3);
  EXPECT_NEAR(fitted->position.y() + half, t_.origin_lo.y() + 5.0 * u.y(), 1e-3);
  EXPECT_NEAR(fitted->position.z() + half, t_.origin_lo.z() + 6.0 * u.z(), 1e-3);
}

// A quarter turn about z swaps the block's extents along x and y.
TEST_F(SecondMap, FittedMapIsTurned) {
  ASSERT_TRUE(prepare(blockRun("1.0"))) << log_;
  ASSERT_TRUE(writeSolution(static_cast<float>(std::acos(-1.0) / 2), 0.0f, 0.0f, 4.0f, 5.0f, 6.0f)) << log_;
  std::unique_ptr<vlVolume> fitted(FOPS::readFile("zlmEM0001.mrc", 1.0f));
  ASSERT_NE(fitted, nullptr);
  const vlDim d = fitted->dim();
  int lo[3] = {d.x(), d.y(), d.z()}, hi[3] = {-1, -1, -1};
  const float* f = voxels(fitted.get());
  forInterior(d, [&](int x, int y, int z, std::size_t i) {
    if (f[i] < 1.0f) return;  // half the block value
    const int p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  });
  EXPECT_EQ(hi[0] - lo[0] + 1, 9);   // was 13
  EXPECT_EQ(hi[1] - lo[1] + 1, 13);  // was 9
  EXPECT_EQ(hi[2] - lo[2] + 1, 5);
}

TEST_F(SecondMap, UnwritableFittedMapIsReported) {
  ASSERT_TRUE(prepare(blockRun())) << log_;
  fs::create_directories("zlmEM0001.mrc");  // a directory in the way
  EXPECT_FALSE(writeSolution(0.0f, 0.0f, 0.0f, 4.0f, 5.0f, 6.0f));
  EXPECT_NE(log_.find("zlmEM0001.mrc cannot be written"), std::string::npos) << log_;
}

// Trilinear value of a volume at a world point; 0 outside its box.
double sampleAt(vlVolume* v, const sim::Vec& w) {
  const vlDim d = v->dim();
  const vlUnit u = v->units();
  const int n[3] = {d.x(), d.y(), d.z()};
  const double g[3] = {(w[0] - v->position.x()) / u.x(), (w[1] - v->position.y()) / u.y(),
                       (w[2] - v->position.z()) / u.z()};
  int i0[3];
  double f[3];
  for (int a = 0; a < 3; ++a) {
    if (g[a] < 0.0 || g[a] > n[a] - 1) return 0.0;
    i0[a] = std::min(static_cast<int>(g[a]), n[a] - 2);
    f[a] = g[a] - i0[a];
  }
  const float* p = voxels(v);
  double value = 0.0;
  for (int c = 0; c < 8; ++c) {
    const int o[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
    double weight = 1.0;
    for (int a = 0; a < 3; ++a) weight *= o[a] ? f[a] : 1.0 - f[a];
    value += weight * p[(static_cast<std::size_t>(i0[2] + o[2]) * n[1] + i0[1] + o[1]) * n[0] + i0[0] + o[0]];
  }
  return value;
}

// Pearson correlation over the voxels of a; value(i, world point) gives b.
template <typename Other>
double correlation(const sim::Map& a, Other value) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  std::size_t i = 0;
  for (int z = 0; z < a.n; ++z)
    for (int y = 0; y < a.n; ++y)
      for (int x = 0; x < a.n; ++x, ++i) {
        const double va = a.v[i];
        const double vb = value(i, a.at(x, y, z));
        sa += va;
        sb += vb;
        saa += va * va;
        sbb += vb * vb;
        sab += va * vb;
      }
  const double count = static_cast<double>(i);
  return (sab - sa * sb / count) / std::sqrt((saa - sa * sa / count) * (sbb - sb * sb / count));
}

// Three numbers after the first occurrence of head at or after from; false when absent.
bool numbersAfter(const std::string& text, const std::string& head, const char* format, float* v,
                  std::size_t from = 0) {
  const std::size_t at = text.find(head, from);
  return at != std::string::npos && std::sscanf(text.c_str() + at + head.size(), format, &v[0], &v[1], &v[2]) == 3;
}

// A run: the target and second map voxel sizes, the fifth argument (the
// second map's cutoff, which --fast reads as the resolution) and options.
struct FitCase {
  const char* name;
  double targetVoxel, secondVoxel;
  const char* fifth;
  const char* options;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// A 40-residue chain simulated at resolution 10 A at two poses: in the
// second map and, turned and shifted off the grid, in the target map.
class MapIntoMap : public TempDirTest, public ::testing::WithParamInterface<FitCase> {
 protected:
  static constexpr double kResolution = 10.0;
  const sim::Matrix rotA_ = sim::rotation({1.0, 0.2, -0.4}, 0.7);
  const sim::Matrix rotB_ = sim::rotation({0.3, -0.5, 0.8}, 1.1);
  const sim::Vec originA_{4.0, -2.5, 1.0};
  const sim::Vec originB_{-5.0, 3.0, 7.5};
  const sim::Vec centreA_ = sim::add(originA_, {26.3, 25.9, 26.6});
  const sim::Vec centreB_ = sim::add(originB_, {26.8, 25.3, 26.7});
  const std::vector<sim::Atom> chain_ = sim::randomChain(40, 20261214u);
  sim::Map target_;

  // Writes "target.mrc" and "second.mrc", boxes of about 52 A, and gives the
  // arguments of the run (both maps cut at a tenth of their maximum).
  std::string makeMaps(const FitCase& c) {
    const int nA = static_cast<int>(52.0 / c.secondVoxel), nB = static_cast<int>(52.0 / c.targetVoxel);
    const sim::Map second =
        sim::simulate(sim::place(chain_, rotA_, centreA_), nA, c.secondVoxel, originA_, kResolution);
    target_ = sim::simulate(sim::place(chain_, rotB_, centreB_), nB, c.targetVoxel, originB_, kResolution);
    sim::writeMrc(path("second.mrc"), second);
    sim::writeMrc(path("target.mrc"), target_);
    char args[160];
    std::snprintf(args, sizeof args, "target.mrc second.mrc 12 %g %s --cutoff2 %g -n 3 -o fit ",
                  0.1 * sim::maximum(target_), c.fifth, 0.1 * sim::maximum(second));
    return args + std::string(c.options);
  }

  // The target map simulated with the chain turned further by angle about
  // axis (about its centre) and shifted.
  sim::Map perturbed(const sim::Vec& axis, double degrees, const sim::Vec& shift) const {
    const sim::Matrix e = sim::rotation(axis, degrees * std::acos(-1.0) / 180.0);
    sim::Matrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = e[i][0] * rotB_[0][j] + e[i][1] * rotB_[1][j] + e[i][2] * rotB_[2][j];
    return sim::simulate(sim::place(chain_, r, sim::add(centreB_, shift)), target_.n, target_.voxel, target_.origin,
                         kResolution);
  }

  double correlationWith(const sim::Map& other) const {
    return correlation(target_, [&](std::size_t i, const sim::Vec&) { return other.v[i]; });
  }

  // Where a point of the second map lies in the target: rotB rotA^T (p - centreA) + centreB.
  sim::Vec toTarget(const sim::Vec& p) const {
    const sim::Vec d = sim::sub(p, centreA_);
    sim::Vec local{0.0, 0.0, 0.0};
    for (int j = 0; j < 3; ++j) local[j] = rotA_[0][j] * d[0] + rotA_[1][j] * d[1] + rotA_[2][j] * d[2];
    return sim::add(centreB_,
                    sim::Vec{sim::dot(rotB_[0], local), sim::dot(rotB_[1], local), sim::dot(rotB_[2], local)});
  }
};

TEST_P(MapIntoMap, RecoversThePoseAndWritesAMapOnTheTarget) {
  const FitCase& c = GetParam();
  const ProgramRun r = runProgram(dir_, makeMaps(c));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* name : {"zlmEM0001.mrc", "zlmEM0002.mrc", "zlmEM0003.mrc"})
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_FALSE(fs::exists(dir_ / "zlmEM0004.mrc"));
  EXPECT_FALSE(fs::exists(dir_ / "fit0001.mrc"));  // the maps never take the base name
  // The closing line names the files as written, not the base name.
  EXPECT_NE(r.out.find("zlmem>\nzlmem>         Saved in zlmEM[1-3] mrc files\n"), std::string::npos) << r.out;

  // Position: the second map's centre (minus the "Center PDB" shift) carried
  // into the target, against the table's voxel of the prepared target map
  // (its voxel size, final origin and translational step from the log).
  // Translations on every step-th voxel leave up to half a step per axis;
  // 0.5 A more for the interpolated maps.
  float shift[3], origin[3], grid[3], row[7], tsampling = 0.0f;
  ASSERT_TRUE(numbersAfter(r.out, "Center PDB  at", "%f %f %f", shift)) << r.out;
  const std::size_t sampling = r.out.find("Trans: ", r.out.find("Sampling  ->"));
  ASSERT_TRUE(sampling != std::string::npos && std::sscanf(r.out.c_str() + sampling, "Trans: %f", &tsampling) == 1);
  ASSERT_TRUE(numbersAfter(r.out, "zlmem>           Origin ", "%fx%fx%f", origin)) << r.out;
  ASSERT_TRUE(numbersAfter(r.out, "Grid Size ", "%fx%fx%f", grid)) << r.out;
  const std::size_t at = r.out.find("zlm_vol_em>  1 ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at + 14, "%f %f %f %f %f %f %f", &row[0], &row[1], &row[2], &row[3],
                        &row[4], &row[5], &row[6]),
            7);
  const sim::Vec expected = toTarget(sim::Vec{-shift[0], -shift[1], -shift[2]});
  const sim::Vec found{origin[0] + row[3] * grid[0], origin[1] + row[4] * grid[1], origin[2] + row[5] * grid[2]};
  EXPECT_LT(sim::norm(sim::sub(found, expected)), std::sqrt(3.0) * 0.5 * tsampling * grid[0] + 0.5);

  // Overlap: the written map against the target over the target's grid. The
  // bound is the correlation of the target with itself simulated at a worst
  // pose the lattice leaves (half a step per axis as above, a turn of 10
  // degrees on the bw-12 grid), less 0.01 for the three interpolations of the
  // written map; a turn of 20 degrees already falls below it.
  std::unique_ptr<vlVolume> fitted(FOPS::readFile(path("zlmEM0001.mrc").c_str(), 1.0f));
  ASSERT_NE(fitted, nullptr);
  const double written =
      correlation(target_, [&](std::size_t, const sim::Vec& w) { return sampleAt(fitted.get(), w); });
  const double half = 0.5 * tsampling * grid[0];
  const double bound = correlationWith(perturbed({1.0, 1.0, -1.0}, 10.0, {half, half, half})) - 0.01;
  EXPECT_LT(correlationWith(perturbed({0.0, 1.0, 1.0}, 20.0, {0.0, 0.0, 0.0})), bound);
  EXPECT_GT(written, bound);
}

// A map and its copy on grids of the same x voxel size that differ along y
// or z: the copy comes back at the identity.
struct CopyCase {
  const char* name;
  sim::Vec targetScale;  // voxel sizes relative to kVoxel
  sim::Vec copyScale;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class MapCopy : public TempDirTest, public ::testing::WithParamInterface<CopyCase> {
 protected:
  static constexpr double kVoxel = 1.25;  // n times it is exact: the x sizes read back equal
  static constexpr double kResolution = 8.0;
  const sim::Vec origin_{-3.0, 4.0, 2.5};

  // An L: a rod of 41 A along the body diagonal, whose apparent direction a
  // stretched axis turns, and an arm of 15 A that breaks its symmetry.
  static std::vector<sim::Atom> lShape(const sim::Vec& start) {
    std::vector<sim::Atom> atoms;
    const sim::Vec rod = sim::unit({1.0, 1.0, 1.0}), arm = sim::unit({1.0, -1.0, 0.0});
    for (int k = 0; k <= 27; ++k) atoms.push_back({" CA ", 'C', k + 1, sim::add(start, sim::scale(rod, 1.5 * k))});
    for (int k = 1; k <= 10; ++k) atoms.push_back({" CA ", 'C', 28 + k, sim::add(start, sim::scale(arm, 1.5 * k))});
    return atoms;
  }

  sim::Map map(const sim::Vec& scale) const {
    const int n = static_cast<int>(52.0 / (kVoxel * std::min({scale[0], scale[1], scale[2]})));
    return sim::simulate(lShape(sim::add(origin_, {13.0, 13.0, 13.0})), n, kVoxel, origin_, kResolution, scale);
  }
};

// The angle (degrees) of the z-x-z rotation by psi, theta, phi (degrees):
// its trace is cos theta + cos(psi + phi) (1 + cos theta).
double turnDegrees(double psi, double theta, double phi) {
  const double r = std::acos(-1.0) / 180.0;
  const double trace = std::cos(theta * r) + std::cos((psi + phi) * r) * (1.0 + std::cos(theta * r));
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) / r;
}

TEST_P(MapCopy, ComesBackAtTheIdentity) {
  const sim::Map target = map(GetParam().targetScale), copy = map(GetParam().copyScale);
  ASSERT_TRUE(sim::writeMrc(path("target.mrc"), target));
  ASSERT_TRUE(sim::writeMrc(path("copy.mrc"), copy));
  char args[160];
  std::snprintf(args, sizeof args, "target.mrc copy.mrc 16 %g %g -n 1 -t 1", 0.1 * sim::maximum(target),
                0.1 * sim::maximum(copy));
  const ProgramRun r = runProgram(dir_, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::size_t at = r.out.find("zlm_vol_em>  1 ");
  ASSERT_NE(at, std::string::npos) << r.out;
  float row[3];
  ASSERT_EQ(std::sscanf(r.out.c_str() + at + 14, "%f %f %f", &row[0], &row[1], &row[2]), 3) << r.out;
  // Well within the 11.25-degree step of the rotation grid.
  EXPECT_LT(turnDegrees(row[0], row[1], row[2]), 8.0) << r.out;
  // The written copy lies on the target.
  std::unique_ptr<vlVolume> fitted(FOPS::readFile(path("zlmEM0001.mrc").c_str(), 1.0f));
  ASSERT_NE(fitted, nullptr);
  EXPECT_GT(correlation(target, [&](std::size_t, const sim::Vec& w) { return sampleAt(fitted.get(), w); }), 0.9);
}

INSTANTIATE_TEST_SUITE_P(Grids, MapCopy,
                         ::testing::Values(CopyCase{"CopyCoarserAlongY", {1, 1, 1}, {1, 2, 1}},
                                           CopyCase{"TargetCoarserAlongZ", {1, 1, 2}, {1, 1, 1}}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Runs, MapIntoMap,
    ::testing::Values(FitCase{"SecondMapResampled", 1.2, 1.5, "1.0", ""},
                      FitCase{"TargetResampledRadialSearch", 1.5, 1.2, "1.0", "-s 1"},
                      FitCase{"LaplacianFilter", 1.2, 1.5, "1.0", "-f 1"},
                      FitCase{"FastResampling", 1.2, 1.5, "10", "--fast -t 1"},
                      FitCase{"FullFftSearch", 1.2, 1.5, "1.0", "-s 0"},
                      FitCase{"MaskFftSearch", 1.2, 1.5, "1.0", "-s 3"}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
