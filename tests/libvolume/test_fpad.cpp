/*
 * Tests the fpad functions that reshape and resample volumes: padding or trimming by margins,
 * cropping to a size or a world box, projecting one grid onto another, resampling to a new voxel
 * size, the widest distance between positive voxels and two small helpers. Most volumes are built
 * from tag, whose distinct values show where each source voxel lands and leave 0 for padding.
 * Margins are uint16 values, so 65535 and 65534 act as trims of one and two voxels per side.
 * Several tests pin the inputs that return nullptr. When its last argument is true, padVolume
 * consumes its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "fpad.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

// Distinct non-zero value per voxel.
float tag(int x, int y, int z)
{
    // For x, y and z below 100 the values are distinct and at least 1.
    return 1.0f + x + 100.0f * y + 10000.0f * z;
}

double total(vlVolume* v)
{
    // Sums in double over linear indices, so a test can check that content is neither lost nor
    // duplicated.
    double s = 0.0;
    for (int i = 0; i < int(v->voxelCount()); ++i)
        s += v->getVoxelSpecial(i);
    return s;
}

} // namespace

TEST(PadVolume, MarginOnBothSides)
{
    VolPtr v = floatVolume(10, 12, 14, tag, vlUnit(1.5f, 2, 3));
    v->position = vlPoint3f(1, 2, 3);
    // A margin of 1 adds two voxels per axis, taking 10x12x14 to 12x14x16. The origin moves back
    // by one voxel per axis: (1 - 1.5, 2 - 2, 3 - 3) = (-0.5, 0, 0).
    VolPtr p(FOPS::padVolume(v.get(), vlDim(1, 1, 1), false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dim(), vlDim(12, 14, 16));
    EXPECT_EQ(p->position, vlPoint3f(-0.5f, 0, 0));
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inner = x >= 1 && x <= 10 && y >= 1 && y <= 12 && z >= 1 && z <= 14;
                ASSERT_EQ(at(p.get(), x, y, z), inner ? tag(x - 1, y - 1, z - 1) : 0.0f) << x << " " << y << " " << z;
            }
}

TEST(PadVolume, OneAxisOnly)
{
    VolPtr v = floatVolume(3, 2, 2, tag, vlUnit(0.5f, 1, 1));
    // A margin of 2 on x only gives 3 + 2*2 = 7 voxels, and the origin moves 2 * 0.5 = 1 back. y
    // and z are copied as they are.
    VolPtr p(FOPS::padVolume(v.get(), vlDim(2, 0, 0), false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dim(), vlDim(7, 2, 2));
    EXPECT_EQ(p->position, vlPoint3f(-1, 0, 0));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(at(p.get(), x, y, z), x >= 2 && x < 5 ? tag(x - 2, y, z) : 0.0f);
}

TEST(PadVolume, MarginZeroCopies)
{
    VolPtr v = floatVolume(3, 4, 5, tag);
    v->position = vlPoint3f(7, 8, 9);
    // A margin of 0 gives a copy with the same size, origin and values.
    VolPtr p(FOPS::padVolume(v.get(), vlDim(0, 0, 0), false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dim(), v->dim());
    EXPECT_EQ(p->position, v->position);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(p->getVoxelSpecial(i), v->getVoxelSpecial(i));
}

TEST(PadVolume, Margin65535StripsOneVoxelPerSide)
{
    VolPtr v = floatVolume(12, 12, 12, tag);
    // 65535 acts as -1 in the size, giving 12 - 2 = 10 per axis, with the content shifted by one.
    // The origin, however, moves by 65535 * 1.
    VolPtr t(FOPS::padVolume(v.get(), vlDim(65535, 65535, 65535), false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->dim(), vlDim(10, 10, 10));
    EXPECT_EQ(t->position, vlPoint3f(-65535.0f, -65535.0f, -65535.0f));
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(at(t.get(), x, y, z), tag(x + 1, y + 1, z + 1));
}

TEST(PadVolume, PadThenTrimRoundTrip)
{
    VolPtr v = floatVolume(4, 3, 5, tag);
    // The first call keeps v. The two later calls pass true and consume the volume they are given,
    // so only the last result needs an owner.
    vlVolume* p = FOPS::padVolume(v.get(), vlDim(1, 1, 1), false);
    // Two voxels per side off one axis (65534), one per side off the others.
    p = FOPS::padVolume(p, vlDim(0, 0, 1), true);
    // The sizes go from 4x3x5 to 6x5x7, then z grows to 9 with margin 1. Then 65535 trims one
    // voxel per side and 65534 trims two: 6 - 2, 5 - 2 and 9 - 4 give back 4x3x5.
    p = FOPS::padVolume(p, vlDim(65535, 65535, 65534), true);
    VolPtr back(p);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->dim(), v->dim());
    for (int i = 0; i < int(v->voxelCount()); ++i)
        EXPECT_EQ(back->getVoxelSpecial(i), v->getVoxelSpecial(i));
}

TEST(PadVolume, MarginsThatLeaveNoAxisAreRefused)
{
    VolPtr one = floatVolume(1, 5, 5, tag);
    // A one-voxel axis cannot lose two voxels, and a 0-wide axis cannot lose any. Adding 32767 per
    // side to 5 would give 65539, beyond 65535.
    EXPECT_EQ(FOPS::padVolume(one.get(), vlDim(65535, 0, 0), false), nullptr);
    VolPtr empty = floatVolume(0, 5, 5, tag);
    EXPECT_EQ(FOPS::padVolume(empty.get(), vlDim(65535, 65535, 65535), false), nullptr);
    // A sum past 65535 would wrap into an unrelated size.
    EXPECT_EQ(FOPS::padVolume(one.get(), vlDim(0, 32767, 0), false), nullptr);
    // The form with the extra 0 argument also refuses a trim of an empty axis.
    EXPECT_EQ(FOPS::padVolume(empty.get(), vlDim(65535, 0, 0), 0, false), nullptr);
    // Asked to, the refusal still consumes the input (the sanitizer run checks nothing leaks).
    EXPECT_EQ(FOPS::padVolume(floatVolume(1, 1, 1, tag).release(), vlDim(65535, 65535, 65535), true), nullptr);
    // Two voxels trimmed to none is still a volume.
    VolPtr two = floatVolume(2, 3, 3, tag);
    // A trim may leave an axis of length 0; only a negative size is refused.
    VolPtr none(FOPS::padVolume(two.get(), vlDim(65535, 0, 0), false));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->dim(), vlDim(0, 3, 3));
}

TEST(PadVolume, HighEndForm)
{
    VolPtr v = floatVolume(5, 8, 5, tag);
    v->position = vlPoint3f(1, 1, 1);
    // The form with the extra 0 argument grows only the high end: 5 + 1 along x and z. The origin
    // is unchanged and the content stays at the low indices.
    VolPtr p(FOPS::padVolume(v.get(), vlDim(1, 0, 1), 0, false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dim(), vlDim(6, 8, 6));
    EXPECT_EQ(p->position, vlPoint3f(1, 1, 1));
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(at(p.get(), x, y, z), x < 5 && z < 5 ? tag(x, y, z) : 0.0f);
    // Here 65535 trims one voxel from the high end, 5 - 1 = 4, and voxel (3, 7, 4) keeps its
    // value.
    VolPtr t(FOPS::padVolume(v.get(), vlDim(65535, 0, 0), 0, false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->dim(), vlDim(4, 8, 5));
    EXPECT_EQ(at(t.get(), 3, 7, 4), tag(3, 7, 4));
}

TEST(PadVolume, OtherTypesAreNotCopied)
{
    vlVolume ints(vlDim(3, 3, 3), SignedInt32, vlUnit(1, 1, 1));
    ints.setVoxel<int>(vlPoint3ui(1, 1, 1), 5);
    // Padding keeps the SignedInt32 type but does not copy the voxels: the 5 that would land at
    // (2, 2, 2) reads 0.
    VolPtr p(FOPS::padVolume(&ints, vlDim(1, 1, 1), false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dataType(), SignedInt32);
    int value = -1;
    p->getVoxel<int>(vlPoint3ui(2, 2, 2), value);
    EXPECT_EQ(value, 0);
}

TEST(Resize, CentredCropOrExtension)
{
    struct Case {
        int dim, size, offset;
    } cases[] = {{5, 8, -1}, {8, 5, 1}, {6, 6, 0}, {4, 9, -2}};
    for (const Case& c : cases) {
        VolPtr v = floatVolume(c.dim, 2, 1, [](int x, int y, int) { return 1.0f + x + 10.0f * y; }, vlUnit(0.5f, 1, 1));
        // The result stays centred by skipping offset source voxels at the low end; a negative
        // offset means zero fill. (dim - size) / 2 rounded toward zero fits each case, e.g. (4 -
        // 9) / 2 = -2. The origin moves by offset voxels of 0.5.
        VolPtr r(FOPS::resize(v.get(), vlDim(c.size, 2, 1), false));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->dim(), vlDim(c.size, 2, 1));
        EXPECT_EQ(r->position.x(), 0.5f * c.offset);
        for (int i = 0; i < c.size; ++i) {
            const int src = i + c.offset;
            EXPECT_EQ(at(r.get(), i, 1, 0), src >= 0 && src < c.dim ? 11.0f + src : 0.0f) << c.dim << "->" << c.size;
        }
    }
}

TEST(Resize, WorldBoxProjectsTheContent)
{
    VolPtr v = floatVolume(6, 6, 6, [](int x, int y, int z) { return x == 3 && y == 3 && z == 3 ? 5.0f : 0.0f; });
    // The world box from (1,1,1) to (5.5,5.5,5.5) becomes a 5-voxel cube at origin (1,1,1). Source
    // voxel 3 lands at index 2, and the total of 5 is kept.
    VolPtr r(FOPS::resize(v.get(), vlPoint3f(1, 1, 1), vlPoint3f(5.5f, 5.5f, 5.5f), false));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dim(), vlDim(5, 5, 5));
    EXPECT_EQ(r->position, vlPoint3f(1, 1, 1));
    EXPECT_EQ(at(r.get(), 2, 2, 2), 5.0f);
    EXPECT_EQ(total(r.get()), 5.0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A box whose low corner lies above its high corner, a NaN corner or a far corner of 1e9 is
    // refused with nullptr. A box of zero width on x still gives a volume, 0 by 2 by 2.
    EXPECT_EQ(FOPS::resize(v.get(), vlPoint3f(5, 1, 1), vlPoint3f(1, 5, 5), false), nullptr);
    EXPECT_EQ(FOPS::resize(v.get(), vlPoint3f(0, 0, 0), vlPoint3f(nan, 5, 5), false), nullptr);
    EXPECT_EQ(FOPS::resize(v.get(), vlPoint3f(0, 0, 0), vlPoint3f(1e9f, 5, 5), false), nullptr);
    VolPtr flat(FOPS::resize(v.get(), vlPoint3f(2, 2, 2), vlPoint3f(2, 4, 4), false));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->dim(), vlDim(0, 2, 2));
}

TEST(ProjectVolume, HalfVoxelShiftSpreadsOverEightVoxels)
{
    VolPtr orig = floatVolume(5, 5, 5, [](int x, int y, int z) { return x == 2 && y == 2 && z == 2 ? 8.0f : 0.0f; });
    VolPtr dest = floatVolume(5, 5, 5, [](int, int, int) { return 3.0f; });
    dest->position = vlPoint3f(0.5f, 0.5f, 0.5f);
    // The destination voxels lie half a voxel off the source grid. The 8 at (2,2,2) therefore
    // spreads with weight 1/8 over destination voxels 1..2 on each axis. Every other destination
    // voxel, filled with 3 beforehand, reads 0, so the projection overwrites rather than adds.
    FOPS::projectVolume(orig.get(), dest.get());
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool corner = x >= 1 && x <= 2 && y >= 1 && y <= 2 && z >= 1 && z <= 2;
                EXPECT_EQ(at(dest.get(), x, y, z), corner ? 1.0f : 0.0f);
            }
}

TEST(InterpolateMap, CoarserVoxelSamplesEveryOtherIndex)
{
    VolPtr v = floatVolume(10, 10, 7, [](int x, int y, int z) { return float(x + 20 * y + 400 * z); });
    v->position = vlPoint3f(-1, -2, -3);
    // The new size fits floor((n - 1) * old / new) + 1: (10 - 1) / 2 gives 4, plus 1 is 5, and (7
    // - 1) / 2 gives 3, plus 1 is 4. New voxel i samples old index 2i, and the origin is kept.
    VolPtr r(FOPS::interpolate_map(v.get(), vlUnit(2, 2, 2), false));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dim(), vlDim(5, 5, 4));
    EXPECT_EQ(r->units(), vlUnit(2, 2, 2));
    EXPECT_EQ(r->position, v->position);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                EXPECT_FLOAT_EQ(at(r.get(), i, j, k), float(2 * i + 40 * j + 800 * k));
}

TEST(InterpolateMap, FinerVoxelInterpolatesLinearly)
{
    VolPtr v = floatVolume(4, 2, 2, [](int x, int, int) { return float(3 * x); });
    // (4 - 1) / 0.5 + 1 = 7 samples. The halfway points are interpolated linearly: 0, 1.5, 3 and
    // so on.
    VolPtr r(FOPS::interpolate_map(v.get(), vlUnit(0.5f, 1, 1), false));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dim(), vlDim(7, 2, 2));
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(at(r.get(), i, 0, 0), 1.5f * i);
}

TEST(InterpolateMap, GaussianBlobKeepsCentreAndIntegral)
{
    const float cx = 20.3f, cy = 19.6f, cz = 21.0f, s = 3.0f;
    VolPtr v = floatVolume(41, 41, 41, [&](int x, int y, int z) {
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
        return std::exp(-d2 / (2 * s * s));
    });
    v->position = vlPoint3f(10, 20, 30);
    // 40 / 1.5 = 26.67, so there are 27 samples. The integral, scaled by voxel volume, must agree
    // within 1%, and the centre of mass within 0.05 world units.
    VolPtr r(FOPS::interpolate_map(v.get(), vlUnit(1.5f, 1.5f, 1.5f), false));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dim(), vlDim(27, 27, 27));
    // World integral and world centre of mass of both maps.
    const auto moments = [](vlVolume* m, double c[3]) {
        double sum = 0;
        c[0] = c[1] = c[2] = 0;
        const vlUnit u = m->units();
        for (int z = 0; z < m->dim().z(); ++z)
            for (int y = 0; y < m->dim().y(); ++y)
                for (int x = 0; x < m->dim().x(); ++x) {
                    const double w = at(m, x, y, z);
                    sum += w;
                    c[0] += w * (m->position.x() + x * u.x());
                    c[1] += w * (m->position.y() + y * u.y());
                    c[2] += w * (m->position.z() + z * u.z());
                }
        for (int a = 0; a < 3; ++a)
            c[a] /= sum;
        // Multiplying by the voxel volume makes the integrals of the two grids comparable.
        return sum * u.x() * u.y() * u.z();
    };
    double c0[3], c1[3];
    const double i0 = moments(v.get(), c0), i1 = moments(r.get(), c1);
    EXPECT_NEAR(i1 / i0, 1.0, 0.01);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(c1[a], c0[a], 0.05) << "axis " << a;
    EXPECT_NEAR(c0[0], 10 + cx, 1e-3);
}

TEST(InterpolateMap, RefusesUnusableVoxelSizes)
{
    VolPtr v = floatVolume(10, 10, 10, tag);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const vlUnit bad[] = {vlUnit(9.5f, 1, 1), vlUnit(0, 1, 1), vlUnit(1, -2, 1), vlUnit(1, 1, nan),
                          vlUnit(inf, 1, 1), vlUnit(1e-5f, 1, 1)};
    for (const vlUnit& u : bad) {
        // The input stays with the caller even when self is true.
        EXPECT_EQ(FOPS::interpolate_map(v.get(), u, true), nullptr);
        EXPECT_EQ(v->getVoxelSpecial(0), tag(0, 0, 0));
    }
    vlVolume noSize(vlDim(10, 10, 10), Float, vlUnit(0, 0, 0));
    // A source with zero voxel size is refused as well.
    EXPECT_EQ(FOPS::interpolate_map(&noSize, vlUnit(1, 1, 1), false), nullptr);
}

TEST(MaxWidth, LargestDistanceBetweenPositiveVoxels)
{
    VolPtr v = floatVolume(6, 6, 2, [](int x, int y, int z) { return (x == 0 && y == 0 && z == 0) || (x == 3 && y == 4 && z == 0) ? 1.0f : -1.0f; });
    // The only positive voxels are (0,0,0) and (3,4,0), which are 3-4-5 apart. A single positive
    // voxel gives 0, since the neighbouring zeros do not count as positive, and so does a volume
    // with none.
    EXPECT_EQ(FOPS::maxWidth(v.get()), 5.0f);
    VolPtr single = floatVolume(3, 3, 3, [](int x, int, int) { return x == 1 ? 0.0f : -1.0f; });
    single->setVoxelSpecial<float>(4, 2.0f);
    EXPECT_EQ(FOPS::maxWidth(single.get()), 0.0f);
    VolPtr none = floatVolume(3, 3, 3, [](int, int, int) { return 0.0f; });
    EXPECT_EQ(FOPS::maxWidth(none.get()), 0.0f);
}

TEST(PadHelpers, TranslateWrapsAndConversionScales)
{
    vlPoint3ui out;
    // translate adds component-wise in 16 bits: 1 + 65535 wraps to 0, 2 + 10 = 12 and 3 + 0 = 3.
    translate(vlPoint3ui(1, 2, 3), vlDim(65535, 10, 0), &out);
    EXPECT_EQ(out, vlPoint3ui(0, 12, 3));
    // Both results fit n * first / second: 3 * 2 / 1.5 = 4 and 7 * 1 / 2 = 3.5.
    EXPECT_EQ(conversion(3, 2.0f, 1.5f), 4.0f);
    EXPECT_EQ(conversion(7, 1.0f, 2.0f), 3.5f);
}
