#ifndef VLINTERPOLATOR_H
#define VLINTERPOLATOR_H

#include <cstdint>

#include "tripletypes.h"
#include "vlenums.h"

typedef uint16_t vlInterpolationType;

template <class T, vlLayoutType L> class vlVolIterConst;

class vlInterpolatorSuperBase {
public:
    virtual vlInterpolationType type() const = 0;
    virtual const char* name() const = 0;
    virtual vlLayoutType layout() const = 0;
};

// The type iterators store.
template <class T>
class vlInterpolatorBase : public vlInterpolatorSuperBase {
};

// Values at fractional positions, read through an iterator of the same layout.
template <class T, vlLayoutType L>
class vlInterpolator : public vlInterpolatorBase<T> {
public:
    vlLayoutType layout() const override { return L; }
    // Value at the fractional voxel position p; the iterator ends where it started.
    virtual T getValueAt(vlVolIterConst<T, L>& iter, const vlPoint3f& p, bool check) = 0;
    // Value at the iterator's voxel plus f, each component in (-1, 1); the iterator does not move.
    virtual T getValueAtOffset(vlVolIterConst<T, L>& iter, const vlPoint3f& f, bool check) = 0;
};

#endif
