/*
 * Keeps an ordered list of offsets of one fixed dimension, set at construction (3 by default),
 * that iterators copy and read in insertion order.
 */
#ifndef VLNEIGHBORHOOD_H
#define VLNEIGHBORHOOD_H

#include <cstdio>
#include <vector>

#include "vloffset.h"

// An ordered list of offsets around a voxel, walked in insertion order.
class vlNeighborhood {
public:
    explicit vlNeighborhood(uint16_t dimension = 3) : m_dimension(dimension) {}
    virtual ~vlNeighborhood() {}

    uint16_t dimension() const { return m_dimension; }
    const std::vector<vlOffset>& getOffsets() const { return m_offsets; }

    bool add(const vlOffset& offset)
    {
        // An offset of another dimension is reported on stderr and not stored; duplicates are
        // kept.
        if (offset.dim() != m_dimension) {
            std::fprintf(stderr, "vlNeighborhood :: ERROR : Setting offset of wrong dimension (should be %d but is %d\n",
                         m_dimension, offset.dim());
            return false;
        }
        m_offsets.push_back(offset);
        return true;
    }
    void clear() { m_offsets.clear(); }

private:
    std::vector<vlOffset> m_offsets;
    uint16_t m_dimension;
};

#endif
