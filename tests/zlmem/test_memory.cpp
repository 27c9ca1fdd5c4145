// The memory checks count what the run allocates: the bandwidth's buffers
// at start-up and with the model, and the copies of a map taken on cubic
// voxels. The heap is measured through the GNU C library where it can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Correlation.h"
#include "fit_case.h"
#include "fmod.h"
#include "fpad.h"
#include "ftransform.h"
#include "fwr.h"
#include "memory.h"
#include "model.h"
#include "obj_vlsphh.h"
#include "opt.h"
#include "startup.h"
#include "target.h"
#include "zlmem_test_util.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using zlmem_test::kSanitizerHeap;
using zlmem_test::TempDirTest;

// Bytes of heap in use (small blocks and mapped ones); -1 where the C library
// does not tell.
long long heapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
  if (kSanitizerHeap) return -1;
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
#else
  return -1;
#endif
}

#define SKIP_WITHOUT_HEAP_FIGURES() \
  if (heapInUse() < 0) GTEST_SKIP() << "the C library does not tell the heap in use"

// FFTW sets up its planner with the first plan of the process (about 0.2 MB),
// before anything is measured.
void startFftwPlanner() {
  vlSpherical sph(4, 1);
  sph.preComputation(false);
}

// What the counts leave out: FFTW's memory for the plans themselves (tens
// of kilobytes) and the heap's own bookkeeping.
constexpr double kUncounted = 128.0 * 1024;

TEST(MemoryCounts, TransformTablesAndWorkAreasOfTheShellObject) {
  SKIP_WITHOUT_HEAP_FIGURES();
  startFftwPlanner();
  for (int bw : {64, 128}) {
    vlSpherical sph(bw, 1);
    const long long before = heapInUse();
    sph.preComputation(false);
    const double measured = static_cast<double>(heapInUse() - before);
    const double counted = static_cast<double>(vlSpherical::transformBytes(bw));
    // The area of the batched cosine transforms (2bw x 2bw floats twice) is
    // freed again where FFTW would compute the batch otherwise than one
    // transform at a time: it counts at the peak, not always afterwards.
    const double batch = 8.0 * (2 * bw) * (2 * bw);
    const double off = std::min(std::fabs(measured - counted), std::fabs(measured - (counted - batch)));
    EXPECT_LE(off, 0.005 * counted + kUncounted) << "bw " << bw << ": " << measured << " measured, " << counted
                                                 << " counted";
  }
}

// The start-up's figure is what the Wigner coefficients, the correlation
// buffers and the model's transform part take; with the model come its
// sampled shells and its description.
TEST(MemoryCounts, WhatTheBandwidthSizesIsWhatTheRunAllocates) {
  SKIP_WITHOUT_HEAP_FIGURES();
  const int planes = 35, rho_max = 29;
  startFftwPlanner();
  for (int bw : {64, 128}) {
    RunSettings s;
    s.bw = bw;
    const long long before = heapInUse();
    ASSERT_TRUE(loadWigner(s));
    ASSERT_TRUE(allocateCorrelationBuffers(bw));
    auto sph = std::make_unique<vlSpherical>(bw, planes);
    sph->preComputation(false);
    const double startUp = static_cast<double>(heapInUse() - before);
    ASSERT_TRUE(computeDescription(sph.get(), bw, rho_max));
    const double withModel = static_cast<double>(heapInUse() - before);

    const BandwidthSizes z(bw);
    const double counted = static_cast<double>(z.bytes + vlSpherical::planeBytes(bw, planes));
    EXPECT_NEAR(startUp, counted, 0.005 * counted + kUncounted) << "bw " << bw;
    const double countedWithModel = static_cast<double>(z.withModel(planes, rho_max));
    EXPECT_NEAR(withModel, countedWithModel, 0.005 * countedWithModel + kUncounted) << "bw " << bw;

    releaseDescription();
    sph.reset();
    releaseCorrelationBuffers();
    delete vld;
    vld = nullptr;
  }
}

// ------------------------------------------------------------ a map on cubic voxels

class CubicMapMemory : public TempDirTest {
 protected:
  // A 12^3 map of density 1 declared on 1.742 x 1.742 x 0.1 A voxels, as read.
  std::unique_ptr<vlVolume> readDeclaredMap() {
    vlVolume v(vlDim(12, 12, 12), Float, vlUnit(1.742f, 1.742f, 0.1f));
    v.clear(1.0f);
    EXPECT_TRUE(FOPS::writeFile(&v, path("flat.mrc").c_str(), false));
    ::testing::internal::CaptureStderr();
    std::unique_ptr<vlVolume> read(FOPS::readFile(path("flat.mrc").c_str(), 1.0f));
    ::testing::internal::GetCapturedStderr();
    return read;
  }
};

