/*
 * Implements the read-only iterator for linear stores as one pointer moving over the voxel array,
 * turning positions into offsets through the store's strides. The constructor checks layout and
 * data and sets m_valid; the pointers are set only when that check passes. Some reads check every
 * axis (moveTo, getValueAt, getRelative with an offset) and others only the linear index
 * (getRelativeX/Y/Z). A failed checked read sets the outside flag and returns T(). A copied
 * neighborhood, an optional interpolator for float positions and a voxel operator are attached by
 * setters. Helpers after the class walk or transform whole Float volumes.
 */
#ifndef VLVOLITER_LINEAR_CONST_H
#define VLVOLITER_LINEAR_CONST_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vlvoliterbase.h"

// Read-only iterator over a linear store: one pointer into the voxel array.
template <class T>
class vlVolIterConst<T, vlLayout::Linear> : public vlVolIterBaseConst<T> {
    typedef vlVolDataLayout<T, vlLayout::Linear> Data;
    typedef vlInterpolator<T, vlLayout::Linear> Interpolator;
    typedef vlVoxelOperator<T, vlLayout::Linear> VoxelOperator;

public:
    explicit vlVolIterConst(const vlVolume* vol)
        : vlVolIterBaseConst<T>(vol),
          m_endOfNeighborhood(true),
          m_voxelCount(0),
          m_pFirstVoxel(nullptr),
          m_pCurrVoxel(nullptr),
          m_pLastVoxel(nullptr),
          m_data(nullptr),
          m_step(0, 0, 0),
          m_dim(0, 0, 0),
          m_dimLimit(-1, -1, -1),
          m_outside(false),
          m_valid(false),
          m_neighborhood(3),
          m_currNeighbor(0),
          m_neighborId(0),
          m_nativeIpolator(nullptr),
          m_nativeVoxelOp(nullptr)
    {
        // A volume of another layout is reported and left invalid.
        if (vol != nullptr && vol->dataLayout() != vlLayout::Linear) {
            std::fprintf(stderr, "ERROR : vlVolIterConst<DataType, vlLayout::Linear> : Trying to use wrong layout.\n");
            return;
        }
        // m_volData comes from the base class; a null or non-linear store also leaves the iterator
        // invalid, without a message.
        if (this->m_volData == nullptr || this->m_volData->layout() != vlLayout::Linear)
            return;
        // The layout was checked above, so the downcast to the linear store matches; const is
        // dropped so the writing iterator can share this setup.
        m_data = static_cast<Data*>(const_cast<vlVolDataLayoutBase<T>*>(this->m_volData));
        // An unallocated store or one with zero voxels keeps every pointer null.
        if (m_data->dataPtr() == nullptr || m_data->voxelCount() == 0)
            return;
        m_pFirstVoxel = m_pCurrVoxel = m_data->dataPtr();
        m_voxelCount = uint32_t(m_data->voxelCount());
        // m_pLastVoxel points at the last voxel itself, not one past it.
        m_pLastVoxel = m_pFirstVoxel + (m_voxelCount - 1);
        m_step = m_data->stepping();
        m_dim = m_data->dim();
        m_dimLimit = vlTriple<int>(int(m_dim.x()) - 1, int(m_dim.y()) - 1, int(m_dim.z()) - 1);
        m_valid = true;
    }

    bool isValid() const override { return m_valid; }
    const vlVolDataLayoutBase<T>* getVolume() const override { return this->m_volData; }

    bool begin() override
    {
        m_pCurrVoxel = m_pFirstVoxel;
        return true;
    }
    // True while standing on the last voxel, so a loop must handle that voxel before testing, as
    // vlWalkIndexed does.
    bool end() const override { return m_pCurrVoxel == m_pLastVoxel; }

    vlPoint3ui pos() const override
    {
        if (!m_valid)
            return vlPoint3ui(0, 0, 0);
        // Recovers x, y and z by division. With step.y 4 and step.z 12, index 17 gives r = 5, so x
        // = 1, y = 1 and z = 1.
        const uint32_t i = uint32_t(m_pCurrVoxel - m_pFirstVoxel);
        const uint32_t r = i % m_step.z();
        return vlPoint3ui(uint16_t(r % m_step.y()), uint16_t(r / m_step.y()), uint16_t(i / m_step.z()));
    }

    bool moveTo(const vlPoint3ui& p) override
    {
        if (!insideAxes(p.x(), p.y(), p.z()))
            return false;
        m_pCurrVoxel = m_pFirstVoxel + linear(p.x(), p.y(), p.z());
        return true;
    }

