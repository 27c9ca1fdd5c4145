#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Correlation.h"
#include "fmask.h"
#include "fmat.h"
#include "fpad.h"
#include "fwr.h"
#include "model.h"
#include "ranking.h"
#include "search.h"
#include "sim_map.h"
#include "startup.h"
#include "target.h"
#include "zlmem_test_util.h"

namespace {

using zlmem_test::TempDirTest;

struct Kernels {
  float laplacian[27];
  float smooth[27];
  Kernels() {
    fillLaplacian(laplacian);
    fillSmooth(smooth);
  }
};

RunSettings structureRun(const std::string& map, const std::string& pdb, int mode) {
  RunSettings s;
  s.file_map = map;
  s.file_pdb = pdb;
  s.file_pdb_list = {pdb};
  s.bw = 8;
  s.cutoff = 0.5f;
  s.resolution = 8.0f;
  s.Filter_mode = 0;
  s.Search_mode = mode;
  s.Tsampling = 2.0f;
  s.nsolutions = 5;
  s.dist_cut_rot = 2.0f;
  s.dist_cut_trans = 3.0f;
  s.npeaks_point = 3;
  s.npeaks_total = 20;
  s.npeaks_total_global = 21;
  s.rho_width = 1.0f;
  s.cutoff2 = 1e-12f;
  s.BFW = false;
  return s;
}

// Runs a logging step with its output held back; the log is kept for messages.
template <typename Step>
bool quietly(Step step, std::string& log) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const bool ok = step();
  log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  return ok;
}

class FeasibleMask : public TempDirTest {};

// A ball of radius 8 voxels in the middle of a 31^3 map: after cropping and
// padding the map is 19^3 (odd) with the ball on its centre voxel, so the
// mask of feasible positions must be centred there too, on 2 A voxels where
// the grid is read voxel for voxel and on 1 A voxels where it lies on
// coarser points.
class CentredBall : public TempDirTest, public ::testing::WithParamInterface<float> {};

TEST_P(CentredBall, MaskIsCentredOnIt) {
  const float voxel = GetParam();
  vlVolume ball(vlDim(31, 31, 31), Float, vlUnit(voxel, voxel, voxel));
  for (int z = 0; z < 31; ++z)
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 31; ++x) {
        const int d2 = (x - 15) * (x - 15) + (y - 15) * (y - 15) + (z - 15) * (z - 15);
        ball.setVoxel(vlPoint3ui(x, y, z), d2 <= 64 ? 1.0f : 0.0f);
      }
  ASSERT_TRUE(FOPS::writeFile(&ball, path("ball.mrc").c_str(), false));
  RunSettings s = structureRun(path("ball.mrc"), "m.pdb", 2);
  TargetMap t;
  Kernels k;
  std::string log;
  ASSERT_TRUE(quietly([&] { return prepareTarget(s, k.laplacian, t); }, log)) << log;
  ASSERT_TRUE(t.grid);

  int previous = 1 << 30;
  for (int radius : {2, 4, 6}) {
    std::unique_ptr<vlVolume> mask = feasibleMask(t, radius);
    ASSERT_NE(mask, nullptr);
    const vlDim d = mask->dim();
    ASSERT_EQ(d.x(), t.vol_lo->dim().x());
    double sum[3] = {0, 0, 0};
    int count = 0;
    int asymmetric = 0;
    for (int z = 0; z < d.z(); ++z)
      for (int y = 0; y < d.y(); ++y)
        for (int x = 0; x < d.x(); ++x) {
          float v = 0.0f, mirrored = 0.0f;
          mask->getVoxel(vlPoint3ui(x, y, z), v);
          mask->getVoxel(vlPoint3ui(d.x() - 1 - x, d.y() - 1 - y, d.z() - 1 - z), mirrored);
          asymmetric += v != mirrored;
          if (v != 1.0f) continue;
          ++count;
          sum[0] += x;
          sum[1] += y;
          sum[2] += z;
        }
    ASSERT_GT(count, 0) << radius;
    EXPECT_LT(count, previous) << "a larger radius leaves fewer feasible positions";
    previous = count;
    // The surface grid's own discretisation leaves a few voxels out of
    // symmetry, more where its points are about two voxels apart; a grid
    // read one voxel off would move the whole mask.
    EXPECT_LT(asymmetric, voxel < kSurfaceVoxel ? count / 5 : count / 20) << radius;
    EXPECT_NEAR(sum[0] / count, t.cx_lo, 0.25) << radius;
    EXPECT_NEAR(sum[1] / count, t.cy_lo, 0.25) << radius;
    EXPECT_NEAR(sum[2] / count, t.cz_lo, 0.25) << radius;
  }
}

