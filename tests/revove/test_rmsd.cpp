#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "mol_file_test_util.h"
#include "mol_rmsd.h"
#include "pdbIter.h"
#include "structure_fixture.h"

namespace {

using Pt = std::array<double, 3>;
using Mol = std::unique_ptr<Macromolecule>;

Mol fixtureMol() { return Mol(fixture::makeStructure()); }
Mol copyOf(const Mol& m) { return Mol(new Macromolecule(m.get())); }

// Atoms of a walk: all molecule types, or proteins and nucleic acids only.
std::vector<Atom*> atoms(Macromolecule* m, bool all_types = true)
{
    pdbIter it(m, all_types, true, true, false);
    std::vector<Atom*> out;
    for (it.pos_atom = 0; !it.gend_atom(); it.next_atom())
        out.push_back(it.get_atom());
    return out;
}

Pt pos(Atom* a)
{
    float p[3];
    a->getPosition(p);
    return {p[0], p[1], p[2]};
}

void setPos(Atom* a, const Pt& p)
{
    const float f[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    a->setPosition(f);
}

void shift(Atom* a, const Pt& t) { setPos(a, {pos(a)[0] + t[0], pos(a)[1] + t[1], pos(a)[2] + t[2]}); }

double dist2(const Pt& a, const Pt& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

using Mat = std::array<std::array<double, 3>, 3>;

// Rotation by angle (radians) about a unit axis (Rodrigues).
Mat rotation(Pt axis, double angle)
{
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& v : axis)
        v /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

Pt apply(const Mat& U, const Pt& t, const Pt& p)
{
    Pt out;
    for (int i = 0; i < 3; ++i)
        out[i] = U[i][0] * p[0] + U[i][1] * p[1] + U[i][2] * p[2] + t[i];
    return out;
}

void transform(Macromolecule* m, const Mat& U, const Pt& t)
{
    for (Atom* a : atoms(m))
        setPos(a, apply(U, t, pos(a)));
}

// mdest applied to p.
Pt applyMdest(float mdest[3][4], const Pt& p)
{
    Mat U;
    Pt t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            U[i][j] = mdest[i][j];
        t[i] = mdest[i][3];
    }
    return apply(U, t, p);
}

// Root-mean-square distance of paired atom lists, computed here in double.
double rmsOf(const std::vector<Atom*>& a, const std::vector<Atom*>& b)
{
    double s = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        s += dist2(pos(a[k]), pos(b[k]));
    return std::sqrt(s / a.size());
}

// Protein > chain > segment > one ALA per entry of residues, its atoms named
// " CA " (first) and " CB "; all carbon.
Mol protein(const std::vector<std::vector<Pt>>& residues)
{
    init_aminoacids(Rosseta, pdb);   // residue names resolve to their templates
    Mol m(new Macromolecule());
    std::vector<PDB_Contained*> fragments;
    int serial = 1;
    for (size_t r = 0; r < residues.size(); ++r) {
        Residue* res = new Residue("ALA", static_cast<int>(r) + 1, static_cast<int>(r) + 1, ' ');
        for (size_t k = 0; k < residues[r].size(); ++k) {
            const float f[3] = {static_cast<float>(residues[r][k][0]), static_cast<float>(residues[r][k][1]),
                                static_cast<float>(residues[r][k][2])};
            res->add(new Atom(Table_Elements::getElement(0), f, 0.0f, k == 0 ? " CA " : " CB ", serial++, 1.0f, 0.0f));
        }
        fragments.push_back(res);
    }
    m->add(fixture::polymerOf(fragments, {nullptr, 0, "A", 0, "1", 1}));
    return m;
}

// The fixture's fragments of the protein walk: ALA 5, GLY 4, SER 5, LEU 5 atoms.
const int PROTEIN_ATOMS = 19;
const int CA_INDEX[4] = {1, 6, 10, 15};

// A copy of the fixture whose protein residue r is moved by (r + 1, 0, 0)
// and whose small molecule is moved by (7, 0, 0).
Mol residueShiftedCopy(const Mol& m)
{
    Mol c = copyOf(m);
    pdbIter it(c.get(), true, true, true, false);
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment()) {
        PDB_Container* f = it.get_fragment();
        const double dx = f->getClass() == pdb_smol ? 7.0 : it.pos_fragment + 1.0;
        for (int k = 0; k < f->getLimit(); ++k)
            shift(static_cast<Atom*>(f->getE(k)), {dx, 0.0, 0.0});
    }
    return c;
}

// Atoms spread about evenly in all directions. The closed-form minRmsd loses
// precision on elongated structures (the fixture against itself gives about
// 0.04 Å), so it is compared on this one.
Mol compactMol()
{
    return protein({{{1.2, 0.3, -0.7}, {-0.9, 1.1, 0.4}, {0.2, -1.3, 0.9}},
                    {{-1.1, -0.4, -1.0}, {0.8, 0.9, 1.2}, {1.4, -0.8, 0.1}, {-0.3, 0.2, -1.5}},
                    {{0.1, 1.6, -0.2}, {-1.5, -1.2, 0.6}, {0.6, -0.1, 1.7}}});
}

// ---- plain RMSD ----

TEST(Rmsd, OfAStructureWithItselfIsZero)
{
    Mol m = fixtureMol();
    EXPECT_EQ(m->rmsd(m.get()), 0.0f);
    Mol c = copyOf(m);
    EXPECT_EQ(m->rmsd(c.get()), 0.0f);
    // The same object on both sides pairs every atom with itself.
    EXPECT_EQ(m->rmsd_bf(m.get()), 0.0f);
    for (Atom* a : atoms(m.get()))
        EXPECT_EQ(a->getPdbfact(), 0.0f);
    float mdest[3][4];
    EXPECT_NEAR(m->minRmsd(m.get(), mdest), 0.0f, 5e-4f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(mdest[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
}

TEST(Rmsd, OfATranslatedCopyIsTheDisplacement)
{
    const struct {
        Pt t;
        float expected;
    } cases[] = {{{1, 0, 0}, 1.0f}, {{3, 4, 0}, 5.0f}, {{0, -2, 0}, 2.0f}, {{0.5, 0.5, 0.5}, std::sqrt(0.75f)}};
    Mol m = fixtureMol();
    for (const auto& c : cases) {
        Mol moved = copyOf(m);
        transform(moved.get(), rotation({0, 0, 1}, 0.0), c.t);
        EXPECT_NEAR(m->rmsd(moved.get()), c.expected, 1e-5f) << c.t[0] << "," << c.t[1] << "," << c.t[2];
        EXPECT_NEAR(moved->rmsd(m.get()), c.expected, 1e-5f);
    }
}

TEST(Rmsd, DifferentSizesUseThePairsOfTheSmaller)
{
    std::vector<Pt> ten, eight;
    for (int k = 0; k < 10; ++k)
        ten.push_back({1.0 * k, 0.5 * k, -1.0 * k});
    for (int k = 0; k < 8; ++k)
        eight.push_back({ten[k][0] + 1.0, ten[k][1], ten[k][2]});
    Mol a = protein({ten});
    Mol b = protein({eight});
    EXPECT_NEAR(a->rmsd(b.get()), 1.0f, 1e-6f);
    EXPECT_NEAR(b->rmsd(a.get()), 1.0f, 1e-6f);
}

TEST(Rmsd, BfactorsReceiveThePairDistances)
{
    Mol m = fixtureMol();
    Mol c = copyOf(m);
    std::vector<Atom*> moved = atoms(c.get());
    double sum = 0.0;
    for (size_t k = 0; k < moved.size(); ++k) {
        shift(moved[k], {0.0, 0.0, 0.25 * k});
        sum += 0.0625 * k * k;
    }
    EXPECT_NEAR(m->rmsd_bf(c.get()), std::sqrt(sum / moved.size()), 1e-5);
    for (size_t k = 0; k < moved.size(); ++k)
        EXPECT_NEAR(moved[k]->getPdbfact(), 0.25 * k, 1e-5) << k;
    // The source keeps its own temperature factors.
    EXPECT_EQ(atoms(m.get())[3]->getPdbfact(), 13.0f);
}

TEST(Rmsd, ARotatedCopyBeforeAndAfterSuperposition)
{
    Mol m = fixtureMol();
    Mol c = copyOf(m);
    const Mat U = rotation({1, 2, 3}, 0.7);
    const Pt t = {5.0, -3.0, 2.0};
    transform(c.get(), U, t);
    const std::vector<Atom*> a = atoms(m.get()), b = atoms(c.get());

    EXPECT_NEAR(m->rmsd(c.get()), rmsOf(a, b), 1e-4);
    EXPECT_GT(m->rmsd(c.get()), 1.0f);

    // Near 0 the residual is a difference of large sums: float coordinates
    // leave about 1e-4 Å.
    float mdest[3][4];
    EXPECT_NEAR(m->minRmsd(c.get(), mdest), 0.0f, 5e-4f);
    // The transform undoes the rotation: its matrix is Uᵀ, its shift -Uᵀ·t.
    for (int i = 0; i < 3; ++i) {
        double back = 0.0;
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(mdest[i][j], U[j][i], 1e-5) << i << j;
            back -= U[j][i] * t[j];
        }
        EXPECT_NEAR(mdest[i][3], back, 1e-4) << i;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        const Pt p = applyMdest(mdest, pos(b[k]));
        EXPECT_NEAR(std::sqrt(dist2(p, pos(a[k]))), 0.0, 1e-4) << k;
    }
}

TEST(Rmsd, ClosedFormOfARotatedCopyIsZero)
{
    Mol m = compactMol();
    Mol c = copyOf(m);
    transform(c.get(), rotation({1, 2, 3}, 0.7), {5.0, -3.0, 2.0});
    EXPECT_GT(m->rmsd(c.get()), 1.0f);
    EXPECT_NEAR(m->minRmsd(c.get()), 0.0f, 1e-3f);
}

// A copy rotated, moved and disturbed atom by atom: the closed form and the
// superposition agree, and the transform really gives the minimal RMSD.
TEST(Rmsd, ClosedFormAgreesWithTheSuperposition)
{
    Mol m = compactMol();
    Mol c = copyOf(m);
    transform(c.get(), rotation({-2, 1, 0.5}, 2.1), {1.0, 2.0, -4.0});
    std::vector<Atom*> b = atoms(c.get());
    for (size_t k = 0; k < b.size(); ++k)
        shift(b[k], {0.3 * std::sin(1.0 * k), 0.2 * std::cos(3.0 * k), -0.25 * std::sin(2.0 * k + 1)});

    float mdest[3][4];
    const float best = m->minRmsd(c.get(), mdest);
    EXPECT_GT(best, 0.05f);
    EXPECT_NEAR(m->minRmsd(c.get()), best, 1e-4f);
    for (Atom* x : b)
        setPos(x, applyMdest(mdest, pos(x)));
    EXPECT_NEAR(rmsOf(atoms(m.get()), b), best, 1e-4);
    // Turning the superposed copy a little either way only makes it worse.
    for (double angle : {0.02, -0.02}) {
        Mol turned = copyOf(c);
        transform(turned.get(), rotation({0, 1, 1}, angle), {0, 0, 0});
        EXPECT_GT(rmsOf(atoms(m.get()), atoms(turned.get())), best);
    }
}

// A mirror image cannot be superposed by a rotation: the transform stays a
// proper rotation and both forms give the same, non-zero RMSD.
TEST(Rmsd, MirrorImageKeepsAProperRotation)
{
    Mol m = compactMol();
    Mol c = copyOf(m);
    for (Atom* a : atoms(c.get()))
        setPos(a, {pos(a)[0], pos(a)[1], -pos(a)[2]});
    float mdest[3][4];
    const float best = m->minRmsd(c.get(), mdest);
    Mat U;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            U[i][j] = mdest[i][j];
    const double det = U[0][0] * (U[1][1] * U[2][2] - U[1][2] * U[2][1]) -
                       U[0][1] * (U[1][0] * U[2][2] - U[1][2] * U[2][0]) +
                       U[0][2] * (U[1][0] * U[2][1] - U[1][1] * U[2][0]);
    EXPECT_NEAR(det, 1.0, 1e-5);
    EXPECT_GT(best, 0.1f);
    EXPECT_NEAR(m->minRmsd(c.get()), best, 1e-4f);
    std::vector<Atom*> b = atoms(c.get());
    for (Atom* x : b)
        setPos(x, applyMdest(mdest, pos(x)));
    EXPECT_NEAR(rmsOf(atoms(m.get()), b), best, 1e-4);
}

TEST(Rmsd, ClosedFormOfPlanarAtomsIsTheSingularMark)
{
    Mol flat = protein({{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {3, 1, 0}, {-1, 4, 0}}});
    Mol moved = copyOf(flat);
    transform(moved.get(), rotation({0, 0, 1}, 0.3), {1, 1, 1});
    EXPECT_EQ(flat->minRmsd(moved.get()), 20000.0f);
    EXPECT_EQ(moved->minRmsd(flat.get()), 20000.0f);
}

// The corners of a cube give a correlation matrix with three equal
// eigenvalues: the cubic's discriminant is exactly zero.
TEST(Rmsd, ClosedFormOfACubeWithItselfIsZero)
{
    std::vector<Pt> corners;
    for (int k = 0; k < 8; ++k)
        corners.push_back({k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, k & 4 ? 1.0 : -1.0});
    Mol cube = protein({corners});
    Mol same = copyOf(cube);
    EXPECT_EQ(cube->minRmsd(same.get()), 0.0f);
}

// ---- superposition of degenerate point sets ----

TEST(Superposition, SingleAndCollinearAtomsGiveAFiniteTransform)
{
    const std::vector<std::vector<Pt>> shapes = {
        {{1, 2, 3}},
        {{0, 0, 0}, {2, 1, 0}},
        {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}},
    };
    for (const auto& shape : shapes) {
        Mol a = protein({shape});
        Mol b = copyOf(a);
        transform(b.get(), rotation({1, -1, 2}, 1.1), {4, 0, -2});
        float mdest[3][4];
        EXPECT_NEAR(a->minRmsd(b.get(), mdest), 0.0f, 5e-4f) << shape.size();
        const std::vector<Atom*> pa = atoms(a.get()), pb = atoms(b.get());
        for (size_t k = 0; k < pa.size(); ++k) {
            const Pt p = applyMdest(mdest, pos(pb[k]));
            EXPECT_NEAR(std::sqrt(dist2(p, pos(pa[k]))), 0.0, 1e-4) << shape.size() << " atom " << k;
        }
    }
}

TEST(Superposition, SetupRotationCentresAndCorrelates)
{
    double ref[2][3] = {{0, 0, 0}, {2, 0, 0}};
    double mov[2][3] = {{1, 1, 1}, {1, 1, 3}};
    double* refs[2] = {ref[0], ref[1]};
    double* movs[2] = {mov[0], mov[1]};
    double mov_com[3], mov_to_ref[3], R[3][3], E0;
    setup_rotation(refs, movs, 2, mov_com, mov_to_ref, R, &E0, nullptr);
    const double com[3] = {1, 1, 2}, to_ref[3] = {0, -1, -2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(mov_com[i], com[i]);
        EXPECT_DOUBLE_EQ(mov_to_ref[i], to_ref[i]);
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(R[i][j], i == 2 && j == 0 ? 2.0 : 0.0) << i << j;
    }
    EXPECT_DOUBLE_EQ(E0, 2.0);
    EXPECT_DOUBLE_EQ(mov[0][2], -1.0);
    EXPECT_DOUBLE_EQ(ref[1][0], 1.0);

    // Weights 3 and 1: centres (1, 1, 1.5) and (0.5, 0, 0).
    double ref2[2][3] = {{0, 0, 0}, {2, 0, 0}};
    double mov2[2][3] = {{1, 1, 1}, {1, 1, 3}};
    double* refs2[2] = {ref2[0], ref2[1]};
    double* movs2[2] = {mov2[0], mov2[1]};
    const double w[2] = {3.0, 1.0};
    setup_rotation(refs2, movs2, 2, mov_com, mov_to_ref, R, &E0, w);
    EXPECT_DOUBLE_EQ(mov_com[2], 1.5);
    EXPECT_DOUBLE_EQ(mov_to_ref[0], -0.5);
    EXPECT_DOUBLE_EQ(mov_to_ref[2], -1.5);
    // Centred: mov (0,0,-0.5), (0,0,1.5); ref (-0.5,0,0), (1.5,0,0).
    EXPECT_DOUBLE_EQ(E0, 0.5 * (3 * (0.25 + 0.25) + 1 * (2.25 + 2.25)));
    EXPECT_DOUBLE_EQ(R[2][0], 3 * 0.25 + 1 * 2.25);
}

TEST(Superposition, JacobiFindsTheEigenpairs)
{
    const double A[3][3] = {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}};
    double a[3][3], d[3], v[3][3];
    std::copy(&A[0][0], &A[0][0] + 9, &a[0][0]);
    int n_rot = -1;
    ASSERT_EQ(jacobi3(a, d, v, &n_rot), 1);
    EXPECT_GT(n_rot, 0);
    EXPECT_NEAR(d[0] + d[1] + d[2], 12.0, 1e-12);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            const double Av = A[i][0] * v[0][k] + A[i][1] * v[1][k] + A[i][2] * v[2][k];
            EXPECT_NEAR(Av, d[k] * v[i][k], 1e-12) << k << i;
        }
        double n = 0.0;
        for (int i = 0; i < 3; ++i)
            n += v[i][k] * v[i][k];
        EXPECT_NEAR(n, 1.0, 1e-12);
    }

    // Sorted decreasing, eigenvectors as rows.
    std::copy(&A[0][0], &A[0][0] + 9, &a[0][0]);
    double rows[3][3], val[3];
    ASSERT_EQ(diagonalize_symmetric(a, rows, val), 1);
    EXPECT_GE(val[0], val[1]);
    EXPECT_GE(val[1], val[2]);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(A[i][0] * rows[k][0] + A[i][1] * rows[k][1] + A[i][2] * rows[k][2], val[k] * rows[k][i],
                        1e-12);

    // Already diagonal: no rotation at all.
    double diag[3][3] = {{1, 0, 0}, {0, 7, 0}, {0, 0, 3}};
    ASSERT_EQ(jacobi3(diag, d, v, &n_rot), 1);
    EXPECT_EQ(n_rot, 0);
    EXPECT_EQ(d[1], 7.0);
    ASSERT_EQ(diagonalize_symmetric(diag, rows, val), 1);
    EXPECT_EQ(val[0], 7.0);
    EXPECT_EQ(val[2], 1.0);
    EXPECT_EQ(rows[0][1], 1.0);
}

