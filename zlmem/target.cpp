#include "target.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>

#include "fkernel.h"
#include "fmask.h"
#include "fmat.h"
#include "fmod.h"
#include "fpad.h"
#include "fsurface.h"
#include "ftransform.h"
#include "fwr.h"
#include "memory.h"
#include "obj_vlsphh.h"
#include "vlvoliter_linear_const.h"

namespace {

// The target map's density is what lies above this after the cutoff.
constexpr float kPositiveDensity = 1e-12f;

long long nonFiniteVoxels(vlVolume* v) {
  const float* f = floatVoxels(v);
  return f != nullptr ? countNonFinite(f, static_cast<size_t>(v->voxelCount())) : 0;
}

// A map with NaN or infinite voxels would only give a misleading "no
// solution": it is refused once read.
bool readMap(std::unique_ptr<vlVolume>& slot, const std::string& name) {
  slot.reset(FOPS::readFile(name.c_str(), 1.0f));
  if (!slot) {
    std::fprintf(stderr, "%s> ERROR: the map %s cannot be read\n", kLog, name.c_str());
    return false;
  }
  const long long bad = nonFiniteVoxels(slot.get());
  if (bad == 0) return true;
  std::fprintf(stderr, "%s> ERROR: the map %s holds %lld voxels that are not finite (NaN or infinite)\n", kLog,
               name.c_str(), bad);
  return false;
}

// Resamples a volume to new voxel sizes; the old volume is kept on failure.
bool resample(std::unique_ptr<vlVolume>& v, const vlUnit& units) {
  return takeVolume(v, FOPS::interpolate_map(v.get(), units, false), "resampling the map");
}

// Map fitting compares the two maps voxel for voxel, so they must share one
// voxel size on every axis: the map with the larger voxels (x compared first,
// then y, then z) is resampled to the other's.
bool readBothMaps(const RunSettings& s, TargetMap& t) {
  std::printf("%s> Step 1: Processing EM-map & EM-map...\n%s>\n", kLog, kLog);
  if (!readMap(t.vol_lo, s.file_map) || !readMap(t.vol_hi, s.file_pdb_list[0])) return false;
  const vlUnit lo = t.vol_lo->units();
  const vlUnit hi = t.vol_hi->units();
  const auto loSizes = std::make_tuple(lo.x(), lo.y(), lo.z());
  const auto hiSizes = std::make_tuple(hi.x(), hi.y(), hi.z());
  if (loSizes > hiSizes) return resample(t.vol_lo, hi);
  if (hiSizes > loSizes) return resample(t.vol_hi, lo);
  return true;
}

bool readTarget(const RunSettings& s, TargetMap& t) {
  std::printf("%s> Step 1: Processing EM-map & pdb...\n%s>\n", kLog, kLog);
  std::printf("%s>    3DMAP  %s\n", kLog, s.file_map.c_str());
  return readMap(t.vol_lo, s.file_map);
}

void fixTranslationalStep(RunSettings& s) {
  if (!(s.Tsampling > 0.0f)) s.Tsampling = 2.0f;
  if (s.Search_mode == 3) s.Tsampling = 1.0f;
}

void printDimensions(const char* label, const vlVolume* v) {
  const vlDim d = v->dim();
  std::printf("%s>           %s dimensions %dx%dx%d\n", kLog, label, d.x(), d.y(), d.z());
}

// Why nothing is left of the target map: a cutoff above every voxel, or a
// map without positive density, whatever the cutoff (the crop keeps density
// above 1e-12 only).
void reportNoDensity(const RunSettings& s, float maximum) {
  if (maximum > kPositiveDensity)
    std::fprintf(stderr, "%s> ERROR: no density of %s is left above the cutoff %f (map maximum %f)\n", kLog,
                 s.file_map.c_str(), s.cutoff, maximum);
  else
    std::fprintf(stderr,
                 "%s> ERROR: the map %s holds no positive density (map maximum %f): only density above 0 is "
                 "fitted; a map of inverted contrast (density negative) must be inverted first\n",
                 kLog, s.file_map.c_str(), maximum);
}

// Whether three voxel sizes are one size to within rounding.
bool cubicVoxels(const vlUnit& u) {
  const float largest = std::max({u.x(), u.y(), u.z()});
  const float smallest = std::min({u.x(), u.y(), u.z()});
  return largest - smallest <= 1e-4f * largest;
}

// Whether two voxel sizes differ by more than single precision's rounding: a
// cell divided back by its voxel count may land a step off (1.6999999 for 1.7).
bool sizesApart(float a, float b) { return std::fabs(a - b) > 1e-6f * std::max(a, b); }

// Decimals (at least 3) with which voxel sizes that differ also print
// differently (1.742 and 1.7424 need 4), each within a tenth of itself
// (0.0005 is not shown as 0.001).
int decimalsApart(const vlUnit& u) {
  constexpr int kMostDecimals = 9;
  const float v[3] = {u.x(), u.y(), u.z()};
  const auto printed = [](float x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return std::string(text);
  };
  const auto apart = [&](int decimals) {
    for (int a = 0; a < 3; ++a) {
      if (!(std::fabs(std::strtod(printed(v[a], decimals).c_str(), nullptr) - v[a]) <= 0.1 * v[a])) return false;
      for (int b = a + 1; b < 3; ++b)
        if (sizesApart(v[a], v[b]) && printed(v[a], decimals) == printed(v[b], decimals)) return false;
    }
    return true;
  };
  int decimals = 3;
  while (decimals < kMostDecimals && !apart(decimals)) ++decimals;
  return decimals;
}

using Bytes = unsigned long long;
// Voxels per axis; a resampling may ask for more than a volume can hold.
using Extent = std::array<long long, 3>;

float surfaceVoxel(int n, float u);

// Voxels of an axis of n voxels of size u resampled to size v, counted in
// single precision as the resampling counts them: beyond any integer type
// for a voxel of 1e20 A.
float resampledVoxels(int n, float u, float v) { return FOPS::resampledSize(n, u, v); }

// The same for voxels no finer than u: at most n, so an integer.
long long coarserVoxels(long long n, float u, float v) {
  return static_cast<long long>(resampledVoxels(static_cast<int>(n), u, v));
}

// An axis count as the axis refusal prints it: the integer, or, where it is
// beyond long long (or not a number), its magnitude.
std::string axisText(int n, float u, float v) {
  const float count = resampledVoxels(n, u, v);
  char text[32];
  if (std::fabs(count) < static_cast<float>(std::numeric_limits<long long>::max()))
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(count));
  else
    std::snprintf(text, sizeof text, "%.2g", (n - 1) * static_cast<double>(u) / v + 1);
  return text;
}

