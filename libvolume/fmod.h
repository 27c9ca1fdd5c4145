#ifndef FMOD_H
#define FMOD_H

#include <cstdint>
#include <vector>

#include "vlvolume.h"

// In-place value operations on Float volumes and morphology on lists of
// boundary voxels. In the morphology a voxel belongs to the object unless it
// is exactly 0.0 (NaN belongs to it); voxel lists are read from the back.
namespace FOPS {

// Every voxel below limit becomes 0 (NaN and voxels equal to limit stay).
void threshold(vlVolume* vol, float limit);
// Every voxel below limit becomes limit.
void thresholdDown(vlVolume* vol, float limit);
// Every voxel above limit becomes limit.
void thresholdUp(vlVolume* vol, float limit);
// Every voxel strictly between -limit and limit becomes 0.
void threshold_zero(vlVolume* vol, float limit);
// Multiplies every voxel by 1/factor.
void normalize(vlVolume* vol, float factor);
// Maps the value range linearly onto [min, max]; a constant volume is left
// unchanged (with a message).
void changeDensity(vlVolume* vol, float max, float min);
// Rescales to mean mean and standard deviation sigm; a volume of deviation 0 is
// left unchanged (with a message).
void changeDensity2(vlVolume* vol, float mean, float sigm);

// Thresholds vol at limit, then appends the object voxels with a face
// neighbour that is 0.0 or outside the volume, in memory order.
void surface(vlVolume* vol, float limit, std::vector<vlPoint3ui>& boundaryVoxels);
// Sets the listed voxels and iter - 1 further face-connected layers to 0;
// newBoundaryVoxels receives the voxels cleared by the last pass. iter 0 changes nothing.
void erode(vlVolume* vol, const std::vector<vlPoint3ui>& boundaryVoxels, uint32_t iter,
           std::vector<vlPoint3ui>& newBoundaryVoxels);
// Sets iter layers of 0.0 voxels around the listed ones to newTag;
// newBoundaryVoxels receives the voxels set by the last pass. iter 0 changes nothing.
void dilate(vlVolume* vol, const std::vector<vlPoint3ui>& boundaryVoxels, uint32_t iter,
            std::vector<vlPoint3ui>& newBoundaryVoxels, float newTag);

// Sum of the non-negative voxels divided by the voxel volume.
float calc_total_dens(vlVolume* vol);
// Sorts index[first..last] so that the values they point at ascend.
void quicksort(float* values, int* index, int first, int last);
// Prints the voxel volume, the dense voxels' count and sum, and how many of
// them, from the densest down, it takes for their sum to reach level. The
// second argument is not used; the volume is not changed.
void norm_threshold(vlVolume* vol, float unused, float level);

} // namespace FOPS

#endif
