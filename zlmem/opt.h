// Off-lattice refinement of a structure's solutions: the real-space
// correlation objectives and the BOBYQA run around the best peaks.
#ifndef ZLMEM_OPT_H
#define ZLMEM_OPT_H

#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include <nlopt.hpp>

#include "Macromolecule.h"
#include "fmat.h"
#include "options.h"
#include "target.h"
#include "vlvolume.h"

// 3x3x3 Laplacian, x fastest: centre -0.5, the six face neighbours 1/12.
extern float lap[27];

struct FreeDeleter {
  void operator()(float* p) const { std::free(p); }
};

// User data of the objectives, filled once per structure by setupRefinement.
// The objectives change only the scratch volumes vol2 and dump and the boxes
// that bound what they hold.
struct fdata {
  double sol[6] = {0, 0, 0, 0, 0, 0};  // reference pose: psi, theta, phi (radians), x, y, z (voxels of vol)
  std::unique_ptr<vlVolume> vol;       // target map used for scoring
  std::unique_ptr<vlVolume> vol2;      // scratch: blurred model map
  std::unique_ptr<vlVolume> dump;      // scratch: projected atoms (LCC: Laplacian of the blurred model)
  VoxelBox vol2_box;                   // vol2 is 0 outside it
  VoxelBox dump_box;                   // dump is 0 outside it
  std::vector<size_t> counted;         // scratch: the voxels a correlation counts
  std::exception_ptr failure;          // an allocation of the objectives that failed
  std::unique_ptr<float[]> kernel;     // Gaussian that blurs projected atoms, dim_vox^3 values
  int dim_vox = 0;
  vlPoint3f pos;                           // world position of voxel 0 of the three volumes
  std::unique_ptr<Macromolecule> pdb;      // the structure with its centre at (0, 0, 0)
  std::unique_ptr<float, FreeDeleter> coorde;  // x, y, z per atom of pdb, in Å
  std::unique_ptr<float, FreeDeleter> Ne;      // one weight per atom
  int num_atoms = 0;
};

// NLopt objectives: x holds six offsets from d->sol, grad is not used, data
// is the fdata. The Pearson correlation of the map with the model projected
// at the pose and blurred (LCC: then Laplacian-filtered), over the voxels the
// model reaches. Not-a-number when no voxel counts or a variance is zero.
double CC(unsigned n, const double* x, double* grad, void* data);
double LCC(unsigned n, const double* x, double* grad, void* data);

// Fills d for one structure: the scoring map is a private copy (the map at
// its input voxel size with --fast), so the search maps stay as they are.
// model is the structure (or its backbone selection); mov2 its centring shift.
// A copy that cannot be allocated throws OutOfMemory.
void setupRefinement(fdata& d, const RunSettings& s, const TargetMap& t, Macromolecule* model, const float* mov2);

// Sorts the first n entries of a 10-row solution list by decreasing row 0;
// equal scores keep their order, not-a-number scores go last.
void sortSolutions(float** list, int n);

// BOBYQA maximising objective(d) over six offsets: +-pi/bw on the angles,
// +-translation on the voxel offsets, relative and absolute x tolerance 1e-4.
nlopt::opt makeOptimizer(nlopt::func objective, fdata& d, int bw, float translation);

// Runs opt (maximising objective over d) from entry p of the list, logging
// the start and end poses, and writes the refined pose and score back. When
// the optimiser fails the entry is kept as it is, a warning is printed and
// false returned; memory that runs out is thrown on (std::bad_alloc, an
// OutOfMemory where the objective's own allocation failed).
bool refinePeak(nlopt::opt& opt, nlopt::func objective, fdata& d, float** corr_max2, int p);

// The refinement step of one structure: re-scores all npeaks2 entries of
// corr_max2 at their lattice pose, sorts them, refines the best
// min(npeaks2, 1 + nsolutions + ceil(0.2 nsolutions)) and sorts again. ux_hi
// is the model map's voxel size (that of the searched map). Positions enter
// and leave in voxels of the searched map.
void refineSolutions(const RunSettings& s, const TargetMap& t, Macromolecule* mol, Macromolecule* molbb,
                     const float* mov2, float ux_hi, float** corr_max2, int npeaks2);

#endif