Extent extentOf(const vlDim& d) { return {d.x(), d.y(), d.z()}; }

// Bytes of a float map of extent e grown by `grow` voxels per axis.
Bytes floatMapBytes(const Extent& e, long long grow = 0) {
  return sizeof(float) * static_cast<Bytes>(e[0] + grow) * static_cast<Bytes>(e[1] + grow) *
         static_cast<Bytes>(e[2] + grow);
}

// A surface grid: a cube of points of the longest side.
Bytes surfaceGridBytes(long long side) { return gridBytes(static_cast<int>(side)); }

// The copies the mask search's surface takes of a map of extent e on cubic
// voxels of size v: the coarser copy it is built on (0 when it is built on
// the map itself), that copy padded for the grid, and the grid.
struct SurfaceBytes {
  Bytes coarse = 0, padded = 0, grid = 0;
};

SurfaceBytes surfaceBytes(const Extent& e, float v) {
  SurfaceBytes b;
  Extent source = e;
  for (int a = 0; a < 3; ++a) source[a] = coarserVoxels(e[a], v, surfaceVoxel(static_cast<int>(e[a]), v));
  if (source != e) b.coarse = floatMapBytes(source);
  b.padded = floatMapBytes(source, 2 * kMaskPadding);
  b.grid = surfaceGridBytes(*std::max_element(source.begin(), source.end()) + 2 * kMaskPadding);
  return b;
}

// The FFT pre-screen (modes 0 and 3) on the map padded by a quarter per
// side: that map, the model map, the rotated model (and in mode 3 the best
// correlations), three spectra, and the smoothed result grown by a voxel per side.
Bytes prescreenBytes(const Extent& e, bool full) {
  Extent padded = e;
  for (long long& n : padded) n += 2 * (n / 4);
  const Bytes spectrum = 2 * sizeof(float) * static_cast<Bytes>(padded[0] / 2 + 1) * static_cast<Bytes>(padded[1]) *
                         static_cast<Bytes>(padded[2]);
  return (full ? 3 : 4) * floatMapBytes(padded) + 3 * spectrum + floatMapBytes(padded, 2);
}