INSTANTIATE_TEST_SUITE_P(Voxels, CentredBall, ::testing::Values(2.0f, 1.0f));

// A U of density 16 A thick: two arms 12 A wide and 60 A long on a 12 A base,
// with a slot 24 A wide between them, on voxels of the given size. The
// surface probe (at least 17 A) bridges the slot, which must hold whatever
// the sampling; a probe of 10 voxels of 1 A would leave it open.
void writeSlotMap(const std::string& file, float voxel) {
  const int nx = static_cast<int>(std::lround(48 / voxel)), ny = static_cast<int>(std::lround(60 / voxel));
  const int nz = static_cast<int>(std::lround(16 / voxel));
  vlVolume u(vlDim(nx, ny, nz), Float, vlUnit(voxel, voxel, voxel));
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const float wx = (x + 0.5f) * voxel, wy = (y + 0.5f) * voxel;
        const bool dense = wx < 12.0f || wx > 36.0f || wy < 12.0f;
        u.setVoxel(vlPoint3ui(x, y, z), dense ? 1.0f : 0.0f);
      }
  ASSERT_TRUE(FOPS::writeFile(&u, file.c_str(), false));
}

TEST_F(FeasibleMask, SlotBetweenArmsIsInsideAtAnySampling) {
  for (float voxel : {2.0f, 1.0f}) {
    writeSlotMap(path("slot.mrc"), voxel);
    RunSettings s = structureRun(path("slot.mrc"), "m.pdb", 2);
    TargetMap t;
    Kernels k;
    std::string log;
    ASSERT_TRUE(quietly([&] { return prepareTarget(s, k.laplacian, t); }, log)) << log;
    std::unique_ptr<vlVolume> inside = feasibleMask(t, 0);
    ASSERT_NE(inside, nullptr);
    ASSERT_EQ(inside->dim().x(), t.vol_lo->dim().x());
    // World points down the middle of the slot, 8 A above its floor.
    const vlUnit u = t.vol_lo->units();
    for (float wy : {20.0f, 35.0f, 50.0f}) {
      const vlPoint3ui at(static_cast<uint16_t>(std::lround((24.0f - t.origin_lo.x()) / u.x())),
                          static_cast<uint16_t>(std::lround((wy - t.origin_lo.y()) / u.y())),
                          static_cast<uint16_t>(std::lround((8.0f - t.origin_lo.z()) / u.z())));
      float v = 0.0f;
      inside->getVoxel(at, v);
      EXPECT_EQ(v, 1.0f) << voxel << " A voxels, slot point at y " << wy;
    }
    EXPECT_EQ(log.find("Surface grid on") != std::string::npos, voxel < kSurfaceVoxel) << log;
  }
}

