/*
 * Creates volumes and their stores. makeStore turns a data type into a linear-layout store, or
 * null for an unknown type, and each constructor sizes one from its arguments. Only the copy form
 * copies voxel bytes; the margin and far-side forms size an empty store and set its world
 * position. getCenter derives the grid's middle from position, dimensions and units.
 */
#include "vlvolume.h"

namespace {

template <class T>
vlVolData* getLayoutT(const vlDim& dim, const vlUnit& units)
{
    return new vlVolDataLayout<T, vlLayout::Linear>(dim, units);
}

// A new zero-filled linear store of the given type, null for a type that cannot be stored.
vlVolData* makeStore(vlDataType type, const vlDim& dim, const vlUnit& units)
{
    switch (type) {
    case SignedInt8: return getLayoutT<signed char>(dim, units);
    case UnsignedInt8: return getLayoutT<unsigned char>(dim, units);
    case SignedInt16: return getLayoutT<int16_t>(dim, units);
    case UnsignedInt16: return getLayoutT<uint16_t>(dim, units);
    case SignedInt32: return getLayoutT<int32_t>(dim, units);
    case UnsignedInt32: return getLayoutT<uint32_t>(dim, units);
    case Float: return getLayoutT<float>(dim, units);
    case Double: return getLayoutT<double>(dim, units);
    case TripleUInt8: return getLayoutT<vlTriple<unsigned char> >(dim, units);
    case Complexf: return getLayoutT<vlComplexf>(dim, units);
    // A null store makes every vlVolume accessor return its zero default.
    default:
        std::fprintf(stderr, "Unsupported datatype!\n");
        return nullptr;
    }
}

// Sum per axis with the 16-bit wrap of vlTriple::operator+=.
vlDim addDim(vlDim a, const vlDim& b)
{
    return a += b;
}

} // namespace

vlVolume::vlVolume(const vlDim& dim, vlDataType dataType, const vlUnit& units)
    : m_pVolData(makeStore(dataType, dim, units)), position(0.0f, 0.0f, 0.0f)
{
}

vlVolume::vlVolume(vlVolume* old)
    : m_pVolData(makeStore(old->dataType(), old->dim(), old->units())), position(old->position)
{
    if (!m_pVolData)
        return;
    const void* src = old->getVoxelVoidPtr(vlPoint3ui(0, 0, 0));
    void* dst = getVoxelVoidPtr(vlPoint3ui(0, 0, 0));
    // getVoxelVoidPtr gives null without a store, so both ends are tested; 64×64×64 Float voxels
    // copy 262144 × 4 = 1048576 bytes.
    if (src && dst)
        std::memcpy(dst, src, voxelCount() * bytesPerVoxel());
}

// Each axis grows by twice the margin, hence addDim twice: dim 10 with margin 2 gives 14.
vlVolume::vlVolume(vlVolume* old, vlDim margin)
    : m_pVolData(makeStore(old->dataType(), addDim(addDim(old->dim(), margin), margin), old->units())),
      position(old->position)
{
    const vlUnit u = old->units();
    // Moving the origin back by margin × unit puts old voxel (0,0,0) at index (2,2,2) for margin
    // 2, at the same world place.
    position = vlPoint3f(position.x() - margin.x() * u.x(), position.y() - margin.y() * u.y(),
                         position.z() - margin.z() * u.z());
}

vlVolume::vlVolume(vlVolume* old, vlDim inc, int)
    : m_pVolData(makeStore(old->dataType(), addDim(old->dim(), inc), old->units())), position(old->position)
{
}

vlVolume::~vlVolume()
{
    delete m_pVolData;
}

vlPoint3f vlVolume::getCenter() const
{
    if (!m_pVolData)
        return position;
    const vlDim d = dim();
    const vlUnit u = units();
    // The middle of the voxel centres: dim 10 gives 4.5, halfway between voxels 4 and 5.
    const float hx = float(d.x() * 0.5 - 0.5), hy = float(d.y() * 0.5 - 0.5), hz = float(d.z() * 0.5 - 0.5);
    return vlPoint3f(position.x() + hx * u.x(), position.y() + hy * u.y(), position.z() + hz * u.z());
}
