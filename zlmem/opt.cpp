#include "opt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "AtomOperator.h"
#include "Surface.h"
#include "fkernel.h"
#include "memory.h"
#include "ranking.h"

namespace {

const double kPi = 3.141592653589793;
const float kTwelfth = 1.0f / 12.0f;

float* voxels(vlVolume* v) { return static_cast<float*>(v->getVoxelVoidPtr(vlPoint3ui(0, 0, 0))); }

// Sets the scratch volumes back to 0 where they may hold anything.
void clearScratch(fdata& d) {
  clearBox(voxels(d.vol2.get()), d.vol2_box);
  clearBox(voxels(d.dump.get()), d.dump_box);
  d.vol2_box = d.dump_box = VoxelBox();
}

// Adds every atom's weight into d.dump (all 0 before) at the pose sol + x
// (trilinear splat); returns a box that holds every voxel written.
VoxelBox projectModel(fdata& d, const double* x) {
  const vlUnit u = d.vol->units();
  const double ux = u.x(), uy = u.y(), uz = u.z();
  float a[3];
  poseRotationAngles(x[0] + d.sol[0], x[1] + d.sol[1], x[2] + d.sol[2], a);
  const EulerRot rot(a[0], a[1], a[2], 0);
  const float(*R)[3] = rot.getMatrix().m;
  const double tx = x[3] + d.sol[3], ty = x[4] + d.sol[4], tz = x[5] + d.sol[5];
  const float* c = d.coorde.get();
  const float* w = d.Ne.get();
  int lo[3] = {INT_MAX, INT_MAX, INT_MAX}, hi[3] = {INT_MIN, INT_MIN, INT_MIN};
  for (int j = 0; j < d.num_atoms; ++j, c += 3) {
    const double cx = c[0], cy = c[1], cz = c[2];
    const vlPoint3f p(static_cast<float>((R[0][0] * cx + R[0][1] * cy + R[0][2] * cz) / ux + tx),
                      static_cast<float>((R[1][0] * cx + R[1][1] * cy + R[1][2] * cz) / uy + ty),
                      static_cast<float>((R[2][0] * cx + R[2][1] * cy + R[2][2] * cz) / uz + tz));
    // a splat that lands writes only around floor(p), p >= 0 in the volume
    if (!d.dump->interpolateVoxel(p, w[j])) continue;
    const float q[3] = {p.x(), p.y(), p.z()};
    for (int k = 0; k < 3; ++k) {
      const int f = static_cast<int>(q[k]);
      lo[k] = std::min(lo[k], f);
      hi[k] = std::max(hi[k], f + 2);
    }
  }
  VoxelBox box;
  const vlDim dim = d.dump->dim();
  const int n[3] = {dim.x(), dim.y(), dim.z()};
  for (int k = 0; k < 3; ++k) {
    box.lo[k] = std::max(lo[k], 0);
    box.hi[k] = std::min(hi[k], n[k]);
  }
  const vlStep step = d.dump->stepping();
  box.sy = step.y();
  box.sz = step.z();
  return box;
}

// Room for n voxel indices in d.counted, released before it grows to n alone:
// the list never holds more than one index per voxel of the map (the memory
// check counts so). A failure is kept in d too: NLopt hands an exception of
// the objective on as a bare bad_alloc.
void makeRoom(fdata& d, size_t n) {
  if (d.counted.size() >= n) return;
  try {
    std::vector<size_t>().swap(d.counted);
    d.counted.resize(n);
  } catch (const std::bad_alloc&) {
    d.failure = std::make_exception_ptr(OutOfMemory("the refinement's list of voxels", sizeof(size_t) * n));
    std::rethrow_exception(d.failure);
  }
}

// Pearson correlation of the map with the model over the voxels where
// counts(model value) holds. The model is 0 outside box, and 0 never counts:
// the sums over the box are those over the whole map. The counted voxels are
// listed first (in d.counted, in storage order), so that the sums run over
// them alone.
template <typename Counts>
double correlate(fdata& d, const float* model, const VoxelBox& box, Counts counts) {
  const float* map = voxels(d.vol.get());
  makeRoom(d, static_cast<size_t>(box.count()));
  size_t* list = d.counted.data();
  size_t listed = 0;
  forEachInBoxStored(box, [&](size_t i) {
    list[listed] = i;
    listed += counts(model[i]) ? 1 : 0;
  });
  const int n = static_cast<int>(listed);
  double sum_e = 0, sum_m = 0, sum_e2 = 0, sum_m2 = 0;
  for (size_t k = 0; k < listed; ++k) {
    const double m = model[list[k]], e = map[list[k]];
    sum_e += e;
    sum_m += m;
    sum_e2 += e * e;
    sum_m2 += m * m;
  }
  const double mean_e = sum_e / n, mean_m = sum_m / n;
  const double var_e = sum_e2 / n - mean_e * mean_e;
  const double var_m = sum_m2 / n - mean_m * mean_m;
  double c = 0;
  for (size_t k = 0; k < listed; ++k) c += (model[list[k]] - mean_m) * (map[list[k]] - mean_e);
  return c / (n * std::sqrt(var_e) * std::sqrt(var_m));
}

double degrees(double radians) { return radians * 180.0 / kPi; }

// "  psi theta phi  x y z" of sol + x, angles in degrees.
void printPose(const double* sol, const double* x) {
  std::printf("%s>            %6.3f %6.3f %6.3f  %6.3f %6.3f %6.3f", kLog, degrees(sol[0] + x[0]), degrees(sol[1] + x[1]),
              degrees(sol[2] + x[2]), sol[3] + x[3], sol[4] + x[4], sol[5] + x[5]);
}

void scaleTranslations(float** list, int n, float factor) {
  for (int i = 0; i < n; ++i)
    for (int r = 4; r <= 6; ++r) list[r][i] *= factor;
}

void loadPose(fdata& d, float** list, int p) {
  for (int k = 0; k < 6; ++k) d.sol[k] = list[1 + k][p];
}

// The structure centred at the origin, with its coordinates and weights.
void setupModel(fdata& d, const RunSettings& s, Macromolecule* model, const float* mov2) {
  d.pdb = std::make_unique<Macromolecule>(model);
  float shift[3] = {mov2[0], mov2[1], mov2[2]};
  d.pdb->moveAll(shift);
  d.num_atoms = d.pdb->get_num_atoms();
  float* array = nullptr;
  d.pdb->coordMatrix(&array);
  d.coorde.reset(array);
  array = nullptr;
  if (s.BFW)
    d.pdb->getPtrAtomPropertyBFS(&array);
  else
    d.pdb->getPtrAtomProperty(&array);
  d.Ne.reset(array);
  if (d.num_atoms > 0) {
    check_pointer(d.coorde.get(), const_cast<char*>("refinement: atom coordinates"));
    check_pointer(d.Ne.get(), const_cast<char*>("refinement: atom weights"));
  }
}

// A copy of the map the refinement could not have (the volume code has said
// so) ends the run as memory run out: scored on an empty map, every pose
// would lose its score and the run would end on "no solution".
std::unique_ptr<vlVolume> copyOrThrow(vlVolume* v, const char* what) {
  auto copy = std::make_unique<vlVolume>(v);
  if (!copy->isValid() && v->isValid()) throw OutOfMemory(what, v->voxelCount() * v->bytesPerVoxel());
  return copy;
}

// A cleared copy of v at position pos.
std::unique_ptr<vlVolume> scratchLike(vlVolume* v, const vlPoint3f& pos) {
  auto copy = copyOrThrow(v, "the refinement's scratch maps");
  copy->setPosition(pos);
  copy->clear(0);
  return copy;
}

}  // namespace

