#include "model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Conditions.h"
#include "Correlation.h"
#include "fkernel.h"
#include "fmask.h"
#include "fmat.h"
#include "fmod.h"
#include "fpad.h"
#include "fsurface.h"
#include "ftransform.h"
#include "memory.h"
#include "startup.h"
#include "streams.h"

namespace {

bool structureError(const std::string& name, const char* why, const char* what = "structure") {
  std::fprintf(stderr, "%s> ERROR: the %s %s %s\n", kLog, what, name.c_str(), why);
  return false;
}

// -b: the backbone names as written anywhere, and in polymer chains also
// with their blanks left out ("CA  " written from column 13), as the
// form-factor templates take them. Small molecules stand at chain -1 of the
// selection walk, out of the second rule: a calcium ion "CA  " stays out.
void addBackboneRules(Conditions& conditions) {
  for (const bool inPolymerWithoutBlanks : {false, true}) {
    auto* rule = new Condition(-1, -1, -1, -1, inPolymerWithoutBlanks ? 0 : -1, -1, -1, -1, -1, -1);
    for (const char* atom : {" N  ", " CA ", " C  ", " O  ", " CB "}) rule->add(atom);
    if (inPolymerWithoutBlanks) rule->compareWithoutBlanks();
    conditions.add(rule);
  }
}

// mol: the structure without hydrogens and waters; molbb with -b.
bool readStructure(const RunSettings& s, const std::string& name, ModelState& m) {
  m.molbb.reset();
  m.mol = std::make_unique<Macromolecule>();
  if (!readStructureFile(*m.mol, name, "structure")) return false;
  m.mol->deleteHYDS();
  m.mol->delete_waters();
  m.mol->geoBox();
  if (m.mol->get_num_atoms() == 0) return structureError(name, "holds no atom besides hydrogens and waters");
  if (!s.backbone) return true;
  Conditions conditions;
  addBackboneRules(conditions);
  m.molbb.reset(m.mol->select(&conditions, true, false));
  if (m.molbb == nullptr || m.molbb->get_num_atoms() == 0) return structureError(name, "holds no backbone atom");
  return true;
}

// The Gaussian of the resolution, checked before it is made: wider than the
// projected model it would leave a featureless blob, and the kernel and the
// blurred map must fit in memory. False after a message on standard error.
bool kernelUseful(const RunSettings& s, const vlVolume* projected) {
  const vlDim d = projected->dim();
  const long long side = FOPS::gaussianKernelSide(projected->units().x(), s.resolution, s.sigma_factor);
  const int box = std::max({d.x(), d.y(), d.z()});
  if (side > box) {
    std::fprintf(stderr,
                 "%s> ERROR: resolution %g A blurs with a kernel %lld voxels wide, wider than the model's box of %d "
                 "voxels\n",
                 kLog, s.resolution, side, box);
    return false;
  }
  const auto grown = [side](int n) { return static_cast<unsigned long long>(n + side - 1); };
  const unsigned long long kernel = static_cast<unsigned long long>(side * side * side);
  const unsigned long long bytes = (kernel + grown(d.x()) * grown(d.y()) * grown(d.z())) * sizeof(float);
  return fitsInMemory(stderr, "blurring the model", bytes, physicalMemory());
}

// Atoms without a form-factor weight are left out of the model map: said
// once per structure, and a structure with no weighed atom at all would give
// an empty map. False after a message in that case.
bool checkWeights(const std::string& name, const float* weights, int n) {
  const int none = static_cast<int>(std::count(weights, weights + n, 0.0f));
  if (none == 0) return true;
  const char* remedy = "--noBFW weighs every atom by its atomic number";
  std::fprintf(stderr,
               "%s> Warning: %d of the %d atoms of %s get no form-factor weight (names their residue's template "
               "does not hold, or nucleotide elements without one) and are left out of the model map; %s\n",
               kLog, none, n, name.c_str(), remedy);
  return none < n || structureError(name, (std::string("has no atom with a form-factor weight; ") + remedy).c_str());
}

// The projected atoms blurred with the Gaussian of the resolution (made for
// the first structure, kept for the others).
bool projectModel(const RunSettings& s, const TargetMap& t, const std::string& name, ModelState& m) {
  Macromolecule* projected = m.molbb ? m.molbb.get() : m.mol.get();
  const float unit = t.vol_lo->units().x();
  vlVolume* map = nullptr;
  if (s.BFW) {
    float* weights = nullptr;
    projected->getPtrAtomPropertyBFS(&weights);
    if (weights != nullptr && !checkWeights(name, weights, projected->get_num_atoms())) {
      std::free(weights);
      return false;
    }
    map = projected->fillVolumeBFS(unit, weights);
    std::free(weights);
  } else {
    map = projected->fillVolumeNE(unit);
  }
  if (!takeVolume(m.vol_hi, map, "projecting the structure")) return false;
  m.mol->geoCenter(m.geometricCenter);
  m.vol_hi->getPosition(&m.origin_hi);

  if (m.kernel2 == nullptr) {
    if (!kernelUseful(s, m.vol_hi.get())) return false;
    float* kernel = nullptr;
    FOPS::compute_kernel_Gaussian(&kernel, &m.dim_vox, m.vol_hi->units().x(), s.resolution, s.sigma_factor);
    m.kernel2.reset(kernel);
  }
  if (!takeVolume(m.vol_hi, FOPS::convoluteK(m.vol_hi.release(), m.kernel2.get(), m.dim_vox, true),
                  "blurring the model"))
    return false;
  // The convolution grew the map by (dim_vox - 1) / 2 voxels per side.
  const vlUnit u = m.vol_hi->units();
  const double half = (m.dim_vox - 1) * 0.5;
  m.origin_hi = vlPoint3f(static_cast<float>(m.origin_hi.x() - half * u.x()),
                          static_cast<float>(m.origin_hi.y() - half * u.y()),
                          static_cast<float>(m.origin_hi.z() - half * u.z()));
  m.vol_hi->setPosition(m.origin_hi);
  return takeVolume(m.vol_hi, FOPS::crop(m.vol_hi.release(), 1e-12f, true), "cropping the model map");
}

// --cutoff2 keeps the model map (or second map) at or above it: a cut above
// its maximum would leave nothing, said as the cut that was asked.
bool thresholdModel(const RunSettings& s, const std::string& name, ModelState& m) {
  if (!(static_cast<double>(s.cutoff2) > 1e-12)) return true;
  const float maximum = FOPS::max_mass(m.vol_hi.get());
  if (!(maximum >= s.cutoff2)) {
    std::fprintf(stderr, "%s> ERROR: no density of %s %s is left above --cutoff2 %g (map maximum %g)\n", kLog,
                 s.pdb_option ? "the model map of" : "the map", name.c_str(), s.cutoff2, maximum);
    return false;
  }
  FOPS::threshold(m.vol_hi.get(), s.cutoff2);
  return takeVolume(m.vol_hi, FOPS::crop(m.vol_hi.release(), 1e-12f, true), "cropping the model map at --cutoff2");
}

// Map fitting: the second map cut to its density with one voxel of margin,
// and a copy of it centred on a cube for the rotations. The crop leaves odd
// sides, so the cube's rotation centre floor(n / 2) is the map's grid centre.
bool cubeSecondMap(const TargetMap& t, ModelState& m) {
  if (!takeVolume(m.vol_hi, FOPS::crop(m.vol_hi.release(), 1e-12f, true), "cropping the second map")) return false;
  if (!takeVolume(m.vol_hi, FOPS::padVolume(m.vol_hi.release(), vlDim(1, 1, 1), true), "padding the second map"))
    return false;
  m.vol_hi->getPosition(&m.origin_hi);
  const vlDim d = m.vol_hi->dim();
  const vlUnit u = m.vol_hi->units();
  const int side = std::max({d.x(), d.y(), d.z()});
  const vlDim add(static_cast<uint16_t>((side - d.x()) / 2), static_cast<uint16_t>((side - d.y()) / 2),
                  static_cast<uint16_t>((side - d.z()) / 2));
  const vlPoint3f corner(m.origin_hi.x() - add.x() * u.x(), m.origin_hi.y() - add.y() * u.y(),
                         m.origin_hi.z() - add.z() * u.z());
  if (!takeVolume(m.vol_hi_backup, FOPS::padVolume(m.vol_hi.get(), add, false), "padding the second map to a cube"))
    return false;
  m.vol_hi_backup->setPosition(corner);

  const vlDim b = m.vol_hi_backup->dim();
  const int n[3] = {b.x(), b.y(), b.z()};
  const float unit[3] = {u.x(), u.y(), u.z()};
  const float origin[3] = {t.origin_lo.x(), t.origin_lo.y(), t.origin_lo.z()};
  for (int a = 0; a < 3; ++a) {
    const float c = n[a] * 0.5f;
    m.diff[a] = static_cast<int>(static_cast<double>(unit[a] * -c) + 0.5);
    // The cube's centre goes to the fitted point of vol_lo.
    m.map_offset[a] = static_cast<float>(origin[a] - (n[a] - 1) * 0.5 * unit[a]);
  }
  return true;
}

// The model centre: the density-weighted centre of a structure's map, the
// grid centre of a second map.
void findCentre(const RunSettings& s, ModelState& m) {
  if (s.pdb_option) {
    FOPS::center_masses(m.vol_hi.get(), &m.cx_hi, &m.cy_hi, &m.cz_hi);
    return;
  }
  const vlDim d = m.vol_hi->dim();
  m.cx_hi = static_cast<float>(d.x() * 0.5 - 0.5);
  m.cy_hi = static_cast<float>(d.y() * 0.5 - 0.5);
  m.cz_hi = static_cast<float>(d.z() * 0.5 - 0.5);
}

void printModelName(const RunSettings& s, int i, const ModelState& m) {
  const std::string& name = s.file_pdb_list[static_cast<std::size_t>(i)];
  std::printf("%s>\n", kLog);
  if (!s.pdb_option) {
    const vlDim d = m.vol_hi->dim();
    const vlUnit u = m.vol_hi->units();
    std::printf("%s>    3DMAP    %s\n", kLog, name.c_str());
    std::printf("%s>           Initial dimensions %dx%dx%d\n", kLog, d.x(), d.y(), d.z());
    std::printf("%s>\t\t    Grid Size %.3fx%.3fx%.3f\n", kLog, u.x(), u.y(), u.z());
  } else if (s.number_pdbs() > 1) {
    std::printf("%s>    PDB    %s %d/%d\n", kLog, name.c_str(), i + 1, s.number_pdbs());
  } else {
    std::printf("%s>    PDB    %s\n", kLog, name.c_str());
  }
}

void reportModel(const RunSettings& s, int i, const ModelState& m) {
  printModelName(s, i, m);
  if (s.backbone) std::printf("%s>           Using only backbone\n", kLog);
  const vlDim d = m.vol_hi->dim();
  std::printf("%s>           DIM: Low pass %dx%dx%d\n", kLog, d.x(), d.y(), d.z());
  if (!s.pdb_option) {
    const vlDim b = m.vol_hi_backup->dim();
    std::printf("%s>           DIM: For rotate %dx%dx%d\n", kLog, b.x(), b.y(), b.z());
  }
  std::printf("%s>           Mass center HI %.3fx%.3fx%.3f\n", kLog, m.cx_hi, m.cy_hi, m.cz_hi);
  std::printf("%s>           Shift center  %.3fx%.3fx%.3f\n", kLog, d.x() * 0.5 - 0.5 - m.cx_hi,
              d.y() * 0.5 - 0.5 - m.cy_hi, d.z() * 0.5 - 0.5 - m.cz_hi);
  if (s.pdb_option)
    std::printf("%s>           Geo  center HI %.3fx%.3fx%.3f\n", kLog, m.geometricCenter[0], m.geometricCenter[1],
                m.geometricCenter[2]);
}

// The radii in shells of the correlation (--lw), which size the description.
void measureShellRadii(const RunSettings& s, const TargetMap& t, ModelState& m) {
  FOPS::volumetric_sampling_slow_Dim(m.vol_hi.get(), m.rin_hi, m.rout_hi, m.rzero_hi, t.bw_initial_sampling,
                                     m.shells_hi, m.cx_hi, m.cy_hi, m.cz_hi, s.rho_width);
}

// Those radii, and the radii in voxels, which set the translation ranges.
void measureModelRadii(const RunSettings& s, const TargetMap& t, ModelState& m) {
  measureShellRadii(s, t, m);
  if (s.rho_width == kRangeShellWidth) {
    std::copy(m.rin_hi, m.rin_hi + 2, m.rin_vox);
    std::copy(m.rout_hi, m.rout_hi + 2, m.rout_vox);
  } else {
    int zero[2];
    FOPS::volumetric_sampling_slow_Dim(m.vol_hi.get(), m.rin_vox, m.rout_vox, zero, t.bw_initial_sampling,
                                       m.shells_hi, m.cx_hi, m.cy_hi, m.cz_hi, kRangeShellWidth);
  }
  std::printf("%s>           RAdii %d %d\n", kLog, t.rout_lo[0], m.rout_vox[0]);
}

// An erosion by the model's radius that keeps less than this share of the
// map's inside has left little room: where the model's centre lies nearer the
// map's surface than that radius (a cleft between its domains, an envelope
// cut tight), the answer is not among the positions scanned.
constexpr double kTrustedShare = 0.1;

void warnIfTooLittle(const TargetMap& t, int points) {
  if (!(points < kTrustedShare * t.inside_points)) return;
  std::printf("%s>           Warning: the mask keeps only %d of the %d positions inside the map's surface (%.1f%%)\n",
              kLog, points, t.inside_points, 100.0 * points / t.inside_points);
  std::printf("%s>           Warning: it may exclude the answer; check the fit with -s 0 (FFT pre-screen, no mask)\n",
              kLog);
}

// Mask search: the positions where the model's smallest outer radius still
// fits inside the target's surface; the map centre is always feasible.
bool buildMask(const RunSettings& s, const TargetMap& t, ModelState& m) {
  if (m.rout_vox[0] > t.rout_lo[1]) std::printf("%s>           Warning R max HI >> R max intern LO\n", kLog);
  int radius = m.rout_vox[0];
  // A map smaller than the model keeps its centre only, by design.
  const bool mapSmaller = t.rout_lo[0] < m.rout_vox[0];
  if (mapSmaller) {
    std::printf("%s>           Warning R max HI >> R max LO\n", kLog);
    radius = t.rout_lo[0];
  }
  m.mask = feasibleMask(t, static_cast<float>(radius));
  if (m.mask == nullptr) {
    std::fprintf(stderr, "%s> ERROR: the mask of feasible positions cannot be made\n", kLog);
    return false;
  }
  const int points = FOPS::count_points(m.mask.get(), 0.5f);
  if (points == 0) {
    std::printf("\n  Error->Mask empty. low-resolution map too small? '");
    std::fflush(stdout);
    return false;
  }
  if (!mapSmaller) warnIfTooLittle(t, points);
  FOPS::fillcenter_onmask(m.mask.get(), t.cx_lo, t.cy_lo, t.cz_lo, s.Tsampling);
  std::printf("%s>           Mask of feasible positions was generated\n", kLog);
  return true;
}

// The same filter as the target map; the Laplacian keeps the map's box.
bool filterModel(const RunSettings& s, const float* laplacian, ModelState& m) {
  m.vol_hi->getPosition(&m.origin_hi);
  if (s.Filter_mode == 0)
    return takeVolume(m.vol_hi, FOPS::padVolume(m.vol_hi.release(), vlDim(0, 0, 0), true), "copying the model map");
  if (s.Filter_mode != 1) return true;
  if (!takeVolume(m.vol_hi, FOPS::convoluteK(m.vol_hi.release(), const_cast<float*>(laplacian), 3, true),
                  "filtering the model map"))
    return false;
  if (!takeVolume(m.vol_hi, FOPS::padVolume(m.vol_hi.release(), vlDim(0xFFFF, 0xFFFF, 0xFFFF), true),
                  "trimming the model map"))
    return false;
  m.vol_hi->setPosition(m.origin_hi);
  std::printf("%s>           Mass center HI %.3fx%.3fx%.3f\n", kLog, m.cx_hi, m.cy_hi, m.cz_hi);
  return true;
}

void setLimits(const RunSettings& s, const TargetMap& t, ModelState& m) {
  const vlDim d = m.vol_hi->dim();
  std::printf("%s>           Final dimensions %dx%dx%d \n", kLog, d.x(), d.y(), d.z());
  m.limitmax = static_cast<float>(t.rout_lo[1] - m.rout_vox[0]);
  m.limitmin = m.rin_vox[0] <= 0 ? static_cast<float>(t.rin_lo[0]) : 0.0f;
  std::printf("%s>           Trans limits min %.3f max: %.3f init %.3f\n", kLog, m.limitmin, m.limitmax, m.limitmin);
  if (s.number_pdbs() <= 1) std::printf("%s>\n%s> Step 2: Search...\n%s>\n", kLog, kLog, kLog);
}

void centre(ModelState& m) {
  m.shells_hi = shellCount(m.vol_hi.get());
  m.vol_hi->getPosition(&m.origin_hi);
  const vlUnit u = m.vol_hi->units();
  m.mov2[0] = -(m.cx_hi * u.x()) - m.origin_hi.x();
  m.mov2[1] = -(m.cy_hi * u.y()) - m.origin_hi.y();
  m.mov2[2] = -(m.cz_hi * u.z()) - m.origin_hi.z();
  m.rho_max_hi = m.rout_hi[1] + 1;
}

// The model's shells at bandwidth bw, sampled into the one shell object of the run.
bool describe(const RunSettings& s, ModelState& m) {
  if (m.sph_hi == nullptr) {
    m.sph_hi.reset(FOPS::volumetric_sampling_slow(m.vol_hi.get(), m.rin_hi, m.rout_hi, m.rzero_hi, s.bw, m.shells_hi,
                                                  m.cx_hi, m.cy_hi, m.cz_hi, s.rho_width, nullptr));
    m.sph_hi->preComputation(false);
  } else {
    m.sph_hi->reset_vlSpherical(s.bw, m.shells_hi);
    FOPS::volumetric_sampling_slow(m.vol_hi.get(), m.rin_hi, m.rout_hi, m.rzero_hi, s.bw, m.shells_hi, m.cx_hi,
                                   m.cy_hi, m.cz_hi, s.rho_width, m.sph_hi.get());
  }
  // The search samples the target into the same object: it must hold every shell.
  if (m.rho_max_hi > m.sph_hi->gr) m.rho_max_hi = m.sph_hi->gr;
  if (!computeDescription(m.sph_hi.get(), s.bw, m.rho_max_hi)) return false;
  if (s.number_pdbs() <= 1) {
    delete[] rcoeffs2;
    delete[] icoeffs2;
    rcoeffs2 = nullptr;
    icoeffs2 = nullptr;
  }
  return true;
}

template <typename T>
T* allocate(long long count, const char* message) {
  T* p = nullptr;
  if (count >= 0 && count <= std::numeric_limits<int>::max())
    p = new (std::nothrow) T[static_cast<std::size_t>(count > 0 ? count : 1)];
  if (p == nullptr) std::printf("%s", message);
  return p;
}

// The model map before its threshold: a structure read and projected, or the
// second map as Step 1 left it.
bool modelMap(const RunSettings& s, TargetMap& t, int i, ModelState& m) {
  if (!s.pdb_option) {
    m.molbb.reset();
    m.mol.reset();
    return takeVolume(m.vol_hi, t.vol_hi.release(), "taking over the second map");
  }
  const std::string& name = s.file_pdb_list[static_cast<std::size_t>(i)];
  return readStructure(s, name, m) && projectModel(s, t, name, m);
}

// The model map of entry i, cut at --cutoff2 (a second map put on its cube),
// with its shell count and centre: what prepareModel logs and measures.
bool shapeModel(const RunSettings& s, TargetMap& t, int i, ModelState& m) {
  const std::string& name = s.file_pdb_list[static_cast<std::size_t>(i)];
  if (!modelMap(s, t, i, m) || !thresholdModel(s, name, m)) return false;
  if (!s.pdb_option && !cubeSecondMap(t, m)) return false;
  m.shells_hi = shellCount(m.vol_hi.get());
  findCentre(s, m);
  return true;
}

// All the bandwidth sizes once a model of `planes` sampled shells is
// described over its shells 1 .. rho_max - 1 must fit in available bytes.
// of: the structure named in the message, when several are fitted.
bool descriptionFits(int bw, int planes, int rho_max, const std::string& of, unsigned long long available) {
  const int shells = rho_max > 1 ? rho_max - 1 : 0;
  const std::string what = std::string("the ") + (of.empty() ? "model's " : "") + "spherical-harmonics description" +
                           (of.empty() ? "" : " of " + of) + " (" + std::to_string(shells) +
                           " shells) with the correlation buffers of bandwidth " + std::to_string(bw);
  return fitsInMemory(stdout, what.c_str(), BandwidthSizes(bw).withModel(planes, rho_max), available);
}

// Every listed structure is read twice, checked first and fitted later: a
// pipe would be empty the second time and a device may never end.
bool readableTwice(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(name, ec);
  if (!fs::exists(status) || fs::is_regular_file(status) || fs::is_directory(status)) return true;
  return structureError(name, "is not a regular file (a pipe or a device): a listed structure is read twice, "
                              "once to check it and once to fit it");
}

}  // namespace

