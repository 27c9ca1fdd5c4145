#ifndef ZLM_VOLUME_TEST_UTIL_H
#define ZLM_VOLUME_TEST_UTIL_H

// Small helpers the volume operation tests share: building, filling and
// reading Float volumes voxel by voxel.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vlvolume.h"

namespace testutil {

typedef std::unique_ptr<vlVolume> VolPtr;
typedef std::function<float(int, int, int)> VoxelFunction;

// Index of (x, y, z) in the voxel array, x running fastest.
inline int linearIndex(const vlVolume* v, int x, int y, int z)
{
    return x + y * int(v->dim().x()) + z * int(v->dim().x()) * int(v->dim().y());
}

// Bounds-checked read: 0 off the grid, -1 where the volume holds no floats.
inline float at(const vlVolume* v, int x, int y, int z)
{
    float value = -1.0f;
    v->getVoxel(vlPoint3ui(x, y, z), value);
    return value;
}

// Bounds-checked write: off the grid nothing changes.
inline void set(vlVolume* v, int x, int y, int z, float value)
{
    v->setVoxel(vlPoint3ui(x, y, z), value);
}

// Calls f(x, y, z) for every voxel of v in memory order.
inline void forEach(const vlVolume* v, const std::function<void(int, int, int)>& f)
{
    const vlDim d = v->dim();
    for (int z = 0; z < d.z(); ++z)
        for (int y = 0; y < d.y(); ++y)
            for (int x = 0; x < d.x(); ++x)
                f(x, y, z);
}

inline void fill(vlVolume* v, const VoxelFunction& f)
{
    forEach(v, [&](int x, int y, int z) { set(v, x, y, z, f(x, y, z)); });
}

// Float volume holding f(x, y, z), or zeros without f.
inline VolPtr floatVolume(int nx, int ny, int nz, const VoxelFunction& f = nullptr, vlUnit u = vlUnit(1, 1, 1))
{
    VolPtr v = std::make_unique<vlVolume>(vlDim(nx, ny, nz), Float, u);
    if (f)
        fill(v.get(), f);
    return v;
}

// The voxels in memory order.
inline std::vector<float> valuesOf(const vlVolume* v)
{
    std::vector<float> out;
    forEach(v, [&](int x, int y, int z) { out.push_back(at(v, x, y, z)); });
    return out;
}

// Number of voxels equal to value; NaN matches nothing.
inline int countValue(const vlVolume* v, float value)
{
    int n = 0;
    for (int i = 0; i < int(v->voxelCount()); ++i)
        n += v->getVoxelSpecial(i) == value ? 1 : 0;
    return n;
}

// Deterministic values in [-1, 1).
inline float noise(int x, int y, int z)
{
    uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(z) * 83492791u);
    h = h * 2654435761u;
    return float(h >> 8) / float(1 << 23) - 1.0f;
}

} // namespace testutil

#endif
