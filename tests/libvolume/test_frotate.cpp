/*
 * Exercises the FOPS rotation code against expectations built apart from it. Volumes are filled
 * from the pattern function or from Gaussian blobs. Each expected result is either a hand-traced
 * voxel index or a blob placed where turn sends the blob's centre under the same mrot matrix. The
 * suites cover the interpolating rotation, rotate_simple, the 3x3 inverse and product helpers, the
 * transform-length helpers, the row shifter, single shear passes and flips, the search for a
 * four-shear split of a matrix, and the shear-based rotate. Smooth-map comparisons go through
 * maxDifference, with tolerances derived from kTrilinearError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frotate.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

// Single-precision pi, so quarter and half turns built from it are only near exact; the
// marked-voxel checks therefore compare with a 1e-4 tolerance rather than exactly.
const float kPi = 3.14159265358979f;

// Distinct nonzero values, no pattern a shift could map onto itself.
float pattern(int x, int y, int z)
{
    // For non-negative indices the weighted sum modulo 97 lies in 0..96, so values run from 1.0 to
    // 10.6 and are never zero, which lets an expected 0 stand for "outside the source". Example:
    // (1, 2, 3) gives 37 + 22 + 159 = 218, 218 % 97 = 24, value 3.4.
    return 1.0f + float((x * 37 + y * 11 + z * 53) % 97) / 10.0f;
}

// Unnormalised Gaussian: exactly 1 at zero offset, so blobs have unit height and errors compare
// directly with kTrilinearError.
float gaussian(float dx, float dy, float dz, float sigma)
{
    return std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * sigma * sigma));
}

// Content point p turned by m about centre c, then moved by t.
void turn(const mrot& m, const float c[3], const float p[3], const float t[3], float out[3])
{
    // Computes out = m * (p - c) + c + t row by row; with the identity matrix it reduces to p + t,
    // and with t zero the centre c is a fixed point.
    for (int i = 0; i < 3; ++i)
        out[i] = m.m[i][0] * (p[0] - c[0]) + m.m[i][1] * (p[1] - c[1]) + m.m[i][2] * (p[2] - c[2]) + c[i] + t[i];
}

// Smooth test maps: Gaussian blobs of unit height. Trilinear sampling of such
// a blob is off by at most h^2/8 * |f''| per axis, |f''| <= 1/sigma^2.
const float kBlobSigma = 3.0f;
// With h = 1 and sigma = 3, each of the three axes contributes 1 / (8 * 9), giving 3 / 72, about
// 0.0417, for one trilinear resampling.
const float kTrilinearError = 3.0f / (8.0f * kBlobSigma * kBlobSigma);

// A Gaussian blob at g.
void fillBlob(vlVolume* v, const float g[3], float sigma)
{
    // Overwrites every voxel of v, so a volume reused across loop iterations holds only the latest
    // blob.
    fill(v, [&](int x, int y, int z) { return gaussian(x - g[0], y - g[1], z - g[2], sigma); });
}

// Largest absolute voxel difference, 0 for identical maps; iteration runs over a's voxels only, so
// callers pass volumes of the same shape.
float maxDifference(const vlVolume* a, const vlVolume* b)
{
    float worst = 0.0f;
    forEach(a, [&](int x, int y, int z) { worst = std::max(worst, std::fabs(at(a, x, y, z) - at(b, x, y, z))); });
    return worst;
}

// ---------------------------------------------------------------------------
// Rotation by interpolation

struct MarkedCase {
    const char* name;
    int n;
    float psi, theta, phi;
    // Convention index passed straight to rotate_interp and mrot; the table pairs 0, 1 and 2 with
    // the names ZXZ, XYZ and ZYZ, and values outside 0..2 are tested separately.
    int conv;
    // Offsets are added to h = n / 2 before indexing, so from (-2, -1, 1) in an 8-cube marks voxel
    // (2, 3, 5).
    int from[3], to[3]; // offsets from the centre floor(n/2)
};

class RotateInterpMarked : public testing::TestWithParam<MarkedCase> {};

// Quarter and half turns carry one marked voxel to its image, the content
// turning by the Euler matrix about floor(n/2).
TEST_P(RotateInterpMarked, MovesMarkedVoxel)
{
    const MarkedCase c = GetParam();
    VolPtr in = floatVolume(c.n, c.n, c.n), out = floatVolume(c.n, c.n, c.n);
    const int h = c.n / 2;
    set(in.get(), h + c.from[0], h + c.from[1], h + c.from[2], 5.0f);
    // Prefilling the output with -7 makes the check below also prove that rotate_interp writes
    // every output voxel, not only the one receiving the mark.
    fill(out.get(), [](int, int, int) { return -7.0f; });
    FOPS::rotate_interp(in.get(), out.get(), c.psi, c.theta, c.phi, c.conv);
    forEach(out.get(), [&](int x, int y, int z) {
        // Example HalfTurnZEven: n = 8, h = 4, and the mark at (2, 3, 5) must reach (4 + 2, 4 + 1,
        // 4 + 1) = (6, 5, 5). The half turn about z negates the x and y offsets and keeps z.
        const bool target = x == h + c.to[0] && y == h + c.to[1] && z == h + c.to[2];
        EXPECT_NEAR(at(out.get(), x, y, z), target ? 5.0f : 0.0f, 1e-4f) << x << " " << y << " " << z;
    });
}

// Example QuarterPsiZXZ expects offset (1, 2, 3) to go to (2, -1, 3), so a quarter psi turn maps
// (x, y) to (y, -x) and keeps z. The n values mix even and odd sizes, so floor(n/2) is used both
// where it is the exact middle and where it is not.
INSTANTIATE_TEST_SUITE_P(
    Turns, RotateInterpMarked,
    testing::Values(MarkedCase{"HalfTurnZEven", 8, kPi, 0, 0, 0, {-2, -1, 1}, {2, 1, 1}},
                    MarkedCase{"HalfTurnZOdd", 9, kPi, 0, 0, 0, {2, -2, 1}, {-2, 2, 1}},
                    MarkedCase{"QuarterPsiZXZ", 12, kPi / 2, 0, 0, 0, {1, 2, 3}, {2, -1, 3}},
                    MarkedCase{"QuarterThetaZXZ", 12, 0, kPi / 2, 0, 0, {1, 2, 3}, {1, 3, -2}},
                    MarkedCase{"QuarterPsiXYZ", 12, kPi / 2, 0, 0, 1, {1, 2, 3}, {1, 3, -2}},
                    MarkedCase{"QuarterPhiXYZ", 11, 0, 0, kPi / 2, 1, {1, 2, 3}, {2, -1, 3}},
                    MarkedCase{"QuarterThetaZYZ", 11, 0, kPi / 2, 0, 2, {1, 2, 3}, {-3, 2, 1}}),
    [](const testing::TestParamInfo<MarkedCase>& info) { return std::string(info.param.name); });

TEST(RotateInterp, ZeroAnglesCopyAllButLastPlanes)
{
    VolPtr in = floatVolume(6, 5, 4), out = floatVolume(6, 5, 4);
    fill(in.get(), pattern);
    FOPS::rotate_interp(in.get(), out.get(), 0, 0, 0, 0);
    forEach(out.get(), [&](int x, int y, int z) {
        // The zero-angle case is expected to reproduce the input except on the last plane along
        // each axis, which comes out 0; for this 6x5x4 volume those planes are x = 5, y = 4 and z
        // = 3.
        const bool last = x == 5 || y == 4 || z == 3;
        EXPECT_EQ(at(out.get(), x, y, z), last ? 0.0f : pattern(x, y, z)) << x << " " << y << " " << z;
    });
}

TEST(RotateInterp, OutputShapeBoundsTheSourceCentreComesFromInput)
{
    // A quarter turn about z in a 9-cube (centre 4): output voxel (i, j, k)
    // reads input (8 - j, i, k). The output is only 3 wide in x, and source
    // points with x >= 3 count as outside although the input holds values there.
    VolPtr in = floatVolume(9, 9, 9), out = floatVolume(3, 9, 9);
    fill(in.get(), pattern);
    FOPS::rotate_interp(in.get(), out.get(), kPi / 2, 0, 0, 0);
    // Voxels whose source lies within rounding of a boundary are not checked.
    forEach(out.get(), [&](int i, int j, int k) {
        // With source x = 8 - j, rows j <= 4 read x >= 4, beyond the 3-wide output bounds, so they
        // must be 0. j = 5 reads x = 3, exactly on the boundary, and is skipped.
        if (j <= 4) {
            EXPECT_EQ(at(out.get(), i, j, k), 0.0f) << i << " " << j << " " << k;
        } else if (j >= 6 && j < 8 && i >= 1 && k < 8) {
            // Example: output (1, 6, 2) reads input (2, 1, 2), that is pattern(2, 1, 2). Requiring
            // i >= 1, j < 8 and k < 8 keeps the source off the other bounds.
            EXPECT_NEAR(at(out.get(), i, j, k), pattern(8 - j, i, k), 1e-4f) << i << " " << j << " " << k;
        }
    });
}

TEST(RotateInterp, TurnThenInverseTurnRestoresSmoothMap)
{
    const int n = 25;
    VolPtr in = floatVolume(n, n, n), turned = floatVolume(n, n, n), back = floatVolume(n, n, n);
    // The peak lies between voxels along x (14.5), so both passes resample between grid points.
    const float g[3] = {14.5f, 10.0f, 13.0f};
    fillBlob(in.get(), g, kBlobSigma);
    const float psi = 0.3f, theta = 0.5f, phi = 0.7f;
    FOPS::rotate_interp(in.get(), turned.get(), psi, theta, phi, 0);
    // The inverse of the ZXZ matrix (psi, theta, phi) is (-phi, -theta, -psi).
    FOPS::rotate_interp(turned.get(), back.get(), -phi, -theta, -psi, 0);
    // Two trilinear resamplings, so the bound is twice the single-pass error.
    EXPECT_LT(maxDifference(in.get(), back.get()), 2 * kTrilinearError);
    // The turned map really differs.
    EXPECT_GT(maxDifference(in.get(), turned.get()), 0.5f);
}

TEST(RotateInterp, SmoothBlobLandsWhereTheMatrixSends)
{
    const int n = 25;
    VolPtr in = floatVolume(n, n, n), out = floatVolume(n, n, n), expected = floatVolume(n, n, n);
    // c is floor(25 / 2) = 12 on every axis, the centre rotate_interp turns about; none gives turn
    // no translation.
    const float c[3] = {12, 12, 12}, g[3] = {15, 10, 13}, none[3] = {0, 0, 0};
    fillBlob(in.get(), g, kBlobSigma);
    // One output volume serves all three conventions. rotate_interp writes every voxel of it and
    // fillBlob overwrites expected, so nothing carries between iterations.
    for (int conv = 0; conv < 3; ++conv) {
        FOPS::rotate_interp(in.get(), out.get(), 0.3f, 0.5f, 0.7f, conv);
        float moved[3];
        // The expected blob sits at m * (g - c) + c; with g = (15, 10, 13) the offset from the
        // centre is (3, -2, 1) before turning.
        turn(mrot(0.3f, 0.5f, 0.7f, conv), c, g, none, moved);
        fillBlob(expected.get(), moved, kBlobSigma);
        EXPECT_LT(maxDifference(out.get(), expected.get()), kTrilinearError) << "convention " << conv;
    }
}

TEST(RotateInterp, BadConventionEndsTheProcess)
{
    VolPtr in = floatVolume(4, 4, 4), out = floatVolume(4, 4, 4);
    // rotate_interp must print exactly this line and exit with status 1 for convention 3.
    // rotate_simple need only include the message for -1, so both ends of the valid range 0..2 are
    // covered.
    EXPECT_EXIT(FOPS::rotate_interp(in.get(), out.get(), 0.1f, 0.2f, 0.3f, 3), testing::ExitedWithCode(1),
                "^Error: Bad rotational convention \\(0,1,2\\) 3\n$");
    EXPECT_EXIT(FOPS::rotate_simple(in.get(), 0.1f, 0.2f, 0.3f, -1), testing::ExitedWithCode(1),
                "Bad rotational convention \\(0,1,2\\) -1");
}

TEST(RotateSimple, MatchesRotateInterpAndKeepsInput)
{
    VolPtr in = floatVolume(9, 8, 7), viaInterp = floatVolume(9, 8, 7);
    fill(in.get(), pattern);
    // A non-zero position checks that rotate_simple carries the input's position over to its
    // result.
    in->position = vlPoint3f(1.5f, -2.0f, 3.25f);
    const std::vector<float> before = valuesOf(in.get());
    FOPS::rotate_interp(in.get(), viaInterp.get(), 0.4f, 1.1f, -0.6f, 2);
    // rotate_simple returns a new volume that the VolPtr owns. The checks below require the input
    // values untouched and the result to match rotate_interp into a same-shaped volume bit for
    // bit.
    VolPtr simple(FOPS::rotate_simple(in.get(), 0.4f, 1.1f, -0.6f, 2));
    EXPECT_EQ(valuesOf(in.get()), before);
    EXPECT_EQ(simple->dim(), in->dim());
    EXPECT_EQ(simple->units(), in->units());
    EXPECT_EQ(simple->position, in->position);
    EXPECT_EQ(valuesOf(simple.get()), valuesOf(viaInterp.get()));
}

// ---------------------------------------------------------------------------
// 3x3 helpers

void expectMatrixNear(float a[3][3], const float b[3][3], float tol)
{
    // A tolerance of 0 passes only on exact equality, which the aliasing checks rely on.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

TEST(NewInvert, InvertsGeneralAndRotationMatrices)
{
    float general[3][3] = {{2, -1, 0.5f}, {1, 3, -2}, {0.25f, 4, 1}};
    float inv[3][3];
    FOPS::new_invert(general, inv);
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float product[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            product[i][j] = general[i][0] * inv[0][j] + general[i][1] * inv[1][j] + general[i][2] * inv[2][j];
    expectMatrixNear(product, identity, 1e-6f);

    mrot r(0.3f, 0.5f, 0.7f, 0);
    FOPS::new_invert(r.m, inv);
    // A rotation matrix is orthogonal, so its inverse must equal its transpose.
    expectMatrixNear(inv, r.trans().m, 1e-6f);

    // In place gives the same bits as into a separate matrix.
    float a[3][3] = {{2, -1, 0.5f}, {1, 3, -2}, {0.25f, 4, 1}};
    // Input and output are the same array here, yet the result must match the separate-output call
    // bit for bit.
    FOPS::new_invert(a, a);
    float fresh[3][3];
    FOPS::new_invert(general, fresh);
    expectMatrixNear(a, fresh, 0.0f);
}

TEST(NewInvert, SingularMatrixGivesNonFiniteValues)
{
    // Row 1 is twice row 0, so the determinant is zero; the test requires only that some diagonal
    // entry of the result is not finite, not which one.
    float singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    float inv[3][3];
    FOPS::new_invert(singular, inv);
    EXPECT_FALSE(std::isfinite(inv[0][0]) && std::isfinite(inv[1][1]) && std::isfinite(inv[2][2]));
}

TEST(Mult, IsTransposeOfProductAndSafeWhenAliased)
{
    const float a0[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    const float b0[3][3] = {{-1, 0.5f, 2}, {3, -2, 1}, {0, 4, -3}};
    // Expected: c = transpose(b * a).
    float expected[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // ba accumulates (b * a)[j][i] and is stored at expected[i][j], so mult(a, b, c) must
            // give c[i][j] = sum over k of b[j][k] * a[k][i].
            float ba = 0;
            for (int k = 0; k < 3; ++k)
                ba += b0[j][k] * a0[k][i];
            expected[i][j] = ba;
        }
    float a[3][3], b[3][3], c[3][3];
    // Working copies, since the aliased calls below overwrite a and b.
    std::copy(&a0[0][0], &a0[0][0] + 9, &a[0][0]);
    std::copy(&b0[0][0], &b0[0][0] + 9, &b[0][0]);
    FOPS::mult(a, b, c);
    expectMatrixNear(c, expected, 0.0f);
    // Output aliased with the first input.
    FOPS::mult(a, b, a);
    expectMatrixNear(a, expected, 0.0f);
    // The previous call overwrote a, so it is restored before the output is aliased with b.
    std::copy(&a0[0][0], &a0[0][0] + 9, &a[0][0]);
    FOPS::mult(a, b, b);
    expectMatrixNear(b, expected, 0.0f);
}

// ---------------------------------------------------------------------------
// Transform lengths

bool smoothLength(int m, int maxPower, bool even)
{
    // True when m has no prime factors but 2, 3 and 5, at most maxPower factors of 3 and at most
    // maxPower of 5, and, if even is set, at least one factor of 2. Example: 81 = 3^4 fails with
    // maxPower 3, while 90 = 2 * 3^2 * 5 passes; with maxPower 1 and even, 96 = 2^5 * 3 passes but
    // 90 fails.
    if (even && m % 2 != 0)
        return false;
    while (m % 2 == 0)
        m /= 2;
    for (int f : {3, 5}) {
        int power = 0;
        while (m % f == 0) {
            m /= f;
            ++power;
        }
        if (power > maxPower)
            return false;
    }
    // Whatever remains after removing 2, 3 and 5 must be 1; a factor such as 7 or 11 leaves m > 1.
    return m == 1;
}

int smallestAtLeast(int idim, int maxPower, bool even)
{
    // Starting at 1 for idim 0 avoids m = 0, on which the halving loop in smoothLength would never
    // end.
    int m = std::max(idim, 1);
    while (!smoothLength(m, maxPower, even))
        ++m;
    return m;
}

struct LengthCase {
    // Expected results of nextup, nextup_one35 and nextup_even. Example: idim 17 gives 18 = 2 *
    // 3^2; 20 = 2^2 * 5 when 3 and 5 may appear once each; and 18 again when only evenness is
    // added.
    int idim, up, one35, even;
};

class TransformLengths : public testing::TestWithParam<LengthCase> {};

TEST_P(TransformLengths, KnownValues)
{
    const LengthCase c = GetParam();
    EXPECT_EQ(nextup(c.idim), c.up);
    EXPECT_EQ(nextup_one35(c.idim), c.one35);
    EXPECT_EQ(nextup_even(c.idim), c.even);
}

// The idim 0 row covers the clamp: 1 counts as a length for nextup, but the even variants need 2.
INSTANTIATE_TEST_SUITE_P(Table, TransformLengths,
                         testing::Values(LengthCase{0, 1, 2, 2}, LengthCase{2, 2, 2, 2}, LengthCase{3, 3, 4, 4},
                                         LengthCase{7, 8, 8, 8}, LengthCase{11, 12, 12, 12},
                                         LengthCase{17, 18, 20, 18}, LengthCase{81, 90, 96, 90},
                                         LengthCase{100, 100, 120, 100}, LengthCase{243, 250, 256, 250}));

TEST(TransformLengths, SmallestSmoothNumberUpTo5000)
{
    for (int idim = 2; idim <= 5000; ++idim) {
        // ASSERT stops at the first mismatch. The reference takes up to three factors each of 3
        // and 5 for nextup, one each plus evenness for nextup_one35, and three each plus evenness
        // for nextup_even.
        ASSERT_EQ(nextup(idim), smallestAtLeast(idim, 3, false)) << idim;
        ASSERT_EQ(nextup_one35(idim), smallestAtLeast(idim, 1, true)) << idim;
        ASSERT_EQ(nextup_even(idim), smallestAtLeast(idim, 3, true)) << idim;
    }
}

// ---------------------------------------------------------------------------
// Row shifter

std::vector<float> gaussianRow(int n, float centre, float sigma)
{
    std::vector<float> row(n);
    for (int i = 0; i < n; ++i)
        row[i] = gaussian(i - centre, 0, 0, sigma);
    return row;
}

void expectRowsNear(const std::vector<float>& a, const std::vector<float>& b, float tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(Shifter, MovesTwoRowsByTheirOwnFractionalShifts)
{
    const int n = 40;
    std::vector<float> f = gaussianRow(n, 15.0f, 2.0f), g = gaussianRow(n, 22.0f, 3.0f);
    // One call moves f by +2.5 and g by -4.25 samples; nextup_one35(60) is 60 itself, since 60 =
    // 2^2 * 3 * 5. Expected peaks are 15 + 2.5 = 17.5 and 22 - 4.25 = 17.75, so a positive shift
    // moves content to higher indices.
    ASSERT_TRUE(FOPS::shifter(n, nextup_one35(60), 2.5f, f.data(), -4.25f, g.data()));
    expectRowsNear(f, gaussianRow(n, 17.5f, 2.0f), 1e-4f);
    expectRowsNear(g, gaussianRow(n, 17.75f, 3.0f), 1e-4f);
}

TEST(Shifter, ReplacesItsPlansWhenTheLengthChanges)
{
    const int n = 30;
    // The length alternates and returns to 48, so each call must use a transform of its own nup; a
    // result computed at the previous call's length would show in the row check below.
    for (int nup : {48, 60, 48, 96}) {
        std::vector<float> f = gaussianRow(n, 12.0f, 2.0f);
        // g may be nullptr, in which case only f is shifted.
        ASSERT_TRUE(FOPS::shifter(n, nup, 1.5f, f.data(), 0.0f, nullptr)) << nup;
        expectRowsNear(f, gaussianRow(n, 13.5f, 2.0f), 1e-4f);
    }
}

TEST(Shifter, SamplesMovedPastTheEndAreLost)
{
    const int n = 10;
    std::vector<float> f(n, 0.0f);
    f[8] = 1.0f;
    // The peak at index 8 moves to 11, past the end of a 10-sample row, and must not wrap round to
    // the start: every sample is expected near 0.
    ASSERT_TRUE(FOPS::shifter(n, 16, 3.0f, f.data(), 0.0f, nullptr));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(f[i], 0.0f, 1e-5f) << i;
}

struct SkipCase {
    const char* name;
    int n, nup;
    float af, ag;
    // withG chooses between passing g and nullptr; done is the expected return value of shifter.
    bool withG, done;
};

class ShifterSkips : public testing::TestWithParam<SkipCase> {};

TEST_P(ShifterSkips, LeavesRowsAloneWhenSkipping)
{
    const SkipCase c = GetParam();
    std::vector<float> f = gaussianRow(c.n, 3.0f, 1.5f), g = gaussianRow(c.n, 5.0f, 1.5f);
    const std::vector<float> f0 = f, g0 = g;
    // When shifter returns false, both rows must be bit-identical to before; when it returns true,
    // f must at least change.
    EXPECT_EQ(FOPS::shifter(c.n, c.nup, c.af, f.data(), c.ag, c.withG ? g.data() : nullptr), c.done);
    if (!c.done) {
        EXPECT_EQ(f, f0);
        EXPECT_EQ(g, g0);
    } else {
        EXPECT_NE(f, f0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShifterSkips,
    testing::Values(SkipCase{"BothBeyondRight", 8, 12, 8.5f, 9.0f, true, false},
                    SkipCase{"BothBeyondLeft", 8, 12, -8.5f, -20.0f, true, false},
                    SkipCase{"SingleBeyond", 8, 12, 9.0f, 0.0f, false, false},
                    SkipCase{"OnlyOneBeyond", 8, 12, 9.0f, 1.0f, true, true},
                    SkipCase{"AtTheLimit", 8, 12, 8.0f, 8.0f, true, true},
                    SkipCase{"LengthBelowRow", 8, 6, 1.0f, 1.0f, true, false},
                    SkipCase{"OddLength", 8, 9, 1.0f, 1.0f, true, false}),
    [](const testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Shear passes and flips

TEST(Shear, NegligibleShearDoesNothing)
{
    VolPtr v = floatVolume(6, 5, 4);
    fill(v.get(), pattern);
    const std::vector<float> before = valuesOf(v.get());
    // Each pass returns false for a negligible shear and must then leave the volume untouched;
    // zero, tiny mixed and tiny single coefficients are tried.
    EXPECT_FALSE(FOPS::xshear(v.get(), 0, 0, 0));
    EXPECT_FALSE(FOPS::yshear(v.get(), 0.0001f, 0.0001f, 0.0003f)); // 0.0002 + 0.00015 + 0.0003 < 0.001
    EXPECT_FALSE(FOPS::zshear(v.get(), 0, 0, -0.0009f));
    EXPECT_EQ(valuesOf(v.get()), before);
}

struct ShearCase {
    const char* name;
    // Indexes both the pass table below and (nx, ny, nz).
    int axis; // 0 x, 1 y, 2 z
    float a, b, s;
    int nx, ny, nz;
};

// The whole-voxel shift a row gets: pair axes in ascending order, centre (n-1)/2.
int rowShift(const ShearCase& c, const int p[3])
{
    const int n[3] = {c.nx, c.ny, c.nz};
    // pb and pc are the two axes other than the sheared one, in ascending order: y and z for axis
    // 0, x and z for axis 1, x and y for axis 2. a multiplies the first and b the second.
    const int pb = c.axis == 0 ? 1 : 0, pc = c.axis == 2 ? 1 : 2;
    // Offset from the row centre (n - 1) / 2 times each coefficient, plus s, rounded. Example
    // XAlongYOddRows: ny = 5, centre 2, a = 1, so row y = 4 shifts by 2 and row y = 0 by -2. Odd
    // sizes on the coefficient axes keep the centres whole, so no shift falls on a .5 tie.
    return int(std::lround((p[pb] - (n[pb] - 1) / 2.0f) * c.a + (p[pc] - (n[pc] - 1) / 2.0f) * c.b + c.s));
}

class ShearPasses : public testing::TestWithParam<ShearCase> {};

// Whole-voxel shears: voxel p takes the value at p - shift along the axis,
// 0 where that lies outside the row.
TEST_P(ShearPasses, ShiftsRowsByTheirOwnAmount)
{
    const ShearCase c = GetParam();
    VolPtr v = floatVolume(c.nx, c.ny, c.nz);
    fill(v.get(), pattern);
    // The three passes share one signature, so the axis picks the function.
    bool (*pass[3])(vlVolume*, float, float, float) = {FOPS::xshear, FOPS::yshear, FOPS::zshear};
    ASSERT_TRUE(pass[c.axis](v.get(), c.a, c.b, c.s));
    const int n[3] = {c.nx, c.ny, c.nz};
    forEach(v.get(), [&](int x, int y, int z) {
        int p[3] = {x, y, z};
        // Undo the row's shift to find the source voxel.
        p[c.axis] -= rowShift(c, p);
        const bool inside = p[c.axis] >= 0 && p[c.axis] < n[c.axis];
        EXPECT_NEAR(at(v.get(), x, y, z), inside ? pattern(p[0], p[1], p[2]) : 0.0f, 2e-4f)
            << x << " " << y << " " << z;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShearPasses,
    testing::Values(ShearCase{"XByOne", 0, 0, 0, 1, 7, 4, 3}, ShearCase{"YByOne", 1, 0, 0, 1, 3, 7, 4},
                    ShearCase{"ZBackByTwo", 2, 0, 0, -2, 4, 3, 8},
                    ShearCase{"XAlongYOddRows", 0, 1, 0, 0, 9, 5, 2},
                    ShearCase{"XAlongZ", 0, 0, -1, 1, 9, 2, 5},
                    ShearCase{"YAlongXOddRows", 1, -1, 0, 0, 3, 9, 2},
                    ShearCase{"ZAlongYOddRows", 2, 0, 1, 0, 2, 3, 9}),
    [](const testing::TestParamInfo<ShearCase>& info) { return std::string(info.param.name); });

TEST(Shear, ShiftBeyondTheRowLeavesItAlone)
{
    VolPtr v = floatVolume(8, 3, 2);
    fill(v.get(), pattern);
    const std::vector<float> before = valuesOf(v.get());
    // A shift of 100 is far beyond an 8-voxel row. The pass still returns true, yet the volume is
    // expected unchanged, not zeroed.
    EXPECT_TRUE(FOPS::xshear(v.get(), 0, 0, 100.0f));
    EXPECT_EQ(valuesOf(v.get()), before);
}

struct FlipCase {
    const char* name;
    bool (*flip)(vlVolume*);
    // The axes the flip reverses; each flip reverses two of them.
    bool fx, fy, fz; // reversed axes
};

class Flips : public testing::TestWithParam<FlipCase> {};

TEST_P(Flips, HalfTurnAndBack)
{
    const FlipCase c = GetParam();
    // One shape with all sides even and one with all odd, so both kinds of axis length are
    // flipped.
    for (const vlDim d : {vlDim(4, 6, 2), vlDim(5, 3, 7)}) {
        VolPtr v = floatVolume(d.x(), d.y(), d.z());
        fill(v.get(), pattern);
        const std::vector<float> before = valuesOf(v.get());
        EXPECT_TRUE(c.flip(v.get()));
        forEach(v.get(), [&](int x, int y, int z) {
            const int sx = c.fx ? d.x() - 1 - x : x, sy = c.fy ? d.y() - 1 - y : y, sz = c.fz ? d.z() - 1 - z : z;
            EXPECT_EQ(at(v.get(), x, y, z), pattern(sx, sy, sz)) << x << " " << y << " " << z;
        });
        // A second flip must restore the original exactly.
        EXPECT_TRUE(c.flip(v.get()));
        EXPECT_EQ(valuesOf(v.get()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(All, Flips,
                         testing::Values(FlipCase{"XY", FOPS::flipxy, true, true, false},
                                         FlipCase{"YZ", FOPS::flipyz, false, true, true},
                                         FlipCase{"XZ", FOPS::flipxz, true, false, true}),
                         [](const testing::TestParamInfo<FlipCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Axis-order search

// p run through the four shears of t (centred coordinates).
void applyShears(const Tshear& t, double p[3])
{
    // Shears act in order, each replacing the single coordinate ax[k] with a linear combination of
    // the current three plus sft[k], so later shears see earlier results.
    for (int k = 0; k < 4; ++k)
        p[t.ax[k]] = t.scl[k][0] * p[0] + t.scl[k][1] * p[1] + t.scl[k][2] * p[2] + t.sft[k];
}

void expectRealises(const Tshear& t, const mrot& r, const float shift[3])
{
    // The motion is checked at three points, each against r * q + shift.
    const double points[3][3] = {{1, 0, 0}, {0.5, -2, 3}, {-4, 1, 2}};
    for (const auto& q : points) {
        double p[3] = {q[0], q[1], q[2]};
        applyShears(t, p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], r.m[i][0] * q[0] + r.m[i][1] * q[1] + r.m[i][2] * q[2] + shift[i], 1e-5) << i;
    }
}

TEST(ShearSearch, EveryOrderRealisesTheSameMotion)
{
    const mrot r(0.3f, 0.5f, 0.7f, 0);
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        float shift[3] = {1.5f, -2.0f, 0.25f};
        const float original[3] = {1.5f, -2.0f, 0.25f};
        // apply_shear writes the permuted shift back into its argument, which is why shift is a
        // fresh copy each iteration and the check uses original.
        const Tshear t = apply_shear(r, shift, o[0], o[1], o[2]);
        // -10 in ax[0] marks that no decomposition was found.
        ASSERT_NE(t.ax[0], -10);
        EXPECT_EQ(t.ax[0], o[0]);
        EXPECT_EQ(t.ax[1], o[1]);
        EXPECT_EQ(t.ax[2], o[2]);
        // The fourth shear repeats the first axis, so order (a, b, c) yields shears on a, b, c, a.
        EXPECT_EQ(t.ax[3], o[0]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shift[i], original[o[i]]); // permuted in place
        expectRealises(t, r, original);
    }
}

TEST(ShearSearch, PermutedMatrixAndShear)
{
    const mrot r(1, 2, 3, 4, 5, 6, 7, 8, 9);
    float shift[3] = {10, 20, 30};
    // permutarMatriz returns a new matrix, owned here by the unique_ptr.
    std::unique_ptr<mrot> p(permutarMatriz(r, shift, 2, 0, 1));
    // These equal r[o[i]][o[j]] with o = (2, 0, 1), reading r row by row from its constructor:
    // p[0][1] = r[2][0] = 7.
    const float expected[3][3] = {{9, 7, 8}, {3, 1, 2}, {6, 4, 5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(p->m[i][j], expected[i][j]);
    // shift[i] takes the old shift[o[i]]: (10, 20, 30) becomes (30, 10, 20).
    EXPECT_EQ(shift[0], 30);
    EXPECT_EQ(shift[1], 10);
    EXPECT_EQ(shift[2], 20);

    Tshear in{};
    const int axes[4] = {0, 1, 2, 0};
    for (int k = 0; k < 4; ++k) {
        in.ax[k] = axes[k];
        in.sft[k] = k + 0.5;
        for (int c = 0; c < 3; ++c)
            in.scl[k][c] = 10 * k + c;
    }
    // Each shear's axis is renamed through o (0 to 2, 1 to 0, 2 to 1). Its coefficient columns
    // move the same way, so old column 0 lands in column 2, while each shear keeps its shift.
    const Tshear out = permutarShear(in, 2, 0, 1);
    const int mapped[4] = {2, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out.ax[k], mapped[k]);
        EXPECT_EQ(out.sft[k], k + 0.5);
        EXPECT_EQ(out.scl[k][2], 10 * k + 0);
        EXPECT_EQ(out.scl[k][0], 10 * k + 1);
        EXPECT_EQ(out.scl[k][1], 10 * k + 2);
    }
}

TEST(ShearSearch, NormSkipsOwnAxisAndLastShear)
{
    Tshear t{};
    const int axes[4] = {1, 2, 0, 1};
    for (int k = 0; k < 4; ++k) {
        t.ax[k] = axes[k];
        for (int c = 0; c < 3; ++c)
            t.scl[k][c] = 0.1 * (k + 1) * (c + 1);
    }
    // Large values on shear 0's own axis and on shear 3 must not count. The expected 0.9 is the
    // largest magnitude among the remaining coefficients, reached by -0.9 here and by shear 2's z
    // coefficient 0.1 * 3 * 3.
    t.scl[0][1] = -50; // own axis of shear 0
    t.scl[3][0] = 70;  // shear 3
    t.scl[2][1] = -0.9; // shear 2 (x) along y
    EXPECT_FLOAT_EQ(normShear(t), 0.9f);
}

TEST(ShearSearch, BestKeepsCallersShiftAndFirstOfTies)
{
    // A turn about (1,1,1) is a circulant matrix: cyclic axis orders see the
    // same permuted matrix and tie exactly.
    const float ct = std::cos(0.8f), st = std::sin(0.8f);
    // Rotation by 0.8 about the (1, 1, 1) axis: diagonal (1 + 2 cos) / 3 and off-diagonals (1 -
    // cos) / 3 minus or plus sin / sqrt(3), with each row the previous one shifted cyclically.
    const float a = (1 + 2 * ct) / 3, b = (1 - ct) / 3 - st / std::sqrt(3.0f), c = (1 - ct) / 3 + st / std::sqrt(3.0f);
    const mrot r(a, b, c, c, a, b, b, c, a);
    float shift[3] = {0, 0, 0};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    float norms[6];
    for (int o = 0; o < 6; ++o) {
        // A fresh zero shift for each order, since apply_shear permutes its shift argument.
        float s[3] = {0, 0, 0};
        const Tshear t = apply_shear(r, s, orders[o][0], orders[o][1], orders[o][2]);
        ASSERT_NE(t.ax[0], -10);
        norms[o] = normShear(t);
    }
    // Index of the first minimal norm in the listed order; the count check confirms three orders
    // share it.
    const int first = int(std::min_element(norms, norms + 6) - norms);
    ASSERT_EQ(std::count(norms, norms + 6, norms[first]), 3); // a real tie
    // The test expects bestShear to choose the same order as the first minimum in this listing.
    const Tshear best = bestShear(r, shift);
    EXPECT_EQ(best.ax[0], orders[first][0]);
    EXPECT_EQ(best.ax[1], orders[first][1]);
    EXPECT_EQ(normShear(best), norms[first]);

    float moved[3] = {2.5f, -1.0f, 4.0f};
    // Unlike apply_shear, bestShear must leave the caller's shift as passed, and its result must
    // still realise r with that shift.
    const Tshear t = bestShear(r, moved);
    EXPECT_EQ(moved[0], 2.5f);
    EXPECT_EQ(moved[1], -1.0f);
    EXPECT_EQ(moved[2], 4.0f);
    expectRealises(t, r, moved);
}

TEST(ShearSearch, IdentityHasNoDecomposition)
{
    float shift[3] = {1, 2, 3};
    // For the identity matrix, bestShear reports -10 in ax[0] and apply_shear reports it in ax[3].
    EXPECT_EQ(bestShear(mrot(), shift).ax[0], -10);
    EXPECT_EQ(apply_shear(mrot(), shift, 1, 2, 0).ax[3], -10);
}

// ---------------------------------------------------------------------------
// Shear rotation

struct ShearRotationCase {
    const char* name;
    float psi, theta, phi;
    int conv;
    // Translation handed to rotate; it is zero in the cases also compared with rotate_interp.
    float shift[3];
};

class ShearRotation : public testing::TestWithParam<ShearRotationCase> {};

// A smooth blob turned and moved by shears lands where the matrix sends it,
// and agrees with the interpolating rotation. The box leaves the blob's
// tails room, so that the row shifts lose nothing at the row ends.
TEST_P(ShearRotation, MatchesTheMatrixOnASmoothBlob)
{
    const ShearRotationCase c = GetParam();
    const int n = 41;
    // centre is floor(41 / 2) = 20, the turning centre; the blob sits at offset (3, -2, 1) from
    // it.
    const float centre[3] = {20, 20, 20}, g[3] = {23, 18, 21};
    VolPtr v = floatVolume(n, n, n), expected = floatVolume(n, n, n), interp = floatVolume(n, n, n);
    fillBlob(v.get(), g, kBlobSigma);
    FOPS::rotate_interp(v.get(), interp.get(), c.psi, c.theta, c.phi, c.conv);
    // rotate works in place on v, so the interpolating result is computed first from the untouched
    // blob.
    FOPS::rotate(v.get(), c.psi, c.theta, c.phi, c.shift[0], c.shift[1], c.shift[2], c.conv);
    const mrot m(c.psi, c.theta, c.phi, c.conv);
    float moved[3];
    turn(m, centre, g, c.shift, moved);
    fillBlob(expected.get(), moved, kBlobSigma);
    // The shear rotation must match the ideal blob to 1e-3, much tighter than the trilinear bound.
    EXPECT_LT(maxDifference(v.get(), expected.get()), 1e-3f);
    // rotate_interp takes no translation, so the two are compared only when the shift is zero.
    if (c.shift[0] == 0 && c.shift[1] == 0 && c.shift[2] == 0) {
        EXPECT_LT(maxDifference(v.get(), interp.get()), kTrilinearError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShearRotation,
    testing::Values(ShearRotationCase{"General", 0.3f, 0.5f, 0.7f, 0, {0, 0, 0}},
                    ShearRotationCase{"GeneralMoved", 0.3f, 0.5f, 0.7f, 0, {1.5f, -0.5f, 2.25f}},
                    ShearRotationCase{"NearHalfTurnFlips", 3.0f, 0.3f, 0.2f, 0, {0, 0, 0}},
                    ShearRotationCase{"NearHalfTurnAboutX", 0.1f, 2.9f, 0.15f, 0, {0, 0, 0}},
                    ShearRotationCase{"NearHalfTurnAboutY", 0.1f, 2.9f, 0.15f, 1, {0.5f, 0, -1}},
                    ShearRotationCase{"HalfTurnAboutZ", kPi, 0, 0, 0, {0, 0, 0}},
                    ShearRotationCase{"AboutZNoFlip", 1.5795f, 0, 0, 0, {0, 0, 0}},
                    ShearRotationCase{"QuarterAboutX", 0, 1.5707964f, 0, 0, {0, 0, 0}},
                    ShearRotationCase{"OnlyMoved", 0, 0, 0, 0, {-0.5f, 1.25f, 0.75f}},
                    ShearRotationCase{"ConventionXYZ", 0.9f, -0.4f, 1.2f, 1, {0, 0, 0}},
                    ShearRotationCase{"ConventionZYZ", -1.1f, 2.0f, 0.6f, 2, {0, 0, 0}}),
    [](const testing::TestParamInfo<ShearRotationCase>& info) { return std::string(info.param.name); });

TEST(ShearRotation, CasesCoverFlipAndNoFlip)
{
    // Preconditions of the table above: half turns kept about z, x and y.
    const mrot flips[3] = {mrot(0.1f, 2.9f, 0.15f, 0), mrot(0.1f, 2.9f, 0.15f, 1), mrot(3.0f, 0.3f, 0.2f, 0)};
    for (int k = 0; k < 3; ++k) {
        const mrot& f = flips[k];
        // trace = 1 + 2 cos(angle), so a trace below 1 means the turn exceeds a quarter turn.
        EXPECT_LT(f.trace(), 1.0f);
        // Diagonal entry k must be the largest, with the other two summing below -0.02, which ties
        // flips[0], [1] and [2] to axes x, y and z.
        EXPECT_LT(f.trace() - f.m[k][k], -0.02f);
        for (int a = 0; a < 3; ++a)
            EXPECT_GE(f.m[k][k], f.m[a][a]) << k;
    }
    EXPECT_LT(mrot(kPi, 0, 0, 0).trace(), 1.0f);
    const mrot z(1.5795f, 0, 0, 0);
    EXPECT_LT(z.trace(), 1.0f);
    // 1.5795 is just past pi/2, with cos about -0.0087. The trace, about 0.983, is below 1, while
    // m[0][0] + m[1][1], about -0.017, stays at or above -0.02.
    EXPECT_GE(z.m[0][0] + z.m[1][1], -0.02f);
}

TEST(ShearRotation, NoTurnNoShiftLeavesVolumeUnchanged)
{
    VolPtr v = floatVolume(7, 6, 5);
    fill(v.get(), pattern);
    const std::vector<float> before = valuesOf(v.get());
    for (int conv = 0; conv < 3; ++conv)
        FOPS::rotate(v.get(), 0, 0, 0, 0, 0, 0, conv);
    EXPECT_EQ(valuesOf(v.get()), before);
}

TEST(ShearRotation, BadConventionLeavesVolumeUnchanged)
{
    VolPtr v = floatVolume(6, 5, 4);
    fill(v.get(), pattern);
    const std::vector<float> before = valuesOf(v.get());
    testing::internal::CaptureStdout();
    // With convention 3, rotate prints the matrix error to stdout and leaves v as it was, whereas
    // rotate_interp ends the process for the same input.
    FOPS::rotate(v.get(), 0.3f, 0.5f, 0.7f, 1.0f, 2.0f, 0.5f, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mrot> Error: Bad option creating matrix\n");
    EXPECT_EQ(valuesOf(v.get()), before);
}

} // namespace