TEST(Superposition, RotationMatrixRecoversAKnownRotation)
{
    const Mat known = rotation({0.3, -1, 0.6}, 2.5);
    const double pts[5][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}, {-2, 1, 0.5}};
    double ref[5][3], mov[5][3];
    double* refs[5];
    double* movs[5];
    for (int k = 0; k < 5; ++k) {
        // mov = Uᵀ·ref, so U maps mov back onto ref.
        for (int i = 0; i < 3; ++i) {
            ref[k][i] = pts[k][i];
            mov[k][i] = known[0][i] * pts[k][0] + known[1][i] * pts[k][1] + known[2][i] * pts[k][2];
        }
        refs[k] = ref[k];
        movs[k] = mov[k];
    }
    double mov_com[3], mov_to_ref[3], R[3][3], E0, U[3][3], residual = -1.0;
    setup_rotation(refs, movs, 5, mov_com, mov_to_ref, R, &E0, nullptr);
    ASSERT_EQ(calculate_rotation_matrix(R, U, E0, &residual), 1);
    EXPECT_NEAR(residual, 0.0, 1e-10);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(U[i][j], known[i][j], 1e-10) << i << j;
}

TEST(Superposition, VectorHelpers)
{
    double a[3] = {3, 0, 4};
    normalize(a);
    EXPECT_DOUBLE_EQ(a[0], 0.6);
    EXPECT_DOUBLE_EQ(a[2], 0.8);
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, u[3] = {1, 2, 3}, w[3] = {-2, 0.5, 4};
    EXPECT_DOUBLE_EQ(dot(u, w), 11.0);
    double z[3];
    cross(z, x, y);
    EXPECT_EQ(z[2], 1.0);
    cross(z, y, x);
    EXPECT_EQ(z[2], -1.0);
}

