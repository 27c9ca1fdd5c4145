/*
 * Scans candidate translation points of the target map for one structure and keeps the best poses.
 * runSearch picks a scanner by Search_mode. Each scanner passes its points to evaluatePoint, which
 * samples the target into the model's shell object, correlates over all rotations into corr, and
 * merges the peaks into corr_max2 while updating npeaks2 in the shared SearchContext. The mask
 * search walks its grid twice: once to count the inside points, then to evaluate them.
 */
#include "search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "Correlation.h"
#include "fmask.h"
#include "indicator.h"

namespace {

// The sampler the run asks for: plain or Laplacian map, shell width or (mask
// search with -T) the trigonometric tables.
vlSpherical* sampleTarget(SearchContext& c, int* rmax_lo, float x, float y, float z) {
  const RunSettings& s = c.s;
  vlVolume* vol = c.t.vol_lo.get();
  vlSpherical* sph = c.m.sph_hi.get();
  const int shells = c.m.rho_max_hi;
  // Only the mask search with a trigonometric table file samples through the lambda and theta
  // tables; every other case samples by rho_width. Filter_mode 0 picks the plain sampler, any
  // other value the Laplacian one.
  if (s.Search_mode == 2 && s.triFile) {
    const float* lambda = c.d.buf_lambda.data();
    const float* theta = c.d.buf_theta.data();
    return s.Filter_mode == 0 ? FOPS::volumetric_sampling_fast(vol, rmax_lo, s.bw, shells, x, y, z, lambda, theta, sph)
                              : FOPS::volumetric_sampling_fastL(vol, rmax_lo, s.bw, shells, x, y, z, lambda, theta, sph);
  }
  return s.Filter_mode == 0 ? FOPS::volumetric_sampling_fast(vol, rmax_lo, s.bw, shells, x, y, z, s.rho_width, sph)
                            : FOPS::volumetric_sampling_fastL(vol, rmax_lo, s.bw, shells, x, y, z, s.rho_width, sph);
}

// Full-search volume of the map at step T, for the percentage of the points line.
float fullSearchPoints(const vlDim& d, float T) {
  // Each axis is widened by one step before dividing by T cubed: a 100-voxel cube at T = 2 gives
  // 102^3 / 8 = 132651 points.
  const float product = (d.x() + T) * (d.y() + T) * (d.z() + T);
  return static_cast<float>(product / std::pow(static_cast<double>(T), 3.0));
}

// The coordinates of the mask walk along an axis of n voxels: the points
// 0, T, 2T, ... below n, summed in single precision, truncated to voxels.
// Their number was checked (stepFitsMap) before the search.
std::vector<int16_t> walkAxis(int n, float T) {
  std::vector<int16_t> points;
  // The float accumulation sets the count: n = 5 with T = 1.5 walks 0, 1.5, 3, 4.5 and yields
  // voxels 0, 1, 3, 4.
  for (float ii = 0.0f; ii < n; ii += T) points.push_back(static_cast<int16_t>(std::floor(ii)));
  return points;
}

// Points of the shells 0 .. K of the radial search: at most
// sum over r of 1 + 0.8 (2 pi r)^2 (a shell's count depends on r alone).
double radialPoints(double K) {
  const double twoPi = 2.0 * 3.141592653589793;
  // One point per shell plus 0.8 (2 pi)^2 times the sum of r squared, K(K+1)(2K+1)/6. K = 2 gives
  // 3 + 0.8 * 39.48 * 5, about 161.
  return (K + 1) + 0.8 * twoPi * twoPi * K * (K + 1) * (2 * K + 1) / 6.0;
}

}  // namespace

bool stepFitsMap(const RunSettings& s, const TargetMap& t) {
  const vlDim d = t.vol_lo->dim();
  const double T = s.Tsampling;
  double points = 0.0;
  // The FFT modes count no points here, so they always pass. The radial count clamps a negative
  // outer radius to 0 and floors the number of shells.
  if (s.Search_mode == 2)
    points = std::ceil(d.x() / T) * std::ceil(d.y() / T) * std::ceil(d.z() / T);
  else if (s.Search_mode == 1)
    points = radialPoints(std::floor(std::max(t.rout_lo[1], 0) / T));
  const double voxels = static_cast<double>(d.x()) * d.y() * d.z();
  const double limit = std::min(static_cast<double>(std::numeric_limits<int>::max()), kPointsPerVoxel * voxels);
  if (points <= limit) return true;
  std::fprintf(stderr,
               "%s> ERROR: a translational step of %g voxels asks for %.4g points on this map, more than the %.0f it "
               "can take (at most %d per voxel)\n",
               kLog, T, points, limit, kPointsPerVoxel);
  return false;
}

