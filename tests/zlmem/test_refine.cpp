// Off-lattice refinement: the correlation objectives on small simulated maps,
// the optimiser run from a lattice pose, its failures, and the per-structure step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fit_case.h"
#include "fkernel.h"
#include "fmask.h"
#include "opt.h"
#include "vlmrot.h"

namespace {

const double kTwoPi = 6.283185307179586;

// A compact, irregular chain of backbone-like residues (N CA C O): a random
// walk of 1.5 Å steps that stays within 9 Å of its start and keeps 2 Å
// between atoms, so no rotation maps it onto itself.
std::string chainPdb(int residues) {
  const char* names[4] = {" N  ", " CA ", " C  ", " O  "};
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xffff) / 32768.0 - 1.0;
  };
  std::vector<double> atoms = {0, 0, 0};
  while (static_cast<int>(atoms.size()) < 12 * residues) {
    double p[3], norm2 = 0, far2 = 0, near2 = 1e9;
    for (double& c : p) c = next(), norm2 += c * c;
    for (int k = 0; k < 3; ++k) {
      p[k] = atoms[atoms.size() - 3 + k] + 1.5 * p[k] / std::sqrt(norm2);
      far2 += p[k] * p[k];
    }
    for (std::size_t a = 0; a + 3 < atoms.size(); a += 3) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (atoms[a + k] - p[k]) * (atoms[a + k] - p[k]);
      near2 = std::min(near2, d2);
    }
    if (far2 < 81 && near2 > 4) atoms.insert(atoms.end(), p, p + 3);
  }
  std::string text;
  for (std::size_t i = 0; 3 * i < atoms.size(); ++i) {
    char line[100];
    std::snprintf(line, sizeof line, "ATOM  %5zu %s ALA A%4zu    %8.3f%8.3f%8.3f  1.00  0.00\n", i + 1,
                  names[i % 4], i / 4 + 1, atoms[3 * i], atoms[3 * i + 1], atoms[3 * i + 2]);
    text += line;
  }
  return text;
}

struct Pose {
  double psi, theta, phi;  // radians
  double x, y, z;          // voxels of the scoring map
};