    bool moveRelative(const vlOffset& o) override
    {
        const vlPoint3ui p = pos();
        // Summed in int, so a result below 0 fails the check instead of wrapping.
        const int x = p.x() + o.x(), y = p.y() + o.y(), z = p.z() + o.z();
        if (!insideAxes(x, y, z))
            return false;
        m_pCurrVoxel = m_pFirstVoxel + linear(x, y, z);
        return true;
    }

    T get() const override { return *m_pCurrVoxel; }

    T getValueAt(const vlPoint3ui& p) override
    {
        if (!insideAxes(p.x(), p.y(), p.z()))
            return outsideRead();
        m_outside = false;
        return m_pFirstVoxel[linear(p.x(), p.y(), p.z())];
    }

    T getValueAt(const vlPoint3f& p) override
    {
        // Only the upper limits are tested here; anything else is left to the interpolator.
        if (p.x() > m_dimLimit.x() || p.y() > m_dimLimit.y() || p.z() > m_dimLimit.z())
            return outsideRead();
        if (m_nativeIpolator == nullptr) {
            std::fprintf(stderr, "ERROR : getValueAt(..) : No valid interpolator set. Use setInterpolation(...).\n");
            return T();
        }
        return m_nativeIpolator->getValueAt(*this, p, true);
    }

    bool operator++() override { return next(); }
    bool operator--() override { return prev(); }
    bool next() override { return nextXYZ(); }
    // No end check: the caller must stop at the last voxel.
    void nextNBC() override { ++m_pCurrVoxel; }
    bool nextXYZ() override
    {
        // At the last voxel the pointer stays put and false is returned.
        if (m_pCurrVoxel == m_pLastVoxel)
            return false;
        ++m_pCurrVoxel;
        return true;
    }
    // Visits y fastest, then z, then x. When y reaches its limit the walk goes to y = 0 on the
    // next z, and after the last z to the next x with y and z at 0.
    bool nextYZX() override
    {
        const vlPoint3ui p = pos();
        if (int(p.y()) < m_dimLimit.y()) {
            m_pCurrVoxel += m_step.y();
            return true;
        }
        if (int(p.z()) < m_dimLimit.z())
            return moveTo(vlPoint3ui(p.x(), 0, p.z() + 1));
        if (int(p.x()) < m_dimLimit.x())
            return moveTo(vlPoint3ui(p.x() + 1, 0, 0));
        return false;
    }
    // Same scheme with z fastest, then x, then y.
    bool nextZXY() override
    {
        const vlPoint3ui p = pos();
        if (int(p.z()) < m_dimLimit.z()) {
            m_pCurrVoxel += m_step.z();
            return true;
        }
        if (int(p.x()) < m_dimLimit.x())
            return moveTo(vlPoint3ui(p.x() + 1, p.y(), 0));
        if (int(p.y()) < m_dimLimit.y())
            return moveTo(vlPoint3ui(0, p.y() + 1, 0));
        return false;
    }
    bool prev() override { return prevXYZ(); }
    void prevNBC() override { --m_pCurrVoxel; }
    bool prevXYZ() override
    {
        if (m_pCurrVoxel == m_pFirstVoxel)
            return false;
        --m_pCurrVoxel;
        return true;
    }
    // Exact reverse of nextYZX: y steps down first, and each carry restarts the faster axes at
    // their top index.
    bool prevYZX() override
    {
        const vlPoint3ui p = pos();
        if (p.y() > 0) {
            m_pCurrVoxel -= m_step.y();
            return true;
        }
        if (p.z() > 0)
            return moveTo(vlPoint3ui(p.x(), m_dimLimit.y(), p.z() - 1));
        if (p.x() > 0)
            return moveTo(vlPoint3ui(p.x() - 1, m_dimLimit.y(), m_dimLimit.z()));
        return false;
    }
    bool prevZXY() override
    {
        const vlPoint3ui p = pos();
        if (p.z() > 0) {
            m_pCurrVoxel -= m_step.z();
            return true;
        }
        if (p.x() > 0)
            return moveTo(vlPoint3ui(p.x() - 1, p.y(), m_dimLimit.z()));
        if (p.y() > 0)
            return moveTo(vlPoint3ui(m_dimLimit.x(), p.y() - 1, m_dimLimit.z()));
        return false;
    }