// A 40-residue chain, its simulated map as the target, prepared as the model.
class PreparedModel : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    chain_ = sim::randomChain(40, 7u);
    // A side-chain atom per residue that the backbone model leaves out.
    const std::size_t residues = chain_.size() / 5;
    for (std::size_t i = 0; i < residues; ++i) {
      sim::Atom cg = chain_[5 * i + 4];
      cg.name = " CG ";
      cg.p = sim::add(cg.p, {1.0, 0.9, -0.4});
      chain_.push_back(cg);
    }
    std::ofstream(path("chain.pdb")) << sim::pdbText(chain_);
    sim::writeMrc(path("map.mrc"), sim::simulate(chain_, 40, 1.5, {0.0, 0.0, 0.0}, 8.0));
  }
  void TearDown() override {
    releaseDescription();
    TempDirTest::TearDown();
  }

  bool prepare(RunSettings& s) {
    return quietly([&] { return startRun(s, d_) && prepareTarget(s, k_.laplacian, t_) &&
                                prepareModel(s, t_, k_.laplacian, 0, m_); },
                   log_);
  }

  std::vector<sim::Atom> chain_;
  Kernels k_;
  StartupData d_;
  TargetMap t_;
  ModelState m_;
  std::string log_;
};

// Targets on 2 A voxels, 128 A wide: a rod along x of radius 16 A, or a ball
// of radius 12 A on a plate 4 A thick through its centre. The model (the
// 40-residue chain, smallest outer radius 8 A) fits the rod along most of
// its axis but the plated ball only near the ball's centre.
struct ErosionCase {
  const char* name;
  bool ballOnPlate;
  bool warns;
};

void PrintTo(const ErosionCase& c, std::ostream* out) { *out << c.name; }

void writeErosionTarget(const std::string& file, const ErosionCase& c, float voxel = 2.0f, int n = 64) {
  vlVolume map(vlDim(n, n, n), Float, vlUnit(voxel, voxel, voxel));
  const float centre = (n - 1) * 0.5f * voxel;
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const float dx = x * voxel - centre, dy = y * voxel - centre, dz = z * voxel - centre;
        const bool dense = c.ballOnPlate ? dx * dx + dy * dy + dz * dz <= 144.0f || std::fabs(dz) <= 1.0f
                                         : dy * dy + dz * dz <= 256.0f;
        map.setVoxel(vlPoint3ui(x, y, z), dense ? 1.0f : 0.0f);
      }
  ASSERT_TRUE(FOPS::writeFile(&map, file.c_str(), false));
}

class ErodedTarget : public PreparedModel, public ::testing::WithParamInterface<ErosionCase> {};

TEST_P(ErodedTarget, WarnsWhenTheMaskKeepsLittleOfTheInside) {
  writeErosionTarget(path("target.mrc"), GetParam());
  RunSettings s = structureRun(path("target.mrc"), path("chain.pdb"), 2);
  ASSERT_TRUE(prepare(s)) << log_;
  ASSERT_LE(m_.rout_hi[0], t_.rout_lo[0]) << "the map must not be smaller than the model";
  const int kept = FOPS::count_points(m_.mask.get(), 0.5f);
  EXPECT_EQ(kept < t_.inside_points / 10, GetParam().warns) << kept << " of " << t_.inside_points;
  EXPECT_EQ(log_.find("may exclude the answer; check the fit with -s 0") != std::string::npos, GetParam().warns)
      << log_;
}

INSTANTIATE_TEST_SUITE_P(Targets, ErodedTarget,
                         ::testing::Values(ErosionCase{"rod", false, false}, ErosionCase{"ballOnPlate", true, true}),
                         [](const ::testing::TestParamInfo<ErosionCase>& info) { return info.param.name; });

