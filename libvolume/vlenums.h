#ifndef VLENUMS_H
#define VLENUMS_H

#include <cstdint>

// Element type of a voxel store; the values are stored in files and compared, keep them.
enum vlDataType {
    SignedInt8 = 0,
    UnsignedInt8 = 1,
    SignedInt16 = 2,
    UnsignedInt16 = 3,
    SignedInt32 = 4,
    UnsignedInt32 = 5,
    Float = 6,
    Double = 7,
    TripleUInt8 = 8,
    UnknownDataType = 9,
    Complexf = 10
};

enum UnitType { Meter = 0, MilliMeter = 1, MicroMeter = 2, NoUnitType = 3 };

typedef uint16_t vlLayoutType;

namespace vlLayout {
// The linear layout (x fastest, then y, then z) is the only one.
const vlLayoutType Linear = 10;
}

#endif
