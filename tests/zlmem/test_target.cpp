#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "fmat.h"
#include "fwr.h"
#include "memory.h"
#include "startup.h"
#include "target.h"
#include "zlmem_test_util.h"

namespace {

using zlmem_test::TempDirTest;

// The driver's Laplacian kernel.
struct Laplacian {
  float cells[27];
  Laplacian() { fillLaplacian(cells); }
};

using Density = std::function<float(int, int, int)>;

struct MapSpec {
  int nx, ny, nz;
  vlUnit units;
  vlPoint3f position;
  Density density;
};

std::unique_ptr<vlVolume> makeMap(const MapSpec& m) {
  auto v = std::make_unique<vlVolume>(vlDim(m.nx, m.ny, m.nz), Float, m.units);
  v->setPosition(m.position);
  for (int z = 0; z < m.nz; ++z)
    for (int y = 0; y < m.ny; ++y)
      for (int x = 0; x < m.nx; ++x) v->setVoxel(vlPoint3ui(x, y, z), m.density(x, y, z));
  return v;
}

// A solid ball of the given radius (voxels) around (cx, cy, cz), density 1.
Density ball(float cx, float cy, float cz, float radius) {
  return [=](int x, int y, int z) {
    const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
    return d2 <= radius * radius ? 1.0f : 0.0f;
  };
}

float voxel(vlVolume* v, int x, int y, int z) {
  float value = 0.0f;
  v->getVoxel(vlPoint3ui(x, y, z), value);
  return value;
}

class TargetPreparation : public TempDirTest {
 protected:
  std::string writeMap(const std::string& name, const MapSpec& m) {
    std::unique_ptr<vlVolume> v = makeMap(m);
    EXPECT_TRUE(FOPS::writeFile(v.get(), path(name).c_str(), false));
    return path(name);
  }

  // Settings of a plain structure run on the given map.
  RunSettings settings(const std::string& map) {
    RunSettings s;
    s.file_map = map;
    s.file_pdb = "m.pdb";
    s.file_pdb_list = {"m.pdb"};
    s.bw = 16;
    s.cutoff = 0.5f;
    s.resolution = 10.0f;
    s.Filter_mode = 0;
    s.Search_mode = 1;
    s.Tsampling = -999.0f;
    s.dist_cut_rot = 2.0f;
    s.dist_cut_trans = 3.0f;
    s.rho_width = 1.0f;
    return s;
  }

  bool prepare(RunSettings& s, TargetMap& t) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool ok = prepareTarget(s, kernel_.cells, t);
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    return ok;
  }

  bool logged(const std::string& line) const { return out_.find(line) != std::string::npos; }

  Laplacian kernel_;
  std::string out_;
  std::string err_;
};

// A box of density from (3, 4, 5) to (10, 12, 9) inside a 20 x 22 x 24 map of
// 1.5 A voxels at (-10, 2, 7): the cut keeps x 3..9 (7, odd), y 4..12 (9), z 5..9 (5).
MapSpec boxMap() {
  return {20, 22, 24, vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(-10.0f, 2.0f, 7.0f), [](int x, int y, int z) {
            const bool inside = x >= 3 && x <= 10 && y >= 4 && y <= 12 && z >= 5 && z <= 9;
            return inside ? 0.75f + 0.01f * x : 0.2f;
          }};
}