bool evaluatePoint(SearchContext& c, float x, float y, float z, bool requireShells) {
  const RunSettings& s = c.s;
  int rmax_lo = 0;
  sampleTarget(c, &rmax_lo, x, y, z);
  // Correlation uses only the shells that were both sampled from the map and exist in the model.
  const int rmax = rmax_lo < c.m.rho_max_hi ? rmax_lo : c.m.rho_max_hi;
  // The mask search passes false and correlates even with no shell; the FFT scan passes true.
  if (requireShells && rmax <= 0) return false;
  float** corr = c.d.corr.rows();
  const int npeaks = compute_corr(s.bw, integralAux1, c.m.sph_hi.get(), rcoeffs, icoeffs, rmax, t_ind2, norm_hi,
                                  integralr, integrali, sizeIntegral, t_index, vld, coef_corr, plan, corr,
                                  s.dist_cut_rot, s.npeaks_point, -1, -1, -1, false);
  // best_solutions merges this point's peaks into corr_max2 under the npeaks_total cap and the
  // distance cut-offs, and its count replaces npeaks2.
  c.npeaks2 = best_solutions(corr, npeaks, c.d.corr_max2.rows(), s.npeaks_total, x, y, z,
                             c.t.vol_lo->units().x(), s.dist_cut_rot, s.dist_cut_trans);
  return true;
}

void walkMask(const RunSettings& s, const TargetMap& t, const ModelState& m,
              const std::function<void(const vlPoint3i&, bool)>& visit) {
  const vlDim d = t.vol_lo->dim();
  const float T = s.Tsampling;
  const std::vector<int16_t> xs = walkAxis(d.x(), T), ys = walkAxis(d.y(), T), zs = walkAxis(d.z(), T);
  for (int16_t x : xs)
    for (int16_t y : ys)
      for (int16_t z : zs) {
        const vlPoint3i p(x, y, z);
        visit(p, FOPS::inMask(m.mask.get(), p));
      }
}

bool searchMask(SearchContext& c) {
  std::printf("%s>           Mask search\n", kLog);
  vlVolume* mask = c.m.mask.get();
  const vlDim d = c.t.vol_lo->dim();
  const float T = c.s.Tsampling;

  int npoints = 0;
  // This first walk only counts inside points, giving the total for the points line and the
  // progress bar.
  walkMask(c.s, c.t, c.m, [&](const vlPoint3i&, bool inside) { npoints += inside ? 1 : 0; });
  std::printf("%s>           Translational points to be scanned: %d (%.0f%% wrt full search)\n", kLog, npoints,
              npoints * 100 / fullSearchPoints(d, T));

  // Progress is reported every npoints / 100 points and at least every point, so 250 points report
  // on every second point.
  const int pbar = npoints / 100 > 1 ? npoints / 100 : 1;
  int visited = 0, explored = 0, ipoint = 1;
  walkMask(c.s, c.t, c.m, [&](const vlPoint3i& p, bool inside) {
    ++visited;
    if (!inside) return;
    ++explored;
    evaluatePoint(c, p.x(), p.y(), p.z(), false);
    if (ipoint % pbar == 0) indicator(stdout, ipoint, npoints);
    ++ipoint;
  });
  std::printf("\n%s>           Explored %d (mask %d not %d): time %s\n", kLog, explored,
              FOPS::count_points(mask, 0.5f), visited - explored, c.t_search_core.print_time_sec());
  std::printf("%s>           Max peaks %d (allowed %d)\n", kLog, c.npeaks2, c.s.npeaks_total);
  return true;
}

bool runSearch(SearchContext& c) {
  switch (c.s.Search_mode) {
    case 0:
      return searchFullFFT(c);
    case 1:
      return searchRadial(c);
    case 2:
      return searchMask(c);
    case 3:
      return searchMaskFFT(c);
    default:
      return true;  // nothing is scanned: the list stays empty
  }
}