// The voxel size --fast searches a map of x voxel size ux on: about a fifth
// of the resolution (at most 3 A) when the map is finer than a quarter of
// it, else 0.
float fastVoxel(const RunSettings& s, float ux) {
  if (!(ux < 0.25 * s.resolution && ux < 3.0)) return 0.0f;
  const double step = std::ceil(static_cast<double>(s.resolution) * 0.2 * 10.0) / 10.0;
  return static_cast<float>(std::min(step, 3.0));
}

// The map the search works on: the map on cubic voxels, or with --fast its
// coarser copy.
struct SearchedMap {
  Extent extent;
  float voxel;
};

SearchedMap searchedMap(const RunSettings& s, const Extent& e, float v) {
  const float fast = s.goFast ? fastVoxel(s, v) : 0.0f;
  if (!(fast > v)) return {e, v};
  Extent coarse = e;
  for (long long& n : coarse) n = coarserVoxels(n, v, fast);
  return {coarse, fast};
}

// What the run holds at once, at its peak, of a map of extent e on cubic
// voxels of size v resampled from `input`: the largest sum over its stages
// (resampling, --fast, surface, filter, each model's mask, FFT pre-screen,
// refinement), each at the size it works on. From --fast on the run holds
// the map at size v and the searched map (coarser with --fast); the surface
// grid, the searched map's unfiltered copy and the model's mask join it. Work
// lists whose size depends on the density (the convolutions' columns, the
// surface's wave fronts) are left out.
Bytes cubicMapPeakBytes(const RunSettings& s, const vlVolume& input, const Extent& e, float v) {
  const Bytes fine = floatMapBytes(e);
  // The resampling's input and output; then the copy kept before --fast.
  Bytes peak = std::max(floatMapBytes(extentOf(input.dim())) + fine, 2 * fine);
  const SearchedMap searched = searchedMap(s, e, v);
  const Bytes map = floatMapBytes(searched.extent);
  if (searched.voxel != v) peak = std::max(peak, 2 * fine + map);  // --fast resamples the fine map
  Bytes held = fine + map;
  const SurfaceBytes f = s.Search_mode == 2 ? surfaceBytes(searched.extent, searched.voxel) : SurfaceBytes();
  // Reading the surface's inside: its copies, the grid and an eroded copy of it.
  if (s.Search_mode == 2) peak = std::max(peak, held + f.coarse + f.padded + 2 * f.grid + map);
  held += f.grid;
  // The unfiltered copy, beside the Laplacian's grown copy.
  peak = std::max(peak, held + map + (s.Filter_mode == 1 ? floatMapBytes(searched.extent, 2) : 0));
  held += map;
  if (s.Search_mode == 2) {
    // Each model's mask of feasible positions, eroded on a copy of the grid.
    peak = std::max(peak, held + map + f.grid);
    held += map;
  }
  if (s.Search_mode == 0 || s.Search_mode == 3)
    peak = std::max(peak, held + prescreenBytes(searched.extent, s.Search_mode == 0));
  // The refinement scores on the map at size v: its copy, two scratch maps
  // and a list of 8-byte indices of the voxels in the model's box, one per
  // voxel of the map at most.
  if (s.Nopt) peak = std::max(peak, held + 3 * fine + 2 * fine);
  return peak;
}

// The model map is built on cubic voxels of the map's x size and the map is
// sampled along rays in voxel steps: on voxels that differ between axes the
// two would be stretched differently. A structure fit takes such a map on
// cubic voxels of its finest size, as if it had been given so.
bool toCubicVoxels(const RunSettings& s, TargetMap& t) {
  const vlUnit u = t.vol_lo->units();
  if (cubicVoxels(u)) return true;
  const float voxel = std::min({u.x(), u.y(), u.z()});
  const int p = decimalsApart(u);
  std::printf("%s>\t\t    Voxel size %.*fx%.*fx%.*f is not cubic: interpolate to %.*fx%.*fx%.*f\n", kLog, p, u.x(), p,
              u.y(), p, u.z(), p, voxel, p, voxel, p, voxel);
  if (!cubicVoxelsFit(s, *t.vol_lo, physicalMemory())) return false;
  if (!resample(t.vol_lo, vlUnit(voxel, voxel, voxel))) return false;
  printDimensions("New", t.vol_lo.get());
  return true;
}

