#ifndef FMAT_H
#define FMAT_H

#include "vlvolume.h"

// Statistics of Float volumes. Positions and distances are voxel indices; the
// accumulator widths (single or double) are part of each result.
namespace FOPS {

void center_vol(vlVolume* vol, float* center);
float calc_total_posneg(vlVolume* vol);
float calc_total(vlVolume* vol);
float calc_average(vlVolume* vol);
float min_mass(vlVolume* vol);
float max_mass(vlVolume* vol);
void mul(vlVolume* vol, float value);
void add(vlVolume* vol, float value);
float normal(vlVolume* vol);
float sigma(vlVolume* vol);
void center_geometric(vlVolume* vol, float* cx, float* cy, float* cz);
void center_masses(vlVolume* vol, float* cx, float* cy, float* cz);
float radiusMax(vlVolume* vol);
int max_lenght(vlVolume* vol);
float avg_frame(vlVolume* vol, vlDim size);
double avg_frameD(vlVolume* vol, vlDim size);
float sig_frame(vlVolume* vol, vlDim size);
double sig_frameD(vlVolume* vol, vlDim size);
void add(vlVolume* vol, vlVolume* vol2);

} // namespace FOPS

// The square of d added in double to sum, rounded back to T: the deviation sums
// of single and double precision alike.
template <class T>
T addSquare(T sum, T d)
{
    return T(double(sum) + double(d) * double(d));
}

#endif