    T getRelative(const vlOffset& o) override
    {
        const vlPoint3ui p = pos();
        // Each axis is checked, so an offset that would leave a row is refused even when the
        // linear index is still inside.
        if (!insideAxes(p.x() + o.x(), p.y() + o.y(), p.z() + o.z()))
            return outsideRead();
        m_outside = false;
        return m_pCurrVoxel[offsetOf(o)];
    }
    // Unchecked: the offset must keep the target inside the array.
    T getRelativeNBC(const vlOffset& o) const override { return m_pCurrVoxel[offsetOf(o)]; }
    T getRelative(const vlPoint3f& d) override;
    // These check only the linear index, so stepping past the end of a row reads from the next
    // row.
    T getRelativeX(int n) override { return readLinear(ptrdiff_t(n) * m_step.x()); }
    T getRelativeY(int n) override { return readLinear(ptrdiff_t(n) * m_step.y()); }
    T getRelativeZ(int n) override { return readLinear(ptrdiff_t(n) * m_step.z()); }

    bool outside() const override { return m_outside; }
    void resetOutside() override { m_outside = false; }

    bool setNeighborhood(const vlNeighborhood& nb) override
    {
        // The neighborhood is copied and the cursor returns to its first offset; an empty one
        // starts at its end.
        m_neighborhood = nb;
        m_currNeighbor = 0;
        m_neighborId = 0;
        m_endOfNeighborhood = nb.getOffsets().empty();
        return true;
    }
    // Reads through the checked getRelative, so an offset that leaves the volume sets the outside
    // flag.
    T getNeighbor() override { return hasNeighbors() ? getRelative(currentNeighbor()) : T(); }
    vlOffset getNeighborOffset() const override { return currentNeighbor(); }
    uint16_t getNeighborId() const override { return m_neighborId; }
    bool nextNeighbor() override
    {
        if (!hasNeighbors())
            return false;
        // On the last offset the cursor stays there and the end flag is raised.
        if (m_currNeighbor + 1 >= m_neighborhood.getOffsets().size()) {
            m_endOfNeighborhood = true;
            return false;
        }
        ++m_currNeighbor;
        ++m_neighborId;
        return true;
    }
    bool firstNeighbor() override
    {
        if (!hasNeighbors()) {
            m_endOfNeighborhood = true;
            return false;
        }
        m_currNeighbor = 0;
        m_neighborId = 0;
        m_endOfNeighborhood = false;
        return true;
    }
    bool endOfNeighborhood() const override { return m_endOfNeighborhood; }

    bool setInterpolation(vlInterpolatorBase<T>* ip) override
    {
        // An interpolator of another layout is dropped and null is stored, yet true is still
        // returned.
        m_nativeIpolator = (ip != nullptr && ip->layout() == vlLayout::Linear) ? static_cast<Interpolator*>(ip) : nullptr;
        return true;
    }
    vlInterpolatorBase<T>* getInterpolator() const override { return m_nativeIpolator; }
    bool setVoxelOperation(vlVoxelOpBase* op) override
    {
        // dynamic_cast leaves null for an operator of another kind, and getOp then returns false.
        m_nativeVoxelOp = dynamic_cast<VoxelOperator*>(op);
        return true;
    }
    vlVoxelOpBase* getVoxelOperator() const override { return m_nativeVoxelOp; }
    bool getOp(vlVoxelOpValue& value) override { return m_nativeVoxelOp ? m_nativeVoxelOp->apply(*this, value) : false; }

protected:
    bool insideAxes(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x <= m_dimLimit.x() && y <= m_dimLimit.y() && z <= m_dimLimit.z();
    }
    ptrdiff_t linear(int x, int y, int z) const
    {
        return ptrdiff_t(x) + ptrdiff_t(y) * m_step.y() + ptrdiff_t(z) * m_step.z();
    }
    ptrdiff_t offsetOf(const vlOffset& o) const
    {
        return ptrdiff_t(o.x()) * m_step.x() + ptrdiff_t(o.y()) * m_step.y() + ptrdiff_t(o.z()) * m_step.z();
    }
    // Only leaving the array counts: a step past the end of a row lands in the next one.
    bool insideLinear(ptrdiff_t delta) const
    {
        const ptrdiff_t i = (m_pCurrVoxel - m_pFirstVoxel) + delta;
        return m_valid && i >= 0 && i < ptrdiff_t(m_voxelCount);
    }
    T readLinear(ptrdiff_t delta)
    {
        if (!insideLinear(delta))
            return outsideRead();
        m_outside = false;
        return m_pCurrVoxel[delta];
    }
    // Every failed checked read goes through here: it raises the outside flag and yields a default
    // T.
    T outsideRead()
    {
        m_outside = true;
        return T();
    }
    bool hasNeighbors() const { return !m_neighborhood.getOffsets().empty(); }
    // Only meaningful when hasNeighbors() holds; callers test that first.
    const vlOffset& currentNeighbor() const { return m_neighborhood.getOffsets()[m_currNeighbor]; }