float lap[27] = {0, 0,        0, 0,        kTwelfth, 0, 0, 0,        0,  //
                 0, kTwelfth, 0, kTwelfth, -0.5f,    kTwelfth, 0, kTwelfth, 0,  //
                 0, 0,        0, 0,        kTwelfth, 0, 0, 0,        0};

double CC(unsigned, const double* x, double*, void* data) {
  fdata& d = *static_cast<fdata*>(data);
  clearScratch(d);
  d.dump_box = projectModel(d, x);
  d.vol2_box = FOPS::convoluteK_box(d.dump.get(), d.vol2.get(), d.kernel.get(), d.dim_vox, d.dump_box);
  return correlate(d, voxels(d.vol2.get()), d.vol2_box, [](double m) { return m > 1e-15; });
}

double LCC(unsigned, const double* x, double*, void* data) {
  fdata& d = *static_cast<fdata*>(data);
  clearScratch(d);
  const VoxelBox atoms = projectModel(d, x);
  d.dump_box = atoms;
  d.vol2_box = FOPS::convoluteK_box(d.dump.get(), d.vol2.get(), d.kernel.get(), d.dim_vox, atoms);
  // the Laplacian replaces the projected atoms
  clearBox(voxels(d.dump.get()), atoms);
  d.dump_box = FOPS::convoluteK_box(d.vol2.get(), d.dump.get(), lap, 3, d.vol2_box);
  // a not-a-number model value counts
  return correlate(d, voxels(d.dump.get()), d.dump_box, [](double m) { return m != 0.0; });
}