TEST_F(TargetPreparation, CropsToTheDensityWithOneVoxelMargin) {
  RunSettings s = settings(writeMap("box.mrc", boxMap()));
  TargetMap t;
  ASSERT_TRUE(prepare(s, t)) << err_;
  const vlDim d = t.vol_lo->dim();
  EXPECT_EQ(d.x(), 9);
  EXPECT_EQ(d.y(), 11);
  EXPECT_EQ(d.z(), 7);
  // Voxel 0 of the result is voxel (2, 3, 4) of the input.
  EXPECT_FLOAT_EQ(t.origin_lo.x(), -10.0f + 2 * 1.5f);
  EXPECT_FLOAT_EQ(t.origin_lo.y(), 2.0f + 3 * 1.5f);
  EXPECT_FLOAT_EQ(t.origin_lo.z(), 7.0f + 4 * 1.5f);
  // Below the cutoff is 0; the margin is 0; the density is kept as it was.
  EXPECT_FLOAT_EQ(voxel(t.vol_lo.get(), 0, 5, 3), 0.0f);
  EXPECT_FLOAT_EQ(voxel(t.vol_lo.get(), 1, 1, 1), 0.75f + 0.03f);
  EXPECT_FLOAT_EQ(voxel(t.vol_lo.get(), 7, 9, 5), 0.75f + 0.09f);
  EXPECT_FLOAT_EQ(t.cx_lo, 4.0f);
  EXPECT_FLOAT_EQ(t.cy_lo, 5.0f);
  EXPECT_FLOAT_EQ(t.cz_lo, 3.0f);
  EXPECT_EQ(t.shells, static_cast<int>(std::ceil(0.5 * std::sqrt(81.0 + 121.0 + 49.0))));
  EXPECT_EQ(t.bw_initial_sampling, 128);
  // No mask search: no surface grid.
  EXPECT_FALSE(t.grid);
  // The unfiltered copies are identical to the map.
  for (vlVolume* copy : {t.vol_lo_backup.get(), t.vol_lo_backup_nofast.get()}) {
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->dim().x(), 9);
    EXPECT_FLOAT_EQ(copy->position.x(), t.origin_lo.x());
    EXPECT_FLOAT_EQ(voxel(copy, 4, 5, 3), voxel(t.vol_lo.get(), 4, 5, 3));
  }

  EXPECT_TRUE(logged("zlmem>\nzlmem>\nzlmem> Step 1: Processing EM-map & pdb...\nzlmem>\nzlmem>    3DMAP  " +
                     s.file_map + "\n"));
  EXPECT_TRUE(logged("zlmem>           Resolution 10.000000 cutoff 0.500000\n"));
  EXPECT_TRUE(logged("zlmem>           Initial dimensions 20x22x24\n"));
  EXPECT_TRUE(logged("zlmem>\t\t    Grid Size 1.500x1.500x1.500\n"));
  EXPECT_TRUE(logged("zlmem>           Origin  -7.000000x6.500000x13.000000\n"));
  EXPECT_TRUE(logged("zlmem>           Mass center  4.000x5.000x3.000\n"));
  EXPECT_TRUE(logged("zlmem>           Shift to center  0.000x0.000x0.000\n"));
  EXPECT_TRUE(std::regex_search(out_, std::regex("zlmem>           Radii E +[0-9]+ +[0-9]+ I +[0-9]+ +[0-9]+ Z +[0-9]+ +[0-9]+\n")));
  EXPECT_TRUE(logged("zlmem>           Final dimensions 9x11x7  voxels 693\n"));
  EXPECT_TRUE(logged("zlmem>           Origin -7.000000x6.500000x13.000000 \n"));
  EXPECT_TRUE(logged("zlmem>           Sampling  -> Rot: 11.250\xc2\xba (bw=16)  Trans: 2.000 voxels (3.00 A) \n"));
  EXPECT_TRUE(logged(
      "zlmem>           Thresholds-> Rot: 22.500\xc2\xba (2.00 x 180/bw)  Trans: 4.500 A (3.00 x voxel size) \n"));
  EXPECT_FLOAT_EQ(s.dist_cut_rot, 22.5f);
  EXPECT_EQ(err_, "");
}

TEST_F(TargetPreparation, CutoffAboveTheMaximumIsRefused) {
  RunSettings s = settings(writeMap("box.mrc", boxMap()));
  s.cutoff = 2.0f;
  TargetMap t;
  EXPECT_FALSE(prepare(s, t));
  EXPECT_NE(err_.find("zlmem> ERROR: no density of " + s.file_map + " is left above the cutoff 2.000000 (map maximum 0.850000)"),
            std::string::npos)
      << err_;
  EXPECT_EQ(out_.find("Final dimensions"), std::string::npos);
}

