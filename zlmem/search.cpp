#include "search.h"

#include <cmath>
#include <cstdio>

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
  const float product = (d.x() + T) * (d.y() + T) * (d.z() + T);
  return static_cast<float>(product / std::pow(static_cast<double>(T), 3.0));
}

// Walks the grid 0, T, 2T, ... (float steps) below the map's dimensions and
// calls visit with the truncated voxel of each point.
template <typename Visit>
void walkGrid(const vlDim& d, float T, Visit visit) {
  for (float ii = 0.0f; ii < d.x(); ii += T)
    for (float jj = 0.0f; jj < d.y(); jj += T)
      for (float kk = 0.0f; kk < d.z(); kk += T)
        visit(vlPoint3i(static_cast<int16_t>(std::floor(ii)), static_cast<int16_t>(std::floor(jj)),
                        static_cast<int16_t>(std::floor(kk))));
}

}  // namespace

bool evaluatePoint(SearchContext& c, float x, float y, float z, bool requireShells) {
  const RunSettings& s = c.s;
  int rmax_lo = 0;
  sampleTarget(c, &rmax_lo, x, y, z);
  const int rmax = rmax_lo < c.m.rho_max_hi ? rmax_lo : c.m.rho_max_hi;
  if (requireShells && rmax <= 0) return false;
  float** corr = c.d.corr.rows();
  const int npeaks = compute_corr(s.bw, integralAux1, c.m.sph_hi.get(), rcoeffs, icoeffs, rmax, t_ind2, norm_hi,
                                  integralr, integrali, sizeIntegral, t_index, vld, coef_corr, plan, corr,
                                  s.dist_cut_rot, s.npeaks_point, -1, -1, -1, false);
  c.npeaks2 = best_solutions(corr, npeaks, c.d.corr_max2.rows(), s.npeaks_total, x, y, z,
                             c.t.vol_lo->units().x(), s.dist_cut_rot, s.dist_cut_trans);
  return true;
}

bool searchMask(SearchContext& c) {
  std::printf("%s>           Mask search\n", kLog);
  vlVolume* mask = c.m.mask.get();
  const vlDim d = c.t.vol_lo->dim();
  const float T = c.s.Tsampling;

  int npoints = 0;
  walkGrid(d, T, [&](const vlPoint3i& p) { npoints += FOPS::inMask(mask, p) ? 1 : 0; });
  std::printf("%s>           Translational points to be scanned: %d (%.0f%% wrt full search)\n", kLog, npoints,
              npoints * 100 / fullSearchPoints(d, T));

  const int pbar = npoints / 100 > 1 ? npoints / 100 : 1;
  int visited = 0, explored = 0, ipoint = 1;
  walkGrid(d, T, [&](const vlPoint3i& p) {
    ++visited;
    if (!FOPS::inMask(mask, p)) return;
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