// The structure, a target map that holds it at a known pose and the settings
// of a refinement around it.
class RefineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mol_ = std::make_unique<Macromolecule>();
    const std::filesystem::path dir = fitcase::freshDir("zlmem_refine");
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "chain.pdb").string();
    std::ofstream(file) << chainPdb(10);
    const bool read = mol_->readPDB(file.c_str());
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(read);
    float centre[3];
    ASSERT_TRUE(mol_->geoCenter(centre));
    for (int k = 0; k < 3; ++k) mov2_[k] = -centre[k];
    s_.bw = 16;
    s_.resolution = 6.0f;
    s_.sigma_factor = 3.0f;
    s_.Tsampling = 2.0f;
    s_.nsolutions = 20;
    s_.BFW = false;
    s_.Filter_mode = 0;
  }

  // World position of atom c (centred model coordinates) at pose p in a map
  // of voxel size u and origin o: the output's three stages.
  static void place(const float* c, const Pose& p, float u, const vlPoint3f& o, double* w) {
    const mrot r(static_cast<float>(kTwoPi - p.phi), static_cast<float>(kTwoPi - p.theta),
                 static_cast<float>(kTwoPi - p.psi), 0);
    const double t[3] = {o.x() + p.x * u, o.y() + p.y * u, o.z() + p.z * u};
    for (int i = 0; i < 3; ++i) w[i] = t[i] + r.m[i][0] * c[0] + r.m[i][1] * c[1] + r.m[i][2] * c[2];
  }

  // A map of n^3 voxels of size u holding a Gaussian per atom (width from the
  // resolution, weight the atomic number), summed directly at every voxel.
  std::unique_ptr<vlVolume> simulate(const Pose& p, int n, float u) {
    auto map = std::make_unique<vlVolume>(vlDim(n, n, n), Float, vlUnit(u, u, u));
    const vlPoint3f origin(-7.25f, 3.5f, 11.0f);
    map->setPosition(origin);
    const double sigma = 0.5 * 0.83255461 * s_.resolution / std::sqrt(3.0);
    Macromolecule copy(mol_.get());
    copy.moveAll(mov2_);
    float* coords = nullptr;
    float* weights = nullptr;
    copy.coordMatrix(&coords);
    copy.getPtrAtomProperty(&weights);
    const int atoms = copy.get_num_atoms();
    std::vector<double> world(3 * atoms);
    for (int a = 0; a < atoms; ++a) place(coords + 3 * a, p, u, origin, &world[3 * a]);
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          double v = 0;
          for (int a = 0; a < atoms; ++a) {
            const double dx = origin.x() + i * u - world[3 * a], dy = origin.y() + j * u - world[3 * a + 1],
                         dz = origin.z() + k * u - world[3 * a + 2];
            v += weights[a] * std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * sigma * sigma));
          }
          map->setVoxel(vlPoint3ui(i, j, k), static_cast<float>(v));
        }
    std::free(coords);
    std::free(weights);
    return map;
  }

  // The simulated map becomes the search map (and its pre---fast copy).
  void useMap(std::unique_ptr<vlVolume> map) {
    t_.vol_lo_backup_nofast = std::make_unique<vlVolume>(map.get());
    t_.vol_lo_backup = std::move(map);
  }

  void setup() { setupRefinement(d_, s_, t_, mol_.get(), mov2_); }

  double score(nlopt::func f, const Pose& p, const double* offset) {
    const double sol[6] = {p.psi, p.theta, p.phi, p.x, p.y, p.z};
    for (int k = 0; k < 6; ++k) d_.sol[k] = sol[k];
    return f(6, offset, nullptr, &d_);
  }

  // A one-entry-or-more 10-row solution list.
  struct List {
    explicit List(int n) : rows(10, std::vector<float>(n, 0.0f)) {
      for (auto& r : rows) ptr.push_back(r.data());
    }
    void set(int i, float corr, const Pose& p) {
      const double v[7] = {corr, p.psi, p.theta, p.phi, p.x, p.y, p.z};
      for (int r = 0; r < 7; ++r) rows[r][i] = static_cast<float>(v[r]);
      for (int r = 7; r < 10; ++r) rows[r][i] = static_cast<float>(r + i);
    }
    Pose pose(int i) const { return {rows[1][i], rows[2][i], rows[3][i], rows[4][i], rows[5][i], rows[6][i]}; }
    std::vector<std::vector<float>> rows;
    std::vector<float*> ptr;
  };

  // Angle in degrees between the rotations of two poses.
  static float rotationError(const Pose& a, const Pose& b) {
    const mrot ra(static_cast<float>(a.psi), static_cast<float>(a.theta), static_cast<float>(a.phi), 0);
    const mrot rb(static_cast<float>(b.psi), static_cast<float>(b.theta), static_cast<float>(b.phi), 0);
    return ra.distance(rb);
  }
  static double shift(const Pose& a, const Pose& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }

  RunSettings s_;
  TargetMap t_;
  fdata d_;
  std::unique_ptr<Macromolecule> mol_;
  float mov2_[3] = {0, 0, 0};
  const Pose truth_{0.7, 1.1, 2.3, 15.3, 16.6, 15.8};
};

// Every objective peaks at the true pose of an independently simulated map;
// each offset on one variable scores lower.
class ObjectiveTest : public RefineTest, public ::testing::WithParamInterface<int> {
 protected:
  // The objective of the parameter's filter mode, set up on the simulated map.
  nlopt::func objective() {
    s_.Filter_mode = GetParam();
    useMap(simulate(truth_, 32, 1.0f));
    setup();
    return s_.Filter_mode == 0 ? CC : LCC;
  }
};

TEST_P(ObjectiveTest, PeaksAtTheSimulatedPose) {
  const nlopt::func f = objective();
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  const double best = score(f, truth_, zero);
  EXPECT_GT(best, 0.9);
  for (int k = 0; k < 6; ++k)
    for (double step : {-1.0, 1.0}) {
      double x[6] = {0, 0, 0, 0, 0, 0};
      x[k] = step * (k < 3 ? 0.15 : 1.0);
      EXPECT_LT(score(f, truth_, x), best) << "variable " << k << " offset " << x[k];
    }
}

