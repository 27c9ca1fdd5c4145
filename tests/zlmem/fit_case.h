// A fitting case for runs of the built program: a chain, its map simulated
// at a known off-grid pose, and readers of what the run writes.
#ifndef ZLMEM_FIT_CASE_H
#define ZLMEM_FIT_CASE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim_map.h"
#include "zlmem_test_util.h"

namespace fitcase {

namespace fs = std::filesystem;

using zlmem_test::ProgramRun;
using zlmem_test::runProgram;

using zlmem_test::freshDir;

// A 40-residue chain placed at 63 degrees about an oblique axis, its centre
// between grid points, in an n^3 map of the given voxel size (times scale
// per axis); "map.mrc" and "model.pdb" (the chain at the origin) in dir.
struct Case {
  fs::path dir;
  std::vector<sim::Atom> truth;
  float cutoff = 0.0f;  // a tenth of the map maximum

  Case(const fs::path& where, double voxel, int n, double resolution, const sim::Vec& scale = {1, 1, 1})
      : dir(where) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<sim::Atom> chain = sim::randomChain(40, 20261214u);
    std::ofstream(dir / "model.pdb") << sim::pdbText(chain);
    const sim::Vec origin{-5.0, 3.0, 7.5};
    const sim::Vec half = sim::scale(scale, 0.5 * n * voxel);
    truth = sim::place(chain, sim::rotation({0.3, -0.5, 0.8}, 1.1),
                       sim::add(origin, {half[0] + 0.37, half[1] - 0.81, half[2] + 0.23}));
    const sim::Map map = sim::simulate(truth, n, voxel, origin, resolution, scale);
    sim::writeMrc((dir / "map.mrc").string(), map);
    cutoff = 0.1f * sim::maximum(map);
  }

  // "map.mrc model.pdb <bw> <cutoff> <resolution> " and the rest.
  std::string args(int bw, double resolution, const std::string& rest) const {
    char head[96];
    std::snprintf(head, sizeof head, "map.mrc model.pdb %d %g %g ", bw, cutoff, resolution);
    return head + rest;
  }

  // RMSD of solution file i (from 1) against the truth; huge when it is missing.
  double rmsd(int i, const std::string& base = "zlmEM") const {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d.pdb", base.c_str(), i);
    return sim::rmsd(sim::readPdbCoordinates((dir / name).string()), truth);
  }

  // Smallest RMSD among solution files 1 .. count.
  double bestRmsd(int count) const {
    double best = 1e9;
    for (int i = 1; i <= count; ++i) best = std::min(best, rmsd(i));
    return best;
  }
};

// Row i of a single-structure solution table: psi, theta, phi (degrees),
// x, y, z (A), correlation. False when the row is absent.
inline bool tableRow(const std::string& out, int i, float v[7]) {
  char head[24];
  std::snprintf(head, sizeof head, "zlmem> %2d ", i);
  const std::size_t at = out.find(head, out.find("Step 3"));
  if (at == std::string::npos) return false;
  return std::sscanf(out.c_str() + at + 10, "%f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) ==
         7;
}

// The correlation in row i of a single-structure solution table; -1 when absent.
inline float tableCorrelation(const std::string& out, int i) {
  float v[7];
  return tableRow(out, i, v) ? v[6] : -1.0f;
}

// The rotation of a solution row as the README states it: psi about z,
// then theta about x, then phi about z (degrees, right-handed, fixed axes).
inline sim::Matrix poseRotation(double psi, double theta, double phi) {
  const double d = 3.141592653589793 / 180.0;
  const sim::Matrix a = sim::rotation({0, 0, 1}, phi * d), b = sim::rotation({1, 0, 0}, theta * d),
                    c = sim::rotation({0, 0, 1}, psi * d);
  const auto times = [](const sim::Matrix& x, const sim::Matrix& y) {
    sim::Matrix r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j];
    return r;
  };
  return times(a, times(b, c));
}

// Angle (degrees) of the rotation that takes r1 to r2.
inline double rotationDistance(const sim::Matrix& r1, const sim::Matrix& r2) {
  double trace = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += r1[k][i] * r2[k][i];
  return std::acos(std::max(-1.0, std::min(1.0, (trace - 1.0) / 2.0))) * 180.0 / 3.141592653589793;
}

}  // namespace fitcase

#endif