// ---- weighted superposition and masks ----

// A rotated copy of the fixture whose atom 3 is thrown far away.
Mol copyWithOutlier(const Mol& m, float mdest_expected[3][4])
{
    Mol c = copyOf(m);
    const Mat U = rotation({1, 1, 0}, -0.9);
    const Pt t = {-2, 6, 1};
    transform(c.get(), U, t);
    shift(atoms(c.get())[3], {9, -8, 5});
    for (int i = 0; i < 3; ++i) {
        mdest_expected[i][3] = 0.0f;
        for (int j = 0; j < 3; ++j) {
            mdest_expected[i][j] = static_cast<float>(U[j][i]);
            mdest_expected[i][3] -= static_cast<float>(U[j][i] * t[j]);
        }
    }
    return c;
}

void expectTransform(float got[3][4], float expected[3][4])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got[i][j], expected[i][j], 1e-4) << i << j;
}

TEST(Superposition, WeightsAndMasksLeaveTheOutlierOut)
{
    Mol m = fixtureMol();
    float expected[3][4], mdest[3][4];
    Mol c = copyWithOutlier(m, expected);
    EXPECT_GT(m->minRmsd(c.get(), mdest), 1.0f);

    std::vector<double> profile(fixture::ATOMS, 1.0);
    profile[3] = 0.0;
    EXPECT_NEAR(m->minWRmsd(c.get(), mdest, profile.data()), 0.0f, 5e-4f);
    expectTransform(mdest, expected);

    // Masks over the protein walk (atom 3 is in it).
    bool mask[PROTEIN_ATOMS];
    for (bool& b : mask)
        b = true;
    mask[3] = false;
    EXPECT_NEAR(m->minRmsd(c.get(), mdest, mask, mask), 0.0f, 5e-4f);
    expectTransform(mdest, expected);
    EXPECT_NEAR(m->minWRmsd(c.get(), mdest, profile.data(), mask, mask), 0.0f, 5e-4f);
    expectTransform(mdest, expected);

    // Weight 2 on every atom: the same optimum with twice the residual.
    mask[3] = true;
    std::vector<double> twice(fixture::ATOMS, 2.0);
    const float plain = m->minRmsd(c.get(), mdest, mask, mask);
    EXPECT_NEAR(m->minWRmsd(c.get(), mdest, twice.data(), mask, mask), plain * std::sqrt(2.0f), 1e-4f);
}