// The check takes the available memory as given: refused below its figure,
// naming the voxels and the bytes, and allocating nothing; the figure holds
// at least the map, its unfiltered copy and the refinement's copy.
TEST_F(CubicMapMemory, RefusedNamingTheBytesWhenTheCopiesExceedTheMemory) {
  const std::unique_ptr<vlVolume> map = readDeclaredMap();
  ASSERT_NE(map, nullptr);
  const float voxel = map->units().z();
  const std::unique_ptr<vlVolume> cubic(FOPS::interpolate_map(map.get(), vlUnit(voxel, voxel, voxel), false));
  ASSERT_NE(cubic, nullptr);
  const vlDim d = cubic->dim();
  const unsigned long long copy = 4ULL * d.x() * d.y() * d.z();
  RunSettings s;

  const long long before = heapInUse();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cubicVoxelsFit(s, *map, 3 * copy));
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (before >= 0) {
    EXPECT_LT(heapInUse() - before, static_cast<long long>(copy));
  }
  const std::string dims = std::to_string(d.x()) + "x" + std::to_string(d.y()) + "x" + std::to_string(d.z());
  const std::string head = "ERROR: the map on 0.100 A cubic voxels (" + dims + ") and the copies the run makes of it: ";
  const std::string tail = " bytes needed, more than the " + std::to_string(3 * copy) + " bytes of physical memory\n";
  ASSERT_GT(err.size(), head.size() + tail.size()) << err;
  EXPECT_EQ(err.substr(0, head.size()), head);
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
  const std::string number = err.substr(head.size(), err.size() - head.size() - tail.size());
  ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << err;
  const unsigned long long needed = std::stoull(number);
  EXPECT_GT(needed, 3 * copy);
  EXPECT_TRUE(cubicVoxelsFit(s, *map, needed));
  EXPECT_TRUE(cubicVoxelsFit(s, *map, 0));  // memory unknown: not refused
}

// ------------------------------------------------------------ what a run holds of it

// A 40-residue chain simulated on 0.3 x 0.3 x 0.36 A voxels: on cubic 0.3 A
// ones a copy of the map takes about 4 MB, and the model's box at the map's
// centre reaches every voxel of it.
struct HeldCase {
  const char* name;
  int search;
  bool fast;
  int filter;
  bool refine = true;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

// The driver's Laplacian kernel.
struct Laplacian {
  float cells[27];
  Laplacian() { fillLaplacian(cells); }
};

class ChainMap : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fit_ = std::make_unique<fitcase::Case>(dir_ / "case", 0.3, 120, 6.0, sim::Vec{1.0, 1.0, 1.2});
    s_.file_map = (fit_->dir / "map.mrc").string();
    s_.file_pdb = (fit_->dir / "model.pdb").string();
    s_.file_pdb_list = {s_.file_pdb};
    s_.bw = 16;
    s_.cutoff = fit_->cutoff;
    s_.resolution = 6.0f;
    s_.Tsampling = 2.0f;
    s_.dist_cut_rot = 2.0f;
    s_.dist_cut_trans = 3.0f;
    s_.rho_width = 1.0f;
    ASSERT_TRUE(model_.readPDB(s_.file_pdb.c_str()));
    ASSERT_TRUE(model_.geoCenter(mov2_));
    for (float& m : mov2_) m = -m;
  }

  void configure(const HeldCase& c) {
    s_.Search_mode = c.search;
    s_.goFast = c.fast;
    s_.Filter_mode = c.filter;
    s_.Nopt = c.refine;
  }

  // The target prepared as a run does (its log captured); false after a failure.
  bool prepare(TargetMap& t) {
    Laplacian kernel;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool prepared = prepareTarget(s_, kernel.cells, t);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(prepared) << err;
    return prepared;
  }

  // The refinement's score of the model unrotated, its centre at voxel x
  // (and the middle on y and z) of the scoring map.
  double score(fdata& d, double x) {
    const vlDim n = d.vol->dim();
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    d.sol[3] = x;
    d.sol[4] = 0.5 * n.y();
    d.sol[5] = 0.5 * n.z();
    return (s_.Filter_mode == 0 ? CC : LCC)(6, zero, nullptr, &d);
  }

  std::unique_ptr<fitcase::Case> fit_;
  RunSettings s_;
  Macromolecule model_;
  float mov2_[3] = {0, 0, 0};
};

