/*
 * Tests best_solutions, which merges one grid point's peak list into a running solution list,
 * along with the motion-distance functions and shp2cart. A peak list has seven rows: value, psi,
 * theta, phi and the grid indices. A solution list has ten: value, three angles, x, y, z and the
 * indices. merge calls with scale 1, a 10 degree rotation limit and a 2 voxel translation limit.
 * The tests check the returned count, the order by value, and which entry survives when a peak
 * lies within both limits of a stored solution.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Correlation.h"
#include "peak_rows_util.h"

namespace {

const double kPi = 3.141592653589793;

struct Peak {
    float value, psi, theta, phi;
};

// A per-point peak list with made-up grid indices (10 + slot, 20 + slot, 30 + slot).
Rows peaks(std::initializer_list<Peak> list)
{
    Rows c(7, (int)list.size(), 0.0f);
    int s = 0;
    for (const Peak& p : list) {
        // The fake indices let a test see which peak's rows 4 to 6 were copied into rows 7 to 9 of
        // a solution.
        const float v[7] = {p.value, p.psi, p.theta, p.phi, 10.0f + s, 20.0f + s, 30.0f + s};
        for (int r = 0; r < 7; ++r)
            c.data[r][s] = v[r];
        ++s;
    }
    return c;
}

// Stores a solution at slot s of a 10-row list.
void store(Rows& m, int s, float value, float psi, float theta, float phi, float x, float y, float z)
{
    // Rows 7 to 9 get 1, 2, 3, so a stored index can be told from one copied from a peak.
    const float v[10] = {value, psi, theta, phi, x, y, z, 1, 2, 3};
    for (int r = 0; r < 10; ++r)
        m.data[r][s] = v[r];
}

void setValues(Rows& m, std::initializer_list<float> v)
{
    // Writes only the value row, from slot 0 onward; the other rows keep their contents.
    std::copy(v.begin(), v.end(), m.data[0].begin());
}

// A list of `slots` slots holding solutions of the given values, solution s
// at x = 50 + 10 s (y = z = 50) with psi = 0.1 (s + 1), theta = phi = 1.
Rows solutions(int slots, std::initializer_list<float> values)
{
    Rows m(10, slots, 0.0f);
    int s = 0;
    for (float v : values) {
        // Neighbouring solutions lie 10 voxels apart in x, well past kTrans. Their psi differs by
        // 0.1 rad, about 5.7 degrees.
        store(m, s, v, 0.1f * (s + 1), 1, 1, 50.0f + 10 * s, 50, 50);
        ++s;
    }
    return m;
}

const float kRot = 10.0f;  // degrees
const float kTrans = 2.0f; // voxels

int merge(Rows& c, Rows& m, float x, float y, float z)
{
    return best_solutions(c.get(), (int)c.data[0].size(), m.get(), (int)m.data[0].size(), x, y, z,
                          1.0f, kRot, kTrans);
}

void expectSolution(const Rows& m, int s, float value, float x, float psi)
{
    EXPECT_EQ(m(0, s), value) << "slot " << s;
    EXPECT_EQ(m(4, s), x) << "slot " << s;
    EXPECT_EQ(m(1, s), psi) << "slot " << s;
}

TEST(BestSolutions, EmptyListTakesThePeaksInOrder)
{
    Rows m(10, 4, 0.0f);
    Rows c = peaks({{0.9f, 1.0f, 1.0f, 1.0f}, {0.5f, 2.5f, 1.0f, 1.0f}});
    // Rows 0 to 3 come from the peak, rows 4 to 6 from the point given, and rows 7 to 9 from the
    // peak's indices. Slot 2 stays empty.
    ASSERT_EQ(merge(c, m, 20, 30, 40), 2);
    for (int s = 0; s < 2; ++s) {
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(m(r, s), c(r, s)) << r;
        EXPECT_EQ(m(4, s), 20.0f);
        EXPECT_EQ(m(5, s), 30.0f);
        EXPECT_EQ(m(6, s), 40.0f);
        for (int r = 7; r < 10; ++r)
            EXPECT_EQ(m(r, s), c(r - 3, s)) << r;
    }
    EXPECT_EQ(m(0, 2), 0.0f);
}

TEST(BestSolutions, FullListCutsWeakPeaksAndDropsItsLast)
{
    Rows m = solutions(3, {0.9f, 0.8f, 0.6f});
    Rows weak = peaks({{0.5f, 1, 1, 1}});
    // 0.5 is below the last entry of the full list, so nothing changes.
    ASSERT_EQ(merge(weak, m, 10, 10, 10), 3);
    expectSolution(m, 2, 0.6f, 70, 0.3f);
    Rows strong = peaks({{0.85f, 1.5f, 1, 1}, {0.55f, 2.5f, 1, 1}});
    // 0.85 goes in after 0.9, pushing 0.8 down and 0.6 out. 0.55 is then below the new last value.
    // All peaks are far from stored positions.
    ASSERT_EQ(merge(strong, m, 10, 10, 10), 3);
    expectSolution(m, 0, 0.9f, 50, 0.1f);
    expectSolution(m, 1, 0.85f, 10, 1.5f);
    expectSolution(m, 2, 0.8f, 60, 0.2f);
}

TEST(BestSolutions, ACloseEqualPeakReplacesAndAWorseOneIsDropped)
{
    Rows m = solutions(3, {0.9f, 0.6f});
    Rows worse = peaks({{0.5f, 0.2f, 1, 1}});
    // Same psi and within 2 voxels of slot 1, but worse, so dropped; slot 1's index row still
    // reads 2.
    ASSERT_EQ(merge(worse, m, 60, 50, 50), 2);
    EXPECT_EQ(m(8, 1), 2.0f); // the stored grid index is still there
    Rows equal = peaks({{0.6f, 0.2f, 1, 1}});
    // An equal value within both limits replaces slot 1, taking the new x and the peak's index 20.
    ASSERT_EQ(merge(equal, m, 60.5f, 50, 50), 2);
    expectSolution(m, 1, 0.6f, 60.5f, 0.2f);
    EXPECT_EQ(m(8, 1), 20.0f);
    EXPECT_EQ(m(0, 2), 0.0f);
}

TEST(BestSolutions, ABetterClosePeakMovesForward)
{
    Rows m = solutions(4, {0.9f, 0.8f, 0.7f});
    Rows c = peaks({{0.85f, 0.31f, 1, 1}});
    // The peak is close to slot 2 (0.7 at x = 70) and better. It leaves slot 2 and goes in by
    // value at slot 1, so the count stays 3.
    ASSERT_EQ(merge(c, m, 70, 50.5f, 50), 3);
    expectSolution(m, 0, 0.9f, 50, 0.1f);
    expectSolution(m, 1, 0.85f, 70, 0.31f);
    expectSolution(m, 2, 0.8f, 60, 0.2f);
    EXPECT_EQ(m(0, 3), 0.0f);
}

TEST(BestSolutions, OnlyTheFirstCloseSolutionCounts)
{
    Rows m(10, 4, 0.0f);
    store(m, 0, 0.9f, 0.10f, 1, 1, 50, 50, 50);
    store(m, 1, 0.8f, 0.12f, 1, 1, 51, 50, 50);
    Rows between = peaks({{0.85f, 0.11f, 1, 1}});
    // Close to both stored entries. Only slot 0 is compared, and it loses to 0.9, so it is dropped
    // though it beats 0.8.
    ASSERT_EQ(merge(between, m, 50.5f, 50, 50), 2);
    expectSolution(m, 0, 0.9f, 50, 0.10f);
    expectSolution(m, 1, 0.8f, 51, 0.12f);
    Rows best = peaks({{0.95f, 0.11f, 1, 1}});
    ASSERT_EQ(merge(best, m, 50.5f, 50, 50), 2);
    // 0.95 replaces slot 0; slot 1, also close, is left as it was.
    expectSolution(m, 0, 0.95f, 50.5f, 0.11f);
    expectSolution(m, 1, 0.8f, 51, 0.12f);
}

TEST(BestSolutions, SamePlaceOtherRotationIsKept)
{
    Rows m = solutions(3, {0.9f});
    // Same position, but 0.2 rad (about 11.5 degrees) exceeds the 10 degree limit, so it becomes a
    // new solution.
    Rows c = peaks({{0.5f, 0.1f + 0.2f, 1, 1}}); // about 11.5 degrees away
    ASSERT_EQ(merge(c, m, 50, 50, 50), 2);
    expectSolution(m, 1, 0.5f, 50, 0.3f);
}

TEST(BestSolutions, APeakAtTheOriginMatchesAnEmptySlot)
{
    Rows m = solutions(4, {0.9f});
    Rows c = peaks({{0.3f, 0.01f, 0.0f, 0.0f}});
    // Empty slots hold all zeros, a zero rotation at the origin, which this peak lies near; it
    // still ends up in slot 1, giving a count of 2.
    ASSERT_EQ(merge(c, m, 0.5f, 0, 0), 2);
    expectSolution(m, 1, 0.3f, 0.5f, 0.01f);
}

TEST(BestSolutions, CountsLeadingFilledSlots)
{
    Rows c(7, 1, 0.0f);
    EXPECT_EQ(best_solutions(c.get(), 0, nullptr, 0, 0, 0, 0, 1, kRot, kTrans), 0);
    Rows m(10, 4, 0.0f);
    EXPECT_EQ(best_solutions(c.get(), 0, m.get(), 4, 0, 0, 0, 1, kRot, kTrans), 0);
    setValues(m, {0.9f, 0.8f, 0.0f, 0.5f});
    // The count stops at the first slot whose value is 0. NaN is not equal to 0, so it counts as
    // filled, and a zero in slot 0 gives 0.
    EXPECT_EQ(best_solutions(c.get(), 0, m.get(), 4, 0, 0, 0, 1, kRot, kTrans), 2);
    setValues(m, {0.9f, std::nanf(""), 0.7f, 0.5f});
    EXPECT_EQ(best_solutions(c.get(), 0, m.get(), 4, 0, 0, 0, 1, kRot, kTrans), 4);
    setValues(m, {0.0f, 0.8f, 0.7f, 0.5f});
    EXPECT_EQ(best_solutions(c.get(), 0, m.get(), 4, 0, 0, 0, 1, kRot, kTrans), 0);
}

// ---------------------------------------------------------- motion distances

TEST(MotionDistance, NeedsBothTranslationAndRotationBelowTheLimits)
{
    Rows a(7, 1, 0.0f), b(10, 1, 0.0f);
    a.data[1][0] = 0.4f; // psi
    a.data[2][0] = 1.0f;
    // b's psi is 10 degrees past a's. Theta and phi match, so the rotation gap is 10 degrees.
    b.data[1][0] = 0.4f + 10.0f * (float)(kPi / 180);
    b.data[2][0] = 1.0f;
    b.data[4][0] = 10;
    b.data[5][0] = 20;
    b.data[6][0] = 30;
    struct Case {
        float x, y, z, angle, trans;
        bool close;
    };
    // (13, 24, 30) and (10, 16, 27) each lie 5 voxels from b's (10, 20, 30). A limit of exactly
    // 5.0 fails, so each limit must be strictly exceeded.
    const Case cases[] = {
        {13, 24, 30, 10.5f, 5.01f, true}, {13, 24, 30, 10.5f, 5.0f, false},
        {13, 24, 30, 9.5f, 5.01f, false}, {10, 20, 30, 10.5f, 0.1f, true},
        {10, 20, 30, 9.5f, 0.1f, false},  {10, 16, 27, 10.5f, 5.01f, true},
    };
    // The same orientation given as a rotation matrix.
    float m[3][3];
    get_rot_matrix(m, a(1, 0), a(2, 0), a(3, 0));
    for (const Case& k : cases) {
        EXPECT_EQ(distance_motions_tr(a.get(), b.get(), 0, 0, k.x, k.y, k.z, k.angle, k.trans),
                  k.close)
            << k.x << " " << k.y << " " << k.z << " " << k.angle << " " << k.trans;
        EXPECT_EQ(distance_motions_tr(m, b.get(), 0, k.x, k.y, k.z, k.angle, k.trans), k.close)
            << k.x << " " << k.y << " " << k.z << " " << k.angle << " " << k.trans;
    }
}

TEST(MotionDistance, SolutionFormUsesTheFirstListsOwnTranslation)
{
    Rows m(10, 2, 0.0f);
    store(m, 0, 0.9f, 0.5f, 1, 1, 10, 20, 30);
    store(m, 1, 0.8f, 0.5f, 1, 1, 13, 24, 30);
    // Slots 0 and 1 are 5 voxels apart with the same rotation, so they pass only with a limit
    // above 5.
    EXPECT_TRUE(distance_motions_trc(m.get(), m.get(), 0, 1, 5, 5.01f));
    EXPECT_FALSE(distance_motions_trc(m.get(), m.get(), 0, 1, 5, 5.0f));
    // Adding 0.2 rad (about 11.5 degrees) to slot 1's psi goes past the 5 degree rotation limit.
    m.data[1][1] = 0.5f + 0.2f;
    EXPECT_FALSE(distance_motions_trc(m.get(), m.get(), 0, 1, 5, 5.01f));
    // A slot compared with itself has zero gaps, so even a 0.01 limit passes.
    EXPECT_TRUE(distance_motions_trc(m.get(), m.get(), 1, 1, 5, 0.01f));
}

// --------------------------------------------------------------------- shp2cart

TEST(Shp2Cart, PolarAroundACentre)
{
    struct Case {
        float rad, alpha, betha, x, y, z;
    };
    const float h = (float)(kPi / 2);
    // Each case gives radius, polar angle from +z, azimuth and the expected offset rad * (sin a
    // cos b, sin a sin b, cos a) from the centre.
    const Case cases[] = {
        {2, 0, 1.0f, 0, 0, 2},  {2, h, 0, 2, 0, 0},
        {2, h, h, 0, 2, 0},       {3, (float)kPi, 0, 0, 0, -3},
        {2, 1.0f, 0.5f, 2 * std::sin(1.0f) * std::cos(0.5f), 2 * std::sin(1.0f) * std::sin(0.5f),
         2 * std::cos(1.0f)},
    };
    for (const Case& c : cases) {
        float x, y, z;
        shp2cart(c.rad, c.alpha, c.betha, &x, &y, &z, 10, 20, 30);
        EXPECT_NEAR(x, 10 + c.x, 1e-5) << c.rad << " " << c.alpha << " " << c.betha;
        EXPECT_NEAR(y, 20 + c.y, 1e-5);
        EXPECT_NEAR(z, 30 + c.z, 1e-5);
    }
    float x, y, z;
    // Radius 0 must give the centre exactly, whatever the angles.
    shp2cart(0, 1.2f, 2.3f, &x, &y, &z, 10, 20, 30);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_EQ(z, 30.0f);
}

} // namespace