void setupRefinement(fdata& d, const RunSettings& s, const TargetMap& t, Macromolecule* model, const float* mov2) {
  vlVolume* source = s.goFast ? t.vol_lo_backup_nofast.get() : t.vol_lo_backup.get();
  d.vol = copyOrThrow(source, "the refinement's copy of the map");
  source->getPosition(&d.pos);
  d.vol->setPosition(d.pos);
  if (s.Filter_mode == 1) FOPS::convoluteK_nopad(source, d.vol.get(), lap, 3, false);
  d.vol2 = scratchLike(d.vol.get(), d.pos);
  d.dump = scratchLike(d.vol.get(), d.pos);
  d.vol2_box = d.dump_box = VoxelBox();
  float* kernel = nullptr;
  FOPS::compute_kernel_Gaussian(&kernel, &d.dim_vox, d.vol->units().x(), s.resolution, s.sigma_factor);
  d.kernel.reset(kernel);
  setupModel(d, s, model, mov2);
}

void sortSolutions(float** list, int n) {
  // an entry without a score (not-a-number) ranks below every scored one
  auto better = [](float a, float b) { return a > b || (std::isnan(b) && !std::isnan(a)); };
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (better(list[0][j], list[0][i]))
        for (int r = 0; r < 10; ++r) std::swap(list[r][i], list[r][j]);
}

nlopt::opt makeOptimizer(nlopt::func objective, fdata& d, int bw, float translation) {
  nlopt::opt opt(nlopt::LN_BOBYQA, 6);
  opt.set_max_objective(objective, &d);
  const double angle = kPi / bw;
  opt.set_lower_bounds({-angle, -angle, -angle, -translation, -translation, -translation});
  opt.set_upper_bounds({angle, angle, angle, translation, translation, translation});
  opt.set_xtol_rel(1e-4f);
  opt.set_xtol_abs(1e-4f);
  return opt;
}

bool refinePeak(nlopt::opt& opt, nlopt::func objective, fdata& d, float** corr_max2, int p) {
  const double x[6] = {0, 0, 0, 0, 0, 0};
  std::vector<double> x2(6, 0.0);
  loadPose(d, corr_max2, p);
  std::printf("%s>           Sol %d\n", kLog, p);
  printPose(d.sol, x);
  std::printf(" -> %6.3f\n", objective(6, x, nullptr, &d));
  double f0 = 0;
  std::string failure;
  try {
    opt.optimize(x2, f0);
    // BOBYQA does not stop on a not-a-number score: it returns it
    if (!std::isfinite(f0)) failure = "no finite correlation";
  } catch (const std::bad_alloc&) {
    // Memory that ran out ends the run: the pose is not kept unrefined.
    if (d.failure) std::rethrow_exception(d.failure);
    throw;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    std::printf("%s>            Warning: refinement failed (%s); the unrefined pose is kept\n%s>\n", kLog,
                failure.c_str(), kLog);
    return false;
  }
  printPose(d.sol, x2.data());
  std::printf(" -> %6.3f\n%s>\n", f0, kLog);
  corr_max2[0][p] = static_cast<float>(f0);
  for (int k = 0; k < 6; ++k) corr_max2[1 + k][p] = static_cast<float>(d.sol[k] + x2[k]);
  return true;
}

void refineSolutions(const RunSettings& s, const TargetMap& t, Macromolecule* mol, Macromolecule* molbb,
                     const float* mov2, float ux_hi, float** corr_max2, int npeaks2) {
  std::printf("%s>\n%s>           Off lattice optimization\n%s>\n", kLog, kLog, kLog);
  fdata d;
  setupRefinement(d, s, t, s.backbone ? molbb : mol, mov2);
  const nlopt::func objective = s.Filter_mode == 0 ? CC : LCC;
  // Positions go to voxels of the scoring map and come back at the end.
  const float toScoring = ux_hi / d.vol->units().x();
  scaleTranslations(corr_max2, npeaks2, toScoring);
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < npeaks2; ++i) {
    loadPose(d, corr_max2, i);
    corr_max2[0][i] = static_cast<float>(objective(6, zero, nullptr, &d));
  }
  sortSolutions(corr_max2, npeaks2);
  const int refined = static_cast<int>(1 + s.nsolutions + std::ceil(0.2 * s.nsolutions));
  const int npeaks_opt = std::min(npeaks2, refined);
  nlopt::opt opt = makeOptimizer(objective, d, s.bw, s.Tsampling * ux_hi);
  for (int p = 0; p < npeaks_opt; ++p) refinePeak(opt, objective, d, corr_max2, p);
  std::printf("%s>\n", kLog);
  sortSolutions(corr_max2, npeaks2);
  scaleTranslations(corr_max2, npeaks2, 1.0f / toScoring);
}
