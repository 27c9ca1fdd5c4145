/*
 * Sets the shared state; the type stays unknown and the voxel sizes stay zero until a derived
 * store sets them.
 */
#include "vlvoldata.h"

vlVolData::vlVolData(const vlDim& dim, const vlUnit& units, vlLayoutType layout)
    : m_dim(dim),
      m_step(dim),
      m_units(units),
      m_dataType(UnknownDataType),
      m_layout(layout),
      m_bitsPerVoxel(0),
      m_bytesPerVoxel(0),
      m_dirty(false)
{
}