// Keeps the density at or above the cutoff, cut to its box with one voxel of
// margin. A cutoff above every voxel leaves nothing to fit.
bool cropToDensity(const RunSettings& s, TargetMap& t) {
  const float maximum = FOPS::max_mass(t.vol_lo.get());
  FOPS::threshold(t.vol_lo.get(), s.cutoff);
  // Told apart before the crop, whose null result also means a failed allocation.
  if (!(FOPS::max_mass(t.vol_lo.get()) > kPositiveDensity)) {
    reportNoDensity(s, maximum);
    return false;
  }
  if (!takeVolume(t.vol_lo, FOPS::crop(t.vol_lo.release(), kPositiveDensity, true), "cropping the map")) return false;
  if (!takeVolume(t.vol_lo, FOPS::padVolume(t.vol_lo.get(), vlDim(1, 1, 1), false), "padding the map")) return false;
  if (s.pdb_option && !toCubicVoxels(s, t)) return false;
  t.vol_lo->getPosition(&t.origin_lo);
  if (!takeVolume(t.vol_lo_backup_nofast, FOPS::padVolume(t.vol_lo.get(), vlDim(0, 0, 0), false), "copying the map"))
    return false;
  t.vol_lo_backup_nofast->setPosition(t.origin_lo);
  return true;
}

// --fast: a fine map is resampled to about a fifth of the resolution (at most 3 A).
// The second map of a map fit follows, or the two would no longer share one voxel size.
bool coarsen(const RunSettings& s, TargetMap& t) {
  const float ux = t.vol_lo->units().x();
  const float voxel = fastVoxel(s, ux);
  if (voxel == 0.0f) return true;
  // A map finer than a quarter of the resolution can still be coarser than a
  // fifth of it: --fast is for a coarser search, so such a map is searched as
  // it is.
  if (!(voxel > ux)) {
    std::printf("%s>\t\t    Voxel size %.3fx kept: %.3fx would not be coarser\n", kLog, ux, voxel);
    return true;
  }
  std::printf("%s>\t\t    Voxel size %.3fx interpolate to %.3fx\n", kLog, ux, voxel);
  const vlUnit coarse(voxel, voxel, voxel);
  if (!resample(t.vol_lo, coarse)) return false;
  if (t.vol_hi && !resample(t.vol_hi, coarse)) return false;
  const vlUnit input = t.vol_lo_backup_nofast->units();
  t.toInputGrid[0] = voxel / input.x();
  t.toInputGrid[1] = voxel / input.y();
  t.toInputGrid[2] = voxel / input.z();
  printDimensions("New", t.vol_lo.get());
  return true;
}

void printRadii(const TargetMap& t) {
  std::printf("%s>           Radii E %2d %2d I %2d %2d Z %2d %2d\n", kLog, t.rout_lo[0], t.rout_lo[1], t.rin_lo[0],
              t.rin_lo[1], t.rzero_lo[0], t.rzero_lo[1]);
}

// Inner, outer and first-zero radii of a volume around the target's centre, in voxels.
void measureRadii(vlVolume* v, TargetMap& t) {
  FOPS::volumetric_sampling_slow_Dim(v, t.rin_lo, t.rout_lo, t.rzero_lo, t.bw_initial_sampling, t.shells, t.cx_lo,
                                     t.cy_lo, t.cz_lo, kRangeShellWidth);
}

// Voxel size of the surface grid along an axis of n voxels of size u: u
// itself when it is not finer than kSurfaceVoxel (or the axis is too short to
// coarsen), else the size at or above kSurfaceVoxel whose lattice ends on the
// axis's last voxel, so that the grid lies symmetric on the map.
float surfaceVoxel(int n, float u) {
  const double steps = std::floor((n - 1) * static_cast<double>(u) / kSurfaceVoxel);
  if (!(u < kSurfaceVoxel) || steps < 1.0) return u;
  float g = static_cast<float>((n - 1) * static_cast<double>(u) / steps);
  // The resampling counts its voxels in single precision: keep it from losing the last one.
  while (std::floor(static_cast<float>(n - 1) * u / g) < steps) g = std::nextafter(g, 0.0f);
  return g;
}

