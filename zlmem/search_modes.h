// Pieces of the FFT pre-screen (search modes 0 and 3) and of the radial
// search (mode 1); the modes themselves are declared in search.h.
#ifndef ZLMEM_SEARCH_MODES_H
#define ZLMEM_SEARCH_MODES_H

#include <memory>
#include <vector>

#include "vlvolume.h"

// Brings v to exactly dim voxels per axis around its middle (grown or cut by
// (n - dim) / 2 at the low end, the rest at the high end), keeping its
// content at its world place. False (v unchanged) after a message on
// standard error when that cannot be done.
bool fitToDimensions(std::unique_ptr<vlVolume>& v, const vlDim& dim);

// Statistics of the voxels above 1e-15 of a pre-screen map. The mean and
// variance divide by count + 1, as the threshold rules expect.
struct PrescreenStats {
  int count = 0;
  double mean = 0.0;
  double sd = 0.0;
  double max = -9999.0;
};
PrescreenStats prescreenStats(const vlVolume* v);

// Voxels above 1e-15.
int countAbove(const vlVolume* v);

// The mask FFT threshold factor: from 1.05 up in steps of 0.05, the first
// that leaves at most 20 % of count + 1 voxels above factor * mean.
float maskFFTFactor(const vlVolume* v, const PrescreenStats& st);

// Radial search: the shells already scanned, any shell number >= 0.
class ShellFlags {
 public:
  bool scanned(int shell) const { return shell < 0 || (shell < static_cast<int>(flags_.size()) && flags_[shell]); }
  void mark(int shell);

 private:
  std::vector<bool> flags_;
};

// Points of the shell of radius rho at step T: max(1, ceil(0.8 (2 pi rho / T)^2)).
int shellPoints(float rho, float T);

// Polar angle alpha and azimuth beta of the points of one shell, walking a
// spiral from pole to pole; beta carries over from point to point.
class ShellSpiral {
 public:
  explicit ShellSpiral(int points) : n_(points) {}
  // Point p = 1 .. points.
  void next(int p, float* alpha, float* beta);

 private:
  int n_;
  float beta_ = 0.0f;
};

#endif