// The translation ranges are measured in voxels whatever the shell width:
// on 1 A voxels (a model radius of about 8 voxels) the mask of feasible
// positions, the radii and the radial limits at --lw 0.5, 2 and 3 are those
// of --lw 1. Counted in shells of the width they would be eroded by about
// twice, half or a third of that radius, or by a multiple of the width.
TEST_F(PreparedModel, TranslationRangesDoNotDependOnTheShellWidth) {
  writeErosionTarget(path("rod.mrc"), ErosionCase{"rod", false, false}, 1.0f, 64);
  RunSettings s = structureRun(path("rod.mrc"), path("chain.pdb"), 2);
  ASSERT_TRUE(prepare(s)) << log_;
  ASSERT_GE(m_.rout_vox[0], 6);
  ASSERT_EQ(m_.rout_vox[0], m_.rout_hi[0]);
  const int atWidthOne = FOPS::count_points(m_.mask.get(), 0.5f);
  EXPECT_EQ(atWidthOne, FOPS::count_points(feasibleMask(t_, static_cast<float>(m_.rout_vox[0])).get(), 0.5f));
  for (float width : {0.5f, 2.0f, 3.0f}) {
    SCOPED_TRACE(width);
    RunSettings w = s;
    w.rho_width = width;
    StartupData d;
    TargetMap t;
    ModelState m;
    std::string log;
    ASSERT_TRUE(quietly([&] { return startRun(w, d) && prepareTarget(w, k_.laplacian, t) &&
                                     prepareModel(w, t, k_.laplacian, 0, m); },
                        log))
        << log;
    EXPECT_EQ(FOPS::count_points(m.mask.get(), 0.5f), atWidthOne);
    EXPECT_EQ(m.rout_vox[0], m_.rout_vox[0]);
    EXPECT_EQ(m.rin_vox[0], m_.rin_vox[0]);
    EXPECT_EQ(t.rout_lo[1], t_.rout_lo[1]);
    EXPECT_EQ(m.limitmax, m_.limitmax);
    EXPECT_EQ(m.limitmin, m_.limitmin);
    // The correlation's own shells do follow the width.
    EXPECT_NE(m.rout_hi[0], m_.rout_hi[0]);
    releaseDescription();
  }
}

// The bytes a refusal names: "... bandwidth 8: <bytes> bytes needed, ...".
unsigned long long bytesNamed(const std::string& log, const std::string& structure) {
  const std::size_t at = log.find("description of " + structure + " (");
  if (at == std::string::npos) return 0;
  const std::size_t colon = log.find(": ", at);
  return std::stoull(log.substr(colon + 2));
}

// A structure list is checked whole before any structure is searched: each
// structure's model is made as its turn would make it, and its description
// with all the bandwidth sizes is the figure that turn checks. Memory for the
// small chain alone refuses the large one, naming it, and only it.
TEST_F(PreparedModel, ListedStructuresAreCheckedBeforeAnySearch) {
  // Two copies of the chain side by side: about twice its radius.
  std::vector<sim::Atom> pair = chain_;
  const std::vector<sim::Atom> beside = sim::place(chain_, sim::rotation({0, 0, 1}, 1.0), {24.0, 0.0, 0.0});
  pair.insert(pair.end(), beside.begin(), beside.end());
  std::ofstream(path("large.pdb")) << sim::pdbText(pair);
  RunSettings s = structureRun(path("map.mrc"), path("list.txt"), 1);
  s.multiple = true;
  s.file_pdb_list = {path("chain.pdb"), path("large.pdb")};
  ASSERT_TRUE(quietly([&] { return startRun(s, d_) && prepareTarget(s, k_.laplacian, t_); }, log_)) << log_;

  ASSERT_FALSE(quietly([&] { return listedModelsFit(s, t_, 1); }, log_));
  const unsigned long long small = bytesNamed(log_, path("chain.pdb")), large = bytesNamed(log_, path("large.pdb"));
  ASSERT_GT(small, 0u) << log_;
  ASSERT_GT(large, small) << log_;

  EXPECT_FALSE(quietly([&] { return listedModelsFit(s, t_, small); }, log_));
  EXPECT_EQ(log_.find(path("chain.pdb")), std::string::npos) << log_;
  EXPECT_EQ(bytesNamed(log_, path("large.pdb")), large) << log_;
  EXPECT_NE(log_.find("ERROR: the spherical-harmonics description of " + path("large.pdb") + " ("), std::string::npos)
      << log_;
  EXPECT_NE(log_.find(" bytes needed, more than the " + std::to_string(small) + " bytes of physical memory\n"),
            std::string::npos)
      << log_;
  EXPECT_TRUE(quietly([&] { return listedModelsFit(s, t_, large); }, log_)) << log_;
  EXPECT_EQ(log_, "");

  // The figure is the one the large structure's own turn checks.
  for (int i : {0, 1}) {
    ModelState m;
    ASSERT_TRUE(quietly([&] { return prepareModel(s, t_, k_.laplacian, i, m); }, log_)) << log_;
    EXPECT_EQ(BandwidthSizes(s.bw).withModel(m.sph_hi->gr, m.rho_max_hi), i == 0 ? small : large);
    releaseDescription();
  }
}

