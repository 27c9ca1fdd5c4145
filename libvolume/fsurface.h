#ifndef FSURFACE_H
#define FSURFACE_H

#include "Surface.h"
#include "vlvolume.h"

// Surface grids built from density maps and the masks derived from them. Grid
// point (i, j, k) stands for voxel (i, j, k) of the map it was built from, and
// radii are in grid steps, that is voxels.

// Marks the grid point of every voxel above 0 as inside (NaN is not); nothing
// else of the grid changes. Voxels beyond the grid's points are skipped.
// voxelSize plays no part.
void signDistanceGridMol(S_Grid g, float voxelSize, vlVolume* vol);
// The same for the voxels that are exactly 0.0.
void signDistanceGridMol2(S_Grid g, float voxelSize, vlVolume* vol);

namespace FOPS {

// New grid of max(dim) points per side: the dense voxels, closed by the probe
// radius PR (dilation, then erosion), cavities filled (inner false) or alone
// inside (inner true). The caller releases it with destroyGrid. An axis longer
// than a grid can be ends the process with status 1.
S_Grid surfaceMask_grid(vlVolume* vol, float PR, bool inner);
// New mask with vol's geometry: voxel (i, j, k) is 1.0 where grid point
// (i + offset, j + offset, k + offset) of grid2, eroded by PR, is inside.
// grid2 is not changed.
vlVolume* erode_grid(vlVolume* vol, S_Grid grid2, float PR, int offset);
// The same for a grid built from a map of voxel sizes gridUnits with the same
// position of voxel 0: voxel (i, j, k) lies at grid place (i * ux / gx +
// offset, ...), and the mask is 1.0 where the eroded inside, interpolated
// trilinearly there, is at least one half. PR is in grid steps. With gridUnits
// equal to vol's units this is the form above.
vlVolume* erode_grid(vlVolume* vol, S_Grid grid2, float PR, int offset, const vlUnit& gridUnits);
// New mask on a cube of M voxels per side around vol (odd axes first grown by
// one plane at the high end): the dense voxels dilated by PR, then filled or
// reduced to their cavities as in surfaceMask_grid. vol is not changed. A cube
// larger than a grid can be ends the process with status 1.
vlVolume* projectSurface(vlVolume* vol, float PR, bool inner);

} // namespace FOPS

#endif
