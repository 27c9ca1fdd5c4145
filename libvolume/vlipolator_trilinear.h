#ifndef VLIPOLATOR_TRILINEAR_H
#define VLIPOLATOR_TRILINEAR_H

#include <cmath>

#include "vlvoliter_linear_const.h"

template <class T, vlLayoutType L> class vlInterpolatorTriLinear;

// Trilinear interpolation through an iterator: weights and sums in double, result in T.
template <class T>
class vlInterpolatorTriLinear<T, vlLayout::Linear> : public vlInterpolator<T, vlLayout::Linear> {
    typedef vlVolIterConst<T, vlLayout::Linear> Iter;

public:
    vlInterpolationType type() const override { return 2; }
    const char* name() const override { return "TriLinear"; }

    T getValueAt(Iter& iter, const vlPoint3f& p, bool) override
    {
        if (!(inRange(p.x()) && inRange(p.y()) && inRange(p.z())))
            return T();
        const vlPoint3ui old = iter.pos();
        const vlPoint3ui base(uint16_t(std::trunc(p.x())), uint16_t(std::trunc(p.y())), uint16_t(std::trunc(p.z())));
        if (!iter.moveTo(base))
            return T();
        const Corners c = corners(iter, 1, 1, 1);
        const T value = combine(c, fraction(p.x()), fraction(p.y()), fraction(p.z()));
        iter.moveTo(old);
        return value;
    }

    T getValueAtOffset(Iter& iter, const vlPoint3f& f, bool) override
    {
        const int sx = f.x() < 0 ? -1 : 1, sy = f.y() < 0 ? -1 : 1, sz = f.z() < 0 ? -1 : 1;
        const Corners c = corners(iter, sx, sy, sz);
        return combine(c, offsetFraction(f.x()), offsetFraction(f.y()), offsetFraction(f.z()));
    }

private:
    // Corner values in the order 000, 100, 010, 110, 001, 101, 011, 111 (x, y, z).
    struct Corners {
        T v000, v100, v010, v110, v001, v101, v011, v111;
    };

    // Reads the current voxel and its neighbours in the directions s (each +1 or
    // -1), then orders them so that index 0 is the lower corner on every axis.
    static Corners corners(Iter& iter, int sx, int sy, int sz)
    {
        const T v000 = iter.get();
        const T vs00 = iter.getRelativeX(sx);
        const T v0s0 = iter.getRelativeY(sy);
        const T vss0 = iter.getRelative(vlOffset(sx, sy, 0));
        const T v00s = iter.getRelativeZ(sz);
        const T vs0s = iter.getRelative(vlOffset(sx, 0, sz));
        const T v0ss = iter.getRelative(vlOffset(0, sy, sz));
        const T vsss = iter.getRelative(vlOffset(sx, sy, sz));
        const T v[2][2][2] = {{{v000, v00s}, {v0s0, v0ss}}, {{vs00, vs0s}, {vss0, vsss}}};
        const int lx = sx < 0, ly = sy < 0, lz = sz < 0;
        return {v[lx][ly][lz],         v[1 - lx][ly][lz],     v[lx][1 - ly][lz],
                v[1 - lx][1 - ly][lz], v[lx][ly][1 - lz],     v[1 - lx][ly][1 - lz],
                v[lx][1 - ly][1 - lz], v[1 - lx][1 - ly][1 - lz]};
    }

    // trunc(p) must be a voxel index; NaN is not.
    static bool inRange(float p) { return p > -1.0f && p < 65536.0f; }
    static double fraction(float p) { return double(p) - std::trunc(double(p)); }
    // A negative offset interpolates from the neighbour below towards the current voxel.
    static double offsetFraction(float f) { return f < 0 ? fraction(f) + 1.0 : fraction(f); }

    static T combine(const Corners& c, double fx, double fy, double fz)
    {
        const double r = ((c.v010 * (1 - fz) + c.v011 * fz) * fy + (c.v000 * (1 - fz) + c.v001 * fz) * (1 - fy)) * (1 - fx) +
                         ((c.v110 * (1 - fz) + c.v111 * fz) * fy + (c.v100 * (1 - fz) + c.v101 * fz) * (1 - fy)) * fx;
        return T(r);
    }
};

#endif
