/*
 * Tests the peak search over a rotational correlation grid and its helpers: grid-to-Euler
 * conversion, rotation matrices and the rotation distance, best_angles and its two variants, and
 * the single-point climb best_angle. Each test puts a few values into a zeroed Grid, runs a
 * function into a Rows list whose seven rows per slot hold value, psi, theta, phi and the grid
 * indices i, j, k, and checks the slots. Expected angles and values are worked out here from the
 * grid spacing pi / bw, from the parabola vertex or from a ZXZ product. Where a result must match
 * bit for bit, gridAngles and get_rot_matrix supply the reference. Lists start at kUnwritten, so a
 * slot left alone can be told from one cleared to zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Correlation.h"
#include "peak_rows_util.h"

namespace {

const double kPi = 3.141592653589793;

// A correlation grid of bandwidth bw in the padded in-place layout, 0 everywhere.
struct Grid {
    int bw, size;
    std::vector<float> v;
    explicit Grid(int b) : bw(b), size(2 * b), v((size_t)size * size * (size + 2), 0.0f) {}
    // Element (i, j, k) sits at (i * size + j) * (size + 2) + k, with no bounds check. For bw = 4,
    // (3, 2, 5) is (3 * 8 + 2) * 10 + 5 = 265 of 640 floats.
    float& at(int i, int j, int k) { return v[((size_t)i * size + j) * (size + 2) + k]; }
};

// A value none of the functions writes.
const float kUnwritten = -7.0f;

double wrap2pi(double x)
{
    // Subtracts whole turns so the result lies in [0, 2pi); -3pi/4 becomes 5pi/4. psi and phi are
    // compared in this form.
    return x - std::floor(x / (2 * kPi)) * 2 * kPi;
}

// Value at the vertex of the parabola through (-1, a), (0, e), (1, b).
double vertex(double a, double e, double b)
{
    // Writes the parabola as e + c1 t + c2 t^2. Its vertex lies at t = -c1 / (2 c2) with value e -
    // c1^2 / (4 c2). For (0.5, 1, 0.8): c1 = 0.15, c2 = -0.35, value 1 + 0.0225 / 1.4 ≈ 1.01607.
    const double c1 = (b - a) / 2, c2 = (a + b) / 2 - e;
    return e - c1 * c1 / (4 * c2);
}

// Row 0 holds the value; rows 4 to 6 hold the grid indices stored as floats.
void expectSlot(const Rows& c, int slot, float value, int i, int j, int k)
{
    EXPECT_FLOAT_EQ(c(0, slot), value) << "slot " << slot;
    EXPECT_EQ(c(4, slot), (float)i) << "slot " << slot;
    EXPECT_EQ(c(5, slot), (float)j) << "slot " << slot;
    EXPECT_EQ(c(6, slot), (float)k) << "slot " << slot;
}

// distance_eulers takes the first rotation as three angles and the second from rows 1 to 3 of slot
// 0 of a one-slot list.
float rotationGap(float p1, float t1, float f1, float p2, float t2, float f2)
{
    Rows r(4, 1, kUnwritten);
    r.data[1][0] = p2;
    r.data[2][0] = t2;
    r.data[3][0] = f2;
    return distance_eulers(p1, t1, f1, 0, r.get());
}

// Euler angles of a grid point as best_angles reports them (no offsets).
void gridAngles(int i, int j, int k, int bw, float* psi, float* theta, float* phi)
{
    // dj goes by pointer because grid_euler may reset it; with all offsets zero the result is the
    // plain grid point.
    float dj = 0.0f;
    grid_euler(i, j, k, 0.0f, &dj, 0.0f, bw, psi, theta, phi);
}

// ---------------------------------------------------------------- grid_euler

struct EulerCase {
    int i, j, k;
    float di, dj, dk;
    int bw;
    // True where j + dj falls below 0 or reaches bw. For bw = 16 that covers j = 16 with dj = 0,
    // 15 + 1.2 and 0 - 0.2.
    bool clamped;
};

TEST(GridEuler, FollowsTheGridSpacingAndClampsTheta)
{
    const EulerCase cases[] = {
        {0, 0, 0, 0.0f, 0.0f, 0.0f, 4, false},   {3, 2, 5, 0.0f, 0.0f, 0.0f, 4, false},
        {1, 5, 15, 0.25f, -0.3f, 0.4f, 8, false}, {7, 3, 0, -0.5f, 0.5f, -0.2f, 8, false},
        {0, 16, 31, -0.1f, 0.0f, 0.5f, 16, true}, {2, 15, 2, 0.0f, 1.2f, 0.0f, 16, true},
        {2, 0, 2, 0.0f, -0.2f, 0.0f, 16, true},
    };
    for (const EulerCase& c : cases) {
        float dj = c.dj, psi, theta, phi;
        grid_euler(c.i, c.j, c.k, c.di, &dj, c.dk, c.bw, &psi, &theta, &phi);
        // For bw = 4 and point (3, 2, 5), step = pi/4, so psi = wrap(-3pi/4) = 5pi/4, theta = pi -
        // pi/2 = pi/2 and phi = wrap(pi - 5pi/4) = 7pi/4.
        const double step = kPi / c.bw;
        EXPECT_NEAR(psi, wrap2pi(-(c.i + c.di) * step), 2e-6) << c.i;
        EXPECT_NEAR(phi, wrap2pi(kPi - (c.k + c.dk) * step), 2e-6) << c.k;
        EXPECT_GE(psi, 0.0f);
        EXPECT_LT(psi, 2 * kPi);
        if (!c.clamped) {
            EXPECT_NEAR(theta, kPi - (c.j + c.dj) * step, 2e-6) << c.j;
            EXPECT_EQ(dj, c.dj);
        } else {
            // Out of range, the theta offset is zeroed and theta snaps to a pole: pi below the
            // grid, and above it the same float grid_euler reports at j = bw.
            EXPECT_EQ(dj, 0.0f);
            EXPECT_EQ(theta, c.j + c.dj > 0 ? -8.742278e-8f : 3.1415927f);
        }
    }
}

// --------------------------------------------------------- rotation matrices

typedef double M3[3][3];

// Plain 3x3 product; r must not alias a or b, since r[i][j] is cleared before its inputs are read.
void product(const M3 a, const M3 b, M3 r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
        }
}

// Z(psi) X(theta) Z(phi) with the rotations written as frame changes.
void zxz(double psi, double theta, double phi, M3 r)
{
    // Each factor has +sin above the diagonal, so it turns the frame rather than the vector; the
    // product order is a, then b, then c.
    const M3 a = {{std::cos(psi), std::sin(psi), 0}, {-std::sin(psi), std::cos(psi), 0}, {0, 0, 1}};
    const M3 b = {{1, 0, 0}, {0, std::cos(theta), std::sin(theta)}, {0, -std::sin(theta), std::cos(theta)}};
    const M3 c = {{std::cos(phi), std::sin(phi), 0}, {-std::sin(phi), std::cos(phi), 0}, {0, 0, 1}};
    M3 ab;
    product(a, b, ab);
    product(ab, c, r);
}

TEST(RotMatrix, IsTheZxzProduct)
{
    const float angles[][3] = {{0, 0, 0}, {0.3f, 1.1f, -2.0f}, {4.0f, 2.9f, 0.7f}, {-1.2f, 0.01f, 6.0f}};
    for (const auto& a : angles) {
        float m[3][3];
        M3 e;
        // The float matrix must agree with the double reference to 1e-6 for each set of angles
        // listed, negative ones included.
        get_rot_matrix(m, a[0], a[1], a[2]);
        zxz(a[0], a[1], a[2], e);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m[r][c], e[r][c], 1e-6) << a[0] << " " << r << c;
    }
}

TEST(RotationDistance, IsTheAngleOfTheRelativeRotation)
{
    struct Case {
        float a[3], b[3];
    };
    const Case cases[] = {
        {{0.4f, 1.0f, 2.0f}, {0.4f, 1.0f, 2.0f}}, {{0.4f, 1.0f, 2.0f}, {0.9f, 1.0f, 2.0f}},
        {{0, 0.3f, 0}, {0, 0, 0}},                {{0, 0, 0}, {3.1415927f, 0, 0}},
        {{1.0f, 2.0f, 3.0f}, {-0.5f, 0.4f, 5.0f}}, {{2.2f, 0.1f, 0.3f}, {0.3f, 0.1f, 2.2f}},
    };
    for (const Case& c : cases) {
        M3 m1, m2;
        zxz(c.a[0], c.a[1], c.a[2], m1);
        zxz(c.b[0], c.b[1], c.b[2], m2);
        // The sum of elementwise products of m1 and m2 is the trace of m1^T m2, the relative
        // rotation; its angle is acos((trace - 1) / 2).
        double trace = 0;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                trace += m1[r][k] * m2[r][k];
        // Clamping keeps a trace that rounding pushed past 3 or below -1 from making acos return
        // NaN.
        const double expected = std::acos(std::max(-1.0, std::min(1.0, (trace - 1) / 2)));
        // Near 0 and pi the arc cosine magnifies rounding of the trace.
        EXPECT_NEAR(rotationGap(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]), expected, 1e-3);

        // Slot 0 holds the first rotation and slot 1 the second, so the index form of
        // distance_eulers can compare them within one list.
        Rows two(4, 2, kUnwritten);
        for (int r = 0; r < 3; ++r) {
            two.data[r + 1][0] = c.a[r];
            two.data[r + 1][1] = c.b[r];
        }
        float fa[3][3], fb[3][3];
        get_rot_matrix(fa, c.a[0], c.a[1], c.a[2]);
        get_rot_matrix(fb, c.b[0], c.b[1], c.b[2]);
        float* rows[3] = {fb[0], fb[1], fb[2]};
        // stored[0] is a per-slot matrix: stored[0][r][c] is fb[r][c].
        float** stored[1] = {rows};
        const float d = distance_eulers(0, 1, two.get());
        // The index form, the matrix form and the angle form must give the same float exactly, not
        // merely within tolerance.
        EXPECT_EQ(distance_eulers(fa, 0, stored), d);
        EXPECT_EQ(rotationGap(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]), d);
    }
    EXPECT_EQ(rotationGap(0, 0, 0, 0, 0, 0), 0.0f);
    // A half turn about z alone gives exactly the float value of pi.
    EXPECT_EQ(rotationGap(0, 0, 0, 3.1415927f, 0, 0), 3.1415927f);
    // Rotations that differ only in psi, by 0.5 rad, are 0.5 rad apart.
    EXPECT_NEAR(rotationGap(0.4f, 1.0f, 2.0f, 0.9f, 1.0f, 2.0f), 0.5, 1e-5);
}

// --------------------------------------------------------------- best_angles

TEST(BestAngles, NoPositiveValueGivesNoPeak)
{
    Grid g(4);
    g.at(1, 2, 3) = -1.0f;
    Rows c(7, 5, kUnwritten);
    // With no positive grid value the count is 0, and the value row of every slot is reset to 0.
    EXPECT_EQ(best_angles(g.v.data(), 4, 8, 10.0f, c.get(), 1.0f, 5), 0);
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(c(0, p), 0.0f);
}

TEST(BestAngles, RefusesInconsistentSizesAndEmptyLists)
{
    Grid g(4);
    g.at(1, 2, 3) = 1.0f;
    Rows c(7, 3, kUnwritten);
    // size 6 is not 2 * bw, so nothing is searched and the list is still cleared. bw 0 and
    // maxPeaks 0 also return 0.
    EXPECT_EQ(best_angles(g.v.data(), 4, 6, 10.0f, c.get(), 1.0f, 3), 0);
    EXPECT_EQ(c(0, 0), 0.0f);
    EXPECT_EQ(best_angles(g.v.data(), 0, 0, 10.0f, c.get(), 1.0f, 3), 0);
    EXPECT_EQ(best_angles(g.v.data(), 4, 8, 10.0f, c.get(), 1.0f, 0), 0);
    EXPECT_EQ(c(4, 0), kUnwritten); // nothing was written
}

TEST(BestAngles, IsolatedPeakKeepsItsGridPointAndValue)
{
    Grid g(4);
    g.at(3, 2, 5) = 1.5f;
    Rows c(7, 4, kUnwritten);
    // The argument after the list divides the reported value: 1.5 / 3 = 0.5. With both neighbours
    // zero, c1 is 0, so the point gets no shift.
    ASSERT_EQ(best_angles(g.v.data(), 4, 8, 10.0f, c.get(), 3.0f, 4), 1);
    expectSlot(c, 0, 0.5f, 3, 2, 5);
    float psi, theta, phi;
    gridAngles(3, 2, 5, 4, &psi, &theta, &phi);
    EXPECT_EQ(c(1, 0), psi);
    EXPECT_EQ(c(2, 0), theta);
    EXPECT_EQ(c(3, 0), phi);
    EXPECT_EQ(c(0, 1), 0.0f);
}

// One axis of a peak with unequal neighbours, wrapped along i and k: the
// peak moves to the vertex of the parabola and takes its value.
TEST(BestAngles, SubGridOffsetAlongEachAxis)
{
    struct Case {
        int p[3], axis;
    };
    // Each case is a grid point and an axis. The fourth case wraps its lower i neighbour to 15,
    // and the fifth wraps its upper k neighbour to 0.
    const Case cases[] = {{{5, 4, 6}, 0}, {{5, 4, 6}, 1}, {{5, 4, 6}, 2}, {{0, 4, 6}, 0}, {{5, 4, 15}, 2}};
    const float a = 0.5f, e = 1.0f, b = 0.8f;
    // The vertex offset in grid steps, toward the larger neighbour: (0.5 - 0.8) / (2 * (1.3 - 2))
    // ≈ 0.214.
    const double d = (a - b) / (2.0 * (a + b - 2 * e));
    for (const Case& k : cases) {
        Grid g(8);
        const int* p = k.p;
        g.at(p[0], p[1], p[2]) = e;
        int lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
        // Adding 15 and then taking modulo 16 is stepping back one point with wrap-around; only i
        // and k wrap in these cases, since j = 4 lies inside.
        lo[k.axis] = (lo[k.axis] + 15) % 16;
        hi[k.axis] = (hi[k.axis] + 1) % 16;
        g.at(lo[0], lo[1], lo[2]) = a;
        g.at(hi[0], hi[1], hi[2]) = b;
        Rows c(7, 2, kUnwritten);
        ASSERT_EQ(best_angles(g.v.data(), 8, 16, 5.0f, c.get(), 1.0f, 2), 1) << k.axis;
        EXPECT_NEAR(c(0, 0), vertex(a, e, b), 1e-6) << k.axis;
        // The indices stay on the grid point; only the value and the angles move.
        expectSlot(c, 0, c(0, 0), p[0], p[1], p[2]);
        const double step = kPi / 8;
        EXPECT_NEAR(c(1, 0), wrap2pi(-(p[0] + (k.axis == 0 ? d : 0)) * step), 2e-6);
        EXPECT_NEAR(c(2, 0), kPi - (p[1] + (k.axis == 1 ? d : 0)) * step, 2e-6);
        EXPECT_NEAR(c(3, 0), wrap2pi(kPi - (p[2] + (k.axis == 2 ? d : 0)) * step), 2e-6);
    }
}

TEST(BestAngles, CorrectionsOfAllAxesAddUp)
{
    Grid g(8);
    g.at(5, 4, 6) = 1.0f;
    const float n[3][2] = {{0.5f, 0.8f}, {0.9f, 0.2f}, {0.3f, 0.6f}};
    g.at(4, 4, 6) = n[0][0];
    g.at(6, 4, 6) = n[0][1];
    g.at(5, 3, 6) = n[1][0];
    g.at(5, 5, 6) = n[1][1];
    g.at(5, 4, 5) = n[2][0];
    g.at(5, 4, 7) = n[2][1];
    Rows c(7, 1, kUnwritten);
    // Each axis adds its own gain over e: about 0.0161 from i, 0.0681 from j and 0.0102 from k.
    // The total is ≈ 1.0944, reported as ≈ 0.5472 after dividing by 2.
    ASSERT_EQ(best_angles(g.v.data(), 8, 16, 5.0f, c.get(), 2.0f, 1), 1);
    double expected = 1.0;
    for (const auto& ab : n)
        expected += vertex(ab[0], 1.0, ab[1]) - 1.0;
    EXPECT_NEAR(c(0, 0), expected / 2, 1e-6);
}

TEST(BestAngles, PolesGetNoCorrectionAlongTheta)
{
    for (int j : {0, 8}) {
        Grid g(8);
        g.at(5, j, 6) = 1.0f;
        // At j = 0 or j = bw the only neighbour along theta lies inward. Psi and phi have zero
        // neighbours on both sides.
        g.at(5, j == 0 ? 1 : 7, 6) = 0.5f;
        Rows c(7, 1, kUnwritten);
        ASSERT_EQ(best_angles(g.v.data(), 8, 16, 5.0f, c.get(), 1.0f, 1), 1) << j;
        expectSlot(c, 0, 1.0f, 5, j, 6);
        // The value stays 1.0 and theta is the bare pole angle, with no parabola step.
        EXPECT_EQ(c(2, 0), j == 0 ? 3.1415927f : -8.742278e-8f);
    }
}

TEST(BestAngles, ALargerValueAcrossTheWrapTakesThePeak)
{
    Grid g(8);
    // i = 0 and i = 15 are neighbours across the psi wrap. Only the larger one is reported; its
    // value is refined toward i = 0, so it is read back rather than fixed.
    g.at(0, 4, 6) = 1.0f;
    g.at(15, 4, 6) = 2.0f;
    Rows c(7, 2, kUnwritten);
    ASSERT_EQ(best_angles(g.v.data(), 8, 16, 5.0f, c.get(), 1.0f, 2), 1);
    expectSlot(c, 0, c(0, 0), 15, 4, 6);
}

// Well separated peaks along psi (i = 0, 8, 16, 24 at theta = pi/2): the
// list keeps the best in descending order; an equal value goes behind.
TEST(BestAngles, KeepsTheBestPeaksInDescendingOrder)
{
    struct Case {
        std::vector<float> values; // at i = 0, 8, 16, ...
        int maxPeaks;
        std::vector<int> expected; // the i of each slot
    };
    const Case cases[] = {
        {{0.3f, 0.9f, 0.5f, 0.7f}, 3, {8, 24, 16}},
        {{0.5f, 0.9f, 0.5f}, 2, {8, 0}},
        {{0.5f, 0.9f, 0.5f}, 4, {8, 0, 16}},
        {{0.2f, 0.4f, 0.6f, 0.8f}, 1, {24}},
    };
    for (const Case& k : cases) {
        Grid g(16);
        // Eight steps of pi/16 put the peaks 90 degrees apart in psi, far beyond the 10 degree
        // cut. Zero neighbours leave values unrefined.
        for (size_t n = 0; n < k.values.size(); ++n)
            g.at(8 * (int)n, 8, 0) = k.values[n];
        Rows c(7, k.maxPeaks, kUnwritten);
        // The count is the number of slots filled. With equal values 0.5 at i = 0 and 16 and two
        // slots, the one at 0, found first, keeps its place.
        ASSERT_EQ(best_angles(g.v.data(), 16, 32, 10.0f, c.get(), 1.0f, k.maxPeaks), (int)k.expected.size());
        for (size_t p = 0; p < k.expected.size(); ++p)
            expectSlot(c, (int)p, k.values[k.expected[p] / 8], k.expected[p], 8, 0);
    }
}

TEST(BestAngles, EqualAdjacentMaximaGiveOnePeak)
{
    Grid g(16);
    g.at(4, 8, 4) = 1.0f;
    g.at(4, 8, 5) = 1.0f;
    Rows c(7, 4, kUnwritten);
    // k = 4 sees neighbours 0 and 1: c1 = 0.5, c2 = -0.5, value 1 + 0.25 / 2 = 1.125, offset +0.5.
    // k = 5 mirrors this with offset -0.5, so both land on k = 4.5.
    ASSERT_EQ(best_angles(g.v.data(), 16, 32, 5.0f, c.get(), 1.0f, 4), 1);
    // Both refine to k = 4.5 with the same value; the first one found stays.
    expectSlot(c, 0, 1.125f, 4, 8, 4);
    EXPECT_NEAR(c(3, 0), wrap2pi(kPi - 4.5 * kPi / 16), 2e-6);
}

// P1 and P2 lie 45 degrees apart; N, found last, is about 32 degrees from
// each. N removes P1; P2 moves into the freed slot and is not compared.
struct RemovalScene {
    Grid g{16};
    // At bw = 16 a step is 11.25 degrees, so P1 and P2, four phi steps apart, lie 45 degrees
    // apart.
    const int P1[3] = {4, 8, 2}, P2[3] = {4, 8, 6}, N[3] = {6, 8, 4};
    const float cut = 40.0f;
    RemovalScene()
    {
        g.at(P1[0], P1[1], P1[2]) = 0.5f;
        g.at(P2[0], P2[1], P2[2]) = 0.4f;
        g.at(N[0], N[1], N[2]) = 0.9f;
    }
    float gap(const int* a, const int* b) const
    {
        float pa, ta, fa, pb, tb, fb;
        gridAngles(a[0], a[1], a[2], 16, &pa, &ta, &fa);
        gridAngles(b[0], b[1], b[2], 16, &pb, &tb, &fb);
        // distance_eulers gives radians; this converts to degrees to compare with cut.
        return rotationGap(pa, ta, fa, pb, tb, fb) * (float)(180 / kPi);
    }
};

TEST(BestAngles, ABetterPeakRemovesOnlyTheFirstCloseOne)
{
    RemovalScene s;
    // The geometry is checked first so a failure below points at best_angles, not at the scene.
    ASSERT_LT(s.gap(s.N, s.P1), s.cut);
    ASSERT_LT(s.gap(s.N, s.P2), s.cut);
    ASSERT_GT(s.gap(s.P1, s.P2), s.cut);
    Rows c(7, 4, kUnwritten);
    ASSERT_EQ(best_angles(s.g.v.data(), 16, 32, s.cut, c.get(), 1.0f, 4), 2);
    expectSlot(c, 0, 0.9f, 6, 8, 4);
    expectSlot(c, 1, 0.4f, 4, 8, 6);
    // Slot 2 was used during the search and is cleared again once P1 leaves.
    EXPECT_EQ(c(0, 2), 0.0f);
}

TEST(BestAngles, AWorsePeakCloseToAStoredOneIsDropped)
{
    RemovalScene s;
    s.g.at(s.N[0], s.N[1], s.N[2]) = 0.45f; // below P1, which it meets first
    Rows c(7, 4, kUnwritten);
    // N lies within the cut of P2 and beats it, yet is dropped: only the first close stored peak,
    // P1, is compared.
    ASSERT_EQ(best_angles(s.g.v.data(), 16, 32, s.cut, c.get(), 1.0f, 4), 2);
    expectSlot(c, 0, 0.5f, 4, 8, 2);
    expectSlot(c, 1, 0.4f, 4, 8, 6);
}

// ------------------------------------------------------------- the variants

TEST(BestAnglesWI, SteepAxesGetNoCorrection)
{
    struct Case {
        float a, b;
        bool steep;
    };
    // The pairs are the k neighbours of the value 1.0. Only the outcome of each pair is fixed
    // here, not the boundary between steep and not steep.
    const Case cases[] = {{0.1f, 0.8f, true}, {0.8f, 0.1f, true}, {0.5f, 0.8f, false}, {0.3f, 0.2f, false}};
    for (const Case& k : cases) {
        Grid g(8);
        g.at(5, 4, 6) = 1.0f;
        g.at(5, 4, 5) = k.a;
        g.at(5, 4, 7) = k.b;
        Rows plain(7, 1, kUnwritten), guarded(7, 1, kUnwritten);
        ASSERT_EQ(best_angles(g.v.data(), 8, 16, 5.0f, plain.get(), 1.0f, 1), 1);
        ASSERT_EQ(best_angles_wI(g.v.data(), 8, 16, 5.0f, guarded.get(), 1.0f, 1), 1);
        // The plain search always refines along k; only the wI variant may decline.
        EXPECT_NEAR(plain(0, 0), vertex(k.a, 1.0, k.b), 1e-6);
        if (k.steep) {
            EXPECT_EQ(guarded(0, 0), 1.0f) << k.a << " " << k.b;
            float psi, theta, phi;
            gridAngles(5, 4, 6, 8, &psi, &theta, &phi);
            // A declined correction leaves phi at the grid point as well as the value.
            EXPECT_EQ(guarded(3, 0), phi);
        } else {
            for (int r = 0; r < 7; ++r)
                EXPECT_EQ(guarded(r, 0), plain(r, 0)) << r;
        }
    }
}

// Per-slot matrices as the caller owns them: matrix[slot][row][column].
struct Matrices {
    std::vector<float> data;
    std::vector<float*> rows;
    std::vector<float**> slots;
    // Filled with -3 so an unwritten matrix shows. slots[s][r] points at data[9 s + 3 r], row r of
    // slot s.
    explicit Matrices(int n) : data(9 * n, -3.0f), rows(3 * n), slots(n)
    {
        for (int r = 0; r < 3 * n; ++r)
            rows[r] = &data[3 * r];
        for (int s = 0; s < n; ++s)
            slots[s] = &rows[3 * s];
    }
};

TEST(BestAnglesLI, MatricesFollowTheirSlots)
{
    RemovalScene s;
    // This variant gets four rows: value and the three angles, with no index rows.
    Rows c(4, 4, kUnwritten);
    Matrices m(4);
    ASSERT_EQ(best_angles_lI(s.g.v.data(), m.slots.data(), 16, 32, s.cut, c.get(), 1.0f, 4), 2);
    // Same scene as the removal tests: N first, then P2, both with their plain grid values.
    EXPECT_EQ(c(0, 0), 0.9f);
    EXPECT_EQ(c(0, 1), 0.4f);
    for (int slot = 0; slot < 2; ++slot) {
        const int* p = slot == 0 ? s.N : s.P2;
        float psi, theta, phi;
        gridAngles(p[0], p[1], p[2], 16, &psi, &theta, &phi);
        EXPECT_EQ(c(1, slot), psi);
        EXPECT_EQ(c(2, slot), theta);
        EXPECT_EQ(c(3, slot), phi);
        float e[3][3];
        get_rot_matrix(e, psi, theta, phi);
        // After the removal reshuffle, each kept slot's matrix must equal get_rot_matrix of that
        // slot's reported angles exactly.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(m.slots[slot][r][k], e[r][k]) << slot << r << k;
    }
}

// --------------------------------------------------------------- best_angle

TEST(BestAngle, SinInterpReportsTheGridPoint)
{
    Grid g(8);
    g.at(3, 5, 7) = 0.6f;
    g.at(3, 5, 8) = 0.9f;
    Rows c(7, 1, kUnwritten);
    // With the last argument true, the result is the start point itself: value 0.6 / 2 = 0.3 and
    // its plain angles, though k = 8 holds more.
    best_angle(3, 5, 7, g.v.data(), 8, 16, c.get(), 2.0f, true);
    expectSlot(c, 0, 0.3f, 3, 5, 7);
    float psi, theta, phi;
    gridAngles(3, 5, 7, 8, &psi, &theta, &phi);
    EXPECT_EQ(c(1, 0), psi);
    EXPECT_EQ(c(2, 0), theta);
    EXPECT_EQ(c(3, 0), phi);
}

TEST(BestAngle, ClimbsToTheNearbyPeakAndRefinesIt)
{
    Grid g(8);
    g.at(5, 4, 6) = 1.0f;
    g.at(5, 4, 5) = 0.5f;
    g.at(5, 4, 7) = 0.8f;
    Rows fromNeighbour(7, 1, kUnwritten), search(7, 1, kUnwritten);
    // Starting from the neighbour at k = 5, the climb reaches k = 6. The result must match
    // best_angles in every row, refinement included.
    best_angle(5, 4, 5, g.v.data(), 8, 16, fromNeighbour.get(), 1.0f, false);
    ASSERT_EQ(best_angles(g.v.data(), 8, 16, 5.0f, search.get(), 1.0f, 1), 1);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(fromNeighbour(r, 0), search(r, 0)) << r;
}

TEST(BestAngle, StopsAfterTwoClimbsOnARamp)
{
    Grid g(8);
    for (int k = 0; k < 16; ++k)
        g.at(5, 4, k) = 0.1f * (k + 1);
    Rows c(7, 1, kUnwritten);
    // Start at k = 2 (0.3) on a rising ramp along k.
    best_angle(5, 4, 2, g.v.data(), 8, 16, c.get(), 1.0f, false);
    // Two steps up the ramp, reported without refinement.
    expectSlot(c, 0, 0.5f, 5, 4, 4);
    float psi, theta, phi;
    gridAngles(5, 4, 4, 8, &psi, &theta, &phi);
    // No refinement: phi is that of grid point k = 4.
    EXPECT_EQ(c(3, 0), phi);
}

TEST(BestAngle, OutOfGridPointIsIgnored)
{
    Grid g(8);
    Rows c(7, 1, kUnwritten);
    // j = 9 exceeds bw = 8 and i = 16 equals size; in both calls the list is left untouched.
    best_angle(5, 9, 2, g.v.data(), 8, 16, c.get(), 1.0f, true);
    best_angle(16, 1, 2, g.v.data(), 8, 16, c.get(), 1.0f, true);
    EXPECT_EQ(c(0, 0), -7.0f);
}

} // namespace
