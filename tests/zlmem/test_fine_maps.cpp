// The default (mask) search on a real map sampled finer than it was
// recorded: the experimental GroEL map resampled from 2.02 A to 1.0 A voxels
// in its own frame must still give a subunit's pose as solution 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "fpad.h"
#include "fwr.h"
#include "target.h"
#include "zlmem_test_util.h"

// Sanitized builds run the program several times slower; this search then
// costs minutes.
#if defined(__SANITIZE_ADDRESS__)
#define ZLM_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define ZLM_SANITIZED_BUILD 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

using zlmem_test::ProgramRun;
using zlmem_test::runProgram;
using zlmem_test::TempDirTest;

using Trace = std::map<std::string, std::array<double, 3>>;  // residue number and insertion -> CA

// The CA trace of every chain of a PDB file.
std::map<char, Trace> caTraces(const fs::path& file) {
  std::map<char, Trace> chains;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 54 || line.compare(0, 6, "ATOM  ") != 0 || line.compare(12, 4, " CA ") != 0) continue;
    chains[line[21]][line.substr(22, 5)] = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                            std::stod(line.substr(46, 8))};
  }
  return chains;
}

// CA RMSD over the residues both traces hold; huge when they share none.
double caRmsd(const Trace& a, const Trace& b) {
  double sum = 0.0;
  int n = 0;
  for (const auto& [residue, p] : a) {
    const auto q = b.find(residue);
    if (q == b.end()) continue;
    for (int axis = 0; axis < 3; ++axis) sum += (p[axis] - q->second[axis]) * (p[axis] - q->second[axis]);
    ++n;
  }
  return n == 0 ? 1e9 : std::sqrt(sum / n);
}

class FineMap : public TempDirTest {};

TEST_F(FineMap, DefaultSearchFindsAGroelSubunitOnOneAngstromVoxels) {
  const fs::path data = fs::path(ZLM_SHARED_DATA) / "em" / "groel-emd1997";
  if (!fs::exists(data / "1997.map")) GTEST_SKIP() << "shared EM data not present: " << data.string();
#ifdef ZLM_SANITIZED_BUILD
  GTEST_SKIP() << "a full mask search on a 1 A map takes minutes under the sanitizers; the plain build runs it";
#endif
  std::unique_ptr<vlVolume> map(FOPS::readFile((data / "1997.map").string().c_str(), 1.0f));
  ASSERT_NE(map, nullptr);
  std::unique_ptr<vlVolume> fine(FOPS::interpolate_map(map.get(), vlUnit(1.0f, 1.0f, 1.0f), false));
  ASSERT_NE(fine, nullptr);
  ASSERT_TRUE(FOPS::writeFile(fine.get(), path("groel_1A.mrc").c_str(), false));

  // Bandwidth 8 and one solution keep the run short; the search is the default one.
  const ProgramRun r = runProgram(dir_, "groel_1A.mrc \"" + (data / "1oel_A.pdb").string() + "\" 8 1.0 7 -n 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Mask search"), std::string::npos);
  // The surface is modelled on voxels of about kSurfaceVoxel, not on the map's own.
  const std::size_t at = r.out.find("Surface grid on ");
  ASSERT_NE(at, std::string::npos) << r.out;
  float g[3] = {0.0f, 0.0f, 0.0f};
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "Surface grid on %fx%fx%f", &g[0], &g[1], &g[2]), 3);
  for (float size : g) {
    EXPECT_GE(size, kSurfaceVoxel - 5e-4f);
    EXPECT_LT(size, 1.05f * kSurfaceVoxel);
  }
  EXPECT_EQ(r.out.find("may exclude the answer"), std::string::npos);

  const std::map<char, Trace> subunits = caTraces(data / "1oel_14chains_refined_ref.pdb");
  ASSERT_EQ(subunits.size(), 14u);
  const std::map<char, Trace> fitted = caTraces(dir_ / "zlmEM0001.pdb");
  ASSERT_EQ(fitted.size(), 1u);
  double nearest = 1e9;
  for (const auto& subunit : subunits) nearest = std::min(nearest, caRmsd(fitted.begin()->second, subunit.second));
  EXPECT_LT(nearest, 3.0);
}

}  // namespace