std::unique_ptr<vlVolume> feasibleMask(const TargetMap& t, float radius) {
  // The grid was built on the map padded by kMaskPadding, perhaps on coarser
  // voxels: read it at that offset, the radius turned into grid steps.
  const float steps = radius * (t.vol_lo->units().x() / t.grid_units.x());
  return std::unique_ptr<vlVolume>(FOPS::erode_grid(t.vol_lo.get(), t.grid.get(), steps, kMaskPadding, t.grid_units));
}

bool computeDescription(vlSpherical* sph, int bw, int rho_max_hi) {
  releaseDescription();
  const long long shells = rho_max_hi > 1 ? rho_max_hi - 1 : 0;
  const BandwidthSizes z(bw);
  const long long entries = shells * z.coefficients;
  // The correlation buffers and the model's sampled shells are held already.
  if (!descriptionFits(bw, sph->gr, rho_max_hi, "", physicalMemory())) return false;
  t_index = allocate<int>(entries, "\nERROR: Falta memoria para t_index\n");
  if (t_index == nullptr) return false;
  t_ind2 = allocate<int>(shells * z.indexInts, "\nERROR: Falta memoria para t_ind2\n");
  if (t_ind2 == nullptr) return false;
  integralAux1 = allocate<twoFloat>(entries, "\nERROR: Falta memoria para integralAux1\n");
  if (integralAux1 == nullptr) return false;

  float norm = 0.0f;
  int n = 0;
  int* block = t_ind2;
  for (int k = 1; k < rho_max_hi; ++k) {
    sph->sphCoef(k, rcoeffs2, icoeffs2);
    const float k2 = static_cast<float>(k * k);
    float sum = 0.0f;
    for (int l = 0; l < bw; ++l) {
      for (int o = 0; o <= l; ++o, ++n) {
        const int idx = seanindex(o, l, bw);
        *block++ = idx;
        for (int j = 0; j <= l; ++j) *block++ = seanindex(j, l, bw);
        t_index[n] = (l * l + l * (4 * l * l - 1) / 3) / 2 + l + o * (2 * l + 1);
        const float re = rcoeffs2[idx];
        const float im = icoeffs2[idx];
        integralAux1[n].r = re * k2;
        integralAux1[n].i = im * k2;
        const double p = static_cast<double>(re) * re + static_cast<double>(im) * im;
        sum = static_cast<float>(o == 0 ? sum + p : sum + 2.0 * p);
      }
    }
    norm = norm + k2 * sum;
  }
  norm_hi = std::sqrt(norm);
  return true;
}