TEST_F(PreparedModel, CorrelatesWithItsOwnMapAtTheIdentityAtItsCentre) {
  RunSettings s = structureRun(path("map.mrc"), path("chain.pdb"), 1);
  ASSERT_TRUE(prepare(s)) << log_;
  ASSERT_GT(m_.rho_max_hi, 3);
  EXPECT_GT(norm_hi, 0.0f);

  // The model map itself as the target: at the model centre the best
  // rotation is the identity with a correlation of about 1.
  TargetMap self;
  self.vol_lo.reset(FOPS::padVolume(m_.vol_hi.get(), vlDim(0, 0, 0), false));
  Htimer clock;
  SearchContext c{s, self, m_, d_, k_.smooth, clock};
  ASSERT_TRUE(evaluatePoint(c, m_.cx_hi, m_.cy_hi, m_.cz_hi, true));
  float** best = d_.corr_max2.rows();
  ASSERT_GE(c.npeaks2, 1);
  EXPECT_GT(best[0][0], 0.97f);
  float r[3][3];
  get_rot_matrix(r, best[1][0], best[2][0], best[3][0]);
  const double angle = std::acos(std::min(1.0, (r[0][0] + r[1][1] + r[2][2] - 1.0) / 2.0)) * 180.0 / 3.14159265;
  EXPECT_LT(angle, 180.0 / s.bw) << best[1][0] << " " << best[2][0] << " " << best[3][0];
  EXPECT_FLOAT_EQ(best[4][0], m_.cx_hi);
  EXPECT_FLOAT_EQ(best[6][0], m_.cz_hi);

  // Three voxels off the centre the fit is worse.
  const float atCentre = best[0][0];
  for (int row = 0; row < kSolutionRows; ++row)
    for (int e = 0; e < d_.corr_max2.length(); ++e) best[row][e] = 0.0f;
  ASSERT_TRUE(evaluatePoint(c, m_.cx_hi + 3.0f, m_.cy_hi, m_.cz_hi, true));
  EXPECT_LT(best[0][0], atCentre - 0.05f);
}

TEST_F(PreparedModel, DescriptionFollowsTheCombinedCoefficientLayout) {
  RunSettings s = structureRun(path("map.mrc"), path("chain.pdb"), 1);
  ASSERT_TRUE(prepare(s)) << log_;
  const int bw = s.bw;
  int n = 0;
  const int* block = t_ind2;
  for (int k = 1; k < m_.rho_max_hi; ++k)
    for (int l = 0; l < bw; ++l)
      for (int o = 0; o <= l; ++o, ++n) {
        // I(l, m, m') lies at B(l) + m (2l + 1) + l + m', B(l) = (l (4l^2 - 1) / 3 + l^2) / 2.
        const int B = (l * (4 * l * l - 1) / 3 + l * l) / 2;
        ASSERT_EQ(t_index[n], B + o * (2 * l + 1) + l) << k << " " << l << " " << o;
        ASSERT_EQ(*block++, seanindex(o, l, bw));
        for (int j = 0; j <= l; ++j) ASSERT_EQ(*block++, seanindex(j, l, bw));
      }
  EXPECT_EQ(block - t_ind2, static_cast<long>(m_.rho_max_hi - 1) * 240);  // sum over l < 8 of (l + 1)(l + 2)
}

