// The translational search of one structure: candidate points inside the
// target map, each correlated with the model over all rotations.
#ifndef ZLMEM_SEARCH_H
#define ZLMEM_SEARCH_H

#include <functional>

#include "model.h"
#include "options.h"
#include "startup.h"
#include "target.h"
#include "timer.h"

// Everything a search mode reads and fills.
struct SearchContext {
  RunSettings& s;            // the full FFT mode sets Tsampling
  TargetMap& t;
  ModelState& m;
  StartupData& d;            // corr, corr_max2, trigonometric tables
  const float* smooth;       // 3x3x3 smoothing kernel of the FFT modes
  const Htimer& t_search_core;  // restarted just before the search
  int npeaks2 = 0;           // filled entries of corr_max2
};

// Evaluates one translation point (voxels of vol_lo): samples the target
// around it into the model's shell object, correlates over all rotations and
// merges the point's peaks into corr_max2. With requireShells a point whose
// sampling reaches no shell is skipped (false). Nothing is allocated.
bool evaluatePoint(SearchContext& c, float x, float y, float z, bool requireShells);

// Most translation points a step may ask for per voxel of the target map.
constexpr int kPointsPerVoxel = 1000;

// True when the translational step leaves a number of points the search can
// count in int and at most kPointsPerVoxel per voxel of the prepared target:
// the mask walk (mode 2), or the radial shells out to the map's outer radius
// (mode 1); the FFT modes scan every voxel. Otherwise false after a message
// on standard error.
bool stepFitsMap(const RunSettings& s, const TargetMap& t);

// Runs the mode s.Search_mode: 0 full FFT, 1 radial, 2 mask, 3 mask FFT; any
// other value scans nothing. False after a message: the run ends with status 1.
bool runSearch(SearchContext& c);

// Mask search (mode 2): every Tsampling-th voxel inside the mask.
bool searchMask(SearchContext& c);

// The walk of the mask search, in its order: visit(p, inside) for every
// Tsampling-th voxel p of vol_lo (x outermost, z innermost), inside when p
// lies in the mask of feasible positions.
void walkMask(const RunSettings& s, const TargetMap& t, const ModelState& m,
              const std::function<void(const vlPoint3i&, bool)>& visit);

// Full FFT pre-screen (mode 0), radial search (mode 1), mask FFT pre-screen (mode 3).
bool searchFullFFT(SearchContext& c);
bool searchRadial(SearchContext& c);
bool searchMaskFFT(SearchContext& c);

#endif
