#ifndef VLVOLDATA_LINEAR_H
#define VLVOLDATA_LINEAR_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "vlvoldatalayoutbase.h"

// Largest voxel count a store accepts: linear indices are signed 32-bit throughout.
const uint64_t vlMaxVoxelCount = 0x7fffffffu;

template <class T, vlLayoutType L> class vlVolDataLayout;

// The trilinear read of a Float store (getVoxel at a float position) on its
// array and strides: 0 at or beyond the last index of an axis and below 0 or
// NaN; the upper corner of an axis falls back to the lower one within the
// last cell, so the last plane is never reached. Float arithmetic.
struct vlTrilinearView {
    const float* data;
    int limit[3];  // dim - 1 per axis, -1 for an empty axis
    float edge[3]; // the same as floats
    size_t stepY, stepZ;

    float read(float x, float y, float z) const
    {
        if (!((x >= 0.0f) & (y >= 0.0f) & (z >= 0.0f) & (x < edge[0]) & (y < edge[1]) & (z < edge[2])))
            return 0.0f;
        // Non-negative here, so truncation is the floor.
        const int x0 = int(x), y0 = int(y), z0 = int(z);
        const size_t dx = x0 + 1 >= limit[0] ? 0 : 1;
        const size_t dy = y0 + 1 >= limit[1] ? 0 : stepY;
        const size_t dz = z0 + 1 >= limit[2] ? 0 : stepZ;
        const float fx = x - x0, fy = y - y0, fz = z - z0;
        const float* v = data + (size_t(x0) + size_t(y0) * stepY + size_t(z0) * stepZ);
        const float c00 = v[0] * (1 - fz) + v[dz] * fz;
        const float c01 = v[dy] * (1 - fz) + v[dy + dz] * fz;
        const float c10 = v[dx] * (1 - fz) + v[dx + dz] * fz;
        const float c11 = v[dx + dy] * (1 - fz) + v[dx + dy + dz] * fz;
        return (c00 * (1 - fy) + c01 * fy) * (1 - fx) + (c10 * (1 - fy) + c11 * fy) * fx;
    }
};

// The linear store: one zero-filled array, x fastest, then y, then z.
template <class T>
class vlVolDataLayout<T, vlLayout::Linear> final : public vlVolDataLayoutBase<T> {
    typedef vlVolDataLayoutBase<T> Base;

public:
    vlVolDataLayout(const vlDim& dim, const vlUnit& units)
        : Base(dim, units, vlLayout::Linear), m_pData(nullptr), m_dimLimit(0, 0, 0)
    {
        const uint64_t count = uint64_t(dim.x()) * dim.y() * dim.z();
        if (count <= vlMaxVoxelCount)
            m_pData = new (std::nothrow) T[count]();
        if (m_pData == nullptr) {
            std::fprintf(stderr,
                         "vlVolDataLinear::vlVolDataLinear() : Unable to allocate memory for 3D data : [ %d %d %d ]\n",
                         dim.x(), dim.y(), dim.z());
            this->m_dim = vlDim(0, 0, 0);
            this->m_step = vlStep(this->m_dim);
            this->m_bitsPerVoxel = 0;
            this->m_bytesPerVoxel = 0;
            m_dimLimit = vlTriple<int>(-1, -1, -1);
            return;
        }
        this->m_dataType = vlTypeTraits<T>::type;
        this->m_bytesPerVoxel = sizeof(T);
        this->m_bitsPerVoxel = 8 * sizeof(T);
        // Signed, so that an axis of 0 voxels has no valid index at all.
        m_dimLimit = vlTriple<int>(int(dim.x()) - 1, int(dim.y()) - 1, int(dim.z()) - 1);
    }
    ~vlVolDataLayout() override { delete[] m_pData; }

    bool isValid() const override { return m_pData != nullptr; }

    bool clear(uint8_t value) override
    {
        if (m_pData)
            std::memset(static_cast<void*>(m_pData), value, this->voxelCount() * sizeof(T));
        this->m_dirty = true;
        return true;
    }

    T getVoxel(const vlPoint3ui& pos) const override { return inside(pos) ? m_pData[index(pos)] : T(); }

