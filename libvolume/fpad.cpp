/*
 * Makes new volumes from old ones: padding through vlVolume's margin constructors and copyShifted,
 * cropping through cutBox, fitting to a world box by splatting voxels with projectVolume, and
 * resampling to a new voxel size with a trilinear iterator. Margins arrive as 16-bit values and
 * are read as signed shifts, which marginFits checks before any allocation. padVolume and resize
 * end in handOver with the old volume and self on both their success and failure paths, while
 * interpolate_map's checks return null directly. maxWidth compares every pair of positive voxels.
 */
#include "fpad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ftransform.h"
#include "vlipolator_trilinear.h"
#include "vlvoliter_linear_const.h"

namespace {

typedef vlVolIterConst<float, vlLayout::Linear> ConstIter;

// The margin as the signed shift its 16-bit sum amounts to.
int signedMargin(uint16_t m)
{
    // Reinterprets the 16 bits as signed: 65535 gives -1, 65534 gives -2, and 3 stays 3.
    return int(int16_t(m));
}

// Checks that dim + sides * margin stays a 16-bit size on every axis (what the
// 16-bit sum gives when it does); prints and returns false otherwise.
bool marginFits(const vlDim& dim, const vlDim& margin, int sides)
{
    const int d[3] = {dim.x(), dim.y(), dim.z()}, m[3] = {margin.x(), margin.y(), margin.z()};
    for (int a = 0; a < 3; ++a) {
        // Example: an axis of 10 with margin 65535 on two sides gives 8; margin 65530 gives 10 -
        // 12 = -2 and fails.
        const int size = d[a] + sides * signedMargin(uint16_t(m[a]));
        if (size < 0 || size > 65535) {
            std::fprintf(stderr, "padVolume> ERROR: a margin of %d does not fit an axis of %d voxels\n", m[a], d[a]);
            return false;
        }
    }
    return true;
}

// Voxels per axis to cover length with voxels of size unit; -1 when that is
// not a 16-bit size.
int voxelsToCover(float length, float unit)
{
    // Example: length 10.5 at unit 2 gives ceil(5.25) = 6; a NaN quotient fails both tests and
    // gives -1.
    const float n = std::ceil(length / unit);
    return n >= 0.0f && n <= 65535.0f ? int(n) : -1;
}

// Samples old at i * u' / u per axis for every voxel of out; the iterator reads
// 0 beyond old's last index.
void resample(vlVolume* old, vlVolume* out)
{
    ConstIter src(old);
    float* dst = floatVoxels(out);
    if (!src.isValid() || dst == nullptr)
        return;
    vlInterpolatorTriLinear<float, vlLayout::Linear> trilinear;
    src.setInterpolation(&trilinear);
    const vlDim m = out->dim();
    const vlUnit u = old->units(), v = out->units();
    // out is filled by a running index, x fastest, so its voxels are written as one contiguous
    // array in that order.
    size_t index = 0;
    for (int k = 0; k < m.z(); ++k) {
        // conversion(k, v, u) = k * v / u: with u 1 and v 2, new index 3 reads old position 6.
        const float pz = conversion(k, v.z(), u.z());
        for (int j = 0; j < m.y(); ++j) {
            const float py = conversion(j, v.y(), u.y());
            for (int i = 0; i < m.x(); ++i)
                dst[index++] = src.getValueAt(vlPoint3f(conversion(i, v.x(), u.x()), py, pz));
        }
    }
}

} // namespace

