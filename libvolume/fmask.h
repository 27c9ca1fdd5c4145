#ifndef FMASK_H
#define FMASK_H

#include <cstdint>

#include "vlvolume.h"

// Masks are Float volumes holding 1.0 inside and 0.0 outside (region labels 1,
// 2, ... after regions). Every operation changes only the volume it is asked
// to change and deletes nothing.
namespace FOPS {

// One voxel of a region being flooded; entries come from the C allocator.
typedef struct listentry {
    int x;
    int y;
    int z;
    struct listentry* next;
} LLIST;
typedef LLIST* LLISTPTR;

// True exactly when position lies in the mask and its voxel is 1.0.
bool inMask(vlVolume* mask, const vlPoint3i& position);
// Number of voxels at or above cutoff (NaN is not counted).
int count_points(vlVolume* vol, float cutoff);
// New mask with vol's geometry: 1.0 where vol is at or above cutoff.
vlVolume* createMask(vlVolume* vol, float cutoff);
// Sets to 1.0 the cube of voxels (floor(cx + i), floor(cy + j), floor(cz + k))
// for i, j, k in 1 - n .. n - 1, n = ceil(sampling) (one voxel when n <= 1);
// voxels off the mask are skipped. Nothing is cleared.
void fillcenter_onmask(vlVolume* mask, float cx, float cy, float cz, float sampling);
// Closes gaps along z, then along x: from each 1.0 voxel, when a window of
// fill + 1 voxels holds a 0.0 before its last non-zero voxel, everything up to
// that voxel becomes 1.0. Windows start at 0 .. dim - fill - 3 only, so the
// last two voxels of a line are never reached. fill < 0 changes nothing.
void fill_mask(vlVolume* mask, int fill);
// Every voxel v becomes 1 - v.
void invert(vlVolume* mask);
// Removes dist layers from the mask's boundary inwards.
void eatMask(vlVolume* mask, uint32_t dist);
// Adds dist layers of 1.0 around the mask.
void dilateMask(vlVolume* mask, uint32_t dist);
// Closing: dilation by layers, then erosion by layers.
void beatMask(vlVolume* mask, uint32_t layers);
// When vol's voxel at point is at or above cutoff and the mask's is 0.0, marks
// it, appends it to the list after *tail (moving *tail) and adds 1 to *cont.
void introduce_voxel(vlVolume* vol, vlVolume* mask, LLIST** tail, vlPoint3ui point, float cutoff, int mark,
                     int* cont);
// Breadth-first flood from initial_point (marked unconditionally) over voxels
// at or above cutoff: 6 neighbours for connectivity <= 0, 14 for 1, 22 for 2
// or more. With erase, a region below min_voxels is set to -1.0. Returns the
// region's voxel count.
int flood(vlVolume* vol, vlVolume* mask, vlPoint3ui initial_point, int mark, float cutoff, int min_voxels,
          bool erase, int connectivity);
// New label volume: the connected regions started by voxels above cutoff,
// labelled 1 for the largest, 2 for the next and so on (erased regions are 0).
// *list receives the sizes in decreasing order (C allocator, the caller frees
// it) and *num_max their number.
vlVolume* regions(vlVolume* vol, float cutoff, int** list, int* num_max, int min_voxels, bool erase,
                  int connectivity);

} // namespace FOPS

// New volume with the dimensions, data type, voxel size and position of vol,
// every voxel 0. A failed allocation ends the process through check_pointer.
vlVolume* blankMask(vlVolume* vol, const char* who);

#endif
