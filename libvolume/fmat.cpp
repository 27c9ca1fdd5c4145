#include "fmat.h"

#include <algorithm>
#include <cmath>

#include "vlvoliter_linear.h"

namespace {

typedef vlVolIterConst<float, vlLayout::Linear> ConstIter;
typedef vlVolIter<float, vlLayout::Linear> Iter;

// Calls f(value, x, y, z) for every voxel in storage order.
template <class F>
void forEachVoxel(vlVolume* vol, F f)
{
    ConstIter it(vol);
    if (it.isValid())
        vlWalkIndexed(it, vol->dim(), [&](int x, int y, int z) { f(it.get(), x, y, z); });
}

// Inner box of the framed statistics: size <= index < dim - size on each axis.
// No data for a non-Float volume or an empty box.
struct Frame {
    const float* data = nullptr;
    VoxelBox box;
};

Frame frameOf(vlVolume* vol, const vlDim& size)
{
    Frame f;
    const float* data = floatVoxels(vol);
    if (!data)
        return f;
    const int margin[3] = {size.x(), size.y(), size.z()};
    f.box = innerBox(vol->dim(), vol->stepping(), margin);
    if (!f.box.empty())
        f.data = data;
    return f;
}

// Calls fn(value) for every voxel of the box, in the order of the sums.
template <class F>
void forEachFramed(const Frame& f, F fn)
{
    forEachInBox(f.box, [&](size_t i) { fn(f.data[i]); });
}

// Mean of the inner box, summed in Acc (float or double).
template <class Acc>
Acc frameMean(const Frame& f)
{
    if (!f.data)
        return Acc(0);
    Acc sum = 0;
    forEachFramed(f, [&](float v) { sum += v; });
    return sum / Acc(f.box.count());
}

// Population deviation of the inner box: each difference formed in Acc,
// squared and added in double, the sum kept in Acc.
template <class Acc>
Acc frameDeviation(const Frame& f)
{
    if (!f.data)
        return Acc(0);
    const Acc m = frameMean<Acc>(f);
    Acc sum = 0;
    forEachFramed(f, [&](float v) {
        const Acc d = Acc(v) - m;
        sum = addSquare(sum, d);
    });
    return std::sqrt(sum / Acc(f.box.count()));
}

// Root mean square of v - mean over every voxel: squares added in double to a
// single-precision sum, the count kept in single precision.
float rmsAbout(vlVolume* vol, float mean)
{
    float sum = 0.0f, count = 0.0f;
    forEachVoxel(vol, [&](float v, int, int, int) {
        sum = addSquare(sum, v - mean);
        count += 1.0f;
    });
    return std::sqrt(sum / count);
}

// The voxel value that wins the strict test better(v, m) in storage order (the
// first of equal ones); 0 for a volume without voxels.
template <class Better>
float extremeValue(vlVolume* vol, Better better)
{
    bool first = true;
    float m = 0.0f;
    forEachVoxel(vol, [&](float v, int, int, int) {
        if (first || better(v, m))
            m = v;
        first = false;
    });
    return m;
}

} // namespace

VoxelBox innerBox(const vlDim& dim, const vlStep& step, const int margin[3])
{
    VoxelBox b;
    const int d[3] = {dim.x(), dim.y(), dim.z()};
    for (int a = 0; a < 3; ++a) {
        b.lo[a] = std::max(margin[a], 0);
        b.hi[a] = d[a] - b.lo[a];
    }
    b.sy = step.y();
    b.sz = step.z();
    return b;
}

