#ifndef FMAT_H
#define FMAT_H

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// How many of the n floats at v are NaN or infinite.
inline long long countNonFinite(const float* v, size_t n)
{
    long long bad = 0;
    for (size_t i = 0; i < n; ++i)
        bad += std::isfinite(v[i]) ? 0 : 1;
    return bad;
}

// The box lo <= index < hi per axis of a voxel grid with the given steps.
struct VoxelBox {
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    size_t sy = 0, sz = 0;
    bool empty() const { return hi[0] <= lo[0] || hi[1] <= lo[1] || hi[2] <= lo[2]; }
    long long count() const
    {
        return empty() ? 0 : (long long)(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    }
};

// The box [margin, dim - margin) per axis; a negative margin counts as 0.
VoxelBox innerBox(const vlDim& dim, const vlStep& step, const int margin[3]);

// Calls f(offset) for every voxel of the box, x outermost and z innermost: the
// order of every sum over a box.
template <class F>
void forEachInBox(const VoxelBox& b, F f)
{
    for (int x = b.lo[0]; x < b.hi[0]; ++x)
        for (int y = b.lo[1]; y < b.hi[1]; ++y)
            for (int z = b.lo[2]; z < b.hi[2]; ++z)
                f(x + y * b.sy + z * b.sz);
}

// The same voxels in storage order (x fastest), the order of a sum over the
// whole array.
template <class F>
void forEachInBoxStored(const VoxelBox& b, F f)
{
    for (int z = b.lo[2]; z < b.hi[2]; ++z)
        for (int y = b.lo[1]; y < b.hi[1]; ++y) {
            const size_t row = y * b.sy + z * b.sz;
            for (size_t i = row + b.lo[0], end = row + b.hi[0]; i < end; ++i)
                f(i);
        }
}

// Sets the voxels of the box to 0 (every byte).
inline void clearBox(float* v, const VoxelBox& b)
{
    if (b.empty())
        return;
    for (int z = b.lo[2]; z < b.hi[2]; ++z)
        for (int y = b.lo[1]; y < b.hi[1]; ++y) {
            float* row = v + y * b.sy + z * b.sz;
            std::fill(row + b.lo[0], row + b.hi[0], 0.0f);
        }
}

#endif
