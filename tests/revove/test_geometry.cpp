/*
 * Tests the geometry routines: angle wrapping, dihedrals and bond angles, small 3×3 matrix
 * products, frames and rigid transforms (line-up, rotation about an axis, half-plane alignment),
 * and residue operations that move, superpose, rebuild atoms and set chi angles. Each result is
 * checked by the tests' own arithmetic rather than by the routines under test. Mat hands out row
 * pointers for the functions to write into, applied computes M·p + v, and expectRotation requires
 * orthonormal rows with determinant +1. Residue tests build ALA from its template after
 * init_aminoacids, turned and shifted by placedAla. Two tests read structure files and skip when
 * they are absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AtomOperator.h"
#include "Macromolecule.h"
#include "ResIni.h"
#include "mol_file_test_util.h"
#include "mol_geometry.h"
#include "pdbIter.h"
#include "structure_fixture.h"

namespace {

const double PI = 3.14159265358979323846;

// A 3×3 float matrix with the row pointers the geometry functions take.
struct Mat {
    // Zero-filled storage; rows points at this object's own rows, so functions taking float**
    // write into m.
    float m[3][3] = {};
    float* rows[3] = {m[0], m[1], m[2]};

    Mat() = default;
    // Nine values in row-major order; fewer would read past the list.
    Mat(std::initializer_list<float> values)
    {
        auto v = values.begin();
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                m[i][k] = *v++;
    }
    // Copies the numbers only: delegating to Mat() first sets rows to this object's m, whereas a
    // member-wise copy would point rows at the source's storage.
    Mat(const Mat& o) : Mat() { std::memcpy(m, o.m, sizeof m); }
};

struct V3 {
    float x[3];
};

// M·p + v, the form in which each transform here is handed back.
V3 applied(const Mat& M, const float* v, const float* p)
{
    V3 out;
    for (int i = 0; i < 3; ++i)
        out.x[i] = M.m[i][0] * p[0] + M.m[i][1] * p[1] + M.m[i][2] * p[2] + v[i];
    return out;
}

float distance(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void expectNear3(const float* got, const float* want, float tol, const std::string& what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// Rows orthonormal and determinant +1.
void expectRotation(const Mat& M, const std::string& what)
{
    // Row dot products must form the identity and the cofactor determinant must be +1, so
    // reflections fail.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            const float d = M.m[i][0] * M.m[k][0] + M.m[i][1] * M.m[k][1] + M.m[i][2] * M.m[k][2];
            EXPECT_NEAR(d, i == k ? 1.0f : 0.0f, 1e-6f) << what;
        }
    const float det = M.m[0][0] * (M.m[1][1] * M.m[2][2] - M.m[1][2] * M.m[2][1]) -
                      M.m[0][1] * (M.m[1][0] * M.m[2][2] - M.m[1][2] * M.m[2][0]) +
                      M.m[0][2] * (M.m[1][0] * M.m[2][1] - M.m[1][1] * M.m[2][0]);
    EXPECT_NEAR(det, 1.0f, 1e-6f) << what;
}

void expectIdentity(const Mat& M, const std::string& what)
{
    // Exact equality: the degenerate cases must return the identity as written, not approximately.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(M.m[i][k], i == k ? 1.0f : 0.0f) << what;
}

std::vector<V3> positionsOf(PDB_Container* r)
{
    // Every element is taken to be an Atom.
    std::vector<V3> out(r->getLimit());
    for (int i = 0; i < r->getLimit(); ++i)
        static_cast<Atom*>(r->getE(i))->getPosition(out[i].x);
    return out;
}

void moveAtom(PDB_Container* r, int i, float x, float y, float z)
{
    const float p[3] = {x, y, z};
    static_cast<Atom*>(r->getE(i))->setPosition(p);
}

// The ALA template (the one with ideal coordinates) as a residue, turned by
// Euler angles and shifted, so no axis of the result is special.
std::unique_ptr<Residue> placedAla(float psi, float theta, float phi, const float* shift)
{
    init_aminoacids(Rosseta, pdb);
    auto r = std::make_unique<Residue>(ALA, 1, 1, ' ', tmol_protein);
    // Each atom is turned about the origin before the shift, so the shift lands unchanged.
    EulerRot turn(psi, theta, phi, 0);
    for (int i = 0; i < r->getLimit(); ++i) {
        Atom* a = static_cast<Atom*>(r->getE(i));
        turn.apply(a);
        a->move(shift);
    }
    return r;
}

// Signed volume of the tetrahedron centre, a, b, c.
float handedness(const float* centre, const float* a, const float* b, const float* c)
{
    float u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = a[k] - centre[k];
        v[k] = b[k] - centre[k];
        w[k] = c[k] - centre[k];
    }
    // The triple product u·(v×w); swapping two of a, b and c flips its sign, which the nucleotide
    // test uses to spot swapped names.
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Distance between two angles in degrees, modulo 360.
float angleGap(float a, float b)
{
    // a = 350, b = -5: 355 mod 360 is 355, and the gap is min(355, 5) = 5.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::fmin(d, 360.0f - d);
}

std::string captureStderr(const std::function<void()>& f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(PeriodicRange, Table)
{
    const struct {
        float a, x, want;
    } cases[] = {
        {190, 360, -170}, {-180, 360, -180}, {180, 360, -180}, {-190, 360, 170}, {540, 360, -180},
        {0, 360, 0},      {359, 360, -1},    {-541, 360, 179}, {90, 180, -90},   {-91, 180, 89},
    };
    // Results fall in [-x/2, x/2): 180 becomes -180 and -541 becomes 179, and both functions must
    // agree on every case.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(periodic_range(c.a, c.x), c.want) << c.a << " in " << c.x;
        EXPECT_FLOAT_EQ(periodic_range2(c.a, c.x), c.want) << c.a << " in " << c.x;
    }
}

TEST(PeriodicRange, ChiNormalisation)
{
    const struct {
        float chi;
        int aa, chino;
        float want;
    } cases[] = {
        {-40, PHE, 2, 140}, {-40, TYR, 2, 140}, {150, PHE, 2, -30},  {-31, TYR, 2, 149}, {120, ASP, 2, -60},
        {120, GLU, 3, -60}, {120, GLU, 2, 120}, {120, ASP, 1, 120},  {190, PHE, 1, -170}, {-100, LYS, 4, -100},
        {270, LEU, 2, -90}, {-90, ASP, 2, -90}, {90, GLU, 3, -90},
    };
    // For PHE and TYR chi 2 results lie in [-30, 150): -31 gives 149 and 150 gives -30. For ASP
    // chi 2 and GLU chi 3 they lie in [-90, 90), so 90 gives -90. Other chis only wrap by 360, as
    // 190 for PHE chi 1 gives -170.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(set_chi_to_periodic_range(c.chi, c.aa, c.chino), c.want)
            << "template " << c.aa << " chi " << c.chino << " at " << c.chi;
}

TEST(SinCosRange, ClampsWithinTolerance)
{
    const struct {
        double x, want;
    } cases[] = {{0.5, 0.5}, {1.0, 1.0}, {-1.0, -1.0}, {1.0005, 1.0}, {-1.0009, -1.0}, {1.001, 1.0}};
    // Values up to 0.001 past ±1 come back as exactly ±1; those inside [-1, 1] pass unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(sin_cos_range(c.x), c.want) << c.x;
}

TEST(SinCosRangeDeathTest, EndsBeyondTolerance)
{
    // 1.01 and -1.002 end the process with exit code 1.
    EXPECT_EXIT(sin_cos_range(1.01), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(sin_cos_range(-1.002), testing::ExitedWithCode(1), "");
}

TEST(Dihedral, SignsInBothPrecisions)
{
    // a1, a2, a3 fixed; a4 varies. The value is the usual dihedral - 180.
    const float a1[3] = {0, 1, 0}, a2[3] = {0, 0, 0}, a3[3] = {1, 0, 0};
    const struct {
        float a4[3];
        float want;
    } cases[] = {
        {{1, 1, 0}, -180}, {{1, -1, 0}, 0}, {{1, 0, 1}, -90}, {{1, 0, -1}, 90},
        {{1, 1, 1}, -135}, {{1, -1, -1}, 45},
    };
    const double d1[3] = {0, 1, 0}, d2[3] = {0, 0, 0}, d3[3] = {1, 0, 0};
    for (const auto& c : cases) {
        // a4 = (1, -1, 0) lies opposite a1, the trans case, so 180 - 180 = 0; a4 = (1, 1, 0) lies
        // beside it and gives -180.
        EXPECT_NEAR(dihedral(a1, a2, a3, c.a4), c.want, 1e-4) << "float, a4 " << c.a4[1] << " " << c.a4[2];
        const double d4[3] = {c.a4[0], c.a4[1], c.a4[2]};
        EXPECT_NEAR(dihedral(d1, d2, d3, d4), c.want, 1e-4) << "double, a4 " << c.a4[1] << " " << c.a4[2];
    }
}

TEST(Dihedral, CoincidentPointsGiveCis)
{
    const float p[3] = {1, 2, 3}, q[3] = {2, 2, 3}, r[3] = {2, 3, 3};
    EXPECT_EQ(dihedral(p, p, q, r), -180.0f);
    EXPECT_EQ(dihedral(p, q, q, r), -180.0f);
    const double dp[3] = {1, 2, 3}, dq[3] = {2, 2, 3};
    EXPECT_EQ(dihedral(dp, dq, dq, dp), -180.0f);
}

TEST(AngleBk, Table)
{
    const float o[3] = {1, 1, 1};
    const struct {
        float a2[3], b2[3];
        double want;
    } cases[] = {
        {{2, 1, 1}, {3, 1, 1}, 0.0},           {{2, 1, 1}, {1, 4, 1}, PI / 2}, {{2, 1, 1}, {-1, 1, 1}, PI},
        {{1, 1, 1}, {2, 2, 2}, 0.0},           {{2, 2, 1}, {1, 3, 1}, PI / 4},
    };
    // The angle between a2 - a1 and b2 - b1, in radians; a zero-length vector, a2 equal to o,
    // gives 0.
    for (const auto& c : cases) {
        float f = -1;
        // f starts at -1, so a missing write would fail the check.
        angle_bk(o, c.a2, o, c.b2, &f);
        EXPECT_NEAR(f, c.want, 1e-3) << "float";
        const double od[3] = {1, 1, 1}, a2d[3] = {c.a2[0], c.a2[1], c.a2[2]}, b2d[3] = {c.b2[0], c.b2[1], c.b2[2]};
        double d = -1;
        angle_bk(od, a2d, od, b2d, &d);
        EXPECT_NEAR(d, c.want, 1e-6) << "double";
    }
}

TEST(SmallMatrices, ProductsAndTranspose)
{
    const Mat a{1, 2, 0, 0, 1, 3, 4, 0, 1};
    const Mat b{2, 0, 1, 1, 1, 0, 0, 3, 1};
    Mat a1(a), b1(b), c;
    Smat_multiply(a1.rows, b1.rows, c.rows);   // b·a
    // Row 0: (2, 0, 1) of b against the columns (1, 0, 4), (2, 1, 0) and (0, 3, 1) of a gives 6,
    // 4, 1.
    const float ba[9] = {6, 4, 1, 1, 3, 3, 4, 3, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(c.m[i / 3][i % 3], ba[i]) << i;
    Smat_multiply_transpose(a1.rows, b1.rows, c.rows);   // b·aᵀ
    // Row 0: (2, 0, 1) against the rows of a, (1, 2, 0), (0, 1, 3) and (4, 0, 1), gives 2, 3, 9.
    const float bat[9] = {2, 3, 9, 3, 1, 4, 6, 6, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(c.m[i / 3][i % 3], bat[i]) << i;
    // The product may overwrite a factor.
    Smat_multiply(a1.rows, b1.rows, a1.rows);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a1.m[i / 3][i % 3], ba[i]) << i;
    Mat t(b);
    // Transposed in place in its own storage.
    Stranspose(t.rows);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(t.m[i][k], b.m[k][i]);
}

TEST(Frames, CoordinateSystemAndAlignTransform)
{
    const float p1[3] = {3, 1, 2}, p2[3] = {1, 1, 1}, p3[3] = {1, 4, -2};
    Mat P;
    angles_coord_sys(p1, p2, p3, P.rows);
    expectRotation(P, "frame");
    // Column 0 along p1 - p2, column 2 normal to the plane of the points.
    const float x[3] = {2 / std::sqrt(5.0f), 0, 1 / std::sqrt(5.0f)};
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(P.m[r][0], x[r], 1e-6f);
    const float w[3] = {0, 3, -3};
    // w = p3 - p2 lies in the plane, so its dot product with column 2 must vanish.
    EXPECT_NEAR(P.m[0][2] * w[0] + P.m[1][2] * w[1] + P.m[2][2] * w[2], 0.0f, 1e-6f);

    // q = R·p + t for a known rigid motion: the transform recovers it.
    Mat R{0, -1, 0, 1, 0, 0, 0, 0, 1};
    const float t[3] = {5, -2, 0.5f};
    const V3 q1 = applied(R, t, p1), q2 = applied(R, t, p2), q3 = applied(R, t, p3);
    Mat M;
    float v[3];
    // From three points and their images the transform must give back R and t within float error.
    angles_align_transform(p1, p2, p3, q1.x, q2.x, q3.x, M.rows, v);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(M.m[i][k], R.m[i][k], 1e-6f);
    expectNear3(v, t, 1e-5f, "translation");

    // Coincident points: the zero vector is scaled, nothing becomes not-a-number.
    angles_coord_sys(p1, p1, p3, P.rows);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(P.m[i / 3][i % 3], 0.0f);
}

TEST(LineUp, CarriesStartAndDirection)
{
    const float a1[3] = {0.3f, -1.2f, 2.0f};
    const struct {
        const char* what;
        float a2[3], b1[3], b2[3];
    } cases[] = {
        {"general", {1.3f, 0.5f, 2.5f}, {4, 1, -1}, {3.2f, 2.1f, 0.4f}},
        {"parallel", {1.3f, 0.8f, 5.0f}, {4, 1, -1}, {6, 5, 5}},
        {"antiparallel", {1.3f, 0.8f, 5.0f}, {4, 1, -1}, {2, -3, -7}},
        {"antiparallel along z", {0.3f, -1.2f, 3.0f}, {0, 0, 0}, {0, 0, -2}},
        {"antiparallel, rounded", {1.0f, 0.1f, 0.7f}, {0, 0, 0}, {-0.7f * 1.1f, -1.3f * 1.1f, 1.3f * 1.1f}},
        {"nearly antiparallel", {1.3f, 0.8f, 5.0f}, {4, 1, -1}, {2.0f, -3.0f, -6.999f}},
        {"quarter turn", {1.3f, -1.2f, 2.0f}, {4, 1, -1}, {4, 3, -1}},
    };
    // The cases cover general, parallel and quarter-turn directions, and antiparallel ones, where
    // the turn is a half turn about an axis the directions alone do not fix.
    for (const auto& c : cases) {
        Mat M;
        float v[3];
        lineup_bk(a1, c.a2, c.b1, c.b2, M.rows, v);
        expectRotation(M, c.what);
        expectNear3(applied(M, v, a1).x, c.b1, 1e-5f, std::string(c.what) + ": a1 onto b1");
        // a2 lands on the b1-b2 ray at its own distance from a1.
        const float la = distance(a1, c.a2), lb = distance(c.b1, c.b2);
        float want[3];
        for (int k = 0; k < 3; ++k)
            want[k] = c.b1[k] + (c.b2[k] - c.b1[k]) * la / lb;
        expectNear3(applied(M, v, c.a2).x, want, 1e-5f, std::string(c.what) + ": a2 on the ray");
    }
}

TEST(LineUp, ParallelAndZeroLengthGiveTranslation)
{
    const float a1[3] = {1, 2, 3}, b1[3] = {-4, 0.5f, 2};
    const struct {
        const char* what;
        float a2[3], b2[3];
    } cases[] = {
        {"parallel", {2, 3, 4}, {-2, 2.5f, 4}},
        {"zero-length a", {1, 2, 3}, {0, 0, 0}},
        {"zero-length b", {2, 0, 3}, {-4, 0.5f, 2}},
        {"both zero-length", {1, 2, 3}, {-4, 0.5f, 2}},
    };
    for (const auto& c : cases) {
        Mat M;
        float v[3];
        lineup_bk(a1, c.a2, b1, c.b2, M.rows, v);
        expectIdentity(M, c.what);
        const float shift[3] = {b1[0] - a1[0], b1[1] - a1[1], b1[2] - a1[2]};
        // Parallel directions, or a zero-length vector on either side, give the identity with v =
        // b1 - a1.
        expectNear3(v, shift, 1e-6f, c.what);
    }
}

TEST(RotationAboutAxis, TurnsRightHandedAndKeepsTheAxis)
{
    const float a1[3] = {1, 1, 1}, a2[3] = {1, 1, 3};
    Mat M;
    float v[3];
    // The axis runs from a1 toward a2, along +z.
    getrotS_bk(a1, a2, static_cast<float>(PI / 2), M.rows, v);
    expectRotation(M, "quarter turn");
    const float p[3] = {2, 1, 0}, want[3] = {1, 2, 0};
    // p is (1, 0, -1) from a1; a right-handed quarter turn about +z gives (0, 1, -1), so the
    // result is (1, 2, 0).
    expectNear3(applied(M, v, p).x, want, 1e-6f, "point");
    const float onAxis[3] = {1, 1, 7};
    // A point on the axis line, even beyond a2, stays put.
    expectNear3(applied(M, v, onAxis).x, onAxis, 1e-6f, "axis point");

    // Tiny angles and a zero-length axis give the identity and no shift.
    for (const float* end : {a2, a1}) {
        // 5e-5 rad is the tiny angle; the zero-length axis gets a full 1 rad and must still yield
        // the identity.
        const float chi = end == a2 ? 0.00005f : 1.0f;
        getrotS_bk(a1, end, chi, M.rows, v);
        expectIdentity(M, end == a2 ? "tiny angle" : "zero-length axis");
        for (float x : v)
            EXPECT_EQ(x, 0.0f);
    }
}

TEST(AlignHalfPlane, BringsTheThirdPointBesideTheTarget)
{
    const float a1[3] = {0.5f, -1, 2}, a2[3] = {1.5f, 0.3f, 1};
    const float a3s[][3] = {{3, 1, -1}, {-2, 0.5f, 4}, {1, 2, 2}};
    const float b1s[][3] = {{0, 3, 3}, {4, -2, 0}, {-1, -1, -1}, {3, 1, -1}};
    for (const auto& a3 : a3s)
        for (const auto& b1 : b1s) {
            Mat M;
            float v[3];
            // a1 and a2 stay fixed while a3 turns about their line into the half-plane that holds
            // b1.
            align_bk(a1, a2, a3, b1, M.rows, v);
            expectRotation(M, "turn");
            expectNear3(applied(M, v, a1).x, a1, 1e-5f, "a1 fixed");
            expectNear3(applied(M, v, a2).x, a2, 1e-5f, "a2 fixed");
            // Perpendiculars from the a1-a2 line to the moved a3 and to b1 point the same way.
            const V3 m3 = applied(M, v, a3);
            float u[3], e[3], f[3];
            for (int k = 0; k < 3; ++k)
                u[k] = a2[k] - a1[k];
            const float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
            // se and sf are the projections along u, so e and f are the perpendicular parts of the
            // moved a3 and of b1.
            const float se = ((m3.x[0] - a1[0]) * u[0] + (m3.x[1] - a1[1]) * u[1] + (m3.x[2] - a1[2]) * u[2]) / uu;
            const float sf = ((b1[0] - a1[0]) * u[0] + (b1[1] - a1[1]) * u[1] + (b1[2] - a1[2]) * u[2]) / uu;
            for (int k = 0; k < 3; ++k) {
                e[k] = m3.x[k] - a1[k] - se * u[k];
                f[k] = b1[k] - a1[k] - sf * u[k];
            }
            const float le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            const float lf = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            // Equal unit perpendiculars mean the same half-plane, not the opposite one.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(e[k] / le, f[k] / lf, 1e-5f);
        }
}

TEST(AlignHalfPlane, DegenerateInputGivesTheIdentity)
{
    const float a1[3] = {0, 0, 0}, a2[3] = {0, 0, 2}, off[3] = {1, 0, 0}, onLine[3] = {0, 0, 5};
    const struct {
        const char* what;
        const float *p1, *p2, *p3, *b1;
    } cases[] = {
        {"a3 on the line", a1, a2, onLine, off},
        {"b1 on the line", a1, a2, off, onLine},
        {"a1 on a2", a2, a2, off, onLine},
    };
    for (const auto& c : cases) {
        Mat M;
        // v starts at 9, so that zeroing can be seen.
        float v[3] = {9, 9, 9};
        align_bk(c.p1, c.p2, c.p3, c.b1, M.rows, v);
        expectIdentity(M, c.what);
        for (float x : v)
            EXPECT_EQ(x, 0.0f) << c.what;
    }
}

TEST(ResidueNames, OneLetterCodes)
{
    init_aminoacids(Rosseta, pdb);
    // Residue names map to their one-letter codes.
    EXPECT_EQ(reschar_from_resname("ALA"), 'A');
    EXPECT_EQ(reschar_from_resname("TRP"), 'W');
    EXPECT_EQ(reschar_from_resname("GLY"), 'G');
}

TEST(ResidueNamesDeathTest, EndsForNamesBeyondTrp)
{
    init_aminoacids(Rosseta, pdb);
    // TYR and an unknown name end the process with code 255 and the name in the message.
    EXPECT_EXIT(reschar_from_resname("TYR"), testing::ExitedWithCode(255), "TYR");
    EXPECT_EXIT(reschar_from_resname("XYZ"), testing::ExitedWithCode(255), "XYZ");
}

TEST(ResidueGeometry, ChisOfResiduesWithoutSideChains)
{
    init_aminoacids(Rosseta, pdb);
    const struct {
        const char* name;
        int aan;
        float want[4];
    } cases[] = {
        {"LYS", LYS, {9999, 9999, 9999, 9999}},
        {"SER", SER, {9999, 0, 0, 0}},
        {"PHE", PHE, {9999, 9999, 0, 0}},
        {"ALA", ALA, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Residue r(c.name, 1, 1, ' ');
        for (int k = 0; k < 4; ++k)
            r.add(fixture::carbonAt(static_cast<float>(k)));
        // The chis start nonzero to show that each is written: 9999 for a chi the four carbons
        // cannot supply, 0 past the residue's own chi count; ALA has none.
        float chis[4] = {1, 2, 3, 4};
        r.get_achis(c.aan, chis);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(chis[k], c.want[k]) << c.name << " chi " << k + 1;
    }
}

TEST(ResidueGeometry, OriginsAndRigidMoves)
{
    const float shift[3] = {3, -2, 7};
    auto r = placedAla(0.3f, 1.1f, -0.4f, shift);
    const std::vector<V3> before = positionsOf(r.get());
    const int n = r->getLimit();

    std::unique_ptr<float[][3]> rel(new float[n][3]);
    // OriginCA here fills rel with positions relative to atom 1 without moving the residue.
    ASSERT_TRUE(r->OriginCA(rel.get()));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(rel[i][k], before[i].x[k] - before[1].x[k]);
    std::unique_ptr<float[][3]> copy(new float[n][3]);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            copy[i][k] = before[i].x[k];
    // OriginCA2 does the same in place on the array it is given.
    ASSERT_TRUE(r->OriginCA2(copy.get()));
    for (int i = 0; i < n; ++i)
        expectNear3(copy[i], rel[i], 0.0f, "OriginCA2");

    // OriginC moves the residue so that atom 2 sits at the origin.
    ASSERT_TRUE(r->OriginC());
    std::vector<V3> now = positionsOf(r.get());
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(now[i].x[k], before[i].x[k] - before[2].x[k]);
    ASSERT_TRUE(r->OriginCA());
    now = positionsOf(r.get());
    const float origin[3] = {0, 0, 0};
    expectNear3(now[1].x, origin, 0.0f, "CA at the origin");

    // A quarter turn about z, then a shift.
    Mat M{0, -1, 0, 1, 0, 0, 0, 0, 1};
    const float v[3] = {1, 2, 3};
    const std::vector<V3> start = positionsOf(r.get());
    // Rotate applies M alone and Rotrans applies it again with v, so the net motion is a half turn
    // plus v: (x, y, z) becomes (-x + 1, -y + 2, z + 3).
    r->Rotate(M.rows);
    r->Rotrans(M.rows, v);
    now = positionsOf(r.get());
    for (int i = 0; i < n; ++i) {
        const float want[3] = {-start[i].x[0] + 1, -start[i].x[1] + 2, start[i].x[2] + 3};
        expectNear3(now[i].x, want, 1e-5f, "half turn and shift");
    }
}

TEST(ResidueGeometry, AlignSuperposesOntoAnotherResidue)
{
    const float s1[3] = {10, -4, 2}, s2[3] = {-3, 8, 1};
    auto ref = placedAla(0.2f, 0.7f, 1.9f, s1);
    auto mobile = placedAla(2.5f, -1.3f, 0.6f, s2);
    const std::vector<V3> mobileBefore = positionsOf(mobile.get());
    std::unique_ptr<float[][3]> out(new float[mobile->getLimit()][3]);
    // Both residues are the same template in different places, so an exact superposition exists;
    // Align writes it to out.
    ASSERT_TRUE(mobile->Align(ref.get(), out.get()));
    const std::vector<V3> want = positionsOf(ref.get());
    for (int i = 0; i < mobile->getLimit(); ++i)
        expectNear3(out[i], want[i].x, 2e-5f, "atom " + std::to_string(i));
    // The residue itself does not move.
    const std::vector<V3> after = positionsOf(mobile.get());
    for (int i = 0; i < mobile->getLimit(); ++i)
        expectNear3(after[i].x, mobileBefore[i].x, 0.0f, "unchanged");
}

TEST(ResidueGeometry, AlignBackboneOnEachAnchor)
{
    const float s1[3] = {10, -4, 2}, s2[3] = {-3, 8, 1};
    auto ref = placedAla(0.2f, 0.7f, 1.9f, s1);
    const std::vector<V3> want = positionsOf(ref.get());
    // Each of the three anchor names must give the same superposed atoms.
    for (const char* anchor : {"NH", "CA", " C"}) {
        auto mobile = placedAla(2.5f, -1.3f, 0.6f, s2);
        const std::vector<V3> start = positionsOf(mobile.get());
        Mat M1, M2;
        float v1[3], v2[3];
        // The form with matrix outputs prints both vectors to stdout.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(mobile->Align_backbone(want[0].x, want[1].x, want[2].x, anchor, M1.rows, v1, M2.rows, v2));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("Vector1: ", 0), 0u) << out;
        EXPECT_NE(out.find("\nVector2: "), std::string::npos) << out;
        const std::vector<V3> got = positionsOf(mobile.get());
        for (int i = 0; i < mobile->getLimit(); ++i) {
            expectNear3(got[i].x, want[i].x, 2e-5f, std::string(anchor) + " atom " + std::to_string(i));
            // The handed-out transforms are the ones applied.
            const V3 once = applied(M1, v1, start[i].x);
            // M1, v1 and then M2, v2 applied to the start must reproduce the moved atoms.
            expectNear3(applied(M2, v2, once.x).x, got[i].x, 2e-5f, std::string(anchor) + " transforms");
        }
        auto plain = placedAla(2.5f, -1.3f, 0.6f, s2);
        // The form without outputs must move the atoms identically, to the last bit.
        ASSERT_TRUE(plain->Align_backbone(want[0].x, want[1].x, want[2].x, anchor));
        const std::vector<V3> same = positionsOf(plain.get());
        for (int i = 0; i < plain->getLimit(); ++i)
            expectNear3(same[i].x, got[i].x, 0.0f, "plain form");
    }
}

TEST(ResidueGeometry, PlaceAtomRebuildsTemplateHydrogens)
{
    const float shift[3] = {-6, 3, 12};
    auto r = placedAla(1.2f, 2.2f, -0.7f, shift);
    const std::vector<V3> before = positionsOf(r.get());
    // HA and the three HB: each rebuilt from its references after being lost.
    for (int atom : {6, 7, 8, 9}) {
        // The atom is moved to the origin before it is rebuilt, so its old position cannot leak
        // into the result.
        moveAtom(r.get(), atom, 0, 0, 0);
        ASSERT_TRUE(r->place_atom(atom));
        expectNear3(positionsOf(r.get())[atom].x, before[atom].x, 1e-4f, "atom " + std::to_string(atom));
    }
}

TEST(ResidueGeometry, PlaceAtomOnARealNucleotide)
{
    auto mol = molfile_test::read_test_structure("1A1F.pdb");
    if (!mol)
        GTEST_SKIP() << molfile_test::missing_structure("1A1F.pdb");
    // Each guanine's first four atoms (P, OP1, OP2, O5') are the first four of
    // the " DG" template: OP2 is rebuilt from P, OP1 and O5'. The file names
    // the two phosphate oxygens by an older rule: they are taken in the
    // template's handedness.
    const t_aa_atom_p* ideal = AA[DGUA].atom;
    // The sign of the template's P, OP1, OP2, O5' tetrahedron.
    const float idealHand = handedness(ideal[0].icoor, ideal[1].icoor, ideal[2].icoor, ideal[3].icoor);
    pdbIter it(mol.get(), false, true, false, false);
    int placed = 0;
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment()) {
        PDB_Container* g = it.get_fragment();
        // Only residues named "  G" that have at least four atoms and whose first atom is P.
        if (std::strcmp(g->getName(), "  G") != 0 || g->getLimit() < 4 ||
            std::strcmp(g->getE(0)->getName(), " P  ") != 0)
            continue;
        Residue r(" DG", g->getIdNumber(), 0, ' ');
        for (int i = 0; i < 4; ++i)
            r.add(new Atom(static_cast<Atom*>(g->getE(i))));
        std::vector<V3> real = positionsOf(&r);
        // Opposite sign: the file's OP1 and OP2 positions are swapped, both in real and in the
        // residue, to match the template.
        if (handedness(real[0].x, real[1].x, real[2].x, real[3].x) * idealHand < 0) {
            std::swap(real[1], real[2]);
            for (int i : {1, 2})
                moveAtom(&r, i, real[i].x[0], real[i].x[1], real[i].x[2]);
        }
        moveAtom(&r, 2, 0, 0, 0);
        ASSERT_TRUE(r.place_atom(2));
        // Within 0.2 Å of the file position, since real geometry departs from the ideal.
        EXPECT_LT(distance(positionsOf(&r)[2].x, real[2].x), 0.2f) << "guanine " << g->getIdNumber();
        ++placed;
    }
    EXPECT_GT(placed, 3);
}

TEST(ResidueGeometry, RefusesWhatTheResidueLacks)
{
    init_aminoacids(Rosseta, pdb);
    Residue two("LYS", 1, 1, ' ');
    two.add(fixture::carbonAt(0));
    two.add(fixture::carbonAt(1.5f));
    Residue backbone("LYS", 2, 2, ' ');
    for (int k = 0; k < 4; ++k)
        backbone.add(fixture::carbonAt(1.5f * k));
    const float p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, s[3] = {1, 1, 0};
    // Output buffer for Align, larger than either residue.
    float rows[30][3];
    const float chis[4] = {60, 60, 60, 60};
    const struct {
        const char* what;
        Residue* r;
        std::function<bool()> call;
        const char* message;
    } cases[] = {
        {"OriginC", &two, [&] { return two.OriginC(); }, "OriginC>"},
        {"OriginCA", &backbone, [&] { return Residue("LYS", 3, 3, ' ').OriginCA(); }, "OriginCA>"},
        {"Align", &two, [&] { return two.Align(&backbone, rows); }, "Align>"},
        {"Align onto short", &backbone, [&] { return backbone.Align(&two, rows); }, "Align>"},
        {"Align_backbone", &two, [&] { return two.Align_backbone(p, q, s, "CA"); }, "Align_backbone>"},
        {"anchor", &backbone, [&] { return backbone.Align_backbone(p, q, s, "C"); }, "anchor"},
        {"rotamerize2", &backbone, [&] { return backbone.rotamerize2(chis); }, "chi"},
        {"place_atom outside", &backbone, [&] { return backbone.place_atom(40); }, "outside"},
        {"place_atom negative", &backbone, [&] { return backbone.place_atom(-1); }, "outside"},
        {"place_atom heavy", &backbone, [&] { return backbone.place_atom(4); }, "placement"},
        {"place_atom missing", &backbone, [&] { return backbone.place_atom(13); }, "place_atom>"},
    };
    // Each case must return false, print a message containing its text and leave the residue's
    // positions as they were.
    for (const auto& c : cases) {
        const std::vector<V3> before = positionsOf(c.r);
        bool result = true;
        const std::string err = captureStderr([&] { result = c.call(); });
        EXPECT_FALSE(result) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        const std::vector<V3> after = positionsOf(c.r);
        for (std::size_t i = 0; i < before.size(); ++i)
            expectNear3(after[i].x, before[i].x, 0.0f, c.what);
    }
}

TEST(ResidueGeometry, RotamersOfRealResiduesComeBack)
{
    auto mol = molfile_test::read_test_structure("bpti.pdb");
    if (!mol)
        GTEST_SKIP() << molfile_test::missing_structure("bpti.pdb");
    testing::internal::CaptureStderr();
    mol->format_residues(3);   // heavy atoms in template order
    testing::internal::GetCapturedStderr();
    // The chis to ask for; where a template's range differs, the wanted value is normalised before
    // comparing.
    const float wanted[4] = {-65.0f, 172.0f, 63.0f, -178.0f};
    pdbIter it(mol.get(), false, false, true, false);
    int set = 0;
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment()) {
        Residue* r = static_cast<Residue*>(it.get_fragment());
        const int aan = resnum_from_resname(r->getName());
        const t_aa& t = AA[aan];
        // Skips residues with no chi and those missing heavy atoms.
        if (t.nchi == 0 || r->getLimit() < t.nheavyatoms)
            continue;
        const std::vector<V3> before = positionsOf(r);
        ASSERT_TRUE(r->rotamerize2(wanted)) << r->getName() << r->getIdNumber();
        float chis[4];
        r->get_achis(aan, chis);
        // The gap is taken modulo 360, so -180 and 180 count as equal.
        for (int k = 0; k < t.nchi; ++k)
            EXPECT_LT(angleGap(chis[k], set_chi_to_periodic_range(wanted[k], aan, k + 1)), 0.01f)
                << r->getName() << " " << r->getIdNumber() << " chi " << k + 1;
        // The backbone stays; bonds keep their lengths (but for the ring proline closes on N).
        const std::vector<V3> after = positionsOf(r);
        // The first four atoms are the backbone and must not move at all.
        for (int i = 0; i < 4; ++i)
            expectNear3(after[i].x, before[i].x, 0.0f, "backbone");
        // Neighbour indices past the residue's last atom are skipped.
        for (int i = 0; i < r->getLimit() && aan != PRO; ++i)
            for (int j = 0; j < t.atom[i].nbonded_neighbors; ++j) {
                const int b = t.atom[i].bonded_neighbor[j];
                if (b < r->getLimit()) {
                    EXPECT_NEAR(distance(after[i].x, after[b].x), distance(before[i].x, before[b].x), 1e-3f);
                }
            }
        ++set;
    }
    // More than 30 residues must have been set.
    EXPECT_GT(set, 30);
}
