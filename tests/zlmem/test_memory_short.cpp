// The program under an address-space limit (ulimit -v) just below what a
// run needs: memory that runs out wherever it runs out ends the run with a
// message and status 1, never an abort, and leaves no result file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fmat.h"
#include "fwr.h"
#include "sim_map.h"
#include "vlvolume.h"
#include "zlmem_test_util.h"

namespace {

namespace fs = std::filesystem;
using zlmem_test::slurp;
using zlmem_test::TempDirTest;

// Linux holds a process to the address-space limit of ulimit -v.
#if defined(__linux__)

struct LimitedRun {
  int status = -1;  // -1: ended by a signal
  std::string out, err;
  bool leftFiles = false;  // a solution file or chimera.bin exists
};

// A refined fit of a 60-residue chain into a simulated map of it and another
// chain (72^3 voxels of 1.2 A), searched radially (the surface grid of the
// mask search would be the largest allocation) on a coarse step: the
// refinement's copies of the map and its list of voxels come last.
class MemoryShort : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const std::vector<sim::Atom> chain = sim::randomChain(60, 20261214u);
    std::ofstream(path("model.pdb")) << sim::pdbText(chain);
    const sim::Vec origin{-5.0, 3.0, 7.5};
    const std::vector<sim::Atom> placed =
        sim::place(chain, sim::rotation({0.3, -0.5, 0.8}, 1.1), sim::add(origin, {26.8, 25.3, 26.7}));
    // A second chain far off makes the map's box, and the refinement's copies of
    // it, the largest allocations of the run.
    std::vector<sim::Atom> both = placed;
    const std::vector<sim::Atom> other =
        sim::place(sim::randomChain(60, 99u), sim::rotation({1, 0, 0}, 0.5), sim::add(origin, {60.0, 60.0, 60.0}));
    both.insert(both.end(), other.begin(), other.end());
    sim::writeMrc(path("map.mrc"), sim::simulate(both, 72, 1.2, origin, 10.0));
  }

 public:
  LimitedRun run(long kilobytes, const std::string& args = "map.mrc model.pdb 12 8 10 -n 3 -C -s 1 -t 6") {
    for (const char* file : {"chimera.bin", "zlmEM0001.pdb", "zlmEM0002.pdb", "zlmEM0003.pdb"}) fs::remove(dir_ / file);
    const std::string command = "ulimit -v " + std::to_string(kilobytes) + " && " +
                                zlmem_test::programCommand(dir_, args) +
                                " > out.txt 2> err.txt";
    const int raw = std::system(command.c_str());
    LimitedRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir_ / "out.txt");
    r.err = slurp(dir_ / "err.txt");
    for (const char* file : {"chimera.bin", "zlmEM0001.pdb", "zlmEM0002.pdb", "zlmEM0003.pdb"})
      r.leftFiles = r.leftFiles || fs::exists(dir_ / file);
    return r;
  }
};

bool saysMemoryRanOut(const LimitedRun& r) {
  for (const char* words : {"not enough memory", "Unable to allocate", "Memory allocation failed", "Falta memoria"})
    if (r.out.find(words) != std::string::npos || r.err.find(words) != std::string::npos) return true;
  return false;
}

// The smallest limit (kB, to within step) under which a run gets through,
// found by halving [low, high]: low does not, high does.
template <typename Through>
long needed(long low, long high, long step, Through through) {
  while (high - low > step) {
    const long middle = (low + high) / 2;
    (through(middle) ? high : low) = middle;
  }
  return high;
}

TEST_F(MemoryShort, EveryLimitBelowTheNeedEndsWithAMessageAndStatusOne) {
  if (zlmem_test::kSanitizerHeap) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  const long low = 4096, high = 1L << 18;
  ASSERT_EQ(run(high).status, 0) << run(high).err;
  ASSERT_NE(run(low).status, 0);
  const long need = needed(low, high, 16, [this](long kb) { return run(kb).status == 0; });
  int failed = 0;
  bool list = false, copies = false;
  // Fine steps where the refinement's list grows, coarser ones below, through
  // its copies of the map. (Far lower the process cannot start: the loader,
  // the C++ runtime, or FFTW's start-up planning aborts on its own.)
  for (long kb = need - 16; kb >= need - 1024 && kb > low; kb -= kb > need - 320 ? 16 : 64) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    const LimitedRun r = run(kb);
    ASSERT_NE(r.status, -1) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    if (r.status == 0) continue;
    ++failed;
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(saysMemoryRanOut(r)) << r.out << r.err;
    EXPECT_EQ(r.err.find("No solution was found"), std::string::npos) << r.err;
    EXPECT_FALSE(r.leftFiles);
    list = list || r.out.find("not enough memory for the refinement's list of voxels: ") != std::string::npos;
    copies = copies || r.out.find("not enough memory for the refinement's scratch maps: ") != std::string::npos;
  }
  EXPECT_GT(failed, 0);
  // The refinement's list of voxels grows last, inside an objective that
  // NLopt calls; its copies of the map come before it (scored on a copy that
  // could not be made, every pose would lose its score: "No solution").
  EXPECT_TRUE(list);
  EXPECT_TRUE(copies);
}

// A map with density everywhere (128^3 voxels, 8 MB) whose crop cannot be
// allocated is not said to hold no density: the failed allocation alone is
// said. The step refused after the map is prepared ends each run there.
TEST_F(MemoryShort, AMapWhoseCropCannotBeAllocatedIsNotSaidEmpty) {
  if (zlmem_test::kSanitizerHeap) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  vlVolume dense(vlDim(128, 128, 128), Float, vlUnit(1.5f, 1.5f, 1.5f));
  FOPS::add(&dense, 1.0f);
  ASSERT_TRUE(FOPS::writeFile(&dense, path("dense.mrc").c_str(), false));
  const std::string args = "dense.mrc model.pdb 8 0.5 10 -s 1 -t 0.001";
  const auto prepared = [&](long kb) { return run(kb, args).err.find("points on this map") != std::string::npos; };
  ASSERT_TRUE(prepared(1L << 20)) << run(1L << 20, args).err;
  const long need = needed(4096, 1L << 20, 256, prepared);
  bool cropFailed = false;
  for (long kb = need - 1024; kb >= need - 24 * 1024 && kb > 4096; kb -= 1024) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kb));
    const LimitedRun r = run(kb, args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(saysMemoryRanOut(r)) << r.out << r.err;
    EXPECT_EQ(r.err.find("density"), std::string::npos) << r.err;
    cropFailed = cropFailed || r.err.find("zlmem> ERROR: cropping the map failed\n") != std::string::npos;
  }
  EXPECT_TRUE(cropFailed);
}

#endif

}  // namespace

