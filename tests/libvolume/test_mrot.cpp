/*
 * Checks the mrot 3x3 matrix type against independent double-precision arithmetic. Euler-angle
 * construction in three conventions is compared with products of axis rotations, next to product,
 * transpose, determinant, trace and checked element access. Also covered are the rotation-angle
 * distance in degrees and the split of a rotation plus shift into four in-place shear passes,
 * including the inputs that split refuses.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "vlmrot.h"

namespace {

typedef std::array<std::array<double, 3>, 3> M3;

// A right-handed rotation by t radians about axis 0, 1 or 2; a and b are the other two axes in
// cyclic order.
M3 rot(int axis, double t)
{
    const double c = std::cos(t), s = std::sin(t);
    M3 r{};
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r[axis][axis] = 1;
    r[a][a] = c;
    r[a][b] = -s;
    r[b][a] = s;
    r[b][b] = c;
    return r;
}

M3 product(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// The convention's matrix as the transpose of a product of axis rotations.
M3 expectedEuler(double psi, double theta, double phi, int opcion)
{
    const int X = 0, Y = 1, Z = 2;
    // opcion 0 gives Z(phi) X(theta) Z(psi), 1 gives Z Y X and 2 gives Z Y Z; the expected matrix
    // is the transpose of that product.
    const int middle = opcion == 0 ? X : Y;
    const int first = opcion == 1 ? X : Z;
    const M3 p = product(product(rot(Z, phi), rot(middle, theta)), rot(first, psi));
    M3 t{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = p[j][i];
    return t;
}

void applyShears(const Tshear& s, double p[3])
{
    // Each pass overwrites coordinate ax[k] with an affine combination of all three. The passes
    // run in place, so later ones see earlier results.
    for (int k = 0; k < 4; ++k)
        p[s.ax[k]] = s.scl[k][0] * p[0] + s.scl[k][1] * p[1] + s.scl[k][2] * p[2] + s.sft[k];
}

} // namespace

struct EulerCase {
    float psi, theta, phi;
    int opcion;
};

class Euler : public testing::TestWithParam<EulerCase> {};

TEST_P(Euler, MatchesAxisRotationProducts)
{
    const EulerCase c = GetParam();
    const mrot r(c.psi, c.theta, c.phi, c.opcion);
    const M3 e = expectedEuler(c.psi, c.theta, c.phi, c.opcion);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(r.m[i][j], e[i][j], 2e-6) << i << "," << j;
    // A proper rotation has determinant 1, and r times its transpose is the identity.
    EXPECT_NEAR(r.det(), 1.0f, 1e-5);
    const mrot id = r.mul(r.trans());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-6);
    // Single-precision trace: a few hundredths of a degree at most.
    EXPECT_NEAR(r.distance(r), 0.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Conventions, Euler,
                         testing::Values(EulerCase{0.3f, 0.5f, 0.7f, 0}, EulerCase{0.3f, 0.5f, 0.7f, 1},
                                         EulerCase{0.3f, 0.5f, 0.7f, 2}, EulerCase{-2.0f, 2.8f, 4.0f, 0},
                                         EulerCase{1.1f, -0.4f, 3.0f, 1}, EulerCase{5.5f, 1.9f, -1.2f, 2}));

TEST(Mrot, ProductAndTranspose)
{
    // The nine-value constructor is row-major: row 0 of a times column 0 of b is 1*0 + 2*(-1) +
    // 3*0 = -2, and det(a) = 1*2 - 2*(-2) + 3*(-3) = -3.
    const mrot a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const mrot b(0, 1, 0, -1, 0, 0, 0, 0, 2);
    const mrot ab = a.mul(b);
    const float expected[3][3] = {{-2, 1, 6}, {-5, 4, 12}, {-8, 7, 20}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(ab.m[i][j], expected[i][j]);
            EXPECT_EQ(a.trans().m[i][j], a.m[j][i]);
        }
    EXPECT_EQ(a.det(), -3.0f);
    EXPECT_EQ(a.trace(), 16.0f);
}

TEST(Mrot, DistanceIsRelativeRotationAngle)
{
    const mrot r(0.3f, 0.5f, 0.7f, 0);
    const mrot halfTurn(3.14159265f, 0, 0, 0);
    // distance is in degrees: adding a half turn gives 180, and a 0.25 rad turn from the identity
    // gives about 14.32.
    EXPECT_NEAR(r.distance(r.mul(halfTurn)), 180.0f, 1e-2);
    const mrot about(0.25f, 0, 0, 0);
    EXPECT_NEAR(mrot().distance(about), 0.25f * 180.0f / 3.14159265f, 1e-3);
    // A trace that rounds above 3 is clamped: exactly 0, not NaN.
    const mrot over(1.0000001f, 0, 0, 0, 1.0000001f, 0, 0, 0, 1.0000001f);
    EXPECT_EQ(over.distance(mrot()), 0.0f);
    EXPECT_EQ(mrot().distance(mrot()), 0.0f);
}

TEST(Mrot, ElementAccessChecksIndices)
{
    mrot m;
    EXPECT_EQ(m.getP(1, 1), 1.0f);
    EXPECT_EQ(m.getP(0, 1), 0.0f);
    // Indices outside 0..2 read as -10000, and writes there fail without changing the matrix.
    EXPECT_EQ(m.getP(3, 0), -10000.0f);
    EXPECT_EQ(m.getP(0, -1), -10000.0f);
    EXPECT_FALSE(m.putP(-1, 2, 5.0f));
    EXPECT_FALSE(m.putP(2, 3, 5.0f));
    EXPECT_TRUE(m.putP(2, 1, 5.0f));
    EXPECT_EQ(m.getP(2, 1), 5.0f);
    EXPECT_TRUE(m.fill(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(m.getP(1, 2), 6.0f);
}

TEST(Mrot, BadConventionPrintsAndGivesIdentity)
{
    testing::internal::CaptureStdout();
    // Convention 3 is none of 0, 1 and 2: a message goes to standard output and the matrix is the
    // identity.
    const mrot m(0.3f, 0.5f, 0.7f, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mrot> Error: Bad option creating matrix\n");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
}

TEST(Mrot, ShearDecompositionReproducesRotationAndShift)
{
    const float shift[3] = {1.5f, -2.0f, 0.25f};
    for (const EulerCase& c : {EulerCase{0.3f, 0.5f, 0.7f, 0}, EulerCase{2.0f, 1.0f, -0.5f, 0},
                               EulerCase{0.4f, 0.9f, 1.7f, 2}, EulerCase{1.0f, 0.3f, 0.2f, 1}}) {
        const mrot r(c.psi, c.theta, c.phi, c.opcion);
        Tshear s;
        ASSERT_TRUE(r.decomposition(shift, &s));
        // The shear axes run x, y, z, x, and in the last three passes each overwritten axis keeps
        // coefficient 1 on itself. Applied to the unit vectors and a general point, the passes
        // must give r q + shift.
        EXPECT_EQ(s.ax[0], 0);
        EXPECT_EQ(s.ax[1], 1);
        EXPECT_EQ(s.ax[2], 2);
        EXPECT_EQ(s.ax[3], 0);
        EXPECT_NEAR(s.scl[1][1], 1.0, 1e-5);
        EXPECT_NEAR(s.scl[2][2], 1.0, 1e-5);
        EXPECT_NEAR(s.scl[3][0], 1.0, 1e-5);
        for (const auto& q : {std::array<double, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, -7, 11.5}}) {
            double p[3] = {q[0], q[1], q[2]};
            applyShears(s, p);
            for (int i = 0; i < 3; ++i) {
                const double want = r.m[i][0] * q[0] + r.m[i][1] * q[1] + r.m[i][2] * q[2] + shift[i];
                EXPECT_NEAR(p[i], want, 1e-5);
            }
        }
    }
}

TEST(Mrot, DegenerateDecompositionsLeaveOutputAlone)
{
    const float shift[3] = {0, 0, 0};
    // The identity, single-angle turns under conventions 0 and 1, and the zero matrix are refused.
    // The sentinel values in s show the output is left as it was.
    for (const mrot& r : {mrot(), mrot(0.5f, 0, 0, 0), mrot(0, 0.5f, 0, 0), mrot(0, 0.5f, 0, 1),
                          mrot(0, 0, 0.5f, 1), mrot(0, 0, 0, 0, 0, 0, 0, 0, 0)}) {
        Tshear s;
        s.ax[0] = -10;
        s.sft[0] = 42.0;
        EXPECT_FALSE(r.decomposition(shift, &s));
        EXPECT_EQ(s.ax[0], -10);
        EXPECT_EQ(s.sft[0], 42.0);
    }
}