TEST_F(TargetPreparation, MapWithoutPositiveDensityIsRefused) {
  RunSettings s = settings(writeMap("neg.mrc", {9, 9, 9, vlUnit(1, 1, 1), vlPoint3f(0, 0, 0),
                                                [](int, int, int) { return -1.0f; }}));
  s.cutoff = -5.0f;
  TargetMap t;
  EXPECT_FALSE(prepare(s, t));
  // Every voxel lies above the cutoff: what is missing is positive density.
  EXPECT_NE(err_.find("zlmem> ERROR: the map " + s.file_map + " holds no positive density (map maximum -1.000000): "
                      "only density above 0 is fitted; a map of inverted contrast (density negative) must be "
                      "inverted first\n"),
            std::string::npos)
      << err_;
  EXPECT_EQ(err_.find("cutoff"), std::string::npos) << err_;
}

struct StepCase {
  float t;
  int mode;
  float step;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << "-t " << c.t << " -s " << c.mode; }

class TranslationalStep : public TargetPreparation, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TranslationalStep, DefaultsAndMaskFftOverride) {
  const StepCase c = GetParam();
  RunSettings s = settings(writeMap("box.mrc", boxMap()));
  s.Tsampling = c.t;
  s.Search_mode = c.mode;
  TargetMap t;
  ASSERT_TRUE(prepare(s, t)) << err_;
  EXPECT_FLOAT_EQ(s.Tsampling, c.step);
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslationalStep,
                         ::testing::Values(StepCase{-999.0f, 1, 2.0f}, StepCase{0.0f, 0, 2.0f},
                                           StepCase{-3.0f, 1, 2.0f}, StepCase{1.5f, 1, 1.5f},
                                           StepCase{3.0f, 3, 1.0f}, StepCase{-1.0f, 3, 1.0f}));

TEST_F(TargetPreparation, LaplacianKeepsBoxAndOriginAndFiltersValues) {
  const std::string map = writeMap("ball.mrc", {21, 21, 21, vlUnit(1, 1, 1), vlPoint3f(3, 4, 5),
                                                [](int x, int y, int z) {
                                                  return ball(10, 10, 10, 6)(x, y, z) * (1.0f + 0.1f * x);
                                                }});
  RunSettings plain = settings(map);
  RunSettings lap = settings(map);
  lap.Filter_mode = 1;
  TargetMap p;
  TargetMap l;
  ASSERT_TRUE(prepare(plain, p)) << err_;
  ASSERT_TRUE(prepare(lap, l)) << err_;
  const vlDim d = p.vol_lo->dim();
  ASSERT_EQ(l.vol_lo->dim().x(), d.x());
  ASSERT_EQ(l.vol_lo->dim().y(), d.y());
  ASSERT_EQ(l.vol_lo->dim().z(), d.z());
  EXPECT_FLOAT_EQ(l.vol_lo->position.x(), p.origin_lo.x());
  EXPECT_FLOAT_EQ(l.vol_lo->position.z(), p.origin_lo.z());
  EXPECT_FLOAT_EQ(l.origin_lo.y(), p.origin_lo.y());
  // Filtered value = -0.5 v + (sum of the six face neighbours) / 12, on the unfiltered map.
  vlVolume* u = p.vol_lo.get();
  for (int x = 1; x + 1 < d.x(); x += 3)
    for (int y = 1; y + 1 < d.y(); y += 2)
      for (int z = 1; z + 1 < d.z(); z += 2) {
        const float expected = -0.5f * voxel(u, x, y, z) +
                               (voxel(u, x - 1, y, z) + voxel(u, x + 1, y, z) + voxel(u, x, y - 1, z) +
                                voxel(u, x, y + 1, z) + voxel(u, x, y, z - 1) + voxel(u, x, y, z + 1)) /
                                   12.0f;
        ASSERT_NEAR(voxel(l.vol_lo.get(), x, y, z), expected, 1e-6f) << x << " " << y << " " << z;
      }
  // The backup keeps the unfiltered map.
  EXPECT_FLOAT_EQ(voxel(l.vol_lo_backup.get(), 8, 8, 8), voxel(u, 8, 8, 8));
}

struct FastCase {
  float voxelSize;
  float resolution;
  float expected;  // 0: not resampled
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.voxelSize << " A voxels, resolution " << c.resolution; }

class FastResampling : public TargetPreparation, public ::testing::WithParamInterface<FastCase> {};

