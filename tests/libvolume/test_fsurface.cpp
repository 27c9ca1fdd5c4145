/*
 * Tests the surface-mask code. surfaceMask_grid builds a cubic grid of side N from a density
 * volume, given a radius and a flag for inner cavities. erode_grid reads such a grid back into a
 * 0/1 float mask shaped like a target volume: optionally eroded, offset into the grid or read at
 * other voxel sizes. projectSurface does both steps on a cube padded around the input. A grid
 * point counts as inside when its phi is 0, and the test maps are shells, a lumpy blob and
 * hand-placed voxels, so expected masks follow from distances to a known centre.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "fsurface.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

// The deleter is destroyGrid, so every grid made here, copies included, is freed through own.
typedef std::unique_ptr<g, void (*)(S_Grid)> GridPtr;

GridPtr own(S_Grid grid)
{
    return GridPtr(grid, destroyGrid);
}

float distance(int x, int y, int z, float c)
{
    // Euclidean distance from voxel (x, y, z) to the point (c, c, c).
    return std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
}

// Density 1 on the voxels within [inner, outer] of (c, c, c).
std::function<float(int, int, int)> shell(float c, float inner, float outer)
{
    // Captures c, inner and outer by value, so the returned function stays valid after shell
    // returns; shell(c, 0, r) is a solid ball.
    return [=](int x, int y, int z) {
        const float d = distance(x, y, z, c);
        return d >= inner && d <= outer ? 1.0f : 0.0f;
    };
}

bool inside(const GridPtr& grid, int i, int j, int k)
{
    // phi exactly 0 is how these tests read "inside"; any other value counts as outside.
    return grid->matrix[i][j][k].phi == 0;
}

int countInside(const GridPtr& grid)
{
    int n = 0;
    // N is the side of the cubic grid, so N^3 points are visited.
    for (int i = 0; i < grid->N; ++i)
        for (int j = 0; j < grid->N; ++j)
            for (int k = 0; k < grid->N; ++k)
                n += inside(grid, i, j, k) ? 1 : 0;
    return n;
}

// A lumpy blob: a ball with a bump and a separate small cube.
float blob(int x, int y, int z)
{
    // Density 2 fills the ball of radius 5 about (11, 11, 11) and a line of five voxels at x = 17,
    // y = 11, z = 9..13, whose middle is 6 from the centre. Density 0.5 fills the 3x3x3 cube at x
    // 4..6, y 17..19, z 4..6, which lies apart from the ball.
    if (distance(x, y, z, 11.0f) <= 5.0f || (x == 17 && y == 11 && z >= 9 && z <= 13))
        return 2.0f;
    return x >= 4 && x <= 6 && y >= 17 && y <= 19 && z >= 4 && z <= 6 ? 0.5f : 0.0f;
}

} // namespace

TEST(SurfaceMask, ErodedSphereLeavesCentredBall)
{
    // 512 / 32 is whole, so both morphology radii use the voxel spacing.
    const float c = 16.0f, radius = 10.0f, erosion = 4.0f, expected = radius - erosion;
    VolPtr vol = floatVolume(32, 32, 32, shell(c, 0.0f, radius));
    GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 3.0f, false));
    ASSERT_EQ(grid->N, 32);
    VolPtr mask(FOPS::erode_grid(vol.get(), grid.get(), erosion, 0));
    ASSERT_EQ(mask->dim(), vol->dim());
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    forEach(mask.get(), [&](int x, int y, int z) {
        const float d = distance(x, y, z, c);
        const float m = at(mask.get(), x, y, z);
        if (d <= expected - 1.0f) {
            EXPECT_EQ(m, 1.0f) << x << " " << y << " " << z;
        }
        if (d >= expected + 1.0f) {
            EXPECT_EQ(m, 0.0f) << x << " " << y << " " << z;
        }
        if (m == 1.0f) {
            sx += x, sy += y, sz += z;
            ++n;
        }
    });
    ASSERT_GT(n, 0);
    // The centroid of the set voxels must sit within a quarter voxel of the centre, so the erosion
    // may not favour a side.
    EXPECT_NEAR(sx / n, c, 0.25);
    EXPECT_NEAR(sy / n, c, 0.25);
    EXPECT_NEAR(sz / n, c, 0.25);
}

TEST(SurfaceMask, NoDensityGivesEmptyGridAndMask)
{
    // All density is negative, so nothing is marked; the grid side equals 12, the longest axis of
    // this 12x10x8 volume.
    VolPtr vol = floatVolume(12, 10, 8, [](int, int, int) { return -1.0f; });
    GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 2.0f, false));
    ASSERT_EQ(grid->N, 12);
    EXPECT_EQ(countInside(grid), 0);
    VolPtr mask(FOPS::erode_grid(vol.get(), grid.get(), 0.0f, 0));
    EXPECT_EQ(countValue(mask.get(), 1.0f), 0);
}

TEST(SurfaceMask, ErodeByZeroGivesGridInsideExactly)
{
    // Unequal voxel sizes and a non-zero position check that the mask copies both from the volume
    // and is of Float type.
    VolPtr vol = floatVolume(24, 24, 24, blob, vlUnit(1.5f, 2, 2.5f));
    vol->position = vlPoint3f(-3, 4, 5.5f);
    GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 2.0f, false));
    ASSERT_GT(countInside(grid), 0);
    VolPtr mask(FOPS::erode_grid(vol.get(), grid.get(), 0.0f, 0));
    EXPECT_EQ(mask->position, vol->position);
    EXPECT_EQ(mask->units(), vol->units());
    EXPECT_EQ(mask->dataType(), Float);
    // With erosion 0 and offset 0, mask voxel (x, y, z) must equal grid point (x, y, z) exactly.
    forEach(mask.get(), [&](int x, int y, int z) {
        EXPECT_EQ(at(mask.get(), x, y, z), inside(grid, x, y, z) ? 1.0f : 0.0f) << x << " " << y << " " << z;
    });
    // The closing bridged nothing: the blob's dense voxels are all inside.
    forEach(vol.get(), [&](int x, int y, int z) {
        // Both density levels, 2 and 0.5, count as dense here.
        if (blob(x, y, z) > 0.0f) {
            EXPECT_TRUE(inside(grid, x, y, z)) << x << " " << y << " " << z;
        }
    });
}

TEST(SurfaceMask, ErodeLeavesTheGridUnchanged)
{
    VolPtr vol = floatVolume(24, 24, 24, blob);
    GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 2.0f, false));
    // copyGrid gives a separate grid to compare against after erode_grid.
    GridPtr before = own(copyGrid(grid.get()));
    VolPtr mask(FOPS::erode_grid(vol.get(), grid.get(), 3.0f, 0));
    // Erosion by 3 must remove some inside voxels from the mask, while the loop below requires
    // every grid point's phi, from and dist to stay as they were.
    EXPECT_LT(countValue(mask.get(), 1.0f), countInside(grid));
    for (int i = 0; i < grid->N; ++i)
        for (int j = 0; j < grid->N; ++j)
            for (int k = 0; k < grid->N; ++k) {
                const S_GridPoint &a = grid->matrix[i][j][k], &b = before->matrix[i][j][k];
                ASSERT_TRUE(a.phi == b.phi && a.from == b.from && a.dist == b.dist) << i << " " << j << " " << k;
            }
}

TEST(SurfaceMask, OffsetShiftsTheWindow)
{
    VolPtr vol = floatVolume(24, 24, 24, blob);
    GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 2.0f, false));
    // A smaller volume looking into the grid: shifted towards the low corner.
    VolPtr window = floatVolume(20, 21, 22, [](int, int, int) { return 0.0f; });
    for (int offset : {-3, 2, 5}) {
        VolPtr mask(FOPS::erode_grid(window.get(), grid.get(), 0.0f, offset));
        forEach(mask.get(), [&](int x, int y, int z) {
            // Mask voxel (x, y, z) reads grid point (x, y, z) plus offset on each axis and is 0
            // off the 24-cube. Offset -3 reaches below the grid; offset 5 with the 22-voxel z axis
            // reaches past 24.
            const int i = x + offset, j = y + offset, k = z + offset;
            const bool onGrid = i >= 0 && j >= 0 && k >= 0 && i < 24 && j < 24 && k < 24;
            const float expected = onGrid && inside(grid, i, j, k) ? 1.0f : 0.0f;
            ASSERT_EQ(at(mask.get(), x, y, z), expected) << offset << ": " << x << " " << y << " " << z;
        });
    }
}

// A grid built on a coarser copy of a map is read where each voxel of the
// fine map falls on it: a voxel on a grid point takes that point's state, a
// voxel half way between two points is inside when either is; the erosion
// radius is in grid steps.
TEST(SurfaceMask, CoarserGridIsReadWhereTheVoxelFalls)
{
    VolPtr coarse = floatVolume(24, 24, 24, blob, vlUnit(2, 2, 2));
    GridPtr grid = own(FOPS::surfaceMask_grid(coarse.get(), 2.0f, false));
    // Fine voxels of 1 A on x, 0.5 A on y, 2 A on z: grid steps of 2, 4 and 1 voxels.
    VolPtr fine = floatVolume(45, 90, 22, [](int, int, int) { return 0.0f; }, vlUnit(1.0f, 0.5f, 2.0f));
    const int offset = 1;
    for (float erosion : {0.0f, 2.0f}) {
        GridPtr eroded = own(copyGrid(grid.get()));
        // The expected state comes from shrinking a copy by the same radius, so the grid passed to
        // erode_grid stays unshrunk.
        shrink(eroded.get(), erosion);
        // Points past the grid's far side count as outside, which covers i + 1 at the last x.
        auto in = [&](int i, int j, int k) { return i < 24 && j < 24 && k < 24 && inside(eroded, i, j, k); };
        VolPtr mask(FOPS::erode_grid(fine.get(), grid.get(), erosion, offset, coarse->units()));
        EXPECT_EQ(mask->units(), fine->units());
        int onPoints = 0, between = 0;
        forEach(mask.get(), [&](int x, int y, int z) {
            // Only y values on grid points are asserted; voxels between them along y are not
            // checked.
            if (y % 4 != 0)
                return;
            // Example: x = 3, y = 8, z = 5 maps to i = 1 + 1 = 2, j = 2 + 1 = 3, k = 6, half way
            // between grid points 2 and 3 along x, so it is set when either is inside.
            const int i = x / 2 + offset, j = y / 4 + offset, k = z + offset;
            const bool expected = x % 2 == 0 ? in(i, j, k) : in(i, j, k) || in(i + 1, j, k);
            (x % 2 == 0 ? onPoints : between) += expected;
            ASSERT_EQ(at(mask.get(), x, y, z), expected ? 1.0f : 0.0f) << erosion << ": " << x << " " << y << " " << z;
        });
        // Both counts tally expected-inside voxels, so each kind of position is shown to occur
        // with a set result, for both radii.
        EXPECT_GT(onPoints, 0) << erosion;
        EXPECT_GT(between, 0) << erosion;
    }
    // Read with its own voxel sizes the form is erode_grid's own.
    VolPtr same(FOPS::erode_grid(coarse.get(), grid.get(), 1.0f, 0, coarse->units()));
    VolPtr plain(FOPS::erode_grid(coarse.get(), grid.get(), 1.0f, 0));
    EXPECT_EQ(valuesOf(same.get()), valuesOf(plain.get()));
}

TEST(SurfaceMask, DensityOnTheOuterTwoPlanesIsCutOff)
{
    VolPtr vol = floatVolume(16, 16, 16, [](int x, int y, int z) {
        return x <= 4 && y >= 5 && y <= 9 && z >= 5 && z <= 9 ? 1.0f : 0.0f;
    });
    // Along x at y = z = 7, points x = 0 and 1 are expected outside and x = 2, 3 and 4 inside,
    // with radius 0.
    GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 0.0f, false));
    for (int x = 0; x <= 4; ++x)
        EXPECT_EQ(inside(grid, x, 7, 7), x >= 2) << x;
}

TEST(SurfaceMask, CavityFilledOrAlone)
{
    const float c = 16.0f;
    VolPtr vol = floatVolume(32, 32, 32, shell(c, 6.0f, 10.0f));
    struct Case {
        bool inner;
        float centre, wall, beyond;
    };
    // Without the flag the cavity is filled, so both the centre and the wall (distance 8 at z =
    // 24) are set; with it only the cavity is set and the wall is clear. z = 28, distance 12, lies
    // beyond the shell and is clear in both cases.
    for (const Case& t : {Case{false, 1.0f, 1.0f, 0.0f}, Case{true, 1.0f, 0.0f, 0.0f}}) {
        GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 2.0f, t.inner));
        VolPtr mask(FOPS::erode_grid(vol.get(), grid.get(), 0.0f, 0));
        EXPECT_EQ(at(mask.get(), 16, 16, 16), t.centre) << t.inner;
        EXPECT_EQ(at(mask.get(), 16, 16, 24), t.wall) << t.inner;
        EXPECT_EQ(at(mask.get(), 16, 16, 28), t.beyond) << t.inner;
    }
}

TEST(SurfaceMask, MarkingSkipsVoxelsBeyondTheGrid)
{
    // NaN sits on every voxel at x = 1, y = 2; the 3-point grid covers z 0..2 of them.
    VolPtr vol = floatVolume(5, 6, 7, [](int x, int y, int) { return x == 1 && y == 2 ? NAN : 1.0f; });
    GridPtr grid = own(createGrid(3));
    // Only the 3x3x3 corner of the 5x6x7 volume is used: density 1 marks 24 points and the 3 NaN
    // points stay unmarked.
    signDistanceGridMol(grid.get(), 1.0f, vol.get());
    EXPECT_EQ(countInside(grid), 27 - 3);
    EXPECT_FALSE(inside(grid, 1, 2, 0));
    // The marked corner point is expected to record from = -2.
    EXPECT_EQ(grid->matrix[0][0][0].from, -2);

    // Here value 0 at x = 0 counts and -0.5 does not, so the 3x3 plane at x = 0 gives 9 points.
    VolPtr zeros = floatVolume(5, 6, 7, [](int x, int, int) { return x == 0 ? 0.0f : -0.5f; });
    GridPtr grid2 = own(createGrid(3));
    signDistanceGridMol2(grid2.get(), 1.0f, zeros.get());
    EXPECT_EQ(countInside(grid2), 9);
    EXPECT_TRUE(inside(grid2, 0, 2, 1));
}

TEST(SurfaceMask, WrongTypeMarksNothing)
{
    VolPtr vol(new vlVolume(vlDim(6, 6, 6), Double, vlUnit(1, 1, 1)));
    // Sets voxel (3, 3, 3) through the raw pointer, at index x + 6 * y + 36 * z.
    static_cast<double*>(vol->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)))[3 + 3 * 6 + 3 * 36] = 1.0;
    testing::internal::CaptureStderr();
    // A Double volume is not read: an error goes to stderr and the grid stays empty despite the
    // dense voxel.
    GridPtr grid = own(FOPS::surfaceMask_grid(vol.get(), 1.0f, false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Trying to call iterator with wrong datatype"), std::string::npos);
    EXPECT_EQ(countInside(grid), 0);
}

TEST(SurfaceMask, AxisLongerThanAGridIsRefused)
{
    VolPtr vol = floatVolume(32768, 1, 1, [](int, int, int) { return 1.0f; });
    // 32768 voxels along x is refused: the process exits with status 1 and the message names the
    // length.
    EXPECT_EXIT(FOPS::surfaceMask_grid(vol.get(), 1.0f, false), testing::ExitedWithCode(1), "32768");
    // An odd axis of 32767 grows to 32768 before the cube is padded.
    VolPtr odd = floatVolume(32767, 1, 1, [](int, int, int) { return 1.0f; });
    EXPECT_EXIT(FOPS::projectSurface(odd.get(), 1.0f, false), testing::ExitedWithCode(1), "32768");
}

TEST(ProjectSurface, OddAxesGrowThenTheBoxBecomesACube)
{
    // A single dense voxel at (2, 3, 2) lets the padding be read straight off the result.
    VolPtr vol = floatVolume(5, 8, 6, [](int x, int y, int z) { return x == 2 && y == 3 && z == 2 ? 1.0f : 0.0f; });
    vol->position = vlPoint3f(10, 20, 30);
    VolPtr mask(FOPS::projectSurface(vol.get(), 0.0f, false));
    ASSERT_NE(mask, nullptr);
    // Side 5 grows to 6, then every axis is padded to the longest, 8.
    EXPECT_EQ(mask->dim(), vlDim(8, 8, 8));
    // The position moves back by the margins (1, 0, 1), matching mask index = input index +
    // margin.
    EXPECT_EQ(mask->position, vlPoint3f(9, 20, 29));
    // Margins (1, 0, 1): the dense voxel lands on (3, 3, 3), alone with PR 0.
    EXPECT_EQ(at(mask.get(), 3, 3, 3), 1.0f);
    EXPECT_EQ(countValue(mask.get(), 1.0f), 1);
    // The input keeps its shape, position and values.
    EXPECT_EQ(vol->dim(), vlDim(5, 8, 6));
    EXPECT_EQ(vol->position, vlPoint3f(10, 20, 30));
    EXPECT_EQ(at(vol.get(), 2, 3, 2), 1.0f);
}

TEST(ProjectSurface, DilatesAndFillsLikeTheGrid)
{
    const float c = 16.0f;
    VolPtr vol = floatVolume(32, 32, 32, shell(c, 6.0f, 9.0f));
    for (bool inner : {false, true}) {
        VolPtr mask(FOPS::projectSurface(vol.get(), 2.0f, inner));
        ASSERT_EQ(mask->dim(), vlDim(32, 32, 32));
        // Dilation by 2 grid steps (512 / 32 = 16 units each) takes distance 1 but not 2.
        EXPECT_EQ(at(mask.get(), 16, 16, 26), inner ? 0.0f : 1.0f);
        EXPECT_EQ(at(mask.get(), 16, 16, 27), 0.0f);
        EXPECT_EQ(at(mask.get(), 16, 16, 16), 1.0f);
        // z = 20 lies in the cavity, 4 from the centre; z = 21, 5 from the centre, is set only
        // without the inner flag.
        EXPECT_EQ(at(mask.get(), 16, 16, 20), 1.0f);
        EXPECT_EQ(at(mask.get(), 16, 16, 21), inner ? 0.0f : 1.0f);
    }
}
