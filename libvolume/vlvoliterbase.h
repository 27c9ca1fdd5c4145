/*
 * Declares the abstract interfaces of volume iterators and voxel operators. vlVolIterBaseConst<T>
 * binds to a volume's typed store once, at construction, and declares the reading, stepping,
 * neighbourhood, interpolation and operator calls that concrete iterators implement.
 * vlVolIterBase<T> is the write side, kept as a separate interface with no common base. Operators
 * are held through the type-free vlVoxelOpBase, and the typed vlVoxelOperator receives a const
 * iterator and a caller-made vlVoxelOpValue.
 */
#ifndef VLVOLITERBASE_H
#define VLVOLITERBASE_H

#include <cstdint>
#include <cstdio>

#include "vlinterpolator.h"
#include "vlneighborhood.h"
#include "vlvolume.h"

// Value handed to a voxel operator; no operator is made by the system.
class vlVoxelOpValue {
public:
    // The virtual destructor lets a value subclass be deleted through this base.
    virtual ~vlVoxelOpValue() {}
};

// Carries no T or layout, so setVoxelOperation and getVoxelOperator can hold an operator of any
// element type.
class vlVoxelOpBase {
public:
    virtual ~vlVoxelOpBase() {}
};

// An operation asked for (iterator, value) by vlVolIterConst::getOp.
template <class T, vlLayoutType L>
class vlVoxelOperator : public vlVoxelOpBase {
public:
    virtual bool apply(vlVolIterConst<T, L>& iter, vlVoxelOpValue& value) = 0;
};

// Lets code ask isValid of any iterator without knowing its element type.
class vlVolIterSuperBase {
public:
    virtual bool isValid() const = 0;
};

// Read-only iterator interface over a store of element type T.
template <class T>
class vlVolIterBaseConst : public vlVolIterSuperBase {
public:
    // A null volume, or one whose element type is not T, prints an error and leaves m_volData
    // null; a Float volume opened as unsigned char gets no store. The static_cast rests only on
    // the vlSameType check before it.
    explicit vlVolIterBaseConst(const vlVolume* vol) : m_volData(nullptr)
    {
        // The null test comes first, so typeInfo is never called through a null volume.
        if (vol == nullptr || !vlSameType<T>(vol->typeInfo()))
            std::fprintf(stderr,
                         "ERROR :: vlVolIterBaseConst<DataType> : Trying to call iterator with wrong datatype.\n");
        else
            m_volData = static_cast<const vlVolDataLayoutBase<T>*>(vol->volData());
    }
    virtual ~vlVolIterBaseConst() {}

    virtual const vlVolDataLayoutBase<T>* getVolume() const = 0;
    virtual bool begin() = 0;
    virtual bool end() const = 0;
    virtual vlPoint3ui pos() const = 0;
    virtual bool moveTo(const vlPoint3ui& p) = 0;
    virtual bool moveRelative(const vlOffset& o) = 0;
    virtual T get() const = 0;
    virtual T getValueAt(const vlPoint3ui& p) = 0;
    virtual T getValueAt(const vlPoint3f& p) = 0;
    virtual bool operator++() = 0;
    virtual bool operator--() = 0;
    virtual bool next() = 0;
    virtual void nextNBC() = 0;
    virtual bool nextXYZ() = 0;
    virtual bool nextYZX() = 0;
    virtual bool nextZXY() = 0;
    virtual bool prev() = 0;
    virtual void prevNBC() = 0;
    virtual bool prevXYZ() = 0;
    virtual bool prevYZX() = 0;
    virtual bool prevZXY() = 0;
    virtual T getRelative(const vlOffset& o) = 0;
    virtual T getRelativeNBC(const vlOffset& o) const = 0;
    virtual T getRelative(const vlPoint3f& d) = 0;
    virtual T getRelativeX(int n) = 0;
    virtual T getRelativeY(int n) = 0;
    virtual T getRelativeZ(int n) = 0;
    virtual bool outside() const = 0;
    virtual void resetOutside() = 0;
    virtual bool setNeighborhood(const vlNeighborhood& nb) = 0;
    virtual T getNeighbor() = 0;
    virtual vlOffset getNeighborOffset() const = 0;
    virtual uint16_t getNeighborId() const = 0;
    virtual bool nextNeighbor() = 0;
    virtual bool firstNeighbor() = 0;
    virtual bool endOfNeighborhood() const = 0;
    virtual bool setInterpolation(vlInterpolatorBase<T>* ip) = 0;
    virtual vlInterpolatorBase<T>* getInterpolator() const = 0;
    virtual bool setVoxelOperation(vlVoxelOpBase* op) = 0;
    virtual vlVoxelOpBase* getVoxelOperator() const = 0;
    virtual bool getOp(vlVoxelOpValue& value) = 0;

protected:
    // Borrowed from the volume, which deletes its store in its destructor, so an iterator must not
    // outlive its volume.
    const vlVolDataLayoutBase<T>* m_volData;
};

// Write interface of the read-write iterator.
template <class T>
class vlVolIterBase {
public:
    virtual ~vlVolIterBase() {}
    virtual bool set(const T& v) = 0;
    virtual bool setRelative(const vlOffset& o, const T& v) = 0;
    virtual bool setRelativeNBC(const vlOffset& o, const T& v) = 0;
    virtual bool setRelativeX(int n, const T& v) = 0;
    virtual bool setRelativeY(int n, const T& v) = 0;
    virtual bool setRelativeZ(int n, const T& v) = 0;
    virtual bool setNeighbor(const T& v) = 0;
};

#endif
