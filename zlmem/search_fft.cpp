// FFT pre-screen search modes: twenty random orientations of the model
// correlated with the map by FFT over all translations mark the points worth
// a full rotational scan (mode 0: their sum; mode 3: the best of each).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <type_traits>

#include <fftw3.h>

#include "fkernel.h"
#include "fmod.h"
#include "fpad.h"
#include "frotate.h"
#include "ftransform.h"
#include "indicator.h"
#include "search.h"
#include "search_modes.h"

namespace {

const double kPi = 3.141592653589793;
const int kRotations = 20;

float* voxels(vlVolume* v) { return static_cast<float*>(v->getVoxelVoidPtr(vlPoint3ui(0, 0, 0))); }
const float* voxels(const vlVolume* v) {
  return static_cast<const float*>(const_cast<vlVolume*>(v)->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
}

struct PlanDeleter {
  void operator()(std::remove_pointer_t<fftwf_plan>* p) const { fftwf_destroy_plan(p); }
};
using PlanPtr = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanDeleter>;

struct FftwDeleter {
  void operator()(std::complex<float>* p) const { fftwf_free(p); }
};
using Spectrum = std::unique_ptr<std::complex<float>, FftwDeleter>;

fftwf_complex* asFftw(const Spectrum& s) { return reinterpret_cast<fftwf_complex*>(s.get()); }

bool failed(const char* what) {
  std::fprintf(stderr, "%s> ERROR: %s\n", kLog, what);
  return false;
}

// A volume operation that replaces its input (*v is deleted by it).
template <typename Op>
bool replace(std::unique_ptr<vlVolume>& v, Op op, const char* what) {
  return takeVolume(v, op(v.release()), what);
}

void printDims(const char* text, const vlDim& d) { std::printf(text, d.x(), d.y(), d.z()); }

void printPointsLine(int npoints, const vlDim& d, float T) {
  const float full = static_cast<float>((d.x() + T) * (d.y() + T) * (d.z() + T) / std::pow(static_cast<double>(T), 3.0));
  std::printf("%s>           Translational points to be scanned: %d (%.0f%% wrt full search)\n", kLog, npoints,
              npoints * 100 / full);
}

// Everything the pre-screen makes; released together after the point loop.
struct Prescreen {
  bool full;                               // mode 0 (else mode 3)
  std::unique_ptr<vlVolume> fvol_lo;       // padded map
  std::unique_ptr<vlVolume> fvol_hi;       // padded model map
  std::unique_ptr<vlVolume> fvol_rot;      // rotated model, then the pre-screen map
  std::unique_ptr<vlVolume> fvol_sol;      // mode 3: best above-mean correlation per voxel
  Spectrum grid_a, grid_b, grid_rot;       // map, rotated model, correlation spectra
  PlanPtr plan_map, plan_model, plan_inverse;
  std::size_t spectrum = 0;                // complex values per spectrum
  double scale = 1.0;                      // 1 / N
};

// The pre-screen model map. Structure fitting: the structure centred on the
// map's centre, projected on the map's grid and blurred. Map fitting: the
// second map's cube.
bool modelMap(SearchContext& c, Prescreen& p, const vlPoint3f& origin) {
  vlVolume* backup = c.t.vol_lo_backup.get();
  const vlUnit u = backup->units();
  if (!c.s.pdb_option) {
    p.fvol_hi = std::make_unique<vlVolume>(c.m.vol_hi_backup.get());
    const int* shift = c.m.diff;
    p.fvol_hi->setPosition(vlPoint3f(c.t.cx_lo * u.x() + shift[0] + origin.x(), c.t.cy_lo * u.y() + shift[1] + origin.y(),
                                     c.t.cz_lo * u.z() + shift[2] + origin.z()));
    return true;
  }
  p.fvol_hi = std::make_unique<vlVolume>(backup);
  p.fvol_hi->setPosition(origin);
  p.fvol_hi->clear(0);
  // the full FFT places the model with the x voxel size on every axis
  const float uy = p.full ? u.x() : u.y(), uz = p.full ? u.x() : u.z();
  const float* mov2 = c.m.mov2;
  float offset[3] = {c.t.cx_lo * u.x() + mov2[0] + origin.x(), c.t.cy_lo * uy + mov2[1] + origin.y(),
                     c.t.cz_lo * uz + mov2[2] + origin.z()};
  {
    Macromolecule copy(c.m.mol.get());
    copy.moveAll(offset);
    copy.project_Real(p.fvol_hi.get());
  }
  return replace(p.fvol_hi, [&](vlVolume* v) { return FOPS::convoluteK(v, c.m.kernel2.get(), c.m.dim_vox, true); },
                 "blurring the pre-screen model map");
}

// Padded map and model, spectra, plans; the map's spectrum computed.
bool prepare(SearchContext& c, Prescreen& p) {
  const vlPoint3f origin = c.t.origin_lo;
  p.fvol_lo = std::make_unique<vlVolume>(c.t.vol_lo_backup.get());
  p.fvol_lo->setPosition(origin);
  const vlDim d = p.fvol_lo->dim();
  printDims("zlmem>           FFT padding  from %d %d %d ", d);
  const vlDim margin(d.x() / 4, d.y() / 4, d.z() / 4);
  if (!replace(p.fvol_lo, [&](vlVolume* v) { return FOPS::padVolume(v, margin, true); }, "padding the map"))
    return false;
  const vlDim n = p.fvol_lo->dim();
  printDims("to  %d %d %d\n", n);
  // the model map must match the padded map exactly: the plans use its size
  if (!modelMap(c, p, origin) || !fitToDimensions(p.fvol_hi, n)) return false;
  p.fvol_rot = std::make_unique<vlVolume>(p.fvol_hi.get());
  if (!p.full) {
    p.fvol_sol = std::make_unique<vlVolume>(p.fvol_hi.get());
    p.fvol_sol->clear(0);
  }
  const vlDim h = p.fvol_hi->dim(), r = p.fvol_rot->dim();
  if (h.x() != n.x() || h.y() != n.y() || h.z() != n.z() || r.x() != n.x() || r.y() != n.y() || r.z() != n.z())
    return failed("the pre-screen maps differ in size");

  const std::size_t voxelsN = static_cast<std::size_t>(n.x()) * n.y() * n.z();
  p.scale = 1.0 / static_cast<double>(voxelsN);
  p.spectrum = static_cast<std::size_t>(n.x() / 2 + 1) * n.y() * n.z();
  for (Spectrum* s : {&p.grid_a, &p.grid_b, &p.grid_rot}) {
    s->reset(reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(p.spectrum)));
    if (!*s) return failed("no memory for the pre-screen spectra");
  }
  p.plan_map.reset(fftwf_plan_dft_r2c_3d(n.z(), n.y(), n.x(), voxels(p.fvol_lo.get()), asFftw(p.grid_a), FFTW_ESTIMATE));
  p.plan_model.reset(
      fftwf_plan_dft_r2c_3d(n.z(), n.y(), n.x(), voxels(p.fvol_rot.get()), asFftw(p.grid_b), FFTW_ESTIMATE));
  p.plan_inverse.reset(
      fftwf_plan_dft_c2r_3d(n.z(), n.y(), n.x(), asFftw(p.grid_rot), voxels(p.fvol_rot.get()), FFTW_ESTIMATE));
  if (!p.plan_map || !p.plan_model || !p.plan_inverse) return failed("FFTW cannot plan the pre-screen transforms");
  std::fill(p.grid_rot.get(), p.grid_rot.get() + p.spectrum, std::complex<float>(0.0f, 0.0f));
  fftwf_execute(p.plan_map.get());
  return true;
}

// Mean of the voxels above 1e-15, divided by their number.
double meanAbove(const vlVolume* v) {
  const float* f = voxels(v);
  const std::size_t n = v->voxelCount();
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (f[i] > 1e-15) {
      sum += f[i];
      ++count;
    }
  return sum / count;
}

// Mode 3, after one rotation: its correlation map, kept where it beats both
// the best so far and its own mean.
void keepBestAboveMean(Prescreen& p) {
  p.fvol_rot->clear(0);
  fftwf_execute(p.plan_inverse.get());
  const double m = meanAbove(p.fvol_rot.get());
  const float* f = voxels(p.fvol_rot.get());
  float* best = voxels(p.fvol_sol.get());
  const std::size_t n = p.fvol_rot->voxelCount();
  for (std::size_t i = 0; i < n; ++i)
    if (f[i] > best[i] && f[i] > m) best[i] = f[i];
}

// conj(A) B / N of one rotation, added to (mode 0) or stored in grid rot.
void correlateSpectra(Prescreen& p) {
  const std::complex<float>* a = p.grid_a.get();
  const std::complex<float>* b = p.grid_b.get();
  std::complex<float>* rot = p.grid_rot.get();
  for (std::size_t e = 0; e < p.spectrum; ++e) {
    const float re = a[e].real() * b[e].real() + a[e].imag() * b[e].imag();
    const float im = a[e].real() * b[e].imag() - a[e].imag() * b[e].real();
    const std::complex<float> v(static_cast<float>(re * p.scale), static_cast<float>(im * p.scale));
    rot[e] = p.full ? rot[e] + v : v;
  }
}

void testRotations(SearchContext& c, Prescreen& p) {
  std::printf("%s>           Testing %d random rotations\n", kLog, kRotations);
  CRandomMersenne& rg = *c.m.rg;
  for (int r = 0; r < kRotations; ++r) {
    const double u1 = rg.Random();
    const double u2 = rg.Random();
    const double u3 = rg.Random();
    const float psi = static_cast<float>(2 * kPi * u1), theta = static_cast<float>(2 * kPi * u2),
                phi = static_cast<float>(kPi * u3);
    p.fvol_rot->clear(0);
    FOPS::rotate_interp(p.fvol_hi.get(), p.fvol_rot.get(), psi, theta, phi, 0);
    fftwf_execute(p.plan_model.get());
    correlateSpectra(p);
    if (!p.full) keepBestAboveMean(p);
  }
}

// The smoothed pre-screen map back on the target's grid, with its statistics.
bool resizeToTarget(SearchContext& c, Prescreen& p, PrescreenStats& st) {
  printDims("zlmem>           Resize from %d %d %d ", p.fvol_rot->dim());
  if (!fitToDimensions(p.fvol_rot, c.t.vol_lo_backup->dim())) return false;
  printDims("to  %d %d %d   \n", p.fvol_rot->dim());
  p.fvol_rot->setPosition(c.t.origin_lo);
  st = prescreenStats(p.fvol_rot.get());
  return true;
}

// Mode 0: the summed correlation above its mean, centred, smoothed and
// thresholded at the mean of what is left. Tsampling becomes 1.
bool fullPrescreenMap(SearchContext& c, Prescreen& p, int& npoints) {
  p.fvol_rot->clear(0);
  fftwf_execute(p.plan_inverse.get());
  const float m = static_cast<float>(meanAbove(p.fvol_rot.get()));
  float* f = voxels(p.fvol_rot.get());
  int kept = 0;
  for (std::size_t i = 0; i < p.fvol_rot->voxelCount(); ++i) {
    const float v = f[i] - m;
    f[i] = v > 1e-15 ? v : 0.0f;
    kept += v > 1e-15 ? 1 : 0;
  }
  std::printf("%s>           Search space %f  voxels %f\n", kLog, m, static_cast<double>(kept));
  vlVolume* raw = p.fvol_rot.release();
  FOPS::moveCuadrants(&raw);
  p.fvol_rot.reset(raw);
  PrescreenStats st;
  if (!replace(p.fvol_rot, [&](vlVolume* v) { return FOPS::convoluteK(v, const_cast<float*>(c.smooth), 3, true); },
               "smoothing the pre-screen map") ||
      !resizeToTarget(c, p, st))
    return false;
  FOPS::threshold(p.fvol_rot.get(), static_cast<float>(st.mean));
  npoints = countAbove(p.fvol_rot.get());
  std::printf("%s>           Search space %f %f %f voxels %f\n", kLog, st.mean, st.sd, st.max,
              static_cast<double>(npoints));
  c.s.Tsampling = 1.0f;
  printPointsLine(npoints, c.t.vol_lo->dim(), c.s.Tsampling);
  std::printf("%s>            Threshold rot %f trans %f\n", kLog, c.s.dist_cut_rot, c.s.dist_cut_trans);
  return true;
}

// Mode 3: the best above-mean correlations, centred, smoothed and cut at an
// adaptive multiple of their mean.
bool maskPrescreenMap(SearchContext& c, Prescreen& p, int& npoints) {
  vlVolume* raw = p.fvol_sol.release();
  FOPS::moveCuadrants(&raw);
  p.fvol_sol.reset(raw);
  p.fvol_rot->clear(0);
  PrescreenStats st;
  if (!takeVolume(p.fvol_rot, FOPS::convoluteK(p.fvol_sol.get(), const_cast<float*>(c.smooth), 3, false),
                  "smoothing the pre-screen map") ||
      !resizeToTarget(c, p, st))
    return false;
  const float factor = maskFFTFactor(p.fvol_rot.get(), st);
  FOPS::threshold(p.fvol_rot.get(), static_cast<float>(factor * st.mean));
  npoints = countAbove(p.fvol_rot.get());
  std::printf("%s>           FFT CC %f %f %f %f\n", kLog, st.mean, st.sd, st.max, static_cast<double>(npoints));
  printPointsLine(npoints, c.t.vol_lo->dim(), c.s.Tsampling);
  std::printf("%s>           Threshold rot %f trans %f\n", kLog, c.s.dist_cut_rot, c.s.dist_cut_trans);
  return true;
}

// Every voxel of the target whose pre-screen value is above 1e-15 is evaluated.
bool scanPassingPoints(SearchContext& c, const vlVolume* prescreen, int npoints) {
  const vlDim d = c.t.vol_lo->dim(), r = prescreen->dim();
  if (d.x() != r.x() || d.y() != r.y() || d.z() != r.z()) return failed("the pre-screen map does not fit the target map");
  const float* f = voxels(prescreen);
  const vlStep step = prescreen->stepping();
  const int pbar = npoints / 100 > 1 ? npoints / 100 : 1;
  int explored = 0, ipoint = 0;
  for (int i = 0; i < d.x(); ++i)
    for (int j = 0; j < d.y(); ++j)
      for (int k = 0; k < d.z(); ++k) {
        if (!(f[i * step.x() + j * step.y() + k * step.z()] > 1e-15)) continue;
        ++explored;
        evaluatePoint(c, static_cast<float>(i), static_cast<float>(j), static_cast<float>(k), true);
        if (ipoint % pbar == 0) indicator(stdout, ipoint, npoints);
        ++ipoint;
      }
  indicator(stdout, npoints, npoints);
  std::printf("%s>           Explored %d: time %s\n", kLog, explored, c.t_search_core.print_time_sec());
  std::printf("%s>           Max peaks %d (allowed %d)\n", kLog, c.npeaks2, c.s.npeaks_total);
  return true;
}

bool searchFFT(SearchContext& c, bool full) {
  std::printf(full ? "%s>           FULL search \n" : "%s>           Mask FFT search \n", kLog);
  Prescreen p;
  p.full = full;
  if (!prepare(c, p)) return false;
  testRotations(c, p);
  int npoints = 0;
  if (!(full ? fullPrescreenMap(c, p, npoints) : maskPrescreenMap(c, p, npoints))) return false;
  return scanPassingPoints(c, p.fvol_rot.get(), npoints);
}

}  // namespace