TEST_P(FastResampling, FifthOfTheResolutionRoundedUpToATenthAtMostThree) {
  const FastCase c = GetParam();
  RunSettings s = settings(writeMap("ball.mrc", {41, 41, 41, vlUnit(c.voxelSize, c.voxelSize, c.voxelSize),
                                                 vlPoint3f(0, 0, 0), ball(20, 20, 20, 15)}));
  s.goFast = true;
  s.resolution = c.resolution;
  TargetMap t;
  ASSERT_TRUE(prepare(s, t)) << err_;
  const float expected = c.expected > 0 ? c.expected : c.voxelSize;
  EXPECT_FLOAT_EQ(t.vol_lo->units().x(), expected);
  EXPECT_FLOAT_EQ(t.vol_lo->units().z(), expected);
  // The copy for the refinement keeps the fine grid.
  EXPECT_FLOAT_EQ(t.vol_lo_backup_nofast->units().x(), c.voxelSize);
  EXPECT_FLOAT_EQ(t.vol_lo_backup->units().x(), expected);
  char line[128];
  std::snprintf(line, sizeof line, "zlmem>\t\t    Voxel size %.3fx interpolate to %.3fx\n", c.voxelSize, expected);
  EXPECT_EQ(logged(line), c.expected > 0) << out_;
  EXPECT_EQ(logged("New dimensions"), c.expected > 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastResampling,
                         ::testing::Values(FastCase{1.0f, 10.0f, 2.0f}, FastCase{1.0f, 8.0f, 1.6f},
                                           FastCase{1.0f, 12.0f, 2.5f}, FastCase{1.0f, 6.0f, 1.3f},
                                           FastCase{1.0f, 20.0f, 3.0f}, FastCase{3.0f, 40.0f, 0.0f},
                                           // Voxel not below a quarter of the resolution: kept.
                                           FastCase{1.0f, 4.0f, 0.0f},
                                           // A fifth of the resolution not above the voxel: kept.
                                           FastCase{1.742f, 8.0f, 0.0f}, FastCase{1.5f, 7.5f, 0.0f}));

// --fast never makes the search finer: the map is searched as it is, and the
// log says why.
TEST_F(TargetPreparation, FastKeepsAMapNotFinerThanAFifthOfTheResolution) {
  RunSettings s = settings(writeMap("ball.mrc", {41, 41, 41, vlUnit(1.742f, 1.742f, 1.742f), vlPoint3f(0, 0, 0),
                                                 ball(20, 20, 20, 15)}));
  s.goFast = true;
  s.resolution = 8.0f;
  TargetMap t;
  ASSERT_TRUE(prepare(s, t)) << err_;
  EXPECT_TRUE(logged("zlmem>\t\t    Voxel size 1.742x kept: 1.600x would not be coarser\n")) << out_;
  EXPECT_FALSE(logged("interpolate to"));
  for (float g : t.toInputGrid) EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(duplicateLimit(t, true), t.vol_lo->units().x());
}

TEST_F(TargetPreparation, FastResamplingThatLeavesNoMapIsRefused) {
  // One dense voxel: 3 voxels after the crop and margin, 1 at 3 A.
  RunSettings s = settings(writeMap("dot.mrc", {9, 9, 9, vlUnit(1, 1, 1), vlPoint3f(0, 0, 0),
                                                [](int x, int y, int z) { return x == 4 && y == 4 && z == 4 ? 1.0f : 0.0f; }}));
  s.goFast = true;
  s.resolution = 20.0f;
  TargetMap t;
  EXPECT_FALSE(prepare(s, t));
  EXPECT_NE(err_.find("zlmem> ERROR: resampling the map failed"), std::string::npos) << err_;
}

// Structure fitting on voxels that differ between axes: the map is taken on
// cubic voxels of its finest size, as if given so (the copy the refinement
// scores on included; --fast coarsens from there), and its density stays in
// its world place. Sizes equal to within rounding count as cubic.
struct CubicCase {
  const char* name;
  vlUnit given;
  bool fast;
  vlUnit searched;   // voxel sizes of the search
  float kept;        // voxel size of the copy at the input voxels
  const char* line;  // logged, or ""
};

void PrintTo(const CubicCase& c, std::ostream* os) { *os << c.name; }

class CubicVoxels : public TargetPreparation, public ::testing::WithParamInterface<CubicCase> {};

TEST_P(CubicVoxels, StructureFitTakesTheMapOnCubicVoxels) {
  const CubicCase& c = GetParam();
  const vlUnit u = c.given;
  // A ball of radius 9 A around (20, 18, 21) A.
  RunSettings s = settings(writeMap("ball.mrc", {41, 41, 41, u, vlPoint3f(-1.0f, 2.0f, 3.0f), [u](int x, int y, int z) {
                                                   const float dx = x * u.x() - 21.0f, dy = y * u.y() - 16.0f,
                                                               dz = z * u.z() - 18.0f;
                                                   return dx * dx + dy * dy + dz * dz <= 81.0f ? 1.0f : 0.0f;
                                                 }}));
  s.goFast = c.fast;
  s.resolution = 10.0f;
  TargetMap t;
  ASSERT_TRUE(prepare(s, t)) << err_;
  const vlUnit searched = t.vol_lo->units(), kept = t.vol_lo_backup_nofast->units();
  EXPECT_FLOAT_EQ(searched.x(), c.searched.x());
  EXPECT_FLOAT_EQ(searched.y(), c.searched.y());
  EXPECT_FLOAT_EQ(searched.z(), c.searched.z());
  EXPECT_FLOAT_EQ(kept.x(), c.kept);
  EXPECT_FLOAT_EQ(kept.y(), c.kept);
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(t.toInputGrid[a], c.searched.x() / c.kept) << a;
  EXPECT_EQ(logged("is not cubic"), std::string(c.line).find("is not cubic") != std::string::npos) << out_;
  EXPECT_TRUE(logged(c.line)) << out_;
  vlPoint3f at;
  t.vol_lo->getPosition(&at);
  float centre[3];
  FOPS::center_masses(t.vol_lo.get(), &centre[0], &centre[1], &centre[2]);
  EXPECT_NEAR(centre[0] * searched.x() + at.x(), 20.0f, 0.3f);
  EXPECT_NEAR(centre[1] * searched.y() + at.y(), 18.0f, 0.3f);
  EXPECT_NEAR(centre[2] * searched.z() + at.z(), 21.0f, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CubicVoxels,
    ::testing::Values(
        CubicCase{"XTwiceTheOthers", vlUnit(2.0f, 1.0f, 1.0f), false, vlUnit(1.0f, 1.0f, 1.0f), 1.0f,
                  "zlmem>\t\t    Voxel size 2.000x1.000x1.000 is not cubic: interpolate to 1.000x1.000x1.000\n"
                  "zlmem>           New dimensions "},
        CubicCase{"ZCoarsest", vlUnit(1.5f, 1.5f, 3.0f), false, vlUnit(1.5f, 1.5f, 1.5f), 1.5f,
                  "Voxel size 1.500x1.500x3.000 is not cubic: interpolate to 1.500x1.500x1.500\n"},
        CubicCase{"YFinest", vlUnit(1.2f, 0.8f, 1.0f), false, vlUnit(0.8f, 0.8f, 0.8f), 0.8f,
                  "Voxel size 1.200x0.800x1.000 is not cubic: interpolate to 0.800x0.800x0.800\n"},
        CubicCase{"CubicToRounding", vlUnit(1.5f, 1.5f, 1.50001f), false, vlUnit(1.5f, 1.5f, 1.50001f), 1.5f, ""},
        CubicCase{"FastFromTheCubicMap", vlUnit(2.0f, 1.0f, 1.0f), true, vlUnit(2.0f, 2.0f, 2.0f), 1.0f,
                  "is not cubic: interpolate to 1.000x1.000x1.000\nzlmem>           New dimensions 21x19x19\n"
                  "zlmem>\t\t    Voxel size 1.000x interpolate to 2.000x\n"}),
    [](const ::testing::TestParamInfo<CubicCase>& info) { return std::string(info.param.name); });

struct PairCase {
  vlUnit target;
  vlUnit second;
  vlUnit after;     // the voxel sizes both maps share
  bool targetKept;  // the target is not resampled
};

void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.target.x() << "x" << c.target.y() << "x" << c.target.z() << " A and " << c.second.x() << "x"
      << c.second.y() << "x" << c.second.z() << " A";
}

class MapFitting : public TargetPreparation, public ::testing::WithParamInterface<PairCase> {};

TEST_P(MapFitting, TheCoarserMapTakesTheFinerVoxels) {
  const PairCase c = GetParam();
  RunSettings s = settings(writeMap("a.mrc", {31, 31, 31, c.target, vlPoint3f(0, 0, 0), ball(15, 15, 15, 9)}));
  s.pdb_option = false;
  s.file_pdb = writeMap("b.mrc", {25, 25, 25, c.second, vlPoint3f(0, 0, 0), ball(12, 12, 12, 7)});
  s.file_pdb_list = {s.file_pdb};
  TargetMap t;
  ASSERT_TRUE(prepare(s, t)) << err_;
  EXPECT_TRUE(logged("zlmem> Step 1: Processing EM-map & EM-map...\nzlmem>\n"));
  EXPECT_FALSE(logged("3DMAP"));
  ASSERT_TRUE(t.vol_hi != nullptr);
  const vlUnit lo = t.vol_lo->units(), hi = t.vol_hi->units();
  EXPECT_EQ(lo.x(), c.after.x());
  EXPECT_EQ(lo.y(), c.after.y());
  EXPECT_EQ(lo.z(), c.after.z());
  EXPECT_EQ(hi.x(), c.after.x());
  EXPECT_EQ(hi.y(), c.after.y());
  EXPECT_EQ(hi.z(), c.after.z());
  EXPECT_EQ(logged("Initial dimensions 31x31x31\n"), c.targetKept) << out_;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapFitting,
    ::testing::Values(PairCase{vlUnit(2, 2, 2), vlUnit(1.5f, 1.5f, 1.5f), vlUnit(1.5f, 1.5f, 1.5f), false},
                      PairCase{vlUnit(1.5f, 1.5f, 1.5f), vlUnit(2, 2, 2), vlUnit(1.5f, 1.5f, 1.5f), true},
                      // The x sizes decide, whatever y and z say.
                      PairCase{vlUnit(1.5f, 1, 1), vlUnit(1.25f, 2, 2), vlUnit(1.25f, 2, 2), false},
                      // Equal x sizes: y decides, then z.
                      PairCase{vlUnit(1.5f, 1.5f, 1.5f), vlUnit(1.5f, 2, 1), vlUnit(1.5f, 1.5f, 1.5f), true},
                      PairCase{vlUnit(1.5f, 1.5f, 2), vlUnit(1.5f, 1.5f, 1.25f), vlUnit(1.5f, 1.5f, 1.25f), false},
                      PairCase{vlUnit(1.5f, 2, 1.5f), vlUnit(1.5f, 2, 1.5f), vlUnit(1.5f, 2, 1.5f), true}));

TEST_F(TargetPreparation, MaskSearchMeasuresTheCentredSurfaceInside) {
  // A centred ball: the inside of its surface has the ball's radius on every ray,
  // as the plain map has; a grid read off by two voxels would not. On 2 A
  // voxels the grid is read voxel for voxel; on 1 A voxels it lies on points
  // about two voxels apart, which may add a shell to the spread.
  for (float voxel : {2.0f, 1.0f}) {
    const std::string map =
        writeMap("ball.mrc", {25, 25, 25, vlUnit(voxel, voxel, voxel), vlPoint3f(0, 0, 0), ball(12, 12, 12, 6)});
    RunSettings plain = settings(map);
    RunSettings mask = settings(map);
    mask.Search_mode = 2;
    TargetMap p;
    TargetMap m;
    ASSERT_TRUE(prepare(plain, p)) << err_;
    ASSERT_TRUE(prepare(mask, m)) << err_;
    ASSERT_TRUE(m.grid);
    EXPECT_GE(p.rout_lo[0], 5) << voxel;
    EXPECT_LE(p.rout_lo[1], 7) << voxel;
    // Off by two voxels per axis the outer radius would spread over 3 .. 11.
    EXPECT_GE(m.rout_lo[0], p.rout_lo[0] - 1) << voxel;
    EXPECT_LE(m.rout_lo[1], p.rout_lo[1] + 1) << voxel;
    EXPECT_LE(m.rout_lo[1] - m.rout_lo[0], voxel < kSurfaceVoxel ? 3 : 2) << voxel;
    EXPECT_EQ(m.rin_lo[0], 0) << voxel;
    // The radii line is printed again after the surface measurement.
    const std::regex radii("Radii E ");
    EXPECT_EQ(std::distance(std::sregex_iterator(out_.begin(), out_.end(), radii), std::sregex_iterator()), 2)
        << voxel;
  }
}

// The log names the voxel sizes with the fewest decimals (3 at least) that
// tell them apart, each within a tenth of itself; sizes a float rounding step
// apart are one size.
struct SizesCase {
  const char* name;
  vlUnit given;
  const char* sizes;  // as logged, "<given> is not cubic: interpolate to <cubic>"
  int ny = 21;        // voxels on y (21 on x and z)
};

void PrintTo(const SizesCase& c, std::ostream* os) { *os << c.name; }

class NonCubicLog : public TargetPreparation, public ::testing::WithParamInterface<SizesCase> {};

TEST_P(NonCubicLog, SizesWithTheDecimalsThatTellThemApart) {
  const SizesCase& c = GetParam();
  RunSettings s = settings(writeMap("ball.mrc", {21, c.ny, 21, c.given, vlPoint3f(0, 0, 0), ball(10, 10, 10, 6)}));
  TargetMap t;
  ASSERT_TRUE(prepare(s, t)) << err_;
  const std::string line = std::string("zlmem>\t\t    Voxel size ") + c.sizes + "\nzlmem>           New dimensions ";
  EXPECT_TRUE(logged(line)) << out_;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NonCubicLog,
    ::testing::Values(SizesCase{"ThreeDecimalsDiffer", vlUnit(3.484f, 1.742f, 1.742f),
                                "3.484x1.742x1.742 is not cubic: interpolate to 1.742x1.742x1.742"},
                      SizesCase{"FourthDecimal", vlUnit(1.742f, 1.742f, 1.7424f),
                                "1.7420x1.7420x1.7424 is not cubic: interpolate to 1.7420x1.7420x1.7420"},
                      SizesCase{"FifthDecimal", vlUnit(0.3f, 0.30004f, 0.3f),
                                "0.30000x0.30004x0.30000 is not cubic: interpolate to 0.30000x0.30000x0.30000"},
                      SizesCase{"SmallSizes", vlUnit(0.0004f, 0.0004f, 0.0006f),
                                "0.0004x0.0004x0.0006 is not cubic: interpolate to 0.0004x0.0004x0.0004"},
                      // Cells of 19 voxels of 1.7 A and 21 of 1.9 A, in float, divide back
                      // to 1.6999999 and 1.8999999.
                      SizesCase{"OneRoundingStepApart", vlUnit(1.7f, 1.7f, 1.9f),
                                "1.700x1.700x1.900 is not cubic: interpolate to 1.700x1.700x1.700", 19}),
    [](const ::testing::TestParamInfo<SizesCase>& info) { return std::string(info.param.name); });

// A ball of radius 10 voxels in a 30^3 map on the given voxels: cut to
// 23^3 voxels before it is taken on cubic voxels.
class CubicMapRefused : public TargetPreparation {
 protected:
  bool refused(const vlUnit& units) {
    RunSettings s = settings(writeMap("ball.mrc", {30, 30, 30, units, vlPoint3f(0, 0, 0), ball(15, 15, 15, 10)}));
    const bool ok = prepare(s, t_);
    EXPECT_FALSE(logged("New dimensions")) << out_;
    if (t_.vol_lo == nullptr) return false;
    const vlDim d = t_.vol_lo->dim();
    EXPECT_EQ(d.x(), 23);  // not resampled
    EXPECT_EQ(d.z(), 23);
    return !ok;
  }
  TargetMap t_;
};

// 22 / 0.0001 + 1 voxels on x and y: beyond a volume's 16-bit axes, said
// before anything is resampled.
TEST_F(CubicMapRefused, MoreVoxelsThanAnAxisHolds) {
  EXPECT_TRUE(refused(vlUnit(1.0f, 1.0f, 0.0001f)));
  EXPECT_TRUE(std::regex_search(
      err_, std::regex("\nzlmem> ERROR: on 0\\.0001 A cubic voxels the map would be (2200[0-9]{2})x\\1x23 voxels, "
                       "more than the 65535 an axis can hold\n$")))
      << err_;
}

// A voxel of 1e20 A, or one whose count overflows even a float: refused by
// the axis check (not left to the resampling), the count beyond any integer
// given as its magnitude.
struct HugeAxisCase {
  const char* name;
  vlUnit units;
  const char* message;  // regular expression
};

void PrintTo(const HugeAxisCase& c, std::ostream* os) { *os << c.name; }

class AxisBeyondAnyInteger : public CubicMapRefused, public ::testing::WithParamInterface<HugeAxisCase> {};

TEST_P(AxisBeyondAnyInteger, RefusedNamingTheCountsMagnitude) {
  const HugeAxisCase& c = GetParam();
  EXPECT_TRUE(refused(c.units));
  EXPECT_TRUE(std::regex_search(err_, std::regex(std::string("\nzlmem> ERROR: ") + c.message +
                                                 " voxels, more than the 65535 an axis can hold\n$")))
      << err_;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AxisBeyondAnyInteger,
    ::testing::Values(
        // 22e20 + 1 voxels on z.
        HugeAxisCase{"VoxelOf1e20", vlUnit(1.0f, 1.0f, 1e20f),
                     "on 1\\.000 A cubic voxels the map would be 23x23x2\\.2e\\+21"},
        HugeAxisCase{"VoxelOf1e20OnX", vlUnit(1e20f, 1.5f, 2.0f),
                     "on 1\\.500 A cubic voxels the map would be 1\\.5e\\+21x23x30"},
        // 22e37 / 1e-5 is beyond a float.
        HugeAxisCase{"CountBeyondAFloat", vlUnit(1e-5f, 1e-5f, 1e37f),
                     "on 0\\.00001 A cubic voxels the map would be 23x23x2\\.2e\\+43"}),
    [](const ::testing::TestParamInfo<HugeAxisCase>& info) { return std::string(info.param.name); });

// 22 / 0.0005 + 1 voxels on x and y: 178 GB a copy, refused with the bytes
// the run would hold of it, before anything is resampled.
TEST_F(CubicMapRefused, CopiesBeyondThePhysicalMemory) {
  const unsigned long long copy = 4ULL * 44000 * 44000 * 23;
  const unsigned long long memory = physicalMemory();
  if (memory == 0 || memory >= 3 * copy) GTEST_SKIP() << "this machine's memory is unknown or holds the copies";
  EXPECT_TRUE(refused(vlUnit(1.0f, 1.0f, 0.0005f)));
  std::smatch m;
  const std::regex message("\nERROR: the map on 0\\.0005 A cubic voxels \\((4400[0-9])x\\1x23\\) and the copies the "
                           "run makes of it: ([0-9]+) bytes needed, more than the " +
                           std::to_string(memory) + " bytes of physical memory\n$");
  ASSERT_TRUE(std::regex_search(err_, m, message)) << err_;
  // The map, its unfiltered copy, the copy for the refinement at least.
  EXPECT_GE(std::stoull(m[2]), 3 * copy);
}

TEST(ShellCount, HalfTheDiagonalRoundedUp) {
  vlVolume v(vlDim(3, 4, 12), Float, vlUnit(1, 1, 1));
  EXPECT_EQ(shellCount(&v), 7);  // diagonal 13
  vlVolume w(vlDim(2, 2, 2), Float, vlUnit(1, 1, 1));
  EXPECT_EQ(shellCount(&w), 2);  // sqrt(12)/2 = 1.73
  vlVolume line(vlDim(50000, 1, 1), Float, vlUnit(1, 1, 1));
  EXPECT_EQ(shellCount(&line), 25001);  // the squares' sum is beyond int
}

}  // namespace
