// Step 2 up to the search: each structure becomes a blurred model map with
// its centre, radii, mask of feasible positions and spherical-harmonics
// description.
#ifndef ZLMEM_MODEL_H
#define ZLMEM_MODEL_H

#include <memory>
#include <string>

#include "Macromolecule.h"
#include "Mersenne.h"
#include "obj_vlsphh.h"
#include "options.h"
#include "target.h"
#include "vlvolume.h"

// What the search, the refinement, the ranking and the output read of the
// structure being fitted. One object serves the whole run: the kernel and the
// shell object are made for the first structure and kept, the rest is
// replaced structure by structure.
struct ModelState {
  std::unique_ptr<Macromolecule> mol;    // hydrogens and waters removed
  std::unique_ptr<Macromolecule> molbb;  // -b: selection sharing mol's atoms (declared after mol: freed first)
  std::unique_ptr<vlVolume> vol_hi;      // prepared model map
  vlPoint3f origin_hi;                   // world position of voxel 0 of vol_hi
  float cx_hi = 0.0f, cy_hi = 0.0f, cz_hi = 0.0f;  // model centre, voxels of vol_hi
  float geometricCenter[3] = {0.0f, 0.0f, 0.0f};  // mean atom position, printed only
  int rin_hi[2] = {0, 0};  // radii in shells of width --lw
  int rout_hi[2] = {0, 0};
  int rzero_hi[2] = {0, 0};
  int rin_vox[2] = {0, 0};  // the same in voxels (shells of kRangeShellWidth): the translation ranges
  int rout_vox[2] = {0, 0};
  int shells_hi = 0;   // shell count of vol_hi
  int rho_max_hi = 0;  // shells of the description: rout_hi[1] + 1
  float mov2[3] = {0.0f, 0.0f, 0.0f};  // brings the model centre to the world origin
  std::unique_ptr<vlVolume> mask;      // mask search: feasible positions on the target grid
  float limitmin = 0.0f, limitmax = 0.0f;  // radial search range, voxels
  std::unique_ptr<CRandomMersenne> rg;     // FFT search modes

  // Map fitting: the second map on a cube of odd side, rotated about its
  // centre for the pre-screen and the fitted maps; its centring shift
  // (-n/2 voxel sizes per axis, rounded to whole A); the world position of
  // voxel 0 of a fitted map is (x, y, z) * voxel size + map_offset, with the
  // model centre at voxel (x, y, z) of vol_lo. The FFT modes may set their own offset.
  std::unique_ptr<vlVolume> vol_hi_backup;
  int diff[3] = {0, 0, 0};
  float map_offset[3] = {0.0f, 0.0f, 0.0f};

  std::unique_ptr<float[]> kernel2;  // Gaussian blur of projected atoms, dim_vox^3
  int dim_vox = 0;
  // The model's shells; after the description it also receives the target's
  // samples at every search point.
  std::unique_ptr<vlSpherical> sph_hi;
};

// Prepares entry i of s.file_pdb_list as the model, logging on standard
// output; in map fitting the model is the second map, taken over from
// t.vol_hi. False after a message: the run ends with status 1.
bool prepareModel(const RunSettings& s, TargetMap& t, const float* laplacian, int i, ModelState& m);

// Reads a structure file (what: "structure", "reference structure"). False
// when it is a folder or nothing can be read from it, after one message
// naming it: the reader's alone when the file does not open or holds a NUL
// byte, else also ours.
bool readStructureFile(Macromolecule& mol, const std::string& name, const char* what);

// Reads every structure of a structure list as prepareModel will, so that a
// file that cannot be fitted (one that does not open, a map, an unknown
// extension, a damaged atom line, no atoms) stops the run before any search.
// False after the reasons and one list naming every such file, on standard
// error.
bool checkStructures(const RunSettings& s);

// Every structure of a structure list, made into its model as prepareModel
// makes it, checked before any is searched: its description with all the
// bandwidth sizes must fit in available bytes of memory (0: unknown). False
// after a message on standard output naming each that does not, or after the
// message of a model that cannot be made.
bool listedModelsFit(const RunSettings& s, TargetMap& t, unsigned long long available);

// The mask of feasible positions: the inside of the target's surface grid
// shrunk by radius (voxels), on the grid of vol_lo. Null when it cannot be made.
std::unique_ptr<vlVolume> feasibleMask(const TargetMap& t, float radius);

// Fills the process-wide description of the model (integralAux1, t_index,
// t_ind2, norm_hi) from the shells 1 .. rho_max_hi - 1 of sph, using rcoeffs2
// and icoeffs2 as scratch. False after a message when it cannot be allocated.
bool computeDescription(vlSpherical* sph, int bw, int rho_max_hi);
// Frees the description arrays.
void releaseDescription();

#endif