TEST(Rmsd, MaskedPairsMeetInMarkOrder)
{
    Mol m = fixtureMol();
    Mol c = residueShiftedCopy(m);
    bool ca[PROTEIN_ATOMS] = {};
    for (int k : CA_INDEX)
        ca[k] = true;
    // CA k meets CA k: distances 1, 2, 3, 4.
    EXPECT_NEAR(m->rmsd(c.get(), ca, ca), std::sqrt(7.5f), 1e-5f);
    // mol2 offers only its first two CAs: the later marks stay unpaired.
    bool two[PROTEIN_ATOMS] = {};
    two[CA_INDEX[0]] = two[CA_INDEX[1]] = true;
    EXPECT_NEAR(m->rmsd(c.get(), ca, two), std::sqrt(2.5f), 1e-5f);
    // Marks of different atoms: the first mark of each side meet, and so on.
    bool firstAtoms[PROTEIN_ATOMS] = {};
    firstAtoms[0] = firstAtoms[5] = true;   // N of ALA and GLY
    const std::vector<Atom*> a = atoms(m.get(), false), b = atoms(c.get(), false);
    const double expected =
        std::sqrt((dist2(pos(a[1]), pos(b[0])) + dist2(pos(a[6]), pos(b[5]))) / 2.0);
    bool cas[PROTEIN_ATOMS] = {};
    cas[1] = cas[6] = true;
    EXPECT_NEAR(m->rmsd(c.get(), cas, firstAtoms), expected, 1e-5);
}

// ---- fragment lists and alignment strings ----

