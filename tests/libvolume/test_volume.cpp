/*
 * Tests for vlVolume, the typed 3D voxel store: construction for each data type, failed and empty
 * stores, bounds-checked and type-checked access, trilinear reads and splats, the resolved
 * trilinear view, copying and enlarging constructors, center and clear. Small local helpers build
 * Float volumes and read them back, so most tests compare plain float sums or single voxels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "vlvolume.h"

namespace {

// Builds a Float volume with the same voxel size on all three axes.
std::unique_ptr<vlVolume> floatVolume(int nx, int ny, int nz, float unit = 1.0f)
{
    return std::make_unique<vlVolume>(vlDim(nx, ny, nz), Float, vlUnit(unit, unit, unit));
}

// Sums every voxel through the linear-index accessor; on an empty store voxelCount() is 0 and the
// sum stays 0.
float total(vlVolume* v)
{
    float s = 0.0f;
    for (uint64_t i = 0; i < v->voxelCount(); ++i)
        s += v->getVoxelSpecial(int(i));
    return s;
}

// Starts from -1 so a read that writes nothing can be told from one that writes 0; the tests
// expect off-grid reads to write 0.
float at(vlVolume* v, int x, int y, int z)
{
    float value = -1.0f;
    v->getVoxel(vlPoint3ui(x, y, z), value);
    return value;
}

} // namespace

// An unsupported type prints one message and leaves a volume with zero dimensions, no type info
// and no store; position still works, and with no extent the center equals the position.
TEST(Volume, UnknownTypeHasNoStore)
{
    testing::internal::CaptureStderr();
    vlVolume v(vlDim(4, 4, 4), UnknownDataType, vlUnit(1, 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported datatype!\n");
    EXPECT_EQ(v.dim(), vlDim(0, 0, 0));
    EXPECT_EQ(v.dataType(), UnknownDataType);
    EXPECT_EQ(v.dataLayout(), vlLayout::Linear);
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(v.voxelCount(), 0u);
    EXPECT_EQ(v.typeInfo(), nullptr);
    v.setPosition(vlPoint3f(1, 2, 3));
    EXPECT_EQ(v.getCenter(), vlPoint3f(1, 2, 3));
    EXPECT_FALSE(v.clear(0));
    EXPECT_FALSE(v.interpolateVoxel(vlPoint3f(1, 1, 1), 1.0f));
}

// Expected bit and byte widths per voxel for one data type; TripleUInt8 packs three bytes, 24
// bits.
struct TypeCase {
    vlDataType type;
    int bits, bytes;
};

class VolumeTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(VolumeTypes, ReportsTypeAndSize)
{
    const TypeCase c = GetParam();
    // 3x4x5 gives 60 voxels, enough to check the last linear offset per type.
    vlVolume v(vlDim(3, 4, 5), c.type, vlUnit(1, 1, 1));
    EXPECT_EQ(v.dataType(), c.type);
    EXPECT_EQ(v.bitsPerVoxel(), c.bits);
    EXPECT_EQ(v.bytesPerVoxel(), c.bytes);
    EXPECT_EQ(v.voxelCount(), 60u);
    EXPECT_TRUE(v.isValid());
    EXPECT_FALSE(v.isDirty());
    // The store is zero-filled.
    const unsigned char* p = static_cast<const unsigned char*>(v.getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    ASSERT_NE(p, nullptr);
    // Every byte of all 60 voxels is checked, not only the first voxel.
    for (int i = 0; i < 60 * c.bytes; ++i)
        ASSERT_EQ(p[i], 0);
    // x = 3 is one past the last index of a 3-wide axis, so no pointer is returned.
    EXPECT_EQ(v.getVoxelVoidPtr(vlPoint3ui(3, 0, 0)), nullptr);
    // Offset of (2,3,4) with x fastest: 2 + 3*3 + 4*3*4 = 59 voxels past the start.
    EXPECT_EQ(static_cast<unsigned char*>(v.getVoxelVoidPtr(vlPoint3ui(2, 3, 4))), p + 59 * c.bytes);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, VolumeTypes,
                         testing::Values(TypeCase{SignedInt8, 8, 1}, TypeCase{UnsignedInt8, 8, 1},
                                         TypeCase{SignedInt16, 16, 2}, TypeCase{UnsignedInt16, 16, 2},
                                         TypeCase{SignedInt32, 32, 4}, TypeCase{UnsignedInt32, 32, 4},
                                         TypeCase{Float, 32, 4}, TypeCase{Double, 64, 8},
                                         TypeCase{TripleUInt8, 24, 3}, TypeCase{Complexf, 64, 8}));

TEST(Volume, ZeroDimensionHoldsNoVoxels)
{
    // A zero y extent makes the product 0; reads then write 0 over the caller's 7, and writes and
    // splats do nothing.
    vlVolume v(vlDim(4, 0, 4), Float, vlUnit(1, 1, 1));
    EXPECT_EQ(v.voxelCount(), 0u);
    float value = 7.0f;
    v.getVoxel(vlPoint3ui(0, 0, 0), value);
    EXPECT_EQ(value, 0.0f);
    v.setVoxel(vlPoint3ui(0, 0, 0), 1.0f);
    EXPECT_EQ(v.getVoxelVoidPtr(vlPoint3ui(0, 0, 0)), nullptr);
    v.getVoxel(vlPoint3f(0.5f, 0.0f, 0.5f), value);
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(v.interpolateVoxel(vlPoint3f(0, 0, 0), 1.0f) == false);
}

TEST(Volume, TooManyVoxelsIsAnAllocationFailure)
{
    testing::internal::CaptureStderr();
    // 65535^3 is about 2.8e14 voxels, over 1e15 bytes as floats, so allocation fails and the
    // volume falls back to an empty store.
    vlVolume v(vlDim(65535, 65535, 65535), Float, vlUnit(1, 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vlVolDataLinear::vlVolDataLinear() : Unable to allocate memory for 3D data : [ 65535 65535 65535 ]\n");
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(v.dim(), vlDim(0, 0, 0));
    EXPECT_EQ(v.voxelCount(), 0u);
    EXPECT_EQ(v.bytesPerVoxel(), 0);
    // Index (0,0,0) must be outside an empty store, not a null dereference.
    EXPECT_EQ(v.getVoxelVoidPtr(vlPoint3ui(0, 0, 0)), nullptr);
    float value = 5.0f;
    // Any messages from the accesses below are swallowed; only the value written back is checked.
    testing::internal::CaptureStderr();
    v.getVoxel(vlPoint3ui(0, 0, 0), value);
    v.setVoxel(vlPoint3ui(0, 0, 0), 2.0f);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(value, 0.0f);
}

TEST(Volume, SetAndGetAreBoundsChecked)
{
    auto v = floatVolume(10, 10, 10);
    // Writing at the last index (9,9,9) is in range and marks the volume dirty.
    v->setVoxel(vlPoint3ui(9, 9, 9), 3.0f);
    EXPECT_TRUE(v->isDirty());
    EXPECT_EQ(at(v.get(), 9, 9, 9), 3.0f);
    // x = 10 is outside a 10-wide axis, so the write is dropped and the total stays 3.
    v->setVoxel(vlPoint3ui(10, 0, 0), 5.0f);
    EXPECT_EQ(at(v.get(), 10, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(total(v.get()), 3.0f);
}

TEST(Volume, WrongAccessorTypeLeavesValueUnchanged)
{
    vlVolume v(vlDim(2, 2, 2), SignedInt32, vlUnit(1, 1, 1));
    v.setVoxel(vlPoint3ui(1, 1, 1), 42);
    int i = 0;
    v.getVoxel(vlPoint3ui(1, 1, 1), i);
    EXPECT_EQ(i, 42);
    float f = 9.5f;
    testing::internal::CaptureStderr();
    // Reading a SignedInt32 voxel into a float prints the stored type's typeid name and leaves f
    // at 9.5.
    v.getVoxel(vlPoint3ui(1, 1, 1), f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("ERROR : Invalid datatype in getVoxel(..) : Actual datatype = ") + typeid(int).name() + "\n");
    EXPECT_EQ(f, 9.5f);
}

// One sample point and the value the trilinear read must give there.
struct ReadCase {
    vlPoint3f p;
    float expected;
};

class TrilinearRead : public testing::TestWithParam<ReadCase> {};

// A 4x4x4 volume whose voxels hold 1 + x + 10y + 100z.
TEST_P(TrilinearRead, MatchesRule)
{
    // The field 1 + x + 10y + 100z is linear, so any full trilinear blend reproduces it exactly.
    auto v = floatVolume(4, 4, 4);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                v->setVoxel(vlPoint3ui(x, y, z), float(1 + x + 10 * y + 100 * z));
    float value = -1.0f;
    v->getVoxel(GetParam().p, value);
    EXPECT_FLOAT_EQ(value, GetParam().expected);
}

// At x = 2.5 the neighbours hold 3 and 4, and a full blend would give 3.5; the expected 3 shows
// the upper plane is dropped. At (1.25,1.5,0.5) the linear field gives 1 + 1.25 + 15 + 50 = 67.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrilinearRead,
    testing::Values(ReadCase{vlPoint3f(0, 0, 0), 1.0f}, ReadCase{vlPoint3f(0.5f, 0, 0), 1.5f},
                    ReadCase{vlPoint3f(2.5f, 0, 0), 3.0f},  // last cell reads plane x0 only
                    ReadCase{vlPoint3f(3, 0, 0), 0.0f},     // the last plane is outside
                    ReadCase{vlPoint3f(1.25f, 1.5f, 0.5f), 1 + 1.25f + 15 + 50},
                    ReadCase{vlPoint3f(-0.5f, 1, 1), 0.0f}, ReadCase{vlPoint3f(1, -0.001f, 1), 0.0f},
                    ReadCase{vlPoint3f(std::numeric_limits<float>::quiet_NaN(), 1, 1), 0.0f},
                    ReadCase{vlPoint3f(1, 1, std::numeric_limits<float>::infinity()), 0.0f}));

// The resolved view reads exactly as the store's accessor, edges included:
// below 0, on and beyond the last index, in the last cell, NaN.
TEST(TrilinearView, ReadsAsTheAccessor)
{
    // Unequal extents 7, 5 and 6 and sine values give each axis its own edges and no symmetric
    // values that could hide a swapped axis.
    auto v = floatVolume(7, 5, 6);
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                v->setVoxel(vlPoint3ui(x, y, z), std::sin(float(x * 31 + y * 7 + z * 3)) * 100.0f);
    vlTrilinearView view{};
    ASSERT_TRUE(v->trilinearView(view));
    // Samples straddle 0 and the last index and extent of every axis: 4 and 5 for y, 5 and 6 for
    // z, 6 and 7 for x, plus NaN.
    const float edges[] = {-1.0f, -1e-6f, 0.0f, 0.3f, 1.0f, 2.71f, 3.999f, 4.0f, 4.2f, 5.0f, 5.5f, 6.0f, 7.0f,
                           std::numeric_limits<float>::quiet_NaN()};
    for (float x : edges)
        for (float y : edges)
            for (float z : edges) {
                float expected = -7.0f;
                v->getVoxel(vlPoint3f(x, y, z), expected);
                const float got = view.read(x, y, z);
                // Bitwise comparison, so a NaN or a signed zero must match exactly; EXPECT_EQ
                // would fail on NaN.
                ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << x << " " << y << " " << z;
            }
    // Only Float volumes give a view; an int volume returns false.
    auto ints = std::make_unique<vlVolume>(vlDim(3, 3, 3), SignedInt32, vlUnit(1, 1, 1));
    EXPECT_FALSE(ints->trilinearView(view));
}

// Expected splat outcome: the return value, the sum added and how many voxels became nonzero.
struct SplatCase {
    vlPoint3f p;
    bool result;
    float added;   // total added to the volume
    int voxels;    // number of voxels that received something
};

class Splat : public testing::TestWithParam<SplatCase> {};

TEST_P(Splat, AddsToAllowedCornersOnly)
{
    const SplatCase c = GetParam();
    // Each case starts from a zero 4x4x4 Float volume and splats weight 1.
    auto v = floatVolume(4, 4, 4);
    EXPECT_EQ(v->interpolateVoxel(c.p, 1.0f), c.result);
    EXPECT_FLOAT_EQ(total(v.get()), c.added);
    int touched = 0;
    for (uint64_t i = 0; i < v->voxelCount(); ++i)
        touched += v->getVoxelSpecial(int(i)) != 0.0f;
    EXPECT_EQ(touched, c.voxels);
    // Index 0 of any axis is never written.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(at(v.get(), 0, a, b), 0.0f);
            EXPECT_EQ(at(v.get(), a, 0, b), 0.0f);
            EXPECT_EQ(at(v.get(), a, b, 0), 0.0f);
        }
}

// (1.5,1.5,1.5) gives 0.125 to each of 8 corners; at x = 0.5 the x = 0 corners drop out, leaving 4
// and 0.5; (3,3,3) puts all weight on the last voxel; at 2.5 only (2,2,2) gets its 0.125; points
// below 0, past 3 or NaN are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Splat,
    testing::Values(SplatCase{vlPoint3f(1.5f, 1.5f, 1.5f), true, 1.0f, 8},
                    SplatCase{vlPoint3f(0.5f, 1.5f, 1.5f), true, 0.5f, 4},
                    SplatCase{vlPoint3f(3, 3, 3), true, 1.0f, 1},
                    SplatCase{vlPoint3f(2.5f, 2.5f, 2.5f), true, 0.125f, 1},
                    SplatCase{vlPoint3f(-0.1f, 1, 1), false, 0.0f, 0},
                    SplatCase{vlPoint3f(3.2f, 1, 1), false, 0.0f, 0},
                    SplatCase{vlPoint3f(1, std::numeric_limits<float>::quiet_NaN(), 1), false, 0.0f, 0}));

TEST(Volume, SplatWeightsAreTrilinear)
{
    auto v = floatVolume(4, 4, 4);
    // At x = 1.25 the weights are 0.75 and 0.25, so value 2 splits into 1.5 at x = 1 and 0.5 at x
    // = 2.
    v->interpolateVoxel(vlPoint3f(1.25f, 1.0f, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(at(v.get(), 1, 1, 1), 1.5f);
    EXPECT_FLOAT_EQ(at(v.get(), 2, 1, 1), 0.5f);
    EXPECT_EQ(at(v.get(), 3, 3, 3), 0.0f);
    vlPoint3f p(1.5f, 1.5f, 1.5f);
    auto w = floatVolume(4, 4, 4);
    w->interpolateVoxel(p, 1.0f);
    EXPECT_FLOAT_EQ(at(w.get(), 2, 2, 2), 0.125f);
    EXPECT_FLOAT_EQ(at(w.get(), 1, 2, 1), 0.125f);
}

TEST(Volume, SplatLeavesOtherTypesAlone)
{
    vlVolume v(vlDim(4, 4, 4), SignedInt32, vlUnit(1, 1, 1));
    // A splat on an int volume still returns true but writes no voxel.
    EXPECT_TRUE(v.interpolateVoxel(vlPoint3f(1.5f, 1.5f, 1.5f), 1.0f));
    // Reads the store as one contiguous run of 64 ints from (0,0,0).
    const int* p = static_cast<const int*>(v.getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
}

// The pointer constructor copies dimensions, units, position and voxel values into a separate
// buffer.
TEST(Volume, CopyIsDeepAndExact)
{
    auto v = floatVolume(3, 4, 5, 1.5f);
    v->setPosition(vlPoint3f(-1, 2, 3.5f));
    for (int i = 0; i < 60; ++i)
        v->setVoxelSpecial<float>(i, std::sqrt(float(i)) * 0.1f);
    vlVolume copy(v.get());
    EXPECT_EQ(copy.dim(), v->dim());
    EXPECT_EQ(copy.units(), v->units());
    EXPECT_EQ(copy.position, v->position);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(copy.getVoxelSpecial(i), v->getVoxelSpecial(i));
    // Distinct addresses, and the write to the copy below leaving the source unchanged, show the
    // buffer is not shared.
    EXPECT_NE(copy.getVoxelVoidPtr(vlPoint3ui(0, 0, 0)), v->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    copy.setVoxelSpecial<float>(0, 99.0f);
    EXPECT_NE(v->getVoxelSpecial(0), 99.0f);
}

TEST(Volume, CopyOfComplexVolumeKeepsValues)
{
    vlVolume v(vlDim(2, 2, 1), Complexf, vlUnit(1, 1, 1));
    v.setVoxel(vlPoint3ui(1, 1, 0), vlComplexf(1.5f, -2.0f));
    vlVolume copy(&v);
    vlComplexf c;
    copy.getVoxel(vlPoint3ui(1, 1, 0), c);
    EXPECT_EQ(c, vlComplexf(1.5f, -2.0f));
}

TEST(Volume, EnlargingConstructors)
{
    auto v = floatVolume(10, 10, 10, 1.5f);
    v->setVoxel(vlPoint3ui(1, 1, 1), 1.0f);
    // Padding by 2 per side: 10 + 2*2 = 14 per axis, and the origin moves back 2 voxels of 1.5 to
    // -3; voxel values are not carried over, so the total is 0.
    vlVolume padded(v.get(), vlDim(2, 2, 2));
    EXPECT_EQ(padded.dim(), vlDim(14, 14, 14));
    EXPECT_EQ(padded.position, vlPoint3f(-3, -3, -3));
    EXPECT_EQ(padded.units(), v->units());
    EXPECT_FLOAT_EQ(total(&padded), 0.0f);
    // With the extra 0 argument the volume grows by 1, 2 and 3 on one side only, to 11, 12 and 13,
    // and keeps the origin at 0.
    vlVolume grown(v.get(), vlDim(1, 2, 3), 0);
    EXPECT_EQ(grown.dim(), vlDim(11, 12, 13));
    EXPECT_EQ(grown.position, vlPoint3f(0, 0, 0));
    EXPECT_FLOAT_EQ(total(&grown), 0.0f);
}

TEST(Volume, EnlargingAVolumeWithoutStore)
{
    testing::internal::CaptureStderr();
    vlVolume none(vlDim(2, 2, 2), UnknownDataType, vlUnit(1, 1, 1));
    none.setPosition(vlPoint3f(4, 5, 6));
    vlVolume copy(&none);
    vlVolume padded(&none, vlDim(1, 1, 1));
    const std::string err = testing::internal::GetCapturedStderr();
    // The storeless source, the copy and the padded volume each print the message once; the copy
    // still takes the source's position.
    EXPECT_EQ(err, "Unsupported datatype!\nUnsupported datatype!\nUnsupported datatype!\n");
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(copy.position, vlPoint3f(4, 5, 6));
    EXPECT_FALSE(padded.isValid());
}

TEST(Volume, CenterIsMidBoxInWorldUnits)
{
    auto v = floatVolume(10, 11, 1, 2.0f);
    v->setPosition(vlPoint3f(1, 1, 1));
    // Center is position + (dim - 1) * unit / 2: x gets 9*2/2 = 9, y 10*2/2 = 10, z with one voxel
    // 0.
    EXPECT_EQ(v->getCenter(), vlPoint3f(1 + 9.0f, 1 + 10.0f, 1.0f));
}

TEST(Volume, ClearSetsEveryByteAndDirty)
{
    auto v = floatVolume(3, 3, 3);
    v->setVoxel(vlPoint3ui(1, 1, 1), 4.0f);
    // Dirty is reset first so the check below shows clear() itself sets it.
    v->setDirty(false);
    EXPECT_TRUE(v->clear(0));
    EXPECT_TRUE(v->isDirty());
    EXPECT_FLOAT_EQ(total(v.get()), 0.0f);
}
