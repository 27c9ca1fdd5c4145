#ifndef VLVOLITER_LINEAR_H
#define VLVOLITER_LINEAR_H

#include "vlvoliter_linear_const.h"

template <class T, vlLayoutType L> class vlVolIter;

// Read-write iterator over a linear store. The writes test only the linear
// index: a target inside the array is written even when it wraps into the next row.
template <class T>
class vlVolIter<T, vlLayout::Linear> final : public vlVolIterConst<T, vlLayout::Linear>, public vlVolIterBase<T> {
    typedef vlVolIterConst<T, vlLayout::Linear> Const;

public:
    explicit vlVolIter(vlVolume* vol) : Const(vol) {}

    bool set(const T& v) override
    {
        *this->m_pCurrVoxel = v;
        return true;
    }
    bool setRelative(const vlOffset& o, const T& v) override { return writeLinear(this->offsetOf(o), v); }
    bool setRelativeNBC(const vlOffset& o, const T& v) override { return writeLinear(this->offsetOf(o), v); }
    bool setRelativeX(int n, const T& v) override { return writeLinear(ptrdiff_t(n) * this->m_step.x(), v); }
    bool setRelativeY(int n, const T& v) override { return writeLinear(ptrdiff_t(n) * this->m_step.y(), v); }
    bool setRelativeZ(int n, const T& v) override { return writeLinear(ptrdiff_t(n) * this->m_step.z(), v); }
    bool setNeighbor(const T& v) override
    {
        return this->hasNeighbors() ? writeLinear(this->offsetOf(this->currentNeighbor()), v) : false;
    }

private:
    bool writeLinear(ptrdiff_t delta, const T& v)
    {
        if (!this->insideLinear(delta))
            return false;
        this->m_pCurrVoxel[delta] = v;
        return true;
    }
};

#endif