// The map the surface grid is built on: vol_lo itself, or a copy resampled to
// surface voxels on the axes where vol_lo is finer (same position of voxel 0)
// and cut at the cutoff again, as the interpolation spreads density below it
// up to a surface voxel beyond the map's own surface.
bool surfaceSource(const RunSettings& s, const TargetMap& t, std::unique_ptr<vlVolume>& coarse, vlVolume*& source) {
  const vlUnit u = t.vol_lo->units();
  const vlDim d = t.vol_lo->dim();
  const vlUnit g(surfaceVoxel(d.x(), u.x()), surfaceVoxel(d.y(), u.y()), surfaceVoxel(d.z(), u.z()));
  source = t.vol_lo.get();
  if (g.x() == u.x() && g.y() == u.y() && g.z() == u.z()) return true;
  if (!takeVolume(coarse, FOPS::interpolate_map(t.vol_lo.get(), g, false), "resampling the map for its surface"))
    return false;
  FOPS::threshold(coarse.get(), s.cutoff);
  source = coarse.get();
  std::printf("%s>           Surface grid on %.3fx%.3fx%.3f A voxels\n", kLog, g.x(), g.y(), g.z());
  return true;
}

// Mask search: the radii describe the inside of the map's molecular surface.
bool measureSurface(const RunSettings& s, TargetMap& t) {
  const int m = kMaskPadding;
  std::unique_ptr<vlVolume> coarse;
  vlVolume* source = nullptr;
  if (!surfaceSource(s, t, coarse, source)) return false;
  std::unique_ptr<vlVolume> padded;
  if (!takeVolume(padded, FOPS::padVolume(source, vlDim(m, m, m), false), "padding the map for its surface"))
    return false;
  t.grid.reset(FOPS::surfaceMask_grid(padded.get(), 10.0f, false));
  t.grid_units = source->units();
  std::unique_ptr<vlVolume> inside;
  if (!takeVolume(inside, FOPS::erode_grid(t.vol_lo.get(), t.grid.get(), 0.0f, m, t.grid_units),
                  "reading the surface grid"))
    return false;
  t.inside_points = FOPS::count_points(inside.get(), 0.5f);
  measureRadii(inside.get(), t);
  printRadii(t);
  return true;
}

// Laplacian filter (mode 1) on the map's own box; vol_lo_backup keeps it unfiltered.
bool filter(const RunSettings& s, const float* kernel, TargetMap& t) {
  if (s.Filter_mode != 0 && s.Filter_mode != 1) return true;
  if (!takeVolume(t.vol_lo_backup, FOPS::padVolume(t.vol_lo.get(), vlDim(0, 0, 0), false), "copying the map"))
    return false;
  if (s.Filter_mode == 0) return true;
  if (!takeVolume(t.vol_lo, FOPS::convoluteK(t.vol_lo.release(), const_cast<float*>(kernel), 3, true),
                  "filtering the map"))
    return false;
  // The convolution grew the map by one voxel per side: strip it again.
  if (!takeVolume(t.vol_lo, FOPS::padVolume(t.vol_lo.release(), vlDim(0xFFFF, 0xFFFF, 0xFFFF), true),
                  "trimming the map"))
    return false;
  t.vol_lo->setPosition(t.origin_lo);
  return true;
}

void printSampling(const RunSettings& s, const TargetMap& t) {
  const float ux = t.vol_lo->units().x();
  std::printf("%s>           Sampling  -> Rot: %.3f\xc2\xba (bw=%d)  Trans: %.3f voxels (%.2f A) \n", kLog,
              180.0 / s.bw, s.bw, s.Tsampling, s.Tsampling * ux);
  std::printf("%s>           Thresholds-> Rot: %.3f\xc2\xba (%.2f x 180/bw)  Trans: %.3f A (%.2f x voxel size) \n",
              kLog, s.dist_cut_rot, s.bw * s.dist_cut_rot / 180, s.dist_cut_trans * ux, s.dist_cut_trans);
}

}  // namespace

bool cubicVoxelsFit(const RunSettings& s, const vlVolume& map, unsigned long long available) {
  const vlUnit u = map.units();
  const float voxel = std::min({u.x(), u.y(), u.z()});
  const vlDim d = map.dim();
  const int n[3] = {d.x(), d.y(), d.z()};
  const float size[3] = {u.x(), u.y(), u.z()};
  float count[3];
  for (int a = 0; a < 3; ++a) count[a] = resampledVoxels(n[a], size[a], voxel);
  const int p = decimalsApart(u);
  // Refused before a count becomes an integer: not a number, or beyond 65535.
  if (!std::all_of(count, count + 3, [](float c) { return c <= 65535.0f; })) {
    std::string axes[3];
    for (int a = 0; a < 3; ++a) axes[a] = axisText(n[a], size[a], voxel);
    std::fprintf(stderr,
                 "%s> ERROR: on %.*f A cubic voxels the map would be %sx%sx%s voxels, more than the 65535 an "
                 "axis can hold\n",
                 kLog, p, voxel, axes[0].c_str(), axes[1].c_str(), axes[2].c_str());
    return false;
  }
  const Extent e{static_cast<long long>(count[0]), static_cast<long long>(count[1]), static_cast<long long>(count[2])};
  char what[160];
  std::snprintf(what, sizeof what, "the map on %.*f A cubic voxels (%lldx%lldx%lld) and the copies the run makes of it",
                p, voxel, e[0], e[1], e[2]);
  return fitsInMemory(stderr, what, cubicMapPeakBytes(s, map, e, voxel), available);
}