// What a run holds of a map it takes on cubic voxels, measured where its
// copies all live: beside what the preparation left, each model's mask and
// (unless --off) the refinement's maps.
class CubicMapHeld : public ChainMap, public ::testing::WithParamInterface<HeldCase> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_HEAP_FIGURES();
    ChainMap::SetUp();
    configure(GetParam());
  }

  // The map as the check sees it: cut at the cutoff to its density, with a voxel of margin.
  std::unique_ptr<vlVolume> checkedMap() const {
    ::testing::internal::CaptureStderr();
    std::unique_ptr<vlVolume> map(FOPS::readFile(s_.file_map.c_str(), 1.0f));
    ::testing::internal::GetCapturedStderr();
    if (map == nullptr) return map;
    FOPS::threshold(map.get(), s_.cutoff);
    map.reset(FOPS::crop(map.release(), 1e-12f, true));
    return std::unique_ptr<vlVolume>(map ? FOPS::padVolume(map.get(), vlDim(1, 1, 1), false) : nullptr);
  }

  // Bytes the heap gained from the preparation to the model's mask and the
  // refinement's first score at the scoring map's centre.
  long long heldWithAllCopies() {
    const long long before = heapInUse();
    TargetMap t;
    const bool prepared = prepare(t);
    std::unique_ptr<vlVolume> mask;
    if (prepared && s_.Search_mode == 2) mask = feasibleMask(t, 2.0f);
    fdata d;
    if (prepared && s_.Nopt) {
      setupRefinement(d, s_, t, &model_, mov2_);
      score(d, 0.5 * d.vol->dim().x());
    }
    return heapInUse() - before;
  }
};

// The figure is not below what the run holds with all its copies, and a
// machine with a quarter more memory than that is not refused: the search
// maps coarsened by --fast, the radial search's want of a surface grid and
// mask, the refinement's own maps at the fine size and the copies held
// without it are counted as such.
TEST_P(CubicMapHeld, FigureCoversTheRunsCopiesAndLittleMore) {
  const std::unique_ptr<vlVolume> checked = checkedMap();
  ASSERT_NE(checked, nullptr);
  const long long held = heldWithAllCopies();
  // Left out of the figure: the structure's copy and the heap's bookkeeping.
  const long long uncounted = static_cast<long long>(kUncounted) + held / 200;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cubicVoxelsFit(s_, *checked, static_cast<unsigned long long>(held - uncounted)));
  const std::string refused = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(cubicVoxelsFit(s_, *checked, static_cast<unsigned long long>(held + held / 4)))
      << held << " bytes held; " << refused;
}

INSTANTIATE_TEST_SUITE_P(Modes, CubicMapHeld,
                         ::testing::Values(HeldCase{"Mask", 2, false, 0}, HeldCase{"MaskFast", 2, true, 0},
                                           HeldCase{"Radial", 1, false, 0}, HeldCase{"RadialFast", 1, true, 0},
                                           HeldCase{"MaskLaplacian", 2, false, 1},
                                           HeldCase{"RadialFastLaplacian", 1, true, 1},
                                           HeldCase{"RadialOff", 1, false, 0, false}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

class RefinementIndexList : public ChainMap {};

// The figure counts the refinement's list of counted voxels at one index per
// voxel of the scoring map. A box of three quarters of the map scored before
// the whole map must not leave the list reserving more: doubling its first
// size would reserve one and a half indices per voxel.
TEST_F(RefinementIndexList, NeverMoreThanOneIndexPerVoxel) {
  configure(HeldCase{"Radial", 1, false, 0});
  TargetMap t;
  ASSERT_TRUE(prepare(t));
  fdata d;
  setupRefinement(d, s_, t, &model_, mov2_);
  const vlDim n = d.vol->dim();
  const std::size_t voxels = static_cast<std::size_t>(n.x()) * n.y() * n.z();
  score(d, 0.25 * n.x());
  const std::size_t first = d.counted.size();
  ASSERT_GT(2 * first, voxels) << "the first box is not more than half the map";
  score(d, 0.5 * n.x());
  ASSERT_GT(d.counted.size(), first) << "the second box is not larger";
  EXPECT_LE(d.counted.capacity(), voxels);
}

// ------------------------------------------------------------ allocation failure

// Linux holds a process to the address-space limit of ulimit -v.
#if defined(__linux__)
class BufferAllocation : public TempDirTest {};

// Under an address-space limit the start-up check (against the physical
// memory) passes and the buffers then cannot be had: the message names the
// bytes they asked for.
TEST_F(BufferAllocation, FailureNamesTheBytesAskedFor) {
  if (kSanitizerHeap) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  const int bw = 200;
  const BandwidthSizes z(bw);
  if (physicalMemory() != 0 && physicalMemory() < z.bytes) GTEST_SKIP() << "the start-up check refuses bw 200 here";
  vlVolume v(vlDim(9, 9, 9), Float, vlUnit(1, 1, 1));
  ASSERT_TRUE(FOPS::writeFile(&v, path("map.mrc").c_str(), false));
  // The Wigner coefficients (43 MB) fit in 300 MB; the grid (257 MB) after them does not.
  const std::string command = "ulimit -v 300000 && " +
                              zlmem_test::programCommand(dir_, "map.mrc m.pdb " + std::to_string(bw) + " 0.5 10") +
                              " > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  const std::string out = zlmem_test::slurp(dir_ / "out.txt");
  EXPECT_NE(out.find("ERROR: not enough memory for the correlation buffers of bandwidth 200: " +
                     std::to_string(z.buffers) + " bytes asked for\n"),
            std::string::npos)
      << out << zlmem_test::slurp(dir_ / "err.txt");
}
#endif

}  // namespace
