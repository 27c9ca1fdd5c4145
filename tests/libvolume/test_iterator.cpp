/*
 * Checks the linear-layout voxel iterators and the trilinear interpolator on float volumes filled
 * by a known formula, mostly each voxel's own linear index x + nx*y + nx*ny*z, so a value read
 * names the voxel it came from. Walks in three axis orders are compared with a nested-loop
 * expectation, forward and back. Reads and writes at offsets show which moves fail on per-axis
 * bounds and which only on the linear index. Neighbourhood walks, invalid iterators and fractional
 * reads with and without an interpolator follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "vlipolator_trilinear.h"
#include "vlvoliter_linear.h"

namespace {

typedef vlVolIterConst<float, vlLayout::Linear> ConstIter;
typedef vlVolIter<float, vlLayout::Linear> Iter;
typedef std::vector<vlPoint3ui> Path;

// A float volume whose voxels hold their linear index.
std::unique_ptr<vlVolume> indexed(int nx, int ny, int nz)
{
    auto v = std::make_unique<vlVolume>(vlDim(nx, ny, nz), Float, vlUnit(1, 1, 1));
    // x is fastest, so voxel (x, y, z) holds x + nx*y + nx*ny*z; in 3x4x5, (1,2,3) holds 1 + 6 +
    // 36 = 43.
    for (int i = 0; i < nx * ny * nz; ++i)
        v->setVoxelSpecial<float>(i, float(i));
    return v;
}

// Records the start and then the position after each step that succeeds. The iterator stays on the
// last voxel reached, which lets a test walk back from there.
Path walk(ConstIter& it, bool (ConstIter::*step)())
{
    Path path{it.pos()};
    while ((it.*step)())
        path.push_back(it.pos());
    return path;
}

// Every voxel of an nx*ny*nz box in the order named by the fastest axis first.
Path expectedOrder(int nx, int ny, int nz, const std::string& order)
{
    Path path;
    const int n[3] = {nx, ny, nz};
    // Letters map to axes 0, 1, 2 by their distance from 'X', and the first letter is the
    // innermost loop. For "YZX", a = 1, b = 2, c = 0: y changes fastest, then z, and x only after
    // a full y-z plane.
    const int a = order[0] - 'X', b = order[1] - 'X', c = order[2] - 'X';
    for (int k = 0; k < n[c]; ++k)
        for (int j = 0; j < n[b]; ++j)
            for (int i = 0; i < n[a]; ++i) {
                int p[3];
                p[a] = i;
                p[b] = j;
                p[c] = k;
                path.push_back(vlPoint3ui(p[0], p[1], p[2]));
            }
    return path;
}

} // namespace

struct OrderCase {
    std::string name;
    bool (ConstIter::*next)();
    bool (ConstIter::*prev)();
};

class Traversal : public testing::TestWithParam<OrderCase> {};

TEST_P(Traversal, VisitsEveryVoxelOnceInOrderAndBack)
{
    auto v = indexed(3, 4, 5);
    ConstIter it(v.get());
    ASSERT_TRUE(it.isValid());
    const Path forward = walk(it, GetParam().next);
    EXPECT_EQ(forward, expectedOrder(3, 4, 5, GetParam().name));
    // In every order the walk ends on the voxel with all coordinates at their maximum.
    EXPECT_EQ(it.pos(), vlPoint3ui(2, 3, 4));
    // The matching prev method must revisit the same voxels in exact reverse and end on the
    // origin.
    Path backward = walk(it, GetParam().prev);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(it.pos(), vlPoint3ui(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Orders, Traversal,
                         testing::Values(OrderCase{"XYZ", &ConstIter::nextXYZ, &ConstIter::prevXYZ},
                                         OrderCase{"YZX", &ConstIter::nextYZX, &ConstIter::prevYZX},
                                         OrderCase{"ZXY", &ConstIter::nextZXY, &ConstIter::prevZXY}),
                         [](const testing::TestParamInfo<OrderCase>& i) { return i.param.name; });

TEST(Iterator, PositionAndValueAgree)
{
    auto v = indexed(3, 4, 5);
    ConstIter it(v.get());
    int n = 0;
    do {
        const vlPoint3ui p = it.pos();
        // next() follows the linear layout, so the n-th voxel visited has index n = x + 3y + 12z
        // and holds n.
        ASSERT_EQ(p.x() + 3 * p.y() + 12 * p.z(), n);
        ASSERT_EQ(it.get(), float(n));
        ++n;
    } while (it.next());
    EXPECT_EQ(n, 60);
    // Past the last voxel next() fails and end() reports it. The position stays on (2,3,4).
    EXPECT_TRUE(it.end());
    EXPECT_FALSE(it.next());
    EXPECT_EQ(it.pos(), vlPoint3ui(2, 3, 4));
}

TEST(Iterator, PrevStopsAtFirstVoxel)
{
    auto v = indexed(3, 2, 2);
    ConstIter it(v.get());
    EXPECT_FALSE(it.prev());
    ASSERT_TRUE(it.moveTo(vlPoint3ui(1, 0, 0)));
    EXPECT_TRUE(it.prev());
    EXPECT_EQ(it.pos(), vlPoint3ui(0, 0, 0));
    EXPECT_FALSE(it.moveTo(vlPoint3ui(3, 0, 0)));
    EXPECT_EQ(it.pos(), vlPoint3ui(0, 0, 0));
}

TEST(Iterator, AxisReadsTestOnlyTheLinearIndex)
{
    auto v = indexed(3, 2, 2);
    ConstIter it(v.get());
    // At (2,0,0) of a 3x2x2 volume, index 2, an x step of +1 reaches index 3 and is not flagged
    // outside. The full offset (1,0,0) checks each coordinate, is flagged and reads 0. The offset
    // (-1,1,1) reaches index 1+3+6 = 10 and clears the flag.
    ASSERT_TRUE(it.moveTo(vlPoint3ui(2, 0, 0)));
    EXPECT_EQ(it.getRelativeX(1), 3.0f); // voxel (0,1,0)
    EXPECT_FALSE(it.outside());
    EXPECT_EQ(it.getRelative(vlOffset(1, 0, 0)), 0.0f);
    EXPECT_TRUE(it.outside());
    EXPECT_EQ(it.getRelative(vlOffset(-1, 1, 1)), 10.0f);
    EXPECT_FALSE(it.outside());
    // From the first voxel an x step of -1 has index -1: it reads 0 and raises the flag, which
    // stays up until resetOutside.
    it.begin();
    EXPECT_EQ(it.getRelativeX(-1), 0.0f);
    EXPECT_TRUE(it.outside());
    it.resetOutside();
    EXPECT_FALSE(it.outside());
    EXPECT_EQ(it.getRelativeZ(1), 6.0f);
    EXPECT_EQ(it.getRelativeNBC(vlOffset(1, 1, 1)), 10.0f);
}

TEST(Iterator, WritesTestTheLinearIndex)
{
    auto v = indexed(3, 2, 2);
    Iter it(v.get());
    // (2,1,1) is index 11, the last voxel. x+1 gives 12 and z+1 gives 17, both past the array and
    // refused. (1,-1,0) gives 11 + 1 - 3 = 9, voxel (0,1,1).
    ASSERT_TRUE(it.moveTo(vlPoint3ui(2, 1, 1)));
    EXPECT_FALSE(it.setRelativeX(1, -1.0f));
    EXPECT_FALSE(it.setRelative(vlOffset(0, 0, 1), -1.0f));
    EXPECT_TRUE(it.setRelative(vlOffset(1, -1, 0), -5.0f)); // wraps into the next row: inside the array
    float value = 0.0f;
    v->getVoxel(vlPoint3ui(0, 1, 1), value);
    EXPECT_EQ(value, -5.0f);
    EXPECT_TRUE(it.set(-7.0f));
    v->getVoxel(vlPoint3ui(2, 1, 1), value);
    EXPECT_EQ(value, -7.0f);
    // Only indices 9 and 11 were written, so every other voxel must still hold its index.
    for (int i = 0; i < 12; ++i) {
        if (i != 9 && i != 11) {
            ASSERT_EQ(v->getVoxelSpecial(i), float(i));
        }
    }
}

TEST(Iterator, NeighbourWalkAtACorner)
{
    auto v = indexed(3, 3, 3);
    vlNeighborhood faces;
    // From the corner the negative offsets have indices -1, -3 and -9 and count as outside. The
    // positive ones read 1, 3 and 9, hence the sum 13.
    const int off[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto& o : off)
        ASSERT_TRUE(faces.add(vlOffset(o[0], o[1], o[2])));
    Iter it(v.get());
    it.setNeighborhood(faces);
    ASSERT_TRUE(it.firstNeighbor());
    int outside = 0, steps = 0;
    float sum = 0.0f;
    do {
        sum += it.getNeighbor();
        outside += it.outside();
        EXPECT_EQ(it.getNeighborId(), steps);
    } while (it.nextNeighbor() && ++steps);
    EXPECT_EQ(steps, 5);
    EXPECT_TRUE(it.endOfNeighborhood());
    EXPECT_EQ(outside, 3);
    EXPECT_EQ(sum, 1.0f + 3.0f + 9.0f);
    EXPECT_EQ(it.getNeighborOffset(), vlOffset(0, 0, -1));
    // Writes to the neighbours test the linear index: (0,0,-1) leaves the array.
    EXPECT_FALSE(it.setNeighbor(1.0f));
}

TEST(Iterator, EmptyNeighbourhood)
{
    auto v = indexed(2, 2, 2);
    Iter it(v.get());
    it.setNeighborhood(vlNeighborhood(3));
    EXPECT_TRUE(it.endOfNeighborhood());
    EXPECT_FALSE(it.firstNeighbor());
    EXPECT_FALSE(it.nextNeighbor());
    EXPECT_EQ(it.getNeighbor(), 0.0f);
    EXPECT_FALSE(it.setNeighbor(1.0f));
}

TEST(Iterator, NeighbourhoodRefusesOffsetOfOtherDimension)
{
    vlNeighborhood nb(3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(nb.add(vlOffset(1, 2, 3, 4)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vlNeighborhood :: ERROR : Setting offset of wrong dimension (should be 3 but is 4\n");
    EXPECT_TRUE(nb.getOffsets().empty());
}

TEST(Iterator, WrongTypeOrNoStoreIsInvalid)
{
    vlVolume ints(vlDim(2, 2, 2), SignedInt32, vlUnit(1, 1, 1));
    testing::internal::CaptureStderr();
    // Building a volume of unknown type writes to standard error. That text is captured and
    // dropped so it stays out of the checks below.
    vlVolume none(vlDim(2, 2, 2), UnknownDataType, vlUnit(1, 1, 1));
    testing::internal::GetCapturedStderr();
    // A float iterator on an int volume, or on one without storage, prints at construction, then
    // refuses moves and reads 0. An int iterator on the int volume is valid.
    for (vlVolume* v : {&ints, &none}) {
        testing::internal::CaptureStderr();
        ConstIter it(v);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR :: vlVolIterBaseConst<DataType> : Trying to call iterator with wrong datatype.\n");
        EXPECT_FALSE(it.isValid());
        EXPECT_FALSE(it.next());
        EXPECT_FALSE(it.moveTo(vlPoint3ui(0, 0, 0)));
        EXPECT_EQ(it.getValueAt(vlPoint3ui(0, 0, 0)), 0.0f);
        EXPECT_EQ(it.getRelativeX(0), 0.0f);
    }
    vlVolIterConst<int, vlLayout::Linear> intIt(&ints);
    EXPECT_TRUE(intIt.isValid());
}

TEST(Iterator, EmptyVolumeGivesInvalidIterator)
{
    vlVolume empty(vlDim(0, 3, 3), Float, vlUnit(1, 1, 1));
    ConstIter it(&empty);
    EXPECT_FALSE(it.isValid());
    EXPECT_FALSE(it.moveTo(vlPoint3ui(0, 0, 0)));
}

TEST(Iterator, FractionalReadsWithoutInterpolator)
{
    auto v = indexed(3, 3, 3);
    ConstIter it(v.get());
    // Without an interpolator only whole voxels can be read. x = 2.5, past the last index 2, gets
    // no message. The in-range x = 0.5 reports the missing interpolator.
    testing::internal::CaptureStderr();
    EXPECT_EQ(it.getValueAt(vlPoint3f(2.5f, 0, 0)), 0.0f); // beyond a limit: silent
    EXPECT_TRUE(it.outside());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(it.getValueAt(vlPoint3f(0.5f, 0, 0)), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : getValueAt(..) : No valid interpolator set. Use setInterpolation(...).\n");
    testing::internal::CaptureStderr();
    // A relative move before the first voxel is reported with its target and leaves the iterator
    // where it was.
    EXPECT_EQ(it.getRelative(vlPoint3f(-1.5f, 0, 0)), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : getRelative moving iterator outside the volume [ 65535 0 0 ]\n");
    EXPECT_EQ(it.pos(), vlPoint3ui(0, 0, 0));
    testing::internal::CaptureStderr();
    // An in-range move to (1.5, 1, 0) moves the iterator to voxel (1,1,0) before the read fails.
    // With an interpolator set, getRelative does not move it (see below).
    EXPECT_EQ(it.getRelative(vlPoint3f(1.5f, 1.0f, 0)), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : getRelative(..) : No valid interpolator set. Use setInterpolation(...).\n");
    EXPECT_EQ(it.pos(), vlPoint3ui(1, 1, 0)); // left at the target
}

namespace {
// Voxels hold their x index.
std::unique_ptr<vlVolume> rampX(int n)
{
    auto v = std::make_unique<vlVolume>(vlDim(n, n, n), Float, vlUnit(1, 1, 1));
    for (int i = 0; i < n * n * n; ++i)
        v->setVoxelSpecial<float>(i, float(i % n));
    return v;
}
} // namespace

TEST(TrilinearInterpolator, Identity)
{
    vlInterpolatorTriLinear<float, vlLayout::Linear> ip;
    EXPECT_STREQ(ip.name(), "TriLinear");
    EXPECT_EQ(ip.type(), 2);
    EXPECT_EQ(ip.layout(), vlLayout::Linear);
}

TEST(TrilinearInterpolator, ReadsAtPositionsAndOffsets)
{
    auto v = rampX(4);
    vlInterpolatorTriLinear<float, vlLayout::Linear> ip;
    ConstIter it(v.get());
    it.setInterpolation(&ip);
    // getValueAt takes positions in the whole volume, not offsets from the iterator: (1.25,0,0)
    // reads 1.25 with the iterator at (2,1,3). The reads do not move it.
    ASSERT_TRUE(it.moveTo(vlPoint3ui(2, 1, 3)));
    EXPECT_FLOAT_EQ(it.getValueAt(vlPoint3f(1.25f, 0, 0)), 1.25f);
    EXPECT_FLOAT_EQ(it.getValueAt(vlPoint3f(1.0f, 2.0f, 1.0f)), 1.0f);
    EXPECT_FLOAT_EQ(it.getValueAt(vlPoint3f(0.75f, 1.5f, 2.5f)), 0.75f);
    EXPECT_EQ(it.pos(), vlPoint3ui(2, 1, 3));
    ASSERT_TRUE(it.moveTo(vlPoint3ui(2, 0, 0)));
    // These are offsets from x = 2: -0.25 gives 1.75, +0.5 gives 2.5 and -1.25 gives 0.75, and
    // none moves the iterator.
    EXPECT_FLOAT_EQ(ip.getValueAtOffset(it, vlPoint3f(-0.25f, 0, 0), true), 1.75f);
    EXPECT_FLOAT_EQ(ip.getValueAtOffset(it, vlPoint3f(0.5f, 0, 0), true), 2.5f);
    EXPECT_EQ(it.pos(), vlPoint3ui(2, 0, 0));
    EXPECT_FLOAT_EQ(it.getRelative(vlPoint3f(-1.25f, 0.5f, 0)), 0.75f);
    EXPECT_EQ(it.pos(), vlPoint3ui(2, 0, 0));
}

TEST(TrilinearInterpolator, MixesAllThreeAxes)
{
    auto v = std::make_unique<vlVolume>(vlDim(3, 3, 3), Float, vlUnit(1, 1, 1));
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                v->setVoxel(vlPoint3ui(x, y, z), float(x + 10 * y + 100 * z));
    vlInterpolatorTriLinear<float, vlLayout::Linear> ip;
    ConstIter it(v.get());
    it.setInterpolation(&ip);
    // A linear function is reproduced exactly inside the box.
    EXPECT_FLOAT_EQ(it.getValueAt(vlPoint3f(0.5f, 1.25f, 0.75f)), 0.5f + 12.5f + 75.0f);
    ASSERT_TRUE(it.moveTo(vlPoint3ui(1, 1, 1)));
    // From (1,1,1) the offset lands at (0.5, 1.25, 0.25), so z contributes 25 instead of 75.
    EXPECT_FLOAT_EQ(it.getRelative(vlPoint3f(-0.5f, 0.25f, -0.75f)), 0.5f + 12.5f + 25.0f);
}