void releaseDescription() {
  delete[] t_index;
  delete[] t_ind2;
  delete[] integralAux1;
  t_index = nullptr;
  t_ind2 = nullptr;
  integralAux1 = nullptr;
}

bool readStructureFile(Macromolecule& mol, const std::string& name, const char* what) {
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec)) return structureError(name, "is a folder, not a structure file", what);
  bool said = false;
  if (mol.readPDB(name.c_str(), &said)) return true;
  // A file the reader refused naming it (it does not open, it holds a NUL
  // byte) is said already: nothing to add then.
  if (!said) structureError(name, "holds no atom that can be read", what);
  return false;
}

bool checkStructures(const RunSettings& s) {
  ModelState scratch;
  std::vector<std::string> unusable;
  for (const std::string& name : s.file_pdb_list)
    if (!readableTwice(name) || !readStructure(s, name, scratch)) unusable.push_back(name);
  if (unusable.empty()) return true;
  std::fprintf(stderr, "\n  Error->%zu of the %d structures listed in '%s' cannot be used:\n", unusable.size(),
               s.number_pdbs(), s.file_pdb.c_str());
  for (const std::string& name : unusable) std::fprintf(stderr, "    '%s'\n", name.c_str());
  std::fprintf(stderr, "\n");
  return false;
}