    bool m_endOfNeighborhood;
    uint32_t m_voxelCount;
    T* m_pFirstVoxel;
    T* m_pCurrVoxel;
    T* m_pLastVoxel;
    Data* m_data;
    vlStep m_step;
    vlDim m_dim;
    vlTriple<int> m_dimLimit; // dim - 1, signed so that an empty axis has no index
    bool m_outside;
    bool m_valid; // when false the pointers stay null and the limits -1, so every checked step fails
    vlNeighborhood m_neighborhood;
    size_t m_currNeighbor;
    uint16_t m_neighborId;
    Interpolator* m_nativeIpolator;
    VoxelOperator* m_nativeVoxelOp;
};

// Walks a valid iterator through every voxel in storage order, calling
// f(x, y, z) at each; the indices are counted along, not recovered by division.
template <class Iter, class F>
void vlWalkIndexed(Iter& it, const vlDim& d, F f)
{
    // The counters start at the origin, so the iterator must stand on the first voxel when this is
    // called.
    int x = 0, y = 0, z = 0;
    do {
        f(x, y, z);
        if (++x == d.x()) {
            x = 0;
            if (++y == d.y()) {
                y = 0;
                ++z;
            }
        }
    } while (it.next());
}

// The voxel array of a Float volume with at least one voxel, else null (a
// volume of another type or layout gets the iterator's message).
inline float* floatVoxels(vlVolume* vol)
{
    // A temporary iterator checks type, layout and a non-empty array before the raw pointer is
    // taken.
    const vlVolIterConst<float, vlLayout::Linear> it(vol);
    // The voxel at the origin is the start of the linear array.
    return it.isValid() ? static_cast<float*>(vol->getVoxelVoidPtr(vlPoint3ui(0, 0, 0))) : nullptr;
}

// Replaces every voxel v of a Float volume by f(v), in memory order.
template <class F>
void transformVoxels(vlVolume* vol, F f)
{
    float* v = floatVoxels(vol);
    if (v == nullptr)
        return;
    // Runs over voxelCount() entries straight through memory, without the iterator.
    for (uint64_t i = 0, n = vol->voxelCount(); i < n; ++i)
        v[i] = f(v[i]);
}

namespace vlDetail {
// trunc(d) added to a 16-bit index with 16-bit wrap-around; a value that cannot
// be an offset at all lands on 65535, outside every volume.
inline uint16_t addTruncated(uint16_t base, float d)
{
    // Infinity, NaN and magnitudes of 65536 or more fail this test. For base 0 and d -1.5 the sum
    // is -1, which wraps to 65535.
    if (!(std::fabs(d) < 65536.0f))
        return 65535;
    return uint16_t(int(base) + int(std::trunc(d)));
}
} // namespace vlDetail

template <class T>
T vlVolIterConst<T, vlLayout::Linear>::getRelative(const vlPoint3f& d)
{
    // At (2, 3, 4) with d (1.25, -0.5, 0), the target is (3, 3, 4) and the remainder f is (0.25,
    // -0.5, 0); the fraction keeps the sign of d.
    const vlPoint3ui old = pos();
    const vlPoint3ui target(vlDetail::addTruncated(old.x(), d.x()), vlDetail::addTruncated(old.y(), d.y()),
                            vlDetail::addTruncated(old.z(), d.z()));
    // A failed moveTo leaves the iterator where it was.
    if (!moveTo(target)) {
        m_outside = true;
        std::fprintf(stderr, "ERROR : getRelative moving iterator outside the volume [ %d %d %d ]\n", target.x(),
                     target.y(), target.z());
        return T();
    }
    if (m_nativeIpolator == nullptr) {
        std::fprintf(stderr, "ERROR : getRelative(..) : No valid interpolator set. Use setInterpolation(...).\n");
        return T();
    }
    const vlPoint3f f(d.x() - std::trunc(d.x()), d.y() - std::trunc(d.y()), d.z() - std::trunc(d.z()));
    // The interpolator reads around the integer target using the fractional remainder.
    const T value = m_nativeIpolator->getValueAtOffset(*this, f, true);
    // Returns to the starting voxel so the caller's walk is not disturbed.
    moveTo(old);
    return value;
}

#endif