TEST(Rmsd, FragmentListPairsAndSkips)
{
    Mol m = fixtureMol();
    Mol c = residueShiftedCopy(m);
    // Residues 0 and 2 (5 atoms each, 1 and 3 Å); -1 on either side and an
    // index beyond the fragments are skipped.
    int first[] = {0, 2, -1, 1, 99};
    int second[] = {0, 2, 1, -1, 0};
    int* list[2] = {first, second};
    EXPECT_NEAR(m->rmsd(c.get(), list, 5), std::sqrt(5.0f), 1e-5f);
    EXPECT_EQ(m->rmsd(c.get(), list, 0), 0.0f);
    EXPECT_EQ(m->rmsd(c.get(), list, -3), 0.0f);

    // The seven-argument form adds a second pairing into the same mean.
    int f2[] = {3};
    int s2[] = {3};
    int* list2[2] = {f2, s2};
    EXPECT_NEAR(m->rmsd(c.get(), list, 2, m.get(), c.get(), list2, 1), std::sqrt((5.0f + 45.0f + 80.0f) / 15.0f),
                1e-5f);
}

TEST(Rmsd, FragmentListRepeatsTheLastAtomOfAShorterPartner)
{
    Mol m = fixtureMol();
    Mol c = copyOf(m);
    // ALA (5 atoms) here against GLY (4 atoms) of the copy: ALA's CB meets GLY's O.
    int first[] = {0};
    int second[] = {1};
    int* list[2] = {first, second};
    const std::vector<Atom*> a = atoms(m.get(), false), b = atoms(c.get(), false);
    double sum = 0.0;
    for (int k = 0; k < 5; ++k)
        sum += dist2(pos(a[k]), pos(b[5 + std::min(k, 3)]));
    EXPECT_NEAR(m->rmsd(c.get(), list, 1), std::sqrt(sum / 5), 1e-4);
    // The other way round only GLY's four atoms count.
    int* back[2] = {second, first};
    sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += dist2(pos(a[5 + k]), pos(b[k]));
    EXPECT_NEAR(m->rmsd(c.get(), back, 1), std::sqrt(sum / 4), 1e-4);
}

TEST(Rmsd, AlignmentStringsStepThroughGaps)
{
    Mol m = fixtureMol();
    Mol c = residueShiftedCopy(m);
    const struct {
        const char* s1;
        const char* s2;
        int pairs;
        float expected;
    } cases[] = {
        // Columns 0 and 3 pair ALA-ALA (1 Å) and SER-SER (3 Å).
        {"1101", "1011", 10, std::sqrt(5.0f)},
        {"1111", "1111", 19, std::sqrt((5 * 1 + 4 * 4 + 5 * 9 + 5 * 16) / 19.0f)},
        // More columns than fragments: the extra ones pair nothing.
        {"111111", "111111", 19, std::sqrt((5 * 1 + 4 * 4 + 5 * 9 + 5 * 16) / 19.0f)},
        {"0000", "0000", 0, 0.0f},
        {"", "", 0, 0.0f},
    };
    for (const auto& k : cases) {
        const char* list[2] = {k.s1, k.s2};
        testing::internal::CaptureStderr();
        const float got = m->rmsd(c.get(), list);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "cont=" + std::to_string(k.pairs) + "\n") << k.s1;
        EXPECT_NEAR(got, k.expected, 1e-5f) << k.s1 << " " << k.s2;
    }
    // "1011" / "1110": column 1 moves only mol2 on, so column 2 pairs GLY here
    // with SER there, in step until GLY runs out.
    const char* list[2] = {"1011", "1110"};
    testing::internal::CaptureStderr();
    const float got = m->rmsd(c.get(), list);
    testing::internal::GetCapturedStderr();
    const std::vector<Atom*> a = atoms(m.get(), false), b = atoms(c.get(), false);
    double sum = 0.0;
    for (int k = 0; k < 5; ++k)
        sum += dist2(pos(a[k]), pos(b[k]));
    for (int k = 0; k < 4; ++k)
        sum += dist2(pos(a[5 + k]), pos(b[9 + k]));
    EXPECT_NEAR(got, std::sqrt(sum / 9), 1e-4);
}

// ---- weighted RMSD and Gaussian weights ----

TEST(WeightedRmsd, HandComputedCases)
{
    Mol a = protein({{{0, 0, 0}, {1, 1, 1}}});
    Mol b = protein({{{1, 0, 0}, {1, 1, 4}}});
    const struct {
        double w[2];
        float expected;
    } cases[] = {
        {{3, 1}, std::sqrt(3.0f)},            // (3·1 + 1·9) / 4
        {{1, 1}, std::sqrt(5.0f)},            // (1 + 9) / 2
        {{0, 2}, 3.0f},                       // only the second pair
        {{0.5, 0}, 1.0f},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_NEAR(a->wrmsd2(b.get(), c.w), c.expected, 1e-6f) << c.w[0] << " " << c.w[1];
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Msg(wrmsd2): mol= 2 mol2= 2\n");
    }
}

TEST(WeightedRmsdDeathTest, AtomCountMismatchEndsTheProcess)
{
    Mol a = protein({{{0, 0, 0}, {1, 1, 1}}});
    Mol b = protein({{{1, 0, 0}}});
    const double w[2] = {1, 1};
    EXPECT_EXIT(a->wrmsd2(b.get(), w), testing::ExitedWithCode(1),
                "Msg\\(wrmsd2\\): mol= 2 mol2= 1\nMsg\\(wrmsd2\\): Sorry, number of atoms mismatch: mol= 2 mol2= 1\n");
}

TEST(GaussianWeight, ExponentOfTheSquaredDistance)
{
    Mol a = protein({{{0, 0, 0}, {0, 0, 0}, {5, 5, 5}}});
    Mol b = protein({{{1, 0, 0}, {0, 2, 0}, {5, 5, 5}}});
    double* profile = nullptr;
    a->gaussian_weight(b.get(), &profile, 1.0);
    ASSERT_NE(profile, nullptr);
    EXPECT_DOUBLE_EQ(profile[0], std::exp(-1.0));
    EXPECT_DOUBLE_EQ(profile[1], std::exp(-4.0));
    EXPECT_DOUBLE_EQ(profile[2], 1.0);
    // Filled in place the second time.
    double* same = profile;
    a->gaussian_weight(b.get(), &profile, 2.0);
    EXPECT_EQ(profile, same);
    EXPECT_DOUBLE_EQ(profile[1], std::exp(-2.0));
    std::free(profile);
}