TEST_F(PreparedModel, BackboneModelProjectsOnlyBackboneAtomsButCentresOnAll) {
  RunSettings s = structureRun(path("map.mrc"), path("chain.pdb"), 1);
  s.backbone = true;
  ASSERT_TRUE(prepare(s)) << log_;
  EXPECT_NE(log_.find("Using only backbone"), std::string::npos);
  ASSERT_NE(m_.molbb, nullptr);
  EXPECT_EQ(m_.molbb->get_num_atoms(), 200);
  EXPECT_EQ(m_.mol->get_num_atoms(), 240);
  const sim::Vec all = sim::centroid(chain_);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(m_.geometricCenter[k], all[static_cast<std::size_t>(k)], 1e-3);
  // Electrons of the backbone only (N 7, C 6, O 8, per residue 33), kept by
  // the normalised blur.
  EXPECT_NEAR(FOPS::calc_total_posneg(m_.vol_hi.get()), 40 * 33.0, 40 * 33.0 * 0.01);
}

// -b takes N, CA, C, O and CB of the residues whether their names are
// written from column 14 or from column 13, and exactly what it took before
// from a file in standard names (an acetyl HETATM's " C  " and " O  "
// included); never a calcium ion "CA  " nor a small molecule's names
// written from column 13.
struct BackboneCase {
  const char* name;
  bool fromColumn13[2];  // per residue
};

void PrintTo(const BackboneCase& c, std::ostream* out) { *out << c.name; }

class BackboneNames : public PreparedModel, public ::testing::WithParamInterface<BackboneCase> {};