float* voxelsOf(const std::unique_ptr<vlVolume>& v) {
  return static_cast<float*>(v->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
}

// The Pearson correlation of the map with the model over every voxel whose
// model value counts (Laplacian: not 0, NaN included; else above 1e-15),
// summed in double in storage order.
double wholeMapCorrelation(const std::unique_ptr<vlVolume>& map, const std::unique_ptr<vlVolume>& model,
                           bool laplacian) {
  const float* e = voxelsOf(map);
  const float* m = voxelsOf(model);
  int n = 0;
  double se = 0, sm = 0, se2 = 0, sm2 = 0, c = 0;
  auto counts = [&](std::size_t i) { return laplacian ? m[i] != 0.0f : static_cast<double>(m[i]) > 1e-15; };
  for (std::size_t i = 0; i < map->voxelCount(); ++i)
    if (counts(i)) {
      ++n;
      se += e[i], sm += m[i], se2 += static_cast<double>(e[i]) * e[i], sm2 += static_cast<double>(m[i]) * m[i];
    }
  const double me = se / n, mm = sm / n;
  for (std::size_t i = 0; i < map->voxelCount(); ++i)
    if (counts(i)) c += (m[i] - mm) * (e[i] - me);
  return c / (n * std::sqrt(se2 / n - me * me) * std::sqrt(sm2 / n - mm * mm));
}

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameVoxels(const std::unique_ptr<vlVolume>& a, const std::unique_ptr<vlVolume>& b) {
  return a->voxelCount() == b->voxelCount() &&
         std::memcmp(voxelsOf(a), voxelsOf(b), a->voxelCount() * sizeof(float)) == 0;
}

// An objective called after others, on scratch volumes that only the last
// call's writes were cleared from, gives the score and the scratch volumes
// of a call on fresh ones, bit for bit; the score is the correlation over
// the whole map, and the scratch volumes hold the whole-volume convolutions
// of the projected atoms (and of the blurred model). Poses inside the map,
// across its low and high borders and outside it.
TEST_P(ObjectiveTest, ACallAfterOthersEqualsAFreshOne) {
  const nlopt::func f = objective();
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  const std::vector<Pose> poses = {truth_,
                                   {0.2, 0.5, 1.0, 3.0, 16.0, 15.0},
                                   {2.0, 1.5, 0.4, 16.0, 28.7, 30.2},
                                   {0.7, 1.1, 2.3, 200.0, 16.0, 16.0},
                                   {1.3, 0.3, 4.0, 12.4, 14.1, 17.9},
                                   truth_};
  for (const Pose& p : poses) {
    const double chained = score(f, p, zero);
    fdata fresh;
    setupRefinement(fresh, s_, t_, mol_.get(), mov2_);
    const double sol[6] = {p.psi, p.theta, p.phi, p.x, p.y, p.z};
    std::copy(sol, sol + 6, fresh.sol);
    const double alone = f(6, zero, nullptr, &fresh);
    EXPECT_TRUE(sameDouble(chained, alone)) << chained << " " << alone << " at x " << p.x;
    EXPECT_TRUE(sameVoxels(d_.vol2, fresh.vol2)) << "at x " << p.x;
    EXPECT_TRUE(sameVoxels(d_.dump, fresh.dump)) << "at x " << p.x;
    const double whole = wholeMapCorrelation(d_.vol, s_.Filter_mode == 0 ? d_.vol2 : d_.dump, s_.Filter_mode != 0);
    EXPECT_TRUE(sameDouble(chained, whole)) << chained << " " << whole << " at x " << p.x;
    // CC on fresh volumes leaves the projected atoms in dump
    RunSettings plainSettings = s_;
    plainSettings.Filter_mode = 0;
    fdata plain;
    setupRefinement(plain, plainSettings, t_, mol_.get(), mov2_);
    std::copy(sol, sol + 6, plain.sol);
    CC(6, zero, nullptr, &plain);
    auto blurred = std::make_unique<vlVolume>(plain.vol.get());
    FOPS::convoluteK_nopad(plain.dump.get(), blurred.get(), plain.kernel.get(), plain.dim_vox, false);
    EXPECT_TRUE(sameVoxels(d_.vol2, blurred)) << "at x " << p.x;
    if (s_.Filter_mode != 0) {
      auto laplacian = std::make_unique<vlVolume>(plain.vol.get());
      FOPS::convoluteK_nopad(blurred.get(), laplacian.get(), lap, 3, false);
      EXPECT_TRUE(sameVoxels(d_.dump, laplacian)) << "at x " << p.x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndLaplacian, ObjectiveTest, ::testing::Values(0, 1));

// A map made of the model's own blurred projection correlates exactly with it.
TEST_F(RefineTest, OwnProjectionScoresOne) {
  useMap(simulate(truth_, 32, 1.0f));
  setup();
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  score(CC, truth_, zero);
  d_.vol = std::make_unique<vlVolume>(d_.vol2.get());
  EXPECT_NEAR(score(CC, truth_, zero), 1.0, 1e-6);
  const double off[6] = {0, 0, 0, 0.5, 0, 0};
  EXPECT_LT(score(CC, truth_, off), 0.999);
}

// With nothing to correlate the objectives give not-a-number.
TEST_F(RefineTest, EmptyMapGivesNotANumber) {
  useMap(simulate(truth_, 32, 1.0f));
  t_.vol_lo_backup->clear(0);
  for (int mode : {0, 1}) {
    s_.Filter_mode = mode;
    setup();
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::isnan(score(mode == 0 ? CC : LCC, truth_, zero))) << "filter " << mode;
  }
}

// From a lattice pose near the truth, BOBYQA lands on the truth and raises the score.
TEST_F(RefineTest, RefinesALatticePose) {
  useMap(simulate(truth_, 32, 1.0f));
  setup();
  const Pose start{truth_.psi + 0.09, truth_.theta - 0.08, truth_.phi + 0.1, 16, 16, 16};
  List list(1);
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  const double before = score(CC, start, zero);
  list.set(0, static_cast<float>(before), start);
  nlopt::opt opt = makeOptimizer(CC, d_, s_.bw, s_.Tsampling * 1.0f);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(refinePeak(opt, CC, d_, list.ptr.data(), 0));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("zlmem>           Sol 0\n"), std::string::npos) << log;
  EXPECT_GT(list.rows[0][0], before + 0.05);
  EXPECT_LT(rotationError(list.pose(0), truth_), 1.5f);
  EXPECT_LT(shift(list.pose(0), truth_), 0.15);
  EXPECT_EQ(list.rows[7][0], 7.0f);  // grid indices keep their lattice values
}

// Objectives that make the optimiser fail leave the entry exactly as it was.
double nanObjective(unsigned, const double*, double*, void*) { return NAN; }
double stoppingObjective(unsigned, const double* x, double*, void*) {
  if (x[0] != 0.0) throw nlopt::forced_stop();
  return 0.5;
}

class FailingObjectiveTest : public RefineTest, public ::testing::WithParamInterface<nlopt::func> {};

TEST_P(FailingObjectiveTest, KeepsTheUnrefinedEntry) {
  useMap(simulate(truth_, 32, 1.0f));
  setup();
  List list(1);
  list.set(0, 0.42f, truth_);
  const auto before = list.rows;
  nlopt::opt opt = makeOptimizer(GetParam(), d_, s_.bw, 2.0f);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(refinePeak(opt, GetParam(), d_, list.ptr.data(), 0));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(list.rows, before);
  EXPECT_NE(log.find("zlmem>            Warning: refinement failed"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(NanAndForcedStop, FailingObjectiveTest, ::testing::Values(nanObjective, stoppingObjective));

// The whole step: every entry re-scored, the best refined, the list sorted
// by the new scores.
TEST_F(RefineTest, RescoresRefinesAndSorts) {
  useMap(simulate(truth_, 32, 1.0f));
  const Pose decoy{2.0, 0.4, 1.0, 10, 20, 12};
  const Pose lattice{truth_.psi + 0.05, truth_.theta - 0.05, truth_.phi + 0.05, 16, 16, 16};
  List list(3);
  list.set(0, 0.9f, decoy);  // the search liked the decoy best
  list.set(1, 0.5f, lattice);
  list.set(2, 0.4f, decoy);
  s_.nsolutions = 0;  // refines min(3, 1 + 0 + 0) = 1 peak
  testing::internal::CaptureStdout();
  refineSolutions(s_, t_, mol_.get(), nullptr, mov2_, 1.0f, list.ptr.data(), 3);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("zlmem>           Off lattice optimization\n"), std::string::npos);
  EXPECT_NE(log.find("Sol 0\n"), std::string::npos);
  EXPECT_EQ(log.find("Sol 1\n"), std::string::npos);
  EXPECT_GT(list.rows[0][0], 0.9f);
  EXPECT_LT(shift(list.pose(0), truth_), 0.15);
  EXPECT_LT(rotationError(list.pose(0), truth_), 1.5f);
  // the decoys carry their real-space scores now, sorted, unrefined
  EXPECT_LT(list.rows[0][1], 0.5f);
  EXPECT_GE(list.rows[0][1], list.rows[0][2]);
  EXPECT_EQ(list.rows[4][1], 10.0f);
}

// A pose that puts the model outside the map has no score: its refinement
// fails without ending the step, and it sinks below every scored entry.
TEST_F(RefineTest, UnscorablePeakIsKeptLast) {
  useMap(simulate(truth_, 32, 1.0f));
  const Pose outside{0.1, 0.2, 0.3, 200, 16, 16};
  const Pose lattice{truth_.psi + 0.05, truth_.theta - 0.05, truth_.phi + 0.05, 16, 16, 16};
  List list(2);
  list.set(0, 0.95f, outside);
  list.set(1, 0.5f, lattice);
  testing::internal::CaptureStdout();
  refineSolutions(s_, t_, mol_.get(), nullptr, mov2_, 1.0f, list.ptr.data(), 2);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Warning: refinement failed"), std::string::npos) << log;
  EXPECT_LT(shift(list.pose(0), truth_), 0.15);
  EXPECT_GT(list.rows[0][0], 0.9f);
  EXPECT_TRUE(std::isnan(list.rows[0][1]));
  EXPECT_EQ(list.rows[4][1], 200.0f);
}

// Entries move whole; scores end descending with not-a-number last; two
// equal scores alone are not exchanged.
TEST(SortSolutions, DescendingWholeEntriesNotANumberLast) {
  const std::vector<std::vector<float>> cases = {{0.2f, NAN, 0.7f, 0.2f, 0.9f}, {NAN, NAN, 0.1f}, {0.5f, 0.5f}, {}};
  for (const auto& scores : cases) {
    const int n = static_cast<int>(scores.size());
    std::vector<std::vector<float>> rows(10, std::vector<float>(n + 1, -1.0f));
    for (int i = 0; i < n; ++i) {
      rows[0][i] = scores[i];
      for (int r = 1; r < 10; ++r) rows[r][i] = static_cast<float>(10 * i + r);
    }
    std::vector<float*> ptr;
    for (auto& r : rows) ptr.push_back(r.data());
    sortSolutions(ptr.data(), n);
    std::vector<bool> seen(n, false);
    for (int i = 0; i < n; ++i) {
      const int from = static_cast<int>(rows[1][i]) / 10;
      ASSERT_TRUE(from >= 0 && from < n && !seen[from]);
      seen[from] = true;
      for (int r = 1; r < 10; ++r) EXPECT_EQ(rows[r][i], 10 * from + r);
      EXPECT_TRUE(rows[0][i] == scores[from] || (std::isnan(rows[0][i]) && std::isnan(scores[from])));
      if (i > 0 && !std::isnan(rows[0][i])) {
        EXPECT_GE(rows[0][i - 1], rows[0][i]) << "slot " << i;
      }
    }
    for (int r = 0; r < 10; ++r) EXPECT_EQ(rows[r][n], -1.0f);  // nothing beyond n is touched
    if (n == 2) {
      EXPECT_EQ(rows[1][0], 1.0f);
    }
  }
}

TEST_F(RefineTest, NoPeaksStillLogs) {
  useMap(simulate(truth_, 32, 1.0f));
  List list(1);
  testing::internal::CaptureStdout();
  refineSolutions(s_, t_, mol_.get(), nullptr, mov2_, 1.0f, list.ptr.data(), 0);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log, "zlmem>\nzlmem>           Off lattice optimization\nzlmem>\nzlmem>\n");
  EXPECT_EQ(list.rows[0][0], 0.0f);
}

// With --fast the search ran on a coarser map: the refinement scores on the
// map at its input voxel size, leaves the search maps alone and hands the
// positions back in voxels of the searched map.
TEST_F(RefineTest, FastRunKeepsTheSearchMaps) {
  useMap(simulate(truth_, 32, 1.0f));
  t_.vol_lo_backup = std::make_unique<vlVolume>(vlDim(16, 16, 16), Float, vlUnit(2, 2, 2));
  t_.vol_lo_backup->setPosition(vlPoint3f(-7.25f, 3.5f, 11.0f));
  vlVolume* searched = t_.vol_lo_backup.get();
  s_.goFast = true;
  const Pose lattice{truth_.psi + 0.05, truth_.theta - 0.05, truth_.phi + 0.05, 8, 8, 8};  // coarse voxels
  List list(1);
  list.set(0, 0.5f, lattice);
  testing::internal::CaptureStdout();
  refineSolutions(s_, t_, mol_.get(), nullptr, mov2_, 2.0f, list.ptr.data(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(t_.vol_lo_backup.get(), searched);
  EXPECT_EQ(t_.vol_lo_backup->units().x(), 2.0f);
  EXPECT_EQ(FOPS::count_points(searched, 1e-20f), 0);
  const Pose coarseTruth{truth_.psi, truth_.theta, truth_.phi, truth_.x / 2, truth_.y / 2, truth_.z / 2};
  EXPECT_LT(shift(list.pose(0), coarseTruth), 0.1);
  EXPECT_GT(list.rows[0][0], 0.9f);
}

// Maps whose voxels are not 1 Å: the translation bounds are Tsampling times
// the voxel size, in voxels. From the lattice point nearest the truth and from
// the next one along x, the refinement still lands on the truth.
class VoxelSizeTest : public RefineTest, public ::testing::WithParamInterface<float> {};

TEST_P(VoxelSizeTest, RecoversTheTruth) {
  const float u = GetParam();
  const int n = static_cast<int>(std::lround(32 / u));
  const Pose truth{truth_.psi, truth_.theta, truth_.phi, truth_.x / u, truth_.y / u, truth_.z / u};
  useMap(simulate(truth, n, u));
  List list(2);
  for (int i = 0; i < 2; ++i) {
    // the lattice of step Tsampling voxels, shifted i steps along x
    const double x = s_.Tsampling * (std::round(truth.x / s_.Tsampling) + i);
    list.set(i, 0.5f, {truth.psi + 0.09, truth.theta - 0.08, truth.phi + 0.1, x,
                       s_.Tsampling * std::round(truth.y / s_.Tsampling), s_.Tsampling * std::round(truth.z / s_.Tsampling)});
  }
  testing::internal::CaptureStdout();
  refineSolutions(s_, t_, mol_.get(), nullptr, mov2_, u, list.ptr.data(), 2);
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < 2; ++i) {
    EXPECT_LT(shift(list.pose(i), truth) * u, 0.3) << "entry " << i;
    EXPECT_LT(rotationError(list.pose(i), truth), 2.0f) << "entry " << i;
    EXPECT_GT(list.rows[0][i], 0.95f) << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, VoxelSizeTest, ::testing::Values(0.5f, 1.5f, 2.0f, 3.0f));

// The program with the refinement on (its default) on a map of 1.5 Å voxels:
// solution 1 lands within 1 Å RMSD of the simulated pose, with the plain or
// the Laplacian correlation, after a search on a coarsened map, and on a map
// whose voxels are twice as long along one axis (searched and refined on it
// resampled to cubic voxels); the best peak's refinement raises its score.
// The Laplacian correlation of such a coarse map is far below the plain one,
// so only the plain runs are held to 0.9.
struct RefinedRunCase {
  const char* name;
  double resolution;
  const char* options;
  float correlation;  // solution 1 scores above this
  sim::Vec scale = {1, 1, 1};  // of the voxel size, per axis
};

// The start and end scores of the log block of the best peak ("Sol 0").
bool bestPeakScores(const std::string& out, float* start, float* end) {
  std::size_t at = out.find("Sol 0\n");
  if (at == std::string::npos) return false;
  float* score[2] = {start, end};
  for (float* v : score) {
    at = out.find(" -> ", at);
    if (at == std::string::npos || std::sscanf(out.c_str() + at + 4, "%f", v) != 1) return false;
    at += 4;
  }
  return true;
}

void PrintTo(const RefinedRunCase& c, std::ostream* os) { *os << c.name; }

class RefinedRun : public ::testing::TestWithParam<RefinedRunCase> {};

TEST_P(RefinedRun, FirstSolutionWithinOneAngstrom) {
  const RefinedRunCase& p = GetParam();
  const fitcase::Case c(fitcase::freshDir(std::string("zlmem_refined_") + p.name), 1.5, 32, p.resolution, p.scale);
  const fitcase::ProgramRun r = fitcase::runProgram(c.dir, c.args(12, p.resolution, std::string("-n 3 ") + p.options));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Off lattice optimization"), std::string::npos);
  EXPECT_EQ(r.out.find("Warning: refinement failed"), std::string::npos) << r.out;
  EXPECT_LT(c.rmsd(1), 1.0) << r.out;
  EXPECT_GT(fitcase::tableCorrelation(r.out, 1), p.correlation) << r.out;
  float start = 0, end = 0;
  ASSERT_TRUE(bestPeakScores(r.out, &start, &end)) << r.out;
  EXPECT_GT(end, start);
  std::filesystem::remove_all(c.dir);
}

INSTANTIATE_TEST_SUITE_P(Program, RefinedRun,
                         ::testing::Values(RefinedRunCase{"Plain", 10.0, "", 0.9f},
                                           RefinedRunCase{"LaplacianByOption", 10.0, "-f 1", 0.0f},
                                           RefinedRunCase{"LaplacianByResolution", 14.0, "", 0.0f},
                                           RefinedRunCase{"CoarsenedSearch", 10.0, "--fast", 0.9f},
                                           RefinedRunCase{"XVoxelsTwiceAsLong", 10.0, "", 0.9f, {2, 1, 1}},
                                           RefinedRunCase{"ZVoxelsTwiceAsLong", 10.0, "", 0.9f, {1, 1, 2}}),
                         [](const ::testing::TestParamInfo<RefinedRunCase>& info) { return std::string(info.param.name); });

// --fast searches a 1 A map on 2 A voxels and refines on the 1 A map: the
// refined poses are told apart down to one voxel of that map (1 A), not two
// coarse voxels (4 A). Every two solutions closer than the rotational
// threshold (2 x 180/12 = 30 degrees) lie at least 1 A apart, and some lie
// closer than 4 A: distinct poses the coarse limit would have merged.
TEST(FastRun, RefinedPosesAreToldApartByTheInputVoxel) {
  const fitcase::Case c(fitcase::freshDir("zlmem_fast_duplicates"), 1.0, 40, 10.0);
  const fitcase::ProgramRun r = fitcase::runProgram(c.dir, c.args(12, 10.0, "--fast -n 12 --nr 12"));
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("Voxel size 1.000x interpolate to 2.000x"), std::string::npos) << r.out;
  std::vector<sim::Matrix> rotations;
  std::vector<sim::Vec> centres;
  float v[7];
  for (int i = 1; fitcase::tableRow(r.out, i, v); ++i) {
    rotations.push_back(fitcase::poseRotation(v[0], v[1], v[2]));
    centres.push_back({v[3], v[4], v[5]});
  }
  ASSERT_GE(rotations.size(), 2u) << r.out;
  int closerThanCoarse = 0;
  for (std::size_t a = 0; a < rotations.size(); ++a)
    for (std::size_t b = a + 1; b < rotations.size(); ++b) {
      if (fitcase::rotationDistance(rotations[a], rotations[b]) >= 30.0) continue;
      const double apart = sim::norm(sim::sub(centres[a], centres[b]));
      EXPECT_GE(apart, 0.999) << "solutions " << a + 1 << " and " << b + 1;
      closerThanCoarse += apart < 4.0 ? 1 : 0;
    }
  EXPECT_GT(closerThanCoarse, 0) << r.out;
  std::filesystem::remove_all(c.dir);
}

}  // namespace
