#ifndef VLVOLUME_H
#define VLVOLUME_H

#include <cstdio>

#include "vlvoldata_linear.h"

// A 3D map: owns one voxel store and holds the world position of voxel (0,0,0).
// Volumes live on the heap and are copied only through the copy constructor.
class vlVolume {
public:
    vlVolume(const vlDim& dim, vlDataType dataType, const vlUnit& units);
    explicit vlVolume(vlVolume* old);
    // Empty volume enlarged by margin on every side, same world placement.
    vlVolume(vlVolume* old, vlDim margin);
    // Empty volume enlarged by inc at the far sides; the int only selects this form.
    vlVolume(vlVolume* old, vlDim inc, int dummy);
    virtual ~vlVolume();

    vlVolume(const vlVolume&) = delete;
    vlVolume& operator=(const vlVolume&) = delete;

    vlDim dim() const { return m_pVolData ? m_pVolData->dim() : vlDim(0, 0, 0); }
    vlStep stepping() const { return m_pVolData ? m_pVolData->stepping() : vlStep(0, 0, 0); }
    vlUnit units() const { return m_pVolData ? m_pVolData->units() : vlUnit(0, 0, 0); }
    uint16_t bitsPerVoxel() const { return m_pVolData ? m_pVolData->bitsPerVoxel() : 0; }
    uint16_t bytesPerVoxel() const { return m_pVolData ? m_pVolData->bytesPerVoxel() : 0; }
    uint64_t voxelCount() const { return m_pVolData ? m_pVolData->voxelCount() : 0; }
    vlDataType dataType() const { return m_pVolData ? m_pVolData->dataType() : UnknownDataType; }
    const char* typeInfo() const { return m_pVolData ? m_pVolData->typeInfo() : nullptr; }
    vlLayoutType dataLayout() const { return m_pVolData ? m_pVolData->layout() : vlLayout::Linear; }
    bool isValid() const { return m_pVolData ? m_pVolData->isValid() : false; }
    bool isDirty() const { return m_pVolData ? m_pVolData->isDirty() : false; }
    void setDirty(bool dirty)
    {
        if (m_pVolData)
            m_pVolData->setDirty(dirty);
    }
    bool clear(uint8_t value) { return m_pVolData ? m_pVolData->clear(value) : false; }
    void* getVoxelVoidPtr(const vlPoint3ui& pos) { return m_pVolData ? m_pVolData->getVoxelVoidPtr(pos) : nullptr; }

    void getPosition(vlPoint3f* p) const { *p = position; }
    void setPosition(vlPoint3f p) { position = p; }
    vlPoint3f getCenter() const;

    const vlVolData* volData() const { return m_pVolData; }

    template <class T> void getVoxel(const vlPoint3ui& pos, T& value) const
    {
        if (const vlVolDataLayoutBase<T>* data = typedData<T>())
            value = data->getVoxel(pos);
    }
    template <class T> void getVoxel(const vlPoint3f& pos, T& value) const
    {
        if (const vlVolDataLayoutBase<T>* data = typedData<T>())
            value = data->getVoxel(pos);
    }
    template <class T> void setVoxel(const vlPoint3ui& pos, T value)
    {
        if (vlVolDataLayoutBase<T>* data = const_cast<vlVolDataLayoutBase<T>*>(typedData<T>()))
            data->setVoxel(pos, value);
    }

    // The trilinear read of a Float store resolved for many reads; false for
    // other types or without a store.
    bool trilinearView(vlTrilinearView& view) const
    {
        if (!m_pVolData || m_pVolData->dataType() != Float)
            return false;
        view = floatData()->trilinearView();
        return true;
    }

    // Trilinear splat of value around p (Float stores; other types are left alone).
    bool interpolateVoxel(const vlPoint3f& p, float value)
    {
        if (!m_pVolData)
            return false;
        if (m_pVolData->dataType() != Float)
            return true;
        return floatData()->incVoxel(p, value);
    }

    // Unchecked access by linear index to a Float volume: 0 <= index < voxelCount.
    float getVoxelSpecial(int index) const { return floatData()->getVoxelSpecial(index); }
    template <class T> void setVoxelSpecial(const int& index, T value);

protected:
    vlVolData* volDataRW() { return m_pVolData; }

private:
    typedef vlVolDataLayout<float, vlLayout::Linear> FloatData;
    FloatData* floatData() const { return static_cast<FloatData*>(m_pVolData); }

    template <class T> const vlVolDataLayoutBase<T>* typedData() const
    {
        if (!m_pVolData)
            return nullptr;
        if (!vlSameType<T>(m_pVolData->typeInfo())) {
            std::fprintf(stderr, "ERROR : Invalid datatype in getVoxel(..) : Actual datatype = %s\n",
                         m_pVolData->typeInfo());
            return nullptr;
        }
        return static_cast<const vlVolDataLayoutBase<T>*>(m_pVolData);
    }

    vlVolData* m_pVolData;

public:
    vlPoint3f position;
};

template <> inline void vlVolume::setVoxelSpecial<float>(const int& index, float value)
{
    floatData()->setVoxelSpecial(index, value);
}

#endif
