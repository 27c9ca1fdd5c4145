#ifndef VLVOLDATALAYOUTBASE_H
#define VLVOLDATALAYOUTBASE_H

#include <complex>
#include <cstring>
#include <typeinfo>

#include "vlvoldata.h"

typedef std::complex<float> vlComplexf; // layout-compatible with fftwf_complex

// Data type and size of each storable element type.
template <class T> struct vlTypeTraits;
template <> struct vlTypeTraits<signed char> { static const vlDataType type = SignedInt8; };
template <> struct vlTypeTraits<unsigned char> { static const vlDataType type = UnsignedInt8; };
template <> struct vlTypeTraits<int16_t> { static const vlDataType type = SignedInt16; };
template <> struct vlTypeTraits<uint16_t> { static const vlDataType type = UnsignedInt16; };
template <> struct vlTypeTraits<int32_t> { static const vlDataType type = SignedInt32; };
template <> struct vlTypeTraits<uint32_t> { static const vlDataType type = UnsignedInt32; };
template <> struct vlTypeTraits<float> { static const vlDataType type = Float; };
template <> struct vlTypeTraits<double> { static const vlDataType type = Double; };
template <> struct vlTypeTraits<vlTriple<unsigned char> > { static const vlDataType type = TripleUInt8; };
template <> struct vlTypeTraits<vlComplexf> { static const vlDataType type = Complexf; };

// Run-time type name of an element type: one fixed string per type.
template <class T>
const char* vlTypeName()
{
    return typeid(T).name();
}

// True when a store's type name is the one of T.
template <class T>
bool vlSameType(const char* typeName)
{
    return typeName != nullptr && std::strcmp(typeName, vlTypeName<T>()) == 0;
}

// Typed interface of a store holding elements of type T.
template <class T>
class vlVolDataLayoutBase : public vlVolData {
public:
    vlVolDataLayoutBase(const vlDim& dim, const vlUnit& units, vlLayoutType layout)
        : vlVolData(dim, units, layout)
    {
    }

    const char* typeInfo() const override { return vlTypeName<T>(); }
    void* getVoxelVoidPtr(const vlPoint3ui& pos) override { return getVoxelPtr(pos); }

    virtual T getVoxel(const vlPoint3ui& pos) const = 0;
    virtual T getVoxel(const vlPoint3f& pos) const = 0;
    virtual T getVoxelSpecial(int index) const = 0;
    virtual bool setVoxelSpecial(const vlPoint3ui& pos, T value) = 0;
    virtual bool setVoxelSpecial(const int& index, T value) = 0;
    virtual bool setVoxel(const vlPoint3ui& pos, T value) = 0;
    virtual bool incVoxel(const vlPoint3f& pos, T value) = 0;
    virtual T* getVoxelPtr(const vlPoint3ui& pos) = 0;
};

#endif
