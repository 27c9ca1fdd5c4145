/*
 * Unit tests for the FOPS mask and volume operations: the in-mask test, voxel counting, mask
 * creation, cube filling, gap filling along lines, inversion, erosion/dilation/closing, flood
 * fill, and labelling of connected regions. Each test builds small float volumes with the testutil
 * helpers, runs one FOPS call and reads voxels back with at, countValue or getVoxelSpecial. The
 * local helpers build test shapes, read and write a single z line, and wrap FOPS::regions so its
 * size list is copied into a vector and released with std::free. NaN voxels, negative or huge
 * parameters and off-volume coordinates are used to pin down edge behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fmask.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

// Comparisons with NaN are always false, so a NaN voxel or parameter shows how each operation
// treats a value that matches no cutoff.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Builds a shape function that is 1 inside the inclusive cube lo..hi on all three axes and 0
// elsewhere; box(2, 6) gives 5 * 5 * 5 = 125 ones.
std::function<float(int, int, int)> box(int lo, int hi)
{
    return [=](int x, int y, int z) {
        return x >= lo && x <= hi && y >= lo && y <= hi && z >= lo && z <= hi ? 1.0f : 0.0f;
    };
}

// Reads the whole z column at (x, y) in increasing z, so results from a 1 x 1 x N volume compare
// directly with a std::vector.
std::vector<float> zLine(const vlVolume* v, int x, int y)
{
    std::vector<float> line;
    for (int z = 0; z < v->dim().z(); ++z)
        line.push_back(at(v, x, y, z));
    return line;
}

// Only the z axis has more than one voxel, so fill_mask has no gap to close along x or y and
// changes only the z line.
VolPtr zLineVolume(const std::vector<float>& line)
{
    VolPtr v = floatVolume(1, 1, int(line.size()));
    for (size_t z = 0; z < line.size(); ++z)
        set(v.get(), 0, 0, int(z), line[z]);
    return v;
}

struct Regions {
    VolPtr labels;
    std::vector<int> sizes;
};

Regions findRegions(vlVolume* vol, float cutoff, int minVoxels, bool erase, int connectivity)
{
    // list starts as nullptr and count as -1, so a call that left the outputs unwritten would be
    // easy to spot.
    int* list = nullptr;
    int count = -1;
    Regions r;
    r.labels.reset(FOPS::regions(vol, cutoff, &list, &count, minVoxels, erase, connectivity));
    r.sizes.assign(list, list + count);
    std::free(list);
    return r;
}

} // namespace

// Only voxels that are exactly 1.0 and inside the 4 x 3 x 2 bounds count. 0.999, 0.5 and 2.0 are
// rejected, and every coordinate that is -1 or equal to the dimension is rejected.
TEST(InMask, OnlyExactOnesInsideTheBox)
{
    VolPtr mask = floatVolume(4, 3, 2);
    set(mask.get(), 1, 1, 1, 1.0f);
    set(mask.get(), 2, 1, 1, 0.999f);
    set(mask.get(), 3, 1, 1, 0.5f);
    set(mask.get(), 0, 2, 1, 2.0f);
    set(mask.get(), 0, 0, 0, 1.0f);
    struct Case {
        int x, y, z;
        bool in;
    };
    for (const Case& c : {Case{1, 1, 1, true}, Case{0, 0, 0, true}, Case{2, 1, 1, false}, Case{3, 1, 1, false},
                          Case{0, 2, 1, false}, Case{-1, 0, 0, false}, Case{0, -1, 0, false}, Case{0, 0, -1, false},
                          Case{4, 0, 0, false}, Case{0, 3, 0, false}, Case{0, 0, 2, false}})
        EXPECT_EQ(FOPS::inMask(mask.get(), vlPoint3i(c.x, c.y, c.z)), c.in) << c.x << " " << c.y << " " << c.z;
}

// A Double volume is never inside, even where its voxel holds 1.0. The voxel getter reports the
// unsupported type on stderr, which is captured and checked.
TEST(InMask, OtherTypeIsNeverInside)
{
    VolPtr mask(new vlVolume(vlDim(2, 2, 2), Double, vlUnit(1, 1, 1)));
    static_cast<double*>(mask->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)))[0] = 1.0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FOPS::inMask(mask.get(), vlPoint3i(0, 0, 0)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid datatype in getVoxel"), std::string::npos);
}

// The set voxel (2, 3, 4) is the last of the 3 * 4 * 5 = 60, so a count of 1 shows the scan
// reaches the final index.
TEST(CountPoints, CountsAtOrAboveCutoffToTheLastVoxel)
{
    VolPtr mask = floatVolume(3, 4, 5);
    set(mask.get(), 2, 3, 4, 1.0f);
    EXPECT_EQ(FOPS::count_points(mask.get(), 0.5f), 1);
    set(mask.get(), 0, 0, 0, 0.5f);
    set(mask.get(), 1, 0, 0, notANumber);
    set(mask.get(), 2, 0, 0, 0.49f);
    // 1.0 and 0.5 count (at or above 0.5). 0.49 does not, and neither does NaN.
    EXPECT_EQ(FOPS::count_points(mask.get(), 0.5f), 2);
    // With cutoff -1 every voxel counts except the NaN one: 60 - 1 = 59.
    EXPECT_EQ(FOPS::count_points(mask.get(), -1.0f), 59);
}

TEST(CreateMask, OnesAtOrAboveCutoffWithTheGeometryOfTheMap)
{
    // The linear index, with x fastest, is i = x + 3y + 6z, so voxel i holds i - 4 and the mask is
    // 1 where i - 4 >= 2, that is i >= 6. The NaN at (2, 1, 1) sits at i = 11 and gives 0.
    VolPtr vol = floatVolume(
        3, 2, 2, [](int x, int y, int z) { return float(x + 3 * y + 6 * z) - 4.0f; }, vlUnit(0.5f, 2, 3));
    set(vol.get(), 2, 1, 1, notANumber);
    vol->position = vlPoint3f(1, -2, 3);
    VolPtr mask(FOPS::createMask(vol.get(), 2.0f));
    EXPECT_EQ(mask->dim(), vol->dim());
    EXPECT_EQ(mask->position, vol->position);
    EXPECT_EQ(mask->units(), vol->units());
    EXPECT_EQ(mask->dataType(), Float);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(mask->getVoxelSpecial(i), i - 4 >= 2 && i != 11 ? 1.0f : 0.0f) << i;
}

// A cube is filled around the floored centre, and sampling sets its half-width.
TEST(FillCenter, CubeAroundTheCentre)
{
    struct Case {
        float cx, cy, cz, sampling;
        int lo[3], hi[3]; // the filled box
    };
    // With centre (3.7, 2.2, 4.0) the floored voxel is (3, 2, 4). Sampling 1.0, 0.3, -5 or NaN
    // fills just that voxel, while 1.2 gives half-width 1. In the 2.5 and 3.0 cases the half-width
    // is 2, clipped at the edges, e.g. 6.9 floors to 6 and spans z 4..7 rather than 4..8. 1e9
    // covers the whole 8^3 volume.
    const Case cases[] = {
        {3.7f, 2.2f, 4.0f, 1.0f, {3, 2, 4}, {3, 2, 4}},
        {3.7f, 2.2f, 4.0f, 0.3f, {3, 2, 4}, {3, 2, 4}},
        {3.7f, 2.2f, 4.0f, -5.0f, {3, 2, 4}, {3, 2, 4}},
        {3.7f, 2.2f, 4.0f, notANumber, {3, 2, 4}, {3, 2, 4}},
        {3.7f, 2.2f, 4.0f, 1.2f, {2, 1, 3}, {4, 3, 5}},
        {0.5f, 0.5f, 0.5f, 2.5f, {0, 0, 0}, {2, 2, 2}},
        {7.5f, 3.0f, 6.9f, 3.0f, {5, 1, 4}, {7, 5, 7}},
        {4.0f, 4.0f, 4.0f, 1e9f, {0, 0, 0}, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        VolPtr mask = floatVolume(8, 8, 8);
        FOPS::fillcenter_onmask(mask.get(), c.cx, c.cy, c.cz, c.sampling);
        // The expected count is the product of the clipped extents on the three axes, e.g. 3 * 5 *
        // 4 = 60 for the 3.0 case.
        int expected = 1;
        for (int a = 0; a < 3; ++a)
            expected *= c.hi[a] - c.lo[a] + 1;
        EXPECT_EQ(countValue(mask.get(), 1.0f), expected) << c.cx << " " << c.sampling;
        EXPECT_EQ(at(mask.get(), c.lo[0], c.lo[1], c.lo[2]), 1.0f) << c.cx << " " << c.sampling;
        EXPECT_EQ(at(mask.get(), c.hi[0], c.hi[1], c.hi[2]), 1.0f) << c.cx << " " << c.sampling;
    }
}

// With sampling 1.0 the cube is the single floored voxel, so a centre that is off the mask, NaN or
// 1e30 must set nothing, and so must a centre whose coordinate could wrap in a narrow integer
// conversion.
TEST(FillCenter, CentresOffTheMaskSetNothing)
{
    // -65534.5 floors to -65535, which a plain 16-bit conversion turns into 1.
    const float centres[][3] = {{-65534.5f, 2.5f, 2.5f}, {notANumber, 2.0f, 2.0f}, {2.0f, 2.0f, 1e30f}, {-1.0f, 2.0f, 2.0f},
                                {8.0f, 2.0f, 2.0f}, {65537.5f, 2.0f, 2.0f}};
    for (const auto& c : centres) {
        VolPtr mask = floatVolume(8, 8, 8);
        FOPS::fillcenter_onmask(mask.get(), c[0], c[1], c[2], 1.0f);
        EXPECT_EQ(countValue(mask.get(), 1.0f), 0) << c[0] << " " << c[1] << " " << c[2];
    }
    // A cube reaching over the edge keeps its part on the mask; nothing is cleared.
    VolPtr mask = floatVolume(8, 8, 8);
    set(mask.get(), 7, 7, 7, 1.0f);
    // The centre floors to (-1, 2, 2) and sampling 2.0 gives half-width 1. Only the x = 0 slice
    // with y, z in 1..3 lands on the mask: 9 voxels, plus the earlier 1 at (7, 7, 7).
    FOPS::fillcenter_onmask(mask.get(), -1.0f, 2.5f, 2.5f, 2.0f);
    EXPECT_EQ(countValue(mask.get(), 1.0f), 1 + 9);
    EXPECT_EQ(at(mask.get(), 0, 3, 3), 1.0f);
}

TEST(FillMask, ClosesGapsAlongZ)
{
    struct Case {
        int fill;
        std::vector<float> before, after;
    };
    // In these cases a gap of up to fill voxels between nonzero voxels becomes 1.0. A 3-voxel gap
    // with fill 2 stays open, and fill 0 or -1 changes nothing. The start voxel and end voxels
    // other than 1.0 keep their values, as the 3 and 2 cases show.
    const Case cases[] = {
        {2, {1, 0, 0, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0}},
        {2, {1, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0}},
        {2, {1, 5, 0, 3, 0, 0, 0, 0}, {1, 1, 1, 3, 0, 0, 0, 0}},
        {2, {1, 0, 2, 0, 0, 0, 0, 0}, {1, 1, 2, 0, 0, 0, 0, 0}},
        {2, {1, 4, 4, 0, 0, 0, 0, 0}, {1, 4, 4, 0, 0, 0, 0, 0}},
        // Filled voxels start windows of their own.
        {2, {1, 0, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 0}},
        // The last start is dim - fill - 3: the final 1.0 is beyond every window.
        {2, {0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 0, 0, 1, 0, 0, 1}},
        {0, {1, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0, 0}},
        {1, {1, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}},
        {-1, {1, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0, 0}},
        // Lines shorter than fill + 3 have no start at all.
        {2, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {2, {1, 0, 1, 0, 0}, {1, 1, 1, 0, 0}},
        {60000, {1, 0, 1, 0, 0}, {1, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        VolPtr v = zLineVolume(c.before);
        FOPS::fill_mask(v.get(), c.fill);
        EXPECT_EQ(zLine(v.get(), 0, 0), c.after) << "fill " << c.fill << ", line " << testing::PrintToString(c.before);
    }
}

// Only row y = 1 has a gap along x, and only column x = 1 has gaps along y.
TEST(FillMask, AlongXButNotAlongY)
{
    VolPtr v = floatVolume(8, 8, 1);
    for (int t : {0, 3}) {
        set(v.get(), t, 1, 0, 1.0f); // x line with a gap
        set(v.get(), 1, t, 0, 1.0f); // y line with a gap (its voxel 1 of row 1 is shared)
    }
    FOPS::fill_mask(v.get(), 2);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(at(v.get(), x, 1, 0), 1.0f) << x;
    EXPECT_EQ(at(v.get(), 1, 2, 0), 0.0f);
    // Row 1 becomes 1 for x 0..3, and column 1 gains nothing beyond its ends and the shared (1,
    // 1). That gives 4 + 2 = 6 ones, with (1, 2) still 0.
    EXPECT_EQ(countValue(v.get(), 1.0f), 6);
}

// Each voxel becomes 1 - v with no clamping, so -2 becomes 3.
TEST(Invert, OneMinusValue)
{
    VolPtr v = floatVolume(4, 1, 1, [](int x, int, int) { return std::vector<float>{0, 1, 0.25f, -2}[x]; });
    FOPS::invert(v.get());
    EXPECT_EQ(at(v.get(), 0, 0, 0), 1.0f);
    EXPECT_EQ(at(v.get(), 1, 0, 0), 0.0f);
    EXPECT_EQ(at(v.get(), 2, 0, 0), 0.75f);
    EXPECT_EQ(at(v.get(), 3, 0, 0), 3.0f);
}

TEST(MaskMorphology, ErodeDilateAndClose)
{
    VolPtr block = floatVolume(9, 9, 9, box(2, 6));
    // Eroding by 1 strips one layer from the 5-cube 2..6, leaving exactly the 3-cube 3..5 across
    // all 9^3 = 729 voxels.
    FOPS::eatMask(block.get(), 1);
    VolPtr inner = floatVolume(9, 9, 9, box(3, 5));
    for (int i = 0; i < 729; ++i)
        ASSERT_EQ(block->getVoxelSpecial(i), inner->getVoxelSpecial(i)) << i;

    VolPtr dot = floatVolume(5, 5, 5, box(2, 2));
    // Dilating a single voxel by 2 yields the octahedron of Manhattan distance <= 2, so each step
    // grows only across faces.
    FOPS::dilateMask(dot.get(), 2);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(at(dot.get(), x, y, z), std::abs(x - 2) + std::abs(y - 2) + std::abs(z - 2) <= 2 ? 1.0f : 0.0f);

    // A closing fills the hole in the middle of a block and adds nothing around it.
    VolPtr holed = floatVolume(7, 7, 7, box(2, 4));
    set(holed.get(), 3, 3, 3, 0.0f);
    set(holed.get(), 0, 0, 0, 0.4f); // below the 0.5 the boundary search thresholds at
    // Closing by 1 fills the hole at (3, 3, 3) and leaves the block's outline unchanged. The 0.4
    // corner voxel ends as 0, since the expected volume has 0 there.
    FOPS::beatMask(holed.get(), 1);
    VolPtr full = floatVolume(7, 7, 7, box(2, 4));
    for (int i = 0; i < 343; ++i)
        ASSERT_EQ(holed->getVoxelSpecial(i), full->getVoxelSpecial(i)) << i;
}

TEST(Flood, ConnectivityDecidesWhichNeighboursJoin)
{
    struct Case {
        int dx, dy, dz;
        int size[3]; // for connectivity 0, 1, 2
    };
    // In each case the seed and one neighbour at the offset form the region. Connectivity 0 joins
    // face neighbours only. Connectivity 1 also joins the xy and yz diagonals tested, and
    // connectivity 2 also joins the body diagonals. The xz diagonals (1, 0, 1) and (-1, 0, 1) join
    // under none of them.
    const Case cases[] = {
        {1, 0, 0, {2, 2, 2}},   {0, 0, -1, {2, 2, 2}},  {-1, 1, 0, {1, 2, 2}}, {0, -1, 1, {1, 2, 2}},
        {1, 1, 1, {1, 1, 2}},   {-1, -1, -1, {1, 1, 2}}, {1, 0, 1, {1, 1, 1}}, {-1, 0, 1, {1, 1, 1}},
    };
    for (const Case& c : cases)
        for (int conn = -1; conn <= 3; ++conn) {
            VolPtr vol = floatVolume(3, 3, 3);
            set(vol.get(), 1, 1, 1, 1.0f);
            set(vol.get(), 1 + c.dx, 1 + c.dy, 1 + c.dz, 1.0f);
            VolPtr mask = floatVolume(3, 3, 3);
            // Connectivity -1 behaves like 0 and 3 like 2, so the expected size is looked up at
            // conn clamped to 0..2.
            const int expected = c.size[std::min(std::max(conn, 0), 2)];
            EXPECT_EQ(FOPS::flood(vol.get(), mask.get(), vlPoint3ui(1, 1, 1), 7, 0.5f, 0, false, conn), expected)
                << c.dx << " " << c.dy << " " << c.dz << " connectivity " << conn;
            EXPECT_EQ(countValue(mask.get(), 7.0f), expected);
        }
}

TEST(Flood, StaysInsideTheVolumeFromCornersAndEdges)
{
    // Every voxel at the cutoff, the cutoff below zero: only the volume's 60 voxels join.
    VolPtr vol = floatVolume(5, 4, 3, [](int, int, int) { return -1.0f; });
    for (int conn : {0, 1, 2}) {
        VolPtr mask = floatVolume(5, 4, 3);
        // The seed is the far corner (4, 3, 2). Every voxel equals the cutoff -1 and joins, and
        // the result stays at 5 * 4 * 3 = 60, so no neighbour outside the volume is visited.
        EXPECT_EQ(FOPS::flood(vol.get(), mask.get(), vlPoint3ui(4, 3, 2), 1, -1.0f, 0, true, conn), 60) << conn;
        EXPECT_EQ(countValue(mask.get(), 1.0f), 60);
    }
}

TEST(Flood, EraseMarksSmallRegions)
{
    VolPtr vol = floatVolume(6, 6, 6, box(1, 2)); // 8 voxels
    for (int minVoxels : {8, 9}) {
        VolPtr mask = floatVolume(6, 6, 6);
        EXPECT_EQ(FOPS::flood(vol.get(), mask.get(), vlPoint3ui(2, 2, 2), 3, 0.5f, minVoxels, true, 0), 8);
        // With erase on, a region of 8 keeps label 3 when minVoxels is 8. With minVoxels 9 its
        // voxels are marked -1 instead. The return value is 8 either way.
        EXPECT_EQ(countValue(mask.get(), minVoxels > 8 ? -1.0f : 3.0f), 8) << minVoxels;
    }
    VolPtr mask = floatVolume(6, 6, 6);
    // Without erase, minVoxels 100 has no effect and the region keeps label 3.
    EXPECT_EQ(FOPS::flood(vol.get(), mask.get(), vlPoint3ui(1, 1, 1), 3, 0.5f, 100, false, 0), 8);
    EXPECT_EQ(countValue(mask.get(), 3.0f), 8);
}

TEST(Flood, IntroduceVoxelTakesOnlyFreeDenseVoxels)
{
    VolPtr vol = floatVolume(2, 2, 2, [](int x, int, int) { return x == 0 ? 1.0f : 0.2f; });
    VolPtr mask = floatVolume(2, 2, 2);
    set(mask.get(), 0, 1, 0, 4.0f);
    // head lives on the stack and only anchors the list. The nodes appended after it are freed
    // with std::free at the end.
    FOPS::LLIST head{0, 0, 0, nullptr};
    FOPS::LLIST* tail = &head;
    int count = 0;
    struct Case {
        int x, y, z;
        float cutoff;
        bool taken;
    };
    const Case cases[] = {
        {0, 0, 1, 0.5f, true},   {1, 0, 1, 0.5f, false}, {0, 1, 0, 0.5f, false}, {1, 1, 1, 0.2f, true},
        {0, 0, 1, 0.5f, false},  // already marked
        {2, 0, 0, -1.0f, false}, // off the volume, though the getters read 0 there
    };
    for (const Case& c : cases) {
        FOPS::LLIST* before = tail;
        const int n = count;
        // A taken voxel is appended after *tail, tail moves to it, count rises by 1 and the mask
        // voxel gets label 9. A voxel below the cutoff, already labelled or off the volume leaves
        // all three unchanged, while a voxel equal to the cutoff (0.2) is taken.
        FOPS::introduce_voxel(vol.get(), mask.get(), &tail, vlPoint3ui(c.x, c.y, c.z), c.cutoff, 9, &count);
        EXPECT_EQ(count, n + (c.taken ? 1 : 0)) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(tail != before, c.taken);
        if (c.taken) {
            EXPECT_EQ(before->next, tail);
            EXPECT_TRUE(tail->x == c.x && tail->y == c.y && tail->z == c.z && tail->next == nullptr);
            EXPECT_EQ(at(mask.get(), c.x, c.y, c.z), 9.0f);
        }
    }
    // Frees only the appended nodes, saving next before each free.
    for (FOPS::LLIST* e = head.next; e != nullptr;) {
        FOPS::LLIST* next = e->next;
        std::free(e);
        e = next;
    }
}

TEST(Regions, TwoBlobsLabelledBySize)
{
    VolPtr vol = floatVolume(10, 6, 6, [](int x, int y, int z) {
        const bool small = x <= 1 && y <= 1 && z <= 1;
        const bool large = x >= 5 && x <= 8 && y >= 2 && y <= 4 && z >= 2 && z <= 4;
        return small || large ? 2.0f : 0.0f;
    });
    Regions r = findRegions(vol.get(), 1.0f, 0, false, 0);
    // The 4 x 3 x 3 = 36 block gets label 1 and the 2 x 2 x 2 = 8 block label 2: labels rank
    // regions by size, largest first. 360 - 44 = 316 background voxels stay 0.
    EXPECT_EQ(r.sizes, (std::vector<int>{36, 8}));
    EXPECT_EQ(at(r.labels.get(), 0, 0, 0), 2.0f);
    EXPECT_EQ(at(r.labels.get(), 6, 3, 3), 1.0f);
    EXPECT_EQ(countValue(r.labels.get(), 2.0f), 8);
    EXPECT_EQ(countValue(r.labels.get(), 1.0f), 36);
    EXPECT_EQ(countValue(r.labels.get(), 0.0f), 360 - 44);
}

TEST(Regions, RankedInOrderOfSizeAndErasedBelowMinimum)
{
    // Rods along x of 10, 30 and 20 voxels, found in that order.
    VolPtr vol = floatVolume(30, 7, 1, [](int x, int y, int) {
        // Rows 1, 2, 4 and 5 stay empty, so the three rods are separate regions, met in scan order
        // as 10, 30, 20.
        const int length = y == 0 ? 10 : y == 3 ? 30 : y == 6 ? 20 : 0;
        return x < length ? 1.0f : 0.0f;
    });
    Regions all = findRegions(vol.get(), 0.5f, 0, false, 0);
    EXPECT_EQ(all.sizes, (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(at(all.labels.get(), 0, 0, 0), 3.0f);
    EXPECT_EQ(at(all.labels.get(), 0, 3, 0), 1.0f);
    EXPECT_EQ(at(all.labels.get(), 0, 6, 0), 2.0f);

    // With minVoxels 15 and erase on, the 10-voxel rod's size is still listed, but its voxels
    // become 0 in the labels, not 3 and not -1.
    Regions erased = findRegions(vol.get(), 0.5f, 15, true, 0);
    EXPECT_EQ(erased.sizes, (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(countValue(erased.labels.get(), 3.0f), 0);
    EXPECT_EQ(countValue(erased.labels.get(), -1.0f), 0);
    EXPECT_EQ(at(erased.labels.get(), 9, 0, 0), 0.0f);
    EXPECT_EQ(countValue(erased.labels.get(), 1.0f), 30);
    EXPECT_EQ(countValue(erased.labels.get(), 2.0f), 20);
}

// Five single voxels of equal size are labelled 1..5 in increasing x, so ties keep discovery
// order.
TEST(Regions, EqualSizesKeepTheOrderOfDiscovery)
{
    VolPtr vol = floatVolume(9, 1, 1, [](int x, int, int) { return x % 2 == 0 ? 1.0f : 0.0f; });
    Regions r = findRegions(vol.get(), 0.5f, 0, false, 0);
    EXPECT_EQ(r.sizes, (std::vector<int>(5, 1)));
    for (int x = 0; x < 9; x += 2)
        EXPECT_EQ(at(r.labels.get(), x, 0, 0), float(x / 2 + 1)) << x;
}

// Voxel 0 equals the cutoff and, standing alone, gets no region. Voxel 2 equals the cutoff too but
// joins the 0.9 at voxel 3, giving one region of size 2.
TEST(Regions, VoxelAtTheCutoffOnlyJoins)
{
    VolPtr vol = floatVolume(6, 1, 1, [](int x, int, int) { return std::vector<float>{0.5f, 0, 0.5f, 0.9f, 0, 0.2f}[x]; });
    Regions r = findRegions(vol.get(), 0.5f, 0, false, 0);
    EXPECT_EQ(r.sizes, (std::vector<int>{2}));
    EXPECT_EQ(at(r.labels.get(), 0, 0, 0), 0.0f);
    EXPECT_EQ(at(r.labels.get(), 2, 0, 0), 1.0f);
    EXPECT_EQ(at(r.labels.get(), 3, 0, 0), 1.0f);
}

TEST(Regions, NothingAboveTheCutoff)
{
    VolPtr vol = floatVolume(4, 4, 4, [](int, int, int) { return 0.5f; });
    // list points at a local int before the call, so the ASSERT_NE shows regions wrote list even
    // though it found no regions.
    int stale = 7;
    int* list = &stale;
    int count = -1;
    VolPtr labels(FOPS::regions(vol.get(), 0.5f, &list, &count, 0, false, 2));
    EXPECT_EQ(count, 0);
    // Checked before std::free, which must never get the address of the local stale.
    ASSERT_NE(list, &stale);
    EXPECT_EQ(countValue(labels.get(), 0.0f), 64);
    std::free(list);
}