TEST_P(BackboneNames, TakeResidueNamesWrittenFromColumn13ButNoIon) {
  struct Line {
    const char* record;
    const char* name;
    const char* residue;
    int number;
    const char* element;
    bool backbone;
  };
  const Line lines[] = {
      {"ATOM", " N  ", "SER", 1, "N", true},      {"ATOM", " CA ", "SER", 1, "C", true},
      {"ATOM", " C  ", "SER", 1, "C", true},      {"ATOM", " O  ", "SER", 1, "O", true},
      {"ATOM", " CB ", "SER", 1, "C", true},      {"ATOM", " OG ", "SER", 1, "O", false},
      {"ATOM", " N  ", "SER", 2, "N", true},      {"ATOM", " CA ", "SER", 2, "C", true},
      {"ATOM", " C  ", "SER", 2, "C", true},      {"ATOM", " O  ", "SER", 2, "O", true},
      {"ATOM", " CB ", "SER", 2, "C", true},      {"ATOM", " OG ", "SER", 2, "O", false},
      {"HETATM", "CA  ", " CA", 101, "CA", false},  // calcium ion
      {"HETATM", " C  ", "ACE", 102, "C", true},  {"HETATM", " O  ", "ACE", 102, "O", true},
      {"HETATM", " CH3", "ACE", 102, "C", false}, {"HETATM", "C   ", "ACE", 103, "C", false},
      {"HETATM", "O   ", "ACE", 103, "O", false}, {"HETATM", "CH3 ", "ACE", 103, "C", false},
  };
  std::string text;
  std::vector<sim::Vec> expected;
  for (std::size_t k = 0; k < std::size(lines); ++k) {
    const Line& l = lines[k];
    const double t = static_cast<double>(k);
    const sim::Vec p{4.0 * std::cos(0.9 * t), 4.0 * std::sin(0.9 * t), 0.9 * t};
    std::string name = l.name;
    if (l.number <= 2 && GetParam().fromColumn13[l.number - 1]) name = name.substr(1) + " ";
    char line[96];
    std::snprintf(line, sizeof line, "%-6s%5zu %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                  l.record, k + 1, name.c_str(), l.residue, l.number, p[0], p[1], p[2], l.element);
    text += line;
    if (l.backbone) expected.push_back(p);
  }
  RunSettings s = structureRun(path("map.mrc"), writeText("small.pdb", text), 1);
  s.backbone = true;
  ASSERT_TRUE(prepare(s)) << log_;
  ASSERT_NE(m_.molbb, nullptr);
  ASSERT_EQ(m_.molbb->get_num_atoms(), static_cast<int>(expected.size()));
  float* taken = nullptr;
  m_.molbb->coordMatrix(&taken);
  ASSERT_NE(taken, nullptr);
  for (std::size_t k = 0; k < expected.size(); ++k)
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(taken[3 * k + a], expected[k][a], 1e-3) << k;
  std::free(taken);
}

INSTANTIATE_TEST_SUITE_P(Names, BackboneNames,
                         ::testing::Values(BackboneCase{"standard", {false, false}},
                                           BackboneCase{"secondResidueFromColumn13", {false, true}},
                                           BackboneCase{"allResiduesFromColumn13", {true, true}}),
                         [](const ::testing::TestParamInfo<BackboneCase>& info) { return info.param.name; });

// Form-factor weights of the chain's ALA residues (N, CA, C 1.2, O 0.3, CB
// 0.5) as written, with every name moved to column 13 ("CA  "), with the
// side-chain atom CG that ALA lacks kept, and with CG for every name.
struct WeightCase {
  const char* name;
  bool keepCg;
  bool fromColumn13;
  bool allCg;
  const char* message;  // standard error, or "" for no message
};

void PrintTo(const WeightCase& c, std::ostream* out) { *out << c.name; }

class FormFactorWeights : public PreparedModel, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(FormFactorWeights, AtomsWithoutWeightAreCountedOnce) {
  const WeightCase& c = GetParam();
  std::vector<sim::Atom> atoms;
  for (sim::Atom a : chain_) {
    if (a.name == " CG " && !c.keepCg) continue;
    if (c.allCg) a.name = " CG ";
    if (c.fromColumn13) a.name = a.name.substr(1) + " ";
    atoms.push_back(a);
  }
  std::ofstream(path("model.pdb")) << sim::pdbText(atoms);
  RunSettings s = structureRun(path("map.mrc"), path("model.pdb"), 1);
  s.BFW = true;
  const bool prepared = prepare(s);
  EXPECT_EQ(prepared, !c.allCg) << log_;
  const std::string said = "get no form-factor weight";
  const std::size_t at = log_.find(said);
  if (*c.message == '\0') {
    EXPECT_EQ(at, std::string::npos) << log_;
  } else {
    EXPECT_NE(log_.find(c.message), std::string::npos) << log_;
    EXPECT_NE(log_.find("--noBFW weighs every atom by its atomic number"), std::string::npos) << log_;
    EXPECT_EQ(log_.find(said, at + 1), std::string::npos) << "said twice: " << log_;
  }
  if (!prepared) {
    EXPECT_EQ(log_.find("cropping the model map failed"), std::string::npos) << log_;
    return;
  }
  // The normalised blur keeps the weights' sum: 4.4 per residue.
  EXPECT_NEAR(FOPS::calc_total_posneg(m_.vol_hi.get()), 40 * 4.4, 40 * 4.4 * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FormFactorWeights,
    ::testing::Values(WeightCase{"asWritten", false, false, false, ""},
                      WeightCase{"fromColumn13", false, true, false, ""},
                      WeightCase{"nameNotInTemplate", true, false, false, "40 of the 240 atoms of "},
                      WeightCase{"nameNotInTemplateFromColumn13", true, true, false, "40 of the 240 atoms of "},
                      WeightCase{"noNameInTemplate", false, false, true,
                                 "has no atom with a form-factor weight; --noBFW"}),
    [](const ::testing::TestParamInfo<WeightCase>& info) { return info.param.name; });

TEST(Description, AModelWithoutShellsHasNoEntriesAndNormZero) {
  vlSpherical sph(4, 2);
  ASSERT_TRUE(computeDescription(&sph, 4, 1));
  EXPECT_EQ(norm_hi, 0.0f);
  EXPECT_NE(t_index, nullptr);
  releaseDescription();
  EXPECT_EQ(t_index, nullptr);
  EXPECT_EQ(integralAux1, nullptr);
}

}  // namespace