namespace FOPS {

void center_vol(vlVolume* vol, float* center)
{
    const vlDim d = vol->dim();
    center[0] = float(d.x() * 0.5 - 0.5);
    center[1] = float(d.y() * 0.5 - 0.5);
    center[2] = float(d.z() * 0.5 - 0.5);
}

float calc_total_posneg(vlVolume* vol)
{
    double sum = 0.0;
    forEachVoxel(vol, [&](float v, int, int, int) { sum += v; });
    return float(sum);
}

float calc_total(vlVolume* vol)
{
    double sum = 0.0;
    forEachVoxel(vol, [&](float v, int, int, int) {
        if (v >= 0)
            sum += v;
    });
    return float(sum);
}

float calc_average(vlVolume* vol)
{
    float sum = 0.0f, count = 0.0f;
    forEachVoxel(vol, [&](float v, int, int, int) {
        sum += v;
        count += 1.0f;
    });
    return sum / count;
}

float min_mass(vlVolume* vol)
{
    return extremeValue(vol, [](float v, float m) { return v < m; });
}

float max_mass(vlVolume* vol)
{
    return extremeValue(vol, [](float v, float m) { return v > m; });
}

void mul(vlVolume* vol, float value)
{
    transformVoxels(vol, [value](float v) { return v * value; });
}

void add(vlVolume* vol, float value)
{
    transformVoxels(vol, [value](float v) { return v + value; });
}

// v - 0.0f is v exactly (-0, infinities and NaN included).
float normal(vlVolume* vol)
{
    return rmsAbout(vol, 0.0f);
}

float sigma(vlVolume* vol)
{
    return rmsAbout(vol, calc_average(vol));
}

void center_geometric(vlVolume* vol, float* cx, float* cy, float* cz)
{
    double sx = 0.0, sy = 0.0, sz = 0.0, n = 0.0;
    forEachVoxel(vol, [&](float v, int x, int y, int z) {
        if (v > 0) {
            sx += x;
            sy += y;
            sz += z;
            n += 1.0;
        }
    });
    *cx = float(sx / n);
    *cy = float(sy / n);
    *cz = float(sz / n);
}

void center_masses(vlVolume* vol, float* cx, float* cy, float* cz)
{
    double sx = 0.0, sy = 0.0, sz = 0.0, w = 0.0;
    forEachVoxel(vol, [&](float v, int x, int y, int z) {
        if (v > 0) {
            sx += double(x) * v;
            sy += double(y) * v;
            sz += double(z) * v;
            w += v;
        }
    });
    *cx = float(sx / w);
    *cy = float(sy / w);
    *cz = float(sz / w);
}

float radiusMax(vlVolume* vol)
{
    float cx, cy, cz;
    center_masses(vol, &cx, &cy, &cz);
    float best = 0.0f;
    forEachVoxel(vol, [&](float v, int x, int y, int z) {
        if (v > 0) {
            const float dx = x - cx, dy = y - cy, dz = z - cz;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 > best)
                best = d2;
        }
    });
    return std::sqrt(best);
}

int max_lenght(vlVolume* vol)
{
    const vlDim d = vol->dim();
    const int cx = d.x() / 2, cy = d.y() / 2, cz = d.z() / 2;
    int best = 0;
    forEachVoxel(vol, [&](float v, int x, int y, int z) {
        if (v > 0) {
            const float dx = float(cx - x), dy = float(cy - y), dz = float(cz - z);
            const float d2 = float(double(dx) * dx + double(dy) * dy + double(dz) * dz);
            const int r = int(std::ceil(std::sqrt(d2)));
            if (r > best)
                best = r;
        }
    });
    return best;
}

float avg_frame(vlVolume* vol, vlDim size)
{
    return frameMean<float>(frameOf(vol, size));
}

double avg_frameD(vlVolume* vol, vlDim size)
{
    return frameMean<double>(frameOf(vol, size));
}

float sig_frame(vlVolume* vol, vlDim size)
{
    return frameDeviation<float>(frameOf(vol, size));
}

double sig_frameD(vlVolume* vol, vlDim size)
{
    return frameDeviation<double>(frameOf(vol, size));
}

// vol2's walk stops on its last voxel, whose value then goes to every remaining voxel of vol.
void add(vlVolume* vol, vlVolume* vol2)
{
    Iter it(vol);
    ConstIter it2(vol2);
    if (!it.isValid() || !it2.isValid())
        return;
    do {
        it.set(it.get() + it2.get());
        it2.next();
    } while (it.next());
}

} // namespace FOPS
