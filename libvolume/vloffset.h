#ifndef VLOFFSET_H
#define VLOFFSET_H

#include <cstdint>
#include <vector>

#include "tripletypes.h"

// A signed voxel offset; offsets of more than three dimensions keep the
// further components in m_offset (the system only makes 3D offsets).
class vlOffset : public vlPoint3i {
public:
    explicit vlOffset(uint16_t dim = 3) : m_dummy(0), m_dim(dim)
    {
        if (dim > 3)
            m_offset.assign(dim - 3, 0);
    }
    vlOffset(const vlPoint3i& t) : vlPoint3i(t), m_dummy(0), m_dim(3) {}
    vlOffset(int16_t x, int16_t y, int16_t z) : vlPoint3i(x, y, z), m_dummy(0), m_dim(3) {}
    vlOffset(int16_t x, int16_t y, int16_t z, int16_t w) : vlPoint3i(x, y, z), m_offset(1, w), m_dummy(0), m_dim(4) {}

    // Component i; an index beyond the offset's dimension reads 0.
    int16_t operator[](int i) const
    {
        switch (i) {
        case 0: return m_x;
        case 1: return m_y;
        case 2: return m_z;
        default: return i - 3 < int(m_offset.size()) && i >= 3 ? m_offset[i - 3] : m_dummy;
        }
    }
    uint16_t dim() const { return m_dim; }

private:
    std::vector<int16_t> m_offset;
    int16_t m_dummy;
    uint16_t m_dim;
};

#endif