bool listedModelsFit(const RunSettings& s, TargetMap& t, unsigned long long available) {
  ModelState scratch;
  bool fit = true;
  for (int i = 0; i < s.number_pdbs(); ++i) {
    // The warnings of reading and projecting a structure are said at its
    // check and at its turn: here only a failure is.
    HeldStandardError held;
    if (!shapeModel(s, t, i, scratch)) {
      held.release();
      return false;
    }
    measureShellRadii(s, t, scratch);
    // As describe() takes it: the shell object holds shells_hi shells.
    const int rho_max = std::min(scratch.rout_hi[1] + 1, scratch.shells_hi);
    fit = descriptionFits(s.bw, scratch.shells_hi, rho_max, s.file_pdb_list[static_cast<std::size_t>(i)], available) &&
          fit;
  }
  return fit;
}

bool prepareModel(const RunSettings& s, TargetMap& t, const float* laplacian, int i, ModelState& m) {
  if (!shapeModel(s, t, i, m)) return false;
  reportModel(s, i, m);
  measureModelRadii(s, t, m);
  m.mask.reset();
  if (s.Search_mode == 2 && !buildMask(s, t, m)) return false;
  if (!filterModel(s, laplacian, m)) return false;
  setLimits(s, t, m);
  centre(m);
  if (!describe(s, m)) return false;
  m.rg = std::make_unique<CRandomMersenne>(static_cast<std::uint32_t>(std::time(nullptr)));
  return true;
}