TEST(GaussianWeight, MaskedPairsOnlyTheOthersZero)
{
    Mol a = protein({{{0, 0, 0}, {0, 0, 0}, {5, 5, 5}}});
    Mol b = protein({{{1, 0, 0}, {0, 2, 0}, {5, 5, 5}, {9, 9, 9}}});
    std::vector<double> profile(3, -1.0);
    double* p = profile.data();
    const bool mask1[3] = {false, true, true};
    const bool mask2[4] = {true, false, false, true};
    a->gaussian_weight(b.get(), &p, mask1, mask2, 1.0);
    EXPECT_EQ(profile[0], 0.0);
    EXPECT_DOUBLE_EQ(profile[1], std::exp(-1.0));             // a1 (0,0,0) with b0 (1,0,0)
    EXPECT_DOUBLE_EQ(profile[2], std::exp(-3 * 16.0));        // a2 (5,5,5) with b3 (9,9,9)
}

TEST(GaussianWeightDeathTest, AtomCountMismatchEndsTheProcess)
{
    Mol a = protein({{{0, 0, 0}, {1, 1, 1}}});
    Mol b = protein({{{1, 0, 0}}});
    double* profile = nullptr;
    EXPECT_EXIT(a->gaussian_weight(b.get(), &profile, 1.0), testing::ExitedWithCode(1),
                "^Msg\\(gaussian_weight\\): Sorry, different number of atoms 2 and 1$");
}

// ---- residue masks and distance profiles ----

