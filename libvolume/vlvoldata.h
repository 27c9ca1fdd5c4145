/*
 * Declares the type- and layout-independent base of a voxel store. It holds the dimensions, the
 * strides built from them, units, layout, voxel size and a dirty flag. The type name, validity,
 * clearing and untyped voxel access are left to derived stores, which also set m_dataType and the
 * voxel sizes.
 */
#ifndef VLVOLDATA_H
#define VLVOLDATA_H

#include <cstdint>

#include "tripletypes.h"
#include "vlenums.h"

// The abstract voxel store behind a volume: dimensions, strides, voxel size, type.
class vlVolData {
public:
    vlVolData(const vlDim& dim, const vlUnit& units, vlLayoutType layout);
    virtual ~vlVolData() {}

    virtual vlDim dim() const { return m_dim; }
    virtual vlStep stepping() const { return m_step; }
    virtual vlUnit units() const { return m_units; }
    virtual uint16_t bitsPerVoxel() const { return m_bitsPerVoxel; }
    virtual uint16_t bytesPerVoxel() const { return m_bytesPerVoxel; }
    // Formed in 32 bits like the strides, handed out as a 64-bit count.
    virtual uint64_t voxelCount() const { return uint32_t(uint32_t(m_dim.x()) * m_dim.y() * m_dim.z()); }
    virtual vlDataType dataType() const { return m_dataType; }
    virtual const char* typeInfo() const = 0;
    virtual vlLayoutType layout() const { return m_layout; }
    // Typed stores raise this flag on each write or clear; nothing here lowers it except setDirty.
    virtual bool isDirty() const { return m_dirty; }
    virtual void setDirty(bool dirty) { m_dirty = dirty; }
    virtual bool isValid() const = 0;
    virtual bool clear(uint8_t value) = 0;
    // Gives the voxel's address as untyped memory; callers cast it to the element type that
    // typeInfo() names.
    virtual void* getVoxelVoidPtr(const vlPoint3ui& pos) = 0;

protected:
    vlDim m_dim;
    vlStep m_step;
    vlUnit m_units;
    vlDataType m_dataType;
    vlLayoutType m_layout;
    uint16_t m_bitsPerVoxel;
    uint16_t m_bytesPerVoxel;
    bool m_dirty;
};

#endif