namespace FOPS {

vlVolume* padVolume(vlVolume* old, vlDim margin, bool self)
{
    if (!marginFits(old->dim(), margin, 2))
        return handOver(nullptr, old, self);
    vlVolume* out = new vlVolume(old, margin);
    // Example: margin 2 gives shift -2, while margin 65535 (signed -1) gives +1.
    const vlTriple<int> shift(-signedMargin(margin.x()), -signedMargin(margin.y()), -signedMargin(margin.z()));
    copyShifted(out, old, shift);
    return handOver(out, old, self);
}

vlVolume* padVolume(vlVolume* old, vlDim margin, int dummy, bool self)
{
    if (!marginFits(old->dim(), margin, 1))
        return handOver(nullptr, old, self);
    vlVolume* out = new vlVolume(old, margin, dummy);
    // No shift, so the old voxels keep their indices and the added voxels sit at the high end of
    // each axis.
    copyShifted(out, old, vlTriple<int>(0, 0, 0));
    return handOver(out, old, self);
}

vlVolume* resize(vlVolume* old, vlDim size, bool self)
{
    const vlDim d = old->dim();
    // Integer division truncates toward zero: dim 10 and size 6 give 2, while dim 7 and size 10
    // give -1 rather than -2.
    const vlTriple<int> o((int(d.x()) - size.x()) / 2, (int(d.y()) - size.y()) / 2, (int(d.z()) - size.z()) / 2);
    // A 16-bit size always passes cutBox's size check.
    const vlTriple<int> n(size.x(), size.y(), size.z());
    return handOver(cutBox(old, o, n, "resize"), old, self);
}

vlVolume* resize(vlVolume* old, vlPoint3f pmin, vlPoint3f pmax, bool self)
{
    const vlUnit u = old->units();
    const int nx = voxelsToCover(pmax.x() - pmin.x(), u.x()), ny = voxelsToCover(pmax.y() - pmin.y(), u.y()),
              nz = voxelsToCover(pmax.z() - pmin.z(), u.z());
    if (nx < 0 || ny < 0 || nz < 0) {
        std::fprintf(stderr, "resize> ERROR: the box (%g %g %g) to (%g %g %g) is not 0 to 65535 voxels per axis\n",
                     pmin.x(), pmin.y(), pmin.z(), pmax.x(), pmax.y(), pmax.z());
        return handOver(nullptr, old, self);
    }
    vlVolume* out = new vlVolume(vlDim(uint16_t(nx), uint16_t(ny), uint16_t(nz)), Float, u);
    out->position = pmin;
    projectVolume(old, out);
    return handOver(out, old, self);
}

void projectVolume(vlVolume* orig, vlVolume* dest)
{
    // Cleared first, so dest keeps zeros where nothing lands, and everywhere for an orig without
    // Float voxels.
    dest->clear(0);
    const float* in = floatVoxels(orig);
    if (in == nullptr)
        return;
    const vlDim d = orig->dim();
    const vlStep s = orig->stepping();
    const vlUnit ou = orig->units(), du = dest->units();
    const vlPoint3f op = orig->position, dp = dest->position;
    for (int x = 0; x < d.x(); ++x) {
        // The world coordinate index * unit + position, re-expressed as a dest index: unit 1,
        // position 0, dest position 5, dest unit 2 and x 9 give 2.
        const float px = (float(x) * ou.x() + op.x() - dp.x()) / du.x();
        for (int y = 0; y < d.y(); ++y) {
            const float py = (float(y) * ou.y() + op.y() - dp.y()) / du.y();
            for (int z = 0; z < d.z(); ++z) {
                const vlPoint3f p(px, py, (float(z) * ou.z() + op.z() - dp.z()) / du.z());
                dest->interpolateVoxel(p, in[x + y * size_t(s.y()) + z * size_t(s.z())]);
            }
        }
    }
}

float resampledSize(int n, float u, float newU)
{
    // Example: n 10, u 1 and newU 3 give floor(3) + 1 = 4, whose new indices 0..3 reach old 9;
    // newU 2 gives floor(4.5) + 1 = 5.
    return std::floor(float(n - 1) * u / newU) + 1.0f;
}

vlVolume* interpolate_map(vlVolume* old, vlUnit newUnit, bool self)
{
    const vlUnit u = old->units();
    if (!vlUsableUnits(u) || !vlUsableUnits(newUnit)) {
        std::fprintf(stderr, "ERROR: Invalid voxel size (%g %g %g to %g %g %g)\n", u.x(), u.y(), u.z(), newUnit.x(),
                     newUnit.y(), newUnit.z());
        return nullptr;
    }
    const vlDim n = old->dim();
    const float m[3] = {resampledSize(n.x(), u.x(), newUnit.x()), resampledSize(n.y(), u.y(), newUnit.y()),
                        resampledSize(n.z(), u.z(), newUnit.z())};
    // An axis of exactly 1 voxel is rejected too, and n 0 also yields 1 or less.
    if (m[0] <= 1.0f || m[1] <= 1.0f || m[2] <= 1.0f) {
        std::fprintf(stderr, "ERROR: New units too large\n");
        return nullptr;
    }
    if (m[0] > 65535.0f || m[1] > 65535.0f || m[2] > 65535.0f) {
        std::fprintf(stderr, "ERROR: New units too small\n");
        return nullptr;
    }
    vlVolume* out = new vlVolume(vlDim(uint16_t(m[0]), uint16_t(m[1]), uint16_t(m[2])), Float, newUnit);
    // On failure the new volume is freed and old is kept, whatever self is.
    if (!out->isValid()) {
        delete out;
        return nullptr;
    }
    resample(old, out);
    // Index 0 sits at the same world place in both, matching resample's i * v / u mapping.
    out->position = old->position;
    return handOver(out, old, self);
}

float maxWidth(vlVolume* vol)
{
    std::vector<vlPoint3ui> dense;
    ConstIter it(vol);
    if (it.isValid())
        vlWalkIndexed(it, vol->dim(), [&](int x, int y, int z) {
            if (it.get() > 0.0f)
                dense.push_back(vlPoint3ui(uint16_t(x), uint16_t(y), uint16_t(z)));
        });
    float widest = 0.0f;
    // Each pair is compared once on squared distance so that one sqrt is taken at the end; the
    // work grows with the square of the count.
    for (size_t q = 0; q < dense.size(); ++q)
        for (size_t r = q + 1; r < dense.size(); ++r) {
            const float dx = float(dense[q].x() - dense[r].x()), dy = float(dense[q].y() - dense[r].y()),
                        dz = float(dense[q].z() - dense[r].z());
            widest = std::max(widest, dx * dx + dy * dy + dz * dz);
        }
    return std::sqrt(widest);
}

} // namespace FOPS

void translate(vlPoint3ui source, vlDim margin, vlPoint3ui* destiny)
{
    *destiny = source;
    *destiny += margin;
}

float conversion(int pos, float unit, float unit2)
{
    // Example: conversion(3, 2.0, 0.5) = 3 * 2 / 0.5 = 12.
    return float(pos) * unit / unit2;
}