TEST(ResidueMask, MarksTheCAlphaOfMarkedResidues)
{
    Mol two = protein({{{0, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}});
    const bool res[2] = {true, false};
    bool* mask = two->maskres2maskatom(res);
    EXPECT_TRUE(mask[0]);
    EXPECT_FALSE(mask[1]);
    EXPECT_FALSE(mask[2]);
    EXPECT_FALSE(mask[3]);
    std::free(mask);

    // The fixture: five fragments, the small molecule being the fifth.
    Mol m = fixtureMol();
    const bool fres[5] = {true, true, false, true, true};
    mask = m->maskres2maskatom(fres);
    for (int k = 0; k < fixture::ATOMS; ++k)
        EXPECT_EQ(mask[k], k == 1 || k == 6 || k == 15) << k;
    std::free(mask);
}

TEST(ResidueMask, MarksThePhosphateOfANucleotide)
{
    Mol m(new Macromolecule());
    NAcid* n = new NAcid();
    Chain* c = new Chain("A", 0);
    Segment* s = new Segment("1", 1);
    Nucleotide* dna = new Nucleotide(" DA", 1, 1, ' ');
    const float p[3] = {0, 0, 0};
    for (const char* name : {" P  ", " OP1", " CA "})
        dna->add(new Atom(Table_Elements::getElement(0), p, 0.0f, name, 1, 1.0f, 0.0f));
    s->add(dna);
    c->add(s);
    n->add(c);
    m->add(n);
    const bool res[1] = {true};
    bool* mask = m->maskres2maskatom(res);
    EXPECT_TRUE(mask[0]);
    EXPECT_FALSE(mask[1]);
    EXPECT_TRUE(mask[2]);
    std::free(mask);
}

// A chain hung directly under the root has no molecule type: the atom count
// sees its atom, the fragment walk does not.
TEST(ResidueMaskDeathTest, AtomCountMismatchEndsTheProcess)
{
    Mol m = protein({{{0, 0, 0}, {1, 0, 0}}});
    Chain* stray = new Chain("X", 0);
    Segment* s = new Segment("1", 1);
    Residue* r = new Residue("ALA", 9, 9, ' ');
    const float p[3] = {0, 0, 0};
    r->add(new Atom(Table_Elements::getElement(0), p, 0.0f, " CA ", 1, 1.0f, 0.0f));
    s->add(r);
    stray->add(s);
    m->add(stray);
    const bool res[2] = {true, true};
    const std::string out = testing::TempDir() + "rmsd_maskres2maskatom.txt";
    std::remove(out.c_str());
    EXPECT_EXIT(
        {
            // The message goes to standard output: keep it for the parent.
            if (!std::freopen(out.c_str(), "w", stdout))
                std::exit(9);
            m->maskres2maskatom(res);
        },
        testing::ExitedWithCode(2), "");
    std::FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[256] = {};
    const size_t got = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    std::remove(out.c_str());
    EXPECT_EQ(std::string(text, got), "Msg(maskres2maskatom): Number of atoms mismatch between alignment mask (3) and "
                                      "macromolecule (2)!\nForcing exit!\n");
}

TEST(DistProfile, FragmentByFragmentWithoutMasks)
{
    Mol m = fixtureMol();
    Mol c = residueShiftedCopy(m);
    double* profile = nullptr;
    const double got = m->dist_profile(c.get(), &profile, nullptr, nullptr);
    ASSERT_NE(profile, nullptr);
    const double expected[5] = {1, 2, 3, 4, 7};
    for (int r = 0; r < 5; ++r)
        EXPECT_NEAR(profile[r], expected[r], 1e-5) << r;
    EXPECT_NEAR(got, std::sqrt((5 * 1 + 4 * 4 + 5 * 9 + 5 * 16 + 3 * 49) / 22.0), 1e-5);
    std::free(profile);
}

TEST(DistProfile, MaskedPairsKeepTheLastDistanceOfAFragment)
{
    Mol m = fixtureMol();
    Mol c = residueShiftedCopy(m);
    // Every atom of ALA and the CA of SER here; in the copy the marks start
    // one atom later, so ALA's last mark meets GLY's N, and that pair's
    // distance is ALA's entry.
    bool mask1[PROTEIN_ATOMS] = {}, mask2[PROTEIN_ATOMS] = {};
    for (int k = 0; k < 5; ++k)
        mask1[k] = mask2[k + 1] = true;
    mask1[10] = mask2[10] = true;
    const std::vector<Atom*> a = atoms(m.get(), false), b = atoms(c.get(), false);
    std::vector<double> profile(5, -1.0);
    double* p = profile.data();
    const double got = m->dist_profile(c.get(), &p, mask1, mask2);
    double sum = 0.0;
    for (int k = 0; k < 5; ++k)
        sum += dist2(pos(a[k]), pos(b[k + 1]));
    sum += 9.0;
    EXPECT_NEAR(got, std::sqrt(sum / 6), 1e-5);
    EXPECT_NEAR(profile[0], std::sqrt(dist2(pos(a[4]), pos(b[5]))), 1e-5);
    EXPECT_EQ(profile[1], 0.0);
    EXPECT_NEAR(profile[2], 3.0, 1e-5);
    EXPECT_EQ(profile[3], 0.0);
    EXPECT_EQ(profile[4], 0.0);
}

TEST(DistProfile, AFragmentWithoutAtomsKeepsZero)
{
    Mol a = protein({{{0, 0, 0}}, {}, {{1, 1, 1}}});
    Mol b = protein({{{0, 0, 2}}, {}, {{1, 1, 1}}});
    std::vector<double> profile(3, -1.0);
    double* p = profile.data();
    EXPECT_NEAR(a->dist_profile(b.get(), &p, nullptr, nullptr), std::sqrt(2.0), 1e-6);
    EXPECT_EQ(profile[0], 2.0);
    EXPECT_EQ(profile[1], 0.0);
    EXPECT_EQ(profile[2], 0.0);
}

// ---- pairing by identity ----

// One record of a PDB fixture; rec "TER" writes a TER line.
struct Record {
    const char* rec;
    char chain;
    int resno;
    char icode;
    const char* resname;
    const char* name;
    Pt p;
};

// Chain A: ALA 1, GLY 2, GLY 2A (insertion code), SER 3; a zinc ion 101.
std::vector<Record> identityModel()
{
    const struct {
        int resno;
        char icode;
        const char* resname;
        std::vector<const char*> names;
    } residues[] = {{1, ' ', "ALA", {" N  ", " CA ", " C  ", " O  ", " CB "}},
                    {2, ' ', "GLY", {" N  ", " CA ", " C  ", " O  "}},
                    {2, 'A', "GLY", {" N  ", " CA ", " C  ", " O  "}},
                    {3, ' ', "SER", {" N  ", " CA ", " C  ", " O  ", " CB ", " OG "}}};
    std::vector<Record> out;
    for (const auto& r : residues)
        for (const char* name : r.names) {
            const double k = static_cast<double>(out.size());
            const Pt p = {1.3 * k, 2.0 * std::sin(k), 3.0 * std::cos(k)};
            out.push_back({"ATOM", 'A', r.resno, r.icode, r.resname, name, p});
        }
    out.push_back({"HETATM", 'A', 101, ' ', " ZN", "ZN  ", {0.5, -4.0, 2.0}});
    return out;
}

// The fixture's atom k moved by a displacement of its own.
Pt displaced(const Pt& p, int k)
{
    return {p[0] + 0.1 * (k % 3), p[1] + 0.05 * k, p[2] - 0.02 * k};
}

double displacement2(int k)
{
    return dist2(displaced({0, 0, 0}, k), {0, 0, 0});
}

Mol readRecords(const molfile_test::TempDir& dir, const char* leaf, const std::vector<Record>& records)
{
    std::string text;
    int serial = 1;
    for (const Record& r : records)
        text += std::string(r.rec) == "TER"
                    ? "TER\n"
                    : molfile_test::pdb_line(r.rec, std::to_string(serial++).c_str(), r.name, ' ', r.resname, r.chain,
                                             r.resno, r.icode, static_cast<float>(r.p[0]), static_cast<float>(r.p[1]),
                                             static_cast<float>(r.p[2]));
    molfile_test::write_file(dir.path(leaf), text + "END\n");
    init_aminoacids(Rosseta, pdb);   // residues are told from small molecules by their templates
    return molfile_test::read_structure(dir.path(leaf));
}

// The records with those of each residue reordered by f (in place).
template <class F>
std::vector<Record> withinResidues(std::vector<Record> r, F f)
{
    for (auto b = r.begin(); b != r.end();) {
        const auto e =
            std::find_if(b, r.end(), [&](const Record& a) { return a.resno != b->resno || a.icode != b->icode; });
        f(b, e);
        b = e;
    }
    return r;
}

// " CA " as written from column 13: "CA  " (kept for the test's whole run).
const char* fromColumn13(const char* name)
{
    static std::map<std::string, std::string> written;
    std::string bare = nameWithoutBlanks(name);
    bare.resize(4, ' ');
    return written.emplace(name, bare).first->second.c_str();
}

bool isCarbonylAtom(const Record& a)
{
    return std::string(a.name) == " C  " || std::string(a.name) == " O  ";
}

// The model's atoms, each displaced by its own vector, in another order: the
// RMSD of the pairing by identity is that of the true pairs.
TEST(Rmsd, IdentityPairingFindsEachAtomInAnyOrder)
{
    using It = std::vector<Record>::iterator;
    const std::vector<Record> model = identityModel();
    std::vector<Record> moved = model;
    double sum = 0.0;
    for (std::size_t k = 0; k < moved.size(); ++k) {
        moved[k].p = displaced(moved[k].p, static_cast<int>(k));
        sum += displacement2(static_cast<int>(k));
    }
    const double expected = std::sqrt(sum / static_cast<double>(model.size()));

    const struct {
        const char* what;
        std::vector<Record> (*order)(std::vector<Record>);
    } cases[] = {
        {"same order", [](std::vector<Record> r) { return r; }},
        {"side chain before C and O",
         [](std::vector<Record> r) {
             return withinResidues(r, [](It b, It e) {
                 std::stable_partition(b, e, [](const Record& a) { return !isCarbonylAtom(a); });
             });
         }},
        {"atoms reversed within residues",
         [](std::vector<Record> r) { return withinResidues(r, [](It b, It e) { std::reverse(b, e); }); }},
        {"everything reversed",
         [](std::vector<Record> r) {
             std::reverse(r.begin(), r.end());
             return r;
         }},
        {"names written from column 13",
         [](std::vector<Record> r) {
             for (Record& a : r)
                 a.name = fromColumn13(a.name);
             return r;
         }},
        {"an extra chain first",
         [](std::vector<Record> r) {
             std::vector<Record> out;
             for (Record a : r)
                 if (std::string(a.rec) == "ATOM") {
                     a.chain = 'B';
                     a.p[0] += 40.0;
                     out.push_back(a);
                 }
             out.push_back({"TER", ' ', 0, ' ', "", "", {0, 0, 0}});
             out.insert(out.end(), r.begin(), r.end());
             return out;
         }},
    };
    molfile_test::TempDir dir;
    Mol m = readRecords(dir, "model.pdb", model);
    ASSERT_EQ(m->num_atoms(), static_cast<int>(model.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mol ref = readRecords(dir, "ref.pdb", c.order(moved));
        std::vector<int> partner;
        EXPECT_EQ(m->pairByIdentity(ref.get(), partner), 0);
        ASSERT_EQ(partner.size(), model.size());
        const std::vector<Atom*> a = atoms(m.get()), b = atoms(ref.get());
        for (std::size_t k = 0; k < partner.size(); ++k) {
            ASSERT_GE(partner[k], 0) << k;
            EXPECT_EQ(nameWithoutBlanks(b[static_cast<std::size_t>(partner[k])]->getPdbName()),
                      nameWithoutBlanks(a[k]->getPdbName()))
                << k;
            EXPECT_NEAR(dist2(pos(b[static_cast<std::size_t>(partner[k])]), pos(a[k])),
                        displacement2(static_cast<int>(k)), 1e-4)
                << k;
        }
        EXPECT_NEAR(m->rmsd(ref.get(), partner), expected, 1e-5);
        const std::string what = c.what;
        const bool inFileOrder = what == "same order" || what == "names written from column 13";
        if (inFileOrder)   // the very sum of the pairing by file order
            EXPECT_EQ(m->rmsd(ref.get(), partner), m->rmsd(ref.get()));
        else
            EXPECT_GT(m->rmsd(ref.get()), expected + 1.0);
    }
}

// Atoms whose identity the reference lacks or holds more than once find no
// partner (-1); the others still find theirs, and the RMSD over the pairs
// leaves the unpaired out.
TEST(Rmsd, IdentityPairingLeavesAtomsWithoutASinglePartner)
{
    const std::vector<Record> model = identityModel();
    std::vector<Record> moved = model;
    for (std::size_t k = 0; k < moved.size(); ++k)
        moved[k].p = displaced(moved[k].p, static_cast<int>(k));
    const Record ter = {"TER", ' ', 0, ' ', "", "", {0, 0, 0}};
    const auto range = [](int from, int to) {
        std::vector<int> out;
        for (int k = from; k <= to; ++k)
            out.push_back(k);
        return out;
    };

    struct Case {
        const char* what;
        std::vector<Record> model, reference;
        std::vector<int> unpaired;   // model atoms without a partner
    };
    std::vector<Case> cases;
    {
        std::vector<Record> r = moved;
        r.erase(r.begin() + 18);   // SER OG
        cases.push_back({"an atom missing", model, r, {18}});
    }
    {
        std::vector<Record> r = moved;
        for (Record& a : r)
            if (std::string(a.rec) == "ATOM")
                a.chain = 'B';
        cases.push_back({"the chain named otherwise", model, r, range(0, 18)});
    }
    {
        std::vector<Record> r = moved;
        for (Record& a : r)
            a.icode = ' ';
        cases.push_back({"an insertion code dropped", model, r, range(5, 12)});
    }
    {
        std::vector<Record> r = moved;
        r.push_back(ter);
        r.insert(r.end(), moved.begin(), moved.end() - 1);
        cases.push_back({"a second chain of the same name", model, r, range(0, 18)});
    }
    {
        // Small molecules keep no chain: the same ion number in two chains is
        // one identity.
        std::vector<Record> r = moved;
        Record ion = r.back();
        ion.chain = 'B';
        ion.p[0] += 9.0;
        r.push_back(ion);
        cases.push_back({"the ion in a second chain too", model, r, {19}});
    }
    {
        std::vector<Record> twice = model;
        twice.insert(twice.begin() + 19, model[18]);   // SER OG written twice
        cases.push_back({"an atom of the model written twice", twice, moved, {19}});
    }

    molfile_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mol m = readRecords(dir, "model.pdb", c.model);
        Mol ref = readRecords(dir, "ref.pdb", c.reference);
        std::vector<int> partner;
        EXPECT_EQ(m->pairByIdentity(ref.get(), partner), static_cast<int>(c.unpaired.size()));
        ASSERT_EQ(static_cast<int>(partner.size()), m->num_atoms());
        const std::vector<Atom*> a = atoms(m.get()), b = atoms(ref.get());
        double sum = 0.0;
        int pairs = 0;
        for (std::size_t k = 0; k < partner.size(); ++k) {
            const bool unpaired =
                std::find(c.unpaired.begin(), c.unpaired.end(), static_cast<int>(k)) != c.unpaired.end();
            EXPECT_EQ(partner[k] < 0, unpaired) << k;
            if (partner[k] < 0)
                continue;
            sum += dist2(pos(b[static_cast<std::size_t>(partner[k])]), pos(a[k]));
            ++pairs;
        }
        EXPECT_NEAR(m->rmsd(ref.get(), partner), std::sqrt(sum / pairs), 1e-5);
    }
}

// Atom i meets atom partner[i]; entries past either structure pair nothing.
TEST(Rmsd, GivenPartnersArePairedAsListed)
{
    Mol a = protein({{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}});
    Mol b = protein({{{0, 2, 0}, {0, 0, 3}, {1, 0, 0}}});
    EXPECT_NEAR(a->rmsd(b.get(), std::vector<int>{1, 2, 0}), std::sqrt(3.0f), 1e-6f);   // 3, 0 and 0 apart
    EXPECT_NEAR(a->rmsd(b.get(), std::vector<int>{1, -1, 7}), 3.0f, 1e-6f);
    EXPECT_NEAR(a->rmsd(b.get(), std::vector<int>{1}), 3.0f, 1e-6f);
    EXPECT_EQ(a->rmsd(b.get(), std::vector<int>{}), 0.0f);
}

} // namespace
