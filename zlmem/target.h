// Step 1 of a run: the target map (and, in map fitting, the second map)
// read, brought to one voxel size, cropped, padded, measured and filtered.
#ifndef ZLMEM_TARGET_H
#define ZLMEM_TARGET_H

#include <memory>

#include "Surface.h"
#include "options.h"
#include "vlvolume.h"

// The surface grid of the mask search is built on the target map padded by
// this many voxels, so grid point i + kMaskPadding stands for voxel i of the
// map it was built on.
constexpr int kMaskPadding = 12;
// The surface probe spans 10 grid steps. On voxels finer than this (in A) it
// would leave open the clefts between a subunit's domains, where the
// subunit's centre may lie: such a map gets its surface grid from a copy
// resampled to this size, so that the probe spans at least 17 A.
constexpr float kSurfaceVoxel = 1.7f;

struct GridDeleter {
  void operator()(S_Grid grid) const { destroyGrid(grid); }
};
using GridPtr = std::unique_ptr<g, GridDeleter>;

struct TargetMap {
  std::unique_ptr<vlVolume> vol_lo;                // prepared target map
  std::unique_ptr<vlVolume> vol_lo_backup;         // vol_lo before the Laplacian filter
  std::unique_ptr<vlVolume> vol_lo_backup_nofast;  // cropped, padded (on cubic voxels), before --fast
  std::unique_ptr<vlVolume> vol_hi;                // map fitting: the second map as read (and resampled)
  vlPoint3f origin_lo;                             // world position of voxel 0 of vol_lo
  float cx_lo = 0.0f, cy_lo = 0.0f, cz_lo = 0.0f;  // grid centre, voxels
  // Radii in voxels (shells of width 1, whatever --lw: they set where the
  // search looks, not how it samples): smallest, largest over the rays.
  int rin_lo[2] = {0, 0};
  int rout_lo[2] = {0, 0};
  int rzero_lo[2] = {0, 0};
  // Turns positions in voxels of vol_lo into voxels of the map at its input
  // voxel size (vol_lo_backup_nofast), per axis: exactly 1 unless --fast
  // coarsened vol_lo (the resampling keeps the origin).
  float toInputGrid[3] = {1.0f, 1.0f, 1.0f};
  int shells = 0;                                  // shell count of vol_lo
  int bw_initial_sampling = 0;                     // bandwidth of the radius samplings
  GridPtr grid;                                    // surface grid, mask search only
  vlUnit grid_units;                               // voxel sizes of the map the grid was built on
  int inside_points = 0;                           // voxels of vol_lo inside the surface
};

// Takes over the result of a volume operation into slot. A null result (the
// operation has said why) gives false after "ERROR: <what> failed" on standard
// error; slot is then left as it was.
bool takeVolume(std::unique_ptr<vlVolume>& slot, vlVolume* result, const char* what);

// The translation limit of the duplicate removal after the search: one x
// voxel size, read as voxels of the positions' map. After a refinement on
// the map at its input voxel size (refined, with --fast) that map is the
// input one: its voxel size in its voxels, expressed in voxels of vol_lo.
float duplicateLimit(const TargetMap& t, bool refined);

// Shells that cover a map from its grid centre: ceil(sqrt(nx^2 + ny^2 + nz^2) / 2).
int shellCount(const vlVolume* vol);

// The radii that set the translation ranges (mask erosion, radial limits) are
// measured on shells of this width, in voxels: the ranges do not depend on
// the width of the correlation's shells (--lw).
constexpr float kRangeShellWidth = 1.0f;

// A structure fit takes a map whose voxel sizes differ between axes on
// cubic voxels of the finest size. False, after a message on standard error
// naming the voxels or the bytes, when that map would have more than 65535
// voxels on an axis, or when it and the copies the run holds of it at once
// (its peak over the preparation, the masks, the search and the refinement,
// each copy at the size the run's settings give it) need more than available
// bytes of memory (0: unknown). Allocates nothing.
bool cubicVoxelsFit(const RunSettings& s, const vlVolume& map, unsigned long long available);

// Prepares the target map, logging on standard output; fixes up s.Tsampling
// and turns s.dist_cut_rot into degrees. kernel is the 27-cell Laplacian. A
// structure fit takes a map whose voxel sizes differ between axes on cubic
// voxels of the finest size.
// False after a message on standard error: the run ends with status 1.
bool prepareTarget(RunSettings& s, const float* kernel, TargetMap& t);

#endif
