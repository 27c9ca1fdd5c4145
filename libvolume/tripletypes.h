#ifndef TRIPLETYPES_H
#define TRIPLETYPES_H

#include <cmath>
#include <cstdint>

#include "vlenums.h"
#include "vltriple.h"

typedef vlTriple<float> vlPoint3f;     // world position in Å or fractional voxel position
typedef vlTriple<uint16_t> vlPoint3ui; // voxel index
typedef vlTriple<int16_t> vlPoint3i;   // voxel offset

class vlDim : public vlTriple<uint16_t> {
public:
    vlDim(uint16_t x = 0, uint16_t y = 0, uint16_t z = 0) : vlTriple<uint16_t>(x, y, z) {}
    vlDim(const vlTriple<uint16_t>& t) : vlTriple<uint16_t>(t) {}
};

// Element strides (1, dimx, dimx*dimy).
class vlStep : public vlTriple<uint32_t> {
public:
    vlStep(uint32_t x = 0, uint32_t y = 0, uint32_t z = 0) : vlTriple<uint32_t>(x, y, z) {}
    explicit vlStep(const vlDim& d)
        : vlTriple<uint32_t>(1u, uint32_t(d.x()), uint32_t(d.x()) * uint32_t(d.y()))
    {
    }
};

// Voxel size per axis in Å; the unit type is only carried along.
class vlUnit : public vlTriple<float> {
public:
    vlUnit(float x = 0.0f, float y = 0.0f, float z = 0.0f, UnitType type = NoUnitType)
        : vlTriple<float>(x, y, z), m_type(type)
    {
    }
    UnitType type() const { return m_type; }

protected:
    UnitType m_type;
};

// True when the voxel size is positive and finite on every axis.
inline bool vlUsableUnits(const vlUnit& u)
{
    const auto ok = [](float s) { return std::isfinite(s) && s > 0.0f; };
    return ok(u.x()) && ok(u.y()) && ok(u.z());
}

#endif
