/*
 * Checks the rotation operators EulerRot, AxisRot and M4Rot by applying them to single atoms. It
 * compares the new positions, and EulerRot's matrix, with reference values. The reference matrices
 * are built in double precision from elementary rotations, multiplied in the order each Euler
 * convention names. Atoms come from atomAt and are read back through expectAt, which checks each
 * coordinate within a tolerance, zero where the result must be exact. A two-atom apply reads its
 * first atom and writes the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "AtomOperator.h"

namespace {

// Default tolerance for single-precision results of about unit size.
const float kTol = 1e-5f;
// Float approximation of pi/2, so quarter turns land within kTol of the exact axes rather than
// exactly on them.
const float kHalfPi = 1.57079632679f;

// Builds a free atom at (x, y, z); these tests read back only its position.
Atom atomAt(float x, float y, float z)
{
    const float p[3] = {x, y, z};
    return Atom(Table_Elements::getElement(0), p, 0.0f, " C  ", 1, 1.0f, 1.0f);
}

// Checks each coordinate separately, so a failure message names the axis that is off.
void expectAt(Atom& a, float x, float y, float z, float tol = kTol)
{
    float p[3];
    a.getPosition(p);
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
    EXPECT_NEAR(p[2], z, tol);
}

// Elementary coordinate rotations in double precision, as 3x3 row-major.
struct M3 {
    double m[3][3];
};

M3 mul(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Coordinate-frame rotations: rz(a) maps (1, 0, 0) to (cos a, -sin a, 0), the sense
// SingleAnglesOfConventionZero expects from EulerRot.
M3 rx(double a) { return {{{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}}}; }
M3 ry(double a) { return {{{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}}; }
M3 rz(double a) { return {{{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}}; }

// The three conventions as products of elementary rotations.
M3 composed(double psi, double theta, double phi, int convention)
{
    switch (convention) {
    // Convention 0 is Z-X-Z, 1 is X-Y-Z, and any other value is Z-Y-Z; the tests only pass 0 to 2.
    case 0: return mul(mul(rz(psi), rx(theta)), rz(phi));
    case 1: return mul(mul(rx(psi), ry(theta)), rz(phi));
    default: return mul(mul(rz(psi), ry(theta)), rz(phi));
    }
}

} // namespace

TEST(EulerRotTest, MatchesTheComposedRotationsForRandomAngles)
{
    // The fixed seed keeps the 150 random angle triples the same from run to run.
    std::mt19937 gen(12345);
    // The range is a little wider than plus or minus 2 pi, so angles past a full turn are covered.
    std::uniform_real_distribution<float> angle(-6.3f, 6.3f);
    for (int convention = 0; convention < 3; ++convention) {
        for (int trial = 0; trial < 50; ++trial) {
            const float psi = angle(gen), theta = angle(gen), phi = angle(gen);
            EulerRot op(psi, theta, phi, convention);
            const M3 exact = composed(psi, theta, phi, convention);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(op.getMatrix().m[i][j], exact.m[i][j], kTol);
            // apply is M·p.
            const float p[3] = {1.5f, -2.0f, 0.75f};
            Atom a = atomAt(p[0], p[1], p[2]);
            EXPECT_TRUE(op.apply(&a));
            float expected[3];
            for (int i = 0; i < 3; ++i)
                expected[i] = static_cast<float>(exact.m[i][0] * p[0] + exact.m[i][1] * p[1] + exact.m[i][2] * p[2]);
            // Looser than kTol because the float result carries rounding from coordinates up to
            // about 2 in size.
            expectAt(a, expected[0], expected[1], expected[2], 1e-4f);
        }
    }
}

TEST(EulerRotTest, TransposeUndoesTheRotationInEveryConvention)
{
    std::mt19937 gen(99);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
    for (int convention = 0; convention < 3; ++convention) {
        EulerRot op(angle(gen), angle(gen), angle(gen), convention);
        // Rotation matrices are orthogonal, so the transpose is the inverse; the zero translation
        // column makes M4Rot a pure rotation.
        float transposed[4][4] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                transposed[i][j] = op.getMatrix().m[j][i];
        transposed[3][3] = 1.0f;
        M4Rot back(transposed);
        Atom a = atomAt(3.0f, -1.0f, 2.5f);
        op.apply(&a);
        back.apply(&a);
        expectAt(a, 3.0f, -1.0f, 2.5f);
    }
}

TEST(EulerRotTest, NegatedReversedAnglesUndoConventionZero)
{
    EulerRot there(0.3f, 0.4f, 0.5f, 0);
    // The inverse of Rz(a)·Rx(b)·Rz(c) is Rz(-c)·Rx(-b)·Rz(-a), so reversing and negating the
    // angles gives the transposed matrix.
    EulerRot back(-0.5f, -0.4f, -0.3f, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(back.getMatrix().m[i][j], there.getMatrix().m[j][i], kTol);
    Atom a = atomAt(-4.0f, 7.0f, 1.0f);
    there.apply(&a);
    back.apply(&a);
    expectAt(a, -4.0f, 7.0f, 1.0f);
}

TEST(EulerRotTest, ZeroAnglesAreTheIdentity)
{
    for (int convention = 0; convention < 3; ++convention) {
        EulerRot op(0.0f, 0.0f, 0.0f, convention);
        Atom a = atomAt(1.0f, 2.0f, 3.0f);
        op.apply(&a);
        // Tolerance 0: cos 0 and sin 0 are exact, so the identity must leave every coordinate bit
        // for bit.
        expectAt(a, 1.0f, 2.0f, 3.0f, 0.0f);
    }
}

TEST(EulerRotTest, SingleAnglesOfConventionZero)
{
    const float t = 0.7f;
    // With theta zero the two z angles simply add, so psi = t and phi = t give the same turn.
    // Theta alone turns about x, taking (0, 1, 0) to (0, cos t, -sin t).
    const struct {
        float psi, theta, phi;
        float in[3];
        float out[3];
    } cases[] = {
        {t, 0, 0, {1, 0, 0}, {std::cos(t), -std::sin(t), 0}},
        {0, 0, t, {1, 0, 0}, {std::cos(t), -std::sin(t), 0}},
        {0, t, 0, {0, 1, 0}, {0, std::cos(t), -std::sin(t)}},
    };
    for (const auto& c : cases) {
        EulerRot op(c.psi, c.theta, c.phi, 0);
        Atom a = atomAt(c.in[0], c.in[1], c.in[2]);
        op.apply(&a);
        expectAt(a, c.out[0], c.out[1], c.out[2]);
    }
}

TEST(EulerRotTest, BadConventionPrintsTheMessageAndIsTheIdentity)
{
    testing::internal::CaptureStdout();
    EulerRot op(0.3f, 0.4f, 0.5f, 3);
    // An unknown convention only prints a message; the matrix stays the identity and apply still
    // reports success.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mrot> Error: Bad option creating matrix\n");
    Atom a = atomAt(1.0f, -2.0f, 3.0f);
    EXPECT_TRUE(op.apply(&a));
    expectAt(a, 1.0f, -2.0f, 3.0f, 0.0f);
}

TEST(EulerRotTest, TwoAtomApplyWritesTheTargetOnly)
{
    EulerRot op(0.2f, 1.1f, -0.4f, 2);
    Atom a = atomAt(1.0f, 2.0f, 3.0f);
    Atom b = atomAt(9.0f, 9.0f, 9.0f);
    Atom c = atomAt(1.0f, 2.0f, 3.0f);
    // apply(&a, &b) reads a and writes b; c, rotated in place, gives the reference position.
    EXPECT_TRUE(op.apply(&a, &b));
    op.apply(&c);
    expectAt(a, 1.0f, 2.0f, 3.0f, 0.0f);
    float pc[3];
    c.getPosition(pc);
    expectAt(b, pc[0], pc[1], pc[2], 0.0f);
    // Source and target the same atom: the same as the one-atom form.
    EXPECT_TRUE(op.apply(&a, &a));
    expectAt(a, pc[0], pc[1], pc[2], 0.0f);
}

TEST(AxisRotTest, QuarterTurns)
{
    // The X rows follow rx above, taking (0, 1, 0) to (0, 0, -1). The Y and Z rows expect the
    // opposite sense from ry and rz; for example, Z takes (1, 0, 0) to (0, 1, 0).
    const struct {
        char axis;
        float in[3];
        float out[3];
    } cases[] = {
        {'X', {0, 1, 0}, {0, 0, -1}},
        {'X', {0, 0, 1}, {0, 1, 0}},
        {'Y', {1, 0, 0}, {0, 0, -1}},
        {'Y', {0, 0, 1}, {1, 0, 0}},
        {'Z', {1, 0, 0}, {0, 1, 0}},
        {'Z', {0, 1, 0}, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.axis));
        AxisRot op(c.axis, kHalfPi);
        Atom a = atomAt(c.in[0], c.in[1], c.in[2]);
        EXPECT_TRUE(op.apply(&a));
        expectAt(a, c.out[0], c.out[1], c.out[2]);
        Atom src = atomAt(c.in[0], c.in[1], c.in[2]);
        Atom dst = atomAt(5, 5, 5);
        EXPECT_TRUE(op.apply(&src, &dst));
        expectAt(dst, c.out[0], c.out[1], c.out[2]);
        // The source of a two-atom apply must come back untouched.
        expectAt(src, c.in[0], c.in[1], c.in[2], 0.0f);
    }
}

TEST(AxisRotTest, UnknownAxisPrintsAndNeverMovesTheAtom)
{
    testing::internal::CaptureStdout();
    AxisRot op('W', 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error_AxisRot: Incorrect coordenate identifier (X,Y,Z)\n");
    Atom a = atomAt(1.0f, 2.0f, 3.0f);
    Atom b = atomAt(4.0f, 5.0f, 6.0f);
    // Both forms report failure and leave the atoms where they were.
    EXPECT_FALSE(op.apply(&a));
    EXPECT_FALSE(op.apply(&a, &b));
    expectAt(a, 1.0f, 2.0f, 3.0f, 0.0f);
    expectAt(b, 4.0f, 5.0f, 6.0f, 0.0f);
}

TEST(M4RotTest, IdentityBlockTranslates)
{
    // Rows 0 to 2 hold the rotation block, and column 3 of those rows holds the translation (1, 2,
    // 3).
    const float m[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {7, 7, 7, 7}};   // row 3 is not used
    M4Rot op(m);
    Atom a = atomAt(0.5f, -0.5f, 2.0f);
    Atom b = atomAt(0, 0, 0);
    EXPECT_TRUE(op.apply(&a, &b));
    expectAt(a, 0.5f, -0.5f, 2.0f, 0.0f);
    // (0.5, -0.5, 2.0) plus (1, 2, 3) gives (1.5, 1.5, 5.0), written to b only.
    expectAt(b, 1.5f, 1.5f, 5.0f, 0.0f);
    EXPECT_TRUE(op.apply(&a));
    expectAt(a, 1.5f, 1.5f, 5.0f, 0.0f);
}

TEST(M4RotTest, EulerBlockPlusOffsetEqualsEulerRotThenTranslation)
{
    const float rot[3] = {0.9f, -0.3f, 2.1f};
    const float offset[3] = {-1.0f, 4.0f, 0.25f};
    for (int convention = 0; convention < 3; ++convention) {
        // Built from the three Euler angles, a convention and an offset; the test expects the
        // rotation to be applied first and the offset added after it.
        M4Rot op(rot, convention, offset);
        EulerRot euler(rot[0], rot[1], rot[2], convention);
        Atom a = atomAt(2.0f, 3.0f, -1.0f);
        Atom b = atomAt(2.0f, 3.0f, -1.0f);
        op.apply(&a);
        euler.apply(&b);
        float p[3];
        b.getPosition(p);
        expectAt(a, p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]);
    }
}

TEST(M4RotTest, BadOptionIsSilentAndKeepsTheTranslation)
{
    const float rot[3] = {0.9f, -0.3f, 2.1f};
    const float offset[3] = {1.0f, 2.0f, 3.0f};
    testing::internal::CaptureStdout();
    M4Rot op(rot, 5, offset);
    // Unlike EulerRot, an unknown option prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Atom a = atomAt(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(op.apply(&a));
    // The block stays the identity, so (1, 1, 1) only moves by the offset, to (2, 3, 4).
    expectAt(a, 2.0f, 3.0f, 4.0f, 0.0f);
}

TEST(AtomOperatorTest, UsableThroughTheBase)
{
    // apply is reached through the base pointer; a quarter turn about Z takes (1, 0, 0) to (0, 1,
    // 0).
    AtomOperator* op = new AxisRot('Z', kHalfPi);
    Atom a = atomAt(1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(op->apply(&a));
    expectAt(a, 0.0f, 1.0f, 0.0f);
    delete op;
}