bool takeVolume(std::unique_ptr<vlVolume>& slot, vlVolume* result, const char* what) {
  if (result == nullptr) {
    std::fprintf(stderr, "%s> ERROR: %s failed\n", kLog, what);
    return false;
  }
  slot.reset(result);
  return true;
}

float duplicateLimit(const TargetMap& t, bool refined) {
  const float searched = t.vol_lo->units().x();
  if (!refined || t.toInputGrid[0] == 1.0f) return searched;
  const float input = t.vol_lo_backup_nofast->units().x();
  return input * (input / searched);
}

int shellCount(const vlVolume* vol) {
  const vlDim d = vol->dim();
  const long long squares = static_cast<long long>(d.x()) * d.x() + static_cast<long long>(d.y()) * d.y() +
                            static_cast<long long>(d.z()) * d.z();
  return static_cast<int>(std::ceil(0.5 * std::sqrt(static_cast<double>(squares))));
}

bool prepareTarget(RunSettings& s, const float* kernel, TargetMap& t) {
  std::printf("%s>\n%s>\n", kLog, kLog);
  if (!(s.pdb_option ? readTarget(s, t) : readBothMaps(s, t))) return false;
  fixTranslationalStep(s);
  std::printf("%s>           Resolution %3f cutoff %3f\n", kLog, s.resolution, s.cutoff);
  printDimensions("Initial", t.vol_lo.get());
  if (!cropToDensity(s, t)) return false;
  if (s.goFast && !coarsen(s, t)) return false;

  const vlUnit u = t.vol_lo->units();
  std::printf("%s>\t\t    Grid Size %.3fx%.3fx%.3f\n", kLog, u.x(), u.y(), u.z());
  t.vol_lo->getPosition(&t.origin_lo);
  std::printf("%s>           Origin  %fx%fx%f\n", kLog, t.origin_lo.x(), t.origin_lo.y(), t.origin_lo.z());

  t.bw_initial_sampling = s.bw < 64 ? 128 : s.bw;
  t.shells = shellCount(t.vol_lo.get());
  const vlDim d = t.vol_lo->dim();
  t.cx_lo = static_cast<float>(d.x() * 0.5 - 0.5);
  t.cy_lo = static_cast<float>(d.y() * 0.5 - 0.5);
  t.cz_lo = static_cast<float>(d.z() * 0.5 - 0.5);
  measureRadii(t.vol_lo.get(), t);
  std::printf("%s>           Mass center  %.3fx%.3fx%.3f\n", kLog, t.cx_lo, t.cy_lo, t.cz_lo);
  // The centre is the grid centre itself, so the shift is zero by construction.
  std::printf("%s>           Shift to center  %.3fx%.3fx%.3f\n", kLog, d.x() * 0.5 - 0.5 - t.cx_lo,
              d.y() * 0.5 - 0.5 - t.cy_lo, d.z() * 0.5 - 0.5 - t.cz_lo);
  printRadii(t);
  if (s.Search_mode == 2 && !measureSurface(s, t)) return false;

  t.vol_lo->getPosition(&t.origin_lo);
  if (!filter(s, kernel, t)) return false;
  std::printf("%s>           Mass center  %.3fx%.3fx%.3f\n", kLog, t.cx_lo, t.cy_lo, t.cz_lo);
  const vlDim f = t.vol_lo->dim();
  std::printf("%s>           Final dimensions %dx%dx%d  voxels %d\n", kLog, f.x(), f.y(), f.z(),
              f.x() * f.y() * f.z());
  std::printf("%s>           Origin %fx%fx%f \n", kLog, t.origin_lo.x(), t.origin_lo.y(), t.origin_lo.z());

  s.dist_cut_rot = static_cast<float>((180.0 / s.bw) * s.dist_cut_rot);
  printSampling(s, t);
  return true;
}