bool fitToDimensions(std::unique_ptr<vlVolume>& v, const vlDim& dim) {
  return takeVolume(v, FOPS::resize(v.get(), dim, false), "resizing a pre-screen map");
}

PrescreenStats prescreenStats(const vlVolume* v) {
  PrescreenStats st;
  const float* f = voxels(v);
  double sum = 0.0, squares = 0.0;
  for (std::size_t i = 0; i < v->voxelCount(); ++i) {
    if (!(f[i] > 1e-15)) continue;
    ++st.count;
    sum += f[i];
    squares += static_cast<double>(f[i]) * f[i];
    if (f[i] > st.max) st.max = f[i];
  }
  st.mean = sum / (st.count + 1);
  st.sd = std::sqrt(squares / (st.count + 1) - st.mean * st.mean);
  return st;
}

int countAbove(const vlVolume* v) {
  const float* f = voxels(v);
  int n = 0;
  for (std::size_t i = 0; i < v->voxelCount(); ++i) n += f[i] > 1e-15 ? 1 : 0;
  return n;
}

float maskFFTFactor(const vlVolume* v, const PrescreenStats& st) {
  const float* f = voxels(v);
  float factor = 1.0f;
  double fraction = 0.0;
  do {
    factor += 0.05f;
    const double limit = factor * st.mean;
    int above = 0;
    for (std::size_t i = 0; i < v->voxelCount(); ++i) above += f[i] > limit ? 1 : 0;
    fraction = static_cast<double>(above) / (st.count + 1);
  } while (fraction > 0.2 && st.count > 0);  // nothing counted: no factor can help
  return factor;
}

bool searchFullFFT(SearchContext& c) { return searchFFT(c, true); }
bool searchMaskFFT(SearchContext& c) { return searchFFT(c, false); }