    T getVoxel(const vlPoint3f& p) const override
    {
        if constexpr (std::is_same<T, float>::value) {
            return trilinearRead(p);
        } else {
            if (!(p.x() > m_dimLimit.x() || p.y() > m_dimLimit.y() || p.z() > m_dimLimit.z()))
                std::fprintf(stderr, "ERROR : Voxel at a float position not implemented yet.\n");
            return T();
        }
    }

    T getVoxelSpecial(int i) const override { return m_pData[i]; }

    bool setVoxelSpecial(const vlPoint3ui& pos, T value) override
    {
        m_pData[index(pos)] = value;
        this->m_dirty = true;
        return true;
    }

    bool setVoxelSpecial(const int& i, T value) override
    {
        m_pData[i] = value;
        this->m_dirty = true;
        return true;
    }

    bool setVoxel(const vlPoint3ui& pos, T value) override
    {
        if (!inside(pos))
            return false;
        m_pData[index(pos)] = value;
        this->m_dirty = true;
        return true;
    }

    bool incVoxel(const vlPoint3f& p, T value) override
    {
        if constexpr (std::is_same<T, float>::value)
            return splat(p, value);
        else
            return true;
    }

    T* getVoxelPtr(const vlPoint3ui& pos) override { return inside(pos) ? m_pData + index(pos) : nullptr; }

    T* dataPtr() { return m_pData; }

    // The array and strides resolved once, for callers that read many points.
    vlTrilinearView trilinearView() const
    {
        return vlTrilinearView{m_pData,
                               {m_dimLimit.x(), m_dimLimit.y(), m_dimLimit.z()},
                               {float(m_dimLimit.x()), float(m_dimLimit.y()), float(m_dimLimit.z())},
                               size_t(this->m_step.y()),
                               size_t(this->m_step.z())};
    }

private:
    bool inside(const vlPoint3ui& p) const
    {
        return int(p.x()) <= m_dimLimit.x() && int(p.y()) <= m_dimLimit.y() && int(p.z()) <= m_dimLimit.z();
    }
    size_t index(const vlPoint3ui& p) const { return index(p.x(), p.y(), p.z()); }
    size_t index(int x, int y, int z) const
    {
        return size_t(x) + size_t(y) * this->m_step.y() + size_t(z) * this->m_step.z();
    }

    float trilinearRead(const vlPoint3f& p) const { return trilinearView().read(p.x(), p.y(), p.z()); }

    // Adds v around p; corners on index 0 or beyond the last inner index of an
    // axis are skipped and their share is lost.
    bool splat(const vlPoint3f& p, float v)
    {
        if (!(p.x() >= 0.0f && p.y() >= 0.0f && p.z() >= 0.0f))
            return false;
        if (p.x() > m_dimLimit.x() || p.y() > m_dimLimit.y() || p.z() > m_dimLimit.z())
            return false;
        // p >= 0: the conversion is the floor
        const int x0 = int(p.x()), y0 = int(p.y()), z0 = int(p.z());
        const int x[2] = {x0, x0 + 1}, y[2] = {y0, y0 + 1}, z[2] = {z0, z0 + 1};
        float wx[2], wy[2], wz[2];
        wx[0] = x[1] - p.x();
        wx[1] = 1 - wx[0];
        wy[0] = y[1] - p.y();
        wy[1] = 1 - wy[0];
        wz[0] = z[1] - p.z();
        wz[1] = 1 - wz[0];
        const bool okx[2] = {x0 >= 1, x[1] <= m_dimLimit.x() - 1};
        const bool oky[2] = {y0 >= 1, y[1] <= m_dimLimit.y() - 1};
        const bool okz[2] = {z0 >= 1, z[1] <= m_dimLimit.z() - 1};
        for (int c = 0; c < 2; ++c) {
            if (!okz[c])
                continue;
            for (int b = 0; b < 2; ++b) {
                if (!oky[b])
                    continue;
                for (int a = 0; a < 2; ++a)
                    if (okx[a])
                        m_pData[index(x[a], y[b], z[c])] += v * wx[a] * wy[b] * wz[c];
            }
        }
        this->m_dirty = true;
        return true;
    }

    T* m_pData;
    vlTriple<int> m_dimLimit; // dim - 1 per axis, -1 for an empty axis
};

#endif
