/*
 * Tests the spherical sampling of a structure: angle wrapping, distances between polar points, the
 * neighbourhood search `entorno` over grid points of radial shells, atom and Gaussian sampling
 * into a `vlSpherical`, writing negative samples as PDB `ATOM` lines, and the `vlLegendre` table.
 * The helpers rebuild the same grid in Cartesian space. `bruteForce` then finds by exhaustive scan
 * the points that the library code should find. Points within 1e-3 of a limit go to a separate
 * "unsure" list, because float rounding may put them on either side. Each test builds its own
 * molecule or grid, and files are written to the temp directory and read back line by line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Elements.h"
#include "Macromolecule.h"
#include "obj_vlsphh.h"
#include "wigner_sum.h"

namespace {

const double kPi = 3.14159265358979323846;

struct P3 {
    double x, y, z;
};

// Polar angle alpha is measured from +z and betha is the azimuth in the x-y plane, so alpha = 0
// gives (0, 0, rho) for any betha.
P3 cartesian(double alpha, double betha, double rho)
{
    return {rho * std::sin(alpha) * std::cos(betha), rho * std::sin(alpha) * std::sin(betha), rho * std::cos(alpha)};
}

double distance(P3 a, P3 b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The entorno grid point (polar index k, azimuth index b, shell s).
P3 gridPoint(int k, int b, int s, int bw, double width)
{
    // Polar rows are lambda / 2 = pi / (2 bw) apart, so rows 0 .. 2bw span 0 .. pi, while azimuth
    // columns are lambda apart, so 2bw columns cover a full turn; with bw = 8, row 4 is the polar
    // angle pi / 4.
    const double lambda = kPi / bw;
    return cartesian(k * lambda / 2.0, b * lambda, s * width);
}

// A structure of one small molecule holding atoms at the given places.
std::unique_ptr<Macromolecule> atomsAt(const std::vector<P3>& at, float occupancy = 1.0f)
{
    // The molecule holds one `SMol` and the caller owns it through the returned pointer; every
    // atom is element 0 with serials counting from 1 and the same occupancy.
    auto mol = std::make_unique<Macromolecule>("T", 1);
    SMol* smol = new SMol("LIG", 1, 1);
    int serial = 1;
    for (const P3& p : at) {
        const float pos[3] = {float(p.x), float(p.y), float(p.z)};
        smol->add(new Atom(Table_Elements::getElement(0), pos, 0.0f, " C  ", serial++, occupancy, 1.0f));
    }
    mol->add(smol);
    return mol;
}

typedef std::tuple<int, int, int> Key;

// Grid points of shells 1 .. maxRho-1 within limit of p (exact distance),
// leaving out those too close to the limit to decide.
std::map<Key, double> bruteForce(P3 p, double limit, int bw, double width, int maxRho, std::vector<Key>* unsure)
{
    std::map<Key, double> found;
    for (int s = 1; s < maxRho; s++)
        for (int k = 1; k < 2 * bw; k++)
            for (int b = 0; b < 2 * bw; b++) {
                const double d = distance(gridPoint(k, b, s, bw, width), p);
                if (std::fabs(d - limit) < 1e-3)
                    unsure->push_back(Key(k, b, s));
                else if (d < limit)
                    found[Key(k, b, s)] = d;
            }
    return found;
}

std::string tempPath(const std::string& name)
{
    // The names are fixed, so a rerun overwrites the previous file.
    return (std::filesystem::temp_directory_path() / ("zlm_sphstruct_" + name)).string();
}

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);)
        out.push_back(l);
    return out;
}

} // namespace

// The float form wraps into [0, 2 pi], so -0.1 becomes 2 pi - 0.1; infinities, NaN and huge values
// must still return a value in range. The integer form reduces into [0, n) (-17 with n = 8 gives
// 7), and n = 0 returns its input unchanged.
TEST(PolarNormal, WrapsAndAlwaysEnds)
{
    EXPECT_FLOAT_EQ(polar_normal(-0.1f), 6.1831855f);
    EXPECT_FLOAT_EQ(polar_normal(7.0f), 7.0f - 6.2831855f);
    EXPECT_EQ(polar_normal(3.0f), 3.0f);
    for (float x : {INFINITY, -INFINITY, NAN, 1e30f, -1e30f, 3e9f}) {
        const float r = polar_normal(x);
        EXPECT_TRUE(r >= 0.0f && r <= 6.2831855f) << x;
    }
    EXPECT_EQ(polar_normal(-1, 8), 7);
    EXPECT_EQ(polar_normal(17, 8), 1);
    EXPECT_EQ(polar_normal(-17, 8), 7);
    EXPECT_EQ(polar_normal(8, 8), 0);
    EXPECT_EQ(polar_normal(5, 0), 5);
}

// `Tpolar` fields are in the order (alpha, betha, rho), the same order as `cartesian`'s arguments,
// so both sides describe the same two points.
TEST(PolarDist, IsTheCartesianDistance)
{
    const Tpolar a{1.0f, 2.0f, 3.0f}, b{0.3f, 5.0f, 1.5f};
    EXPECT_NEAR(dist(a, b), distance(cartesian(1, 2, 3), cartesian(0.3, 5, 1.5)), 1e-5);
    EXPECT_EQ(dist(a, a), 0.0f);
}

// For each case the listed points must be exactly the brute-force set, each once, with correct
// distances; `normdist` must be the sum of 1 / dist over the list.
TEST(Entorno, FindsTheGridPointsWithinTheLimit)
{
    const int bw = 8, maxRho = 10;
    const float width = 1.0f;
    // The list is sized to the library's maximum, which is how many entries `entorno` may write
    // before it reports overflow.
    std::vector<Tipolar> list(static_cast<size_t>(vlEntornoSize));
    const struct {
        float alpha, betha, rho, limit;
    } cases[] = {{1.1f, 2.3f, 4.3f, 1.6f}, {2.0f, 5.9f, 6.7f, 2.2f}, {0.9f, 0.1f, 3.2f, 1.2f}, {1.6f, 3.7f, 8.4f, 2.6f}};
    for (const auto& c : cases) {
        double normdist = -1.0;
        const int n = entorno(c.limit, Tpolar{c.alpha, c.betha, c.rho}, width, float(kPi / bw), bw, maxRho,
                              list.data(), &normdist);
        std::vector<Key> unsure;
        const P3 p = cartesian(c.alpha, c.betha, c.rho);
        std::map<Key, double> want = bruteForce(p, c.limit, bw, width, maxRho, &unsure);
        // Guards against a case that tests nothing because almost no grid point is near it.
        ASSERT_GT(want.size(), 3u) << c.alpha;
        std::map<Key, int> got;
        double sum = 0.0;
        for (int i = 0; i < n; i++) {
            const Tipolar& e = list[size_t(i)];
            const Key key(e.alpha, e.betha, e.rho);
            got[key]++;
            sum += 1.0 / e.dist;
            EXPECT_NEAR(e.dist, distance(gridPoint(e.alpha, e.betha, e.rho, bw, width), p), 1e-4);
        }
        EXPECT_NEAR(normdist, sum, 1e-6 * sum);
        // Unsure points are dropped first, so neither finding nor missing them fails the test.
        for (const Key& k : unsure)
            got.erase(k);
        for (const auto& w : want) {
            EXPECT_EQ(got[w.first], 1) << std::get<0>(w.first) << " " << std::get<1>(w.first) << " "
                                        << std::get<2>(w.first);
            got.erase(w.first);
        }
        // Anything still in got was listed by `entorno` but lies beyond the limit or outside the
        // scanned rows and shells.
        EXPECT_TRUE(got.empty()) << "points beyond the limit: " << got.size();
    }
}

// The only grid point this close is the sampled point itself, and it is listed four times.
TEST(Entorno, PointOnAGridAngleIsVisitedTwice)
{
    const int bw = 4;
    const float lambda = float(kPi / bw);
    std::vector<Tipolar> list(static_cast<size_t>(vlEntornoSize));
    double normdist = 0.0;
    // Polar angle exactly on row 3, azimuth exactly on column 2, radius on shell 2.
    const int n = entorno(0.5f, Tpolar{3 * lambda / 2, 2 * lambda, 2.0f}, 1.0f, lambda, bw, 5, list.data(), &normdist);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(list[size_t(i)].alpha, 3);
        EXPECT_EQ(list[size_t(i)].betha, 2);
        EXPECT_EQ(list[size_t(i)].rho, 2);
    }
    // Distances below 1e-7 count as 1e-7.
    EXPECT_GE(list[0].dist, 1e-7f);
    // Each of the four entries adds 1 / float(1e-7); the float is slightly above 1e-7, which gives
    // 9999999.883... each rather than 1e7.
    EXPECT_NEAR(normdist, 4 * 9999999.883139027, 4 * 1e-6 * 9999999.883139027);
}

// `normdist` starts at 5 to show that an empty result resets it to 0.
TEST(Entorno, EmptyShellRangeAndOverflow)
{
    std::vector<Tipolar> list(static_cast<size_t>(vlEntornoSize));
    double normdist = 5.0;
    // rho 0.3 with limit 0.2 reaches only radii 0.1 .. 0.5, which contain no shell of width 1 from
    // shell 1 upwards.
    EXPECT_EQ(entorno(0.2f, Tpolar{1.0f, 1.0f, 0.3f}, 1.0f, float(kPi / 4), 4, 5, list.data(), &normdist), 0);
    EXPECT_EQ(normdist, 0.0);
    // rho 3 with limit 1 reaches shells 2 .. 4, all at or beyond maxRho 2.
    EXPECT_EQ(entorno(1.0f, Tpolar{1.0f, 1.0f, 3.0f}, 1.0f, float(kPi / 4), 4, 2, list.data(), &normdist), 0);
    // Every point of 19 shells of a 256 x 256 grid: more than the list holds.
    EXPECT_EQ(entorno(1000.0f, Tpolar{1.5f, 1.0f, 10.0f}, 1.0f, float(kPi / 128), 128, 20, list.data(), &normdist), -1);
    // A NaN limit compares false with every distance, so no point is taken.
    EXPECT_EQ(entorno(NAN, Tpolar{1.5f, 1.0f, 10.0f}, 1.0f, float(kPi / 8), 8, 20, list.data(), &normdist), 0);
}

// Each grid point within 1.2 vdw of the atom gets exp(-d^2 / (2 vdw^2)) and every other point
// stays 0; the atom is placed relative to a centre away from the origin, so distances must be
// measured from that centre.
TEST(StructureSampling, AtomAddsGaussiansAroundItself)
{
    const int bw = 8, maxext = 10;
    const float width = 1.0f;
    const P3 centre{1.0, -2.0, 0.5};
    const P3 rel = cartesian(1.2, 2.1, 5.3);
    auto mol = atomsAt({{centre.x + rel.x, centre.y + rel.y, centre.z + rel.z}});
    const float vdw = Table_Elements::getElement(0)->vdw;
    ASSERT_GT(vdw, 0.0f);
    std::unique_ptr<vlSpherical> s(
        pdb_atom_sampling(mol.get(), bw, maxext, float(centre.x), float(centre.y), float(centre.z), width));
    std::vector<Key> unsure;
    const std::map<Key, double> want = bruteForce(rel, 1.2 * vdw, bw, width, maxext, &unsure);
    ASSERT_FALSE(want.empty());
    // Shell 0, row 0 and unsure points are never in want, so this loop also requires 0 at shell 0
    // and on the row-0 pole. `getP` takes (shell, row, column), unlike `Key`'s (row, column,
    // shell).
    for (int r = 0; r < maxext; r++)
        for (int k = 0; k < 2 * bw; k++)
            for (int b = 0; b < 2 * bw; b++) {
                const Key key(k, b, r);
                if (std::find(unsure.begin(), unsure.end(), key) != unsure.end())
                    continue;
                const auto it = want.find(key);
                const double expect = it == want.end() ? 0.0 : std::exp(-it->second * it->second / (2.0 * vdw * vdw));
                EXPECT_NEAR(s->getP(r, k, b), expect, 1e-4) << k << " " << b << " " << r;
            }
    // A given object is added to.
    pdb_atom_sampling(mol.get(), bw, maxext, float(centre.x), float(centre.y), float(centre.z), width, s.get());
    const Key some = want.begin()->first;
    EXPECT_NEAR(s->getP(std::get<2>(some), std::get<0>(some), std::get<1>(some)),
                2.0 * std::exp(-want.begin()->second * want.begin()->second / (2.0 * vdw * vdw)), 2e-4);
}

// In Gaussian sampling the occupancy sets both the reach (2 x occupancy) and the Gaussian width
// (sigma = occupancy), here with shells 0.9 apart.
TEST(StructureSampling, GaussianWidthFollowsTheOccupancy)
{
    const int bw = 6, maxext = 8;
    const float occ = 0.8f;
    const P3 rel = cartesian(2.0, 4.0, 3.6);
    auto mol = atomsAt({rel}, occ);
    std::unique_ptr<vlSpherical> s(pdb_gauss_sampling(mol.get(), bw, maxext, 0, 0, 0, 0.9f));
    std::vector<Key> unsure;
    const std::map<Key, double> want = bruteForce(rel, 2.0 * occ, bw, 0.9, maxext, &unsure);
    ASSERT_FALSE(want.empty());
    for (const auto& w : want) {
        if (std::find(unsure.begin(), unsure.end(), w.first) != unsure.end())
            continue;
        EXPECT_NEAR(s->getP(std::get<2>(w.first), std::get<0>(w.first), std::get<1>(w.first)),
                    std::exp(-w.second * w.second / (2.0 * occ * occ)), 1e-4);
    }
}

TEST(StructureSampling, AtomsOnTheAxisAtTheCentreOrFarAwayAreHarmless)
{
    const int bw = 4, maxext = 6;
    // At the centre, on +z, on -z, beyond the outer shell.
    auto mol = atomsAt({{0, 0, 0}, {0, 0, 2.5}, {0, 0, -3.0}, {0, 40, 0}});
    std::unique_ptr<vlSpherical> s(pdb_atom_sampling(mol.get(), bw, maxext, 0, 0, 0, 1.0f));
    std::unique_ptr<vlSpherical> g(pdb_gauss_sampling(mol.get(), bw, maxext, 0, 0, 0, 1.0f));
    // The polar scans start at row alpha / (pi / 2bw): 0 for the centre and +z,
    // 2bw for -z, both outside rows 1 .. 2bw-1, so none of them adds anything.
    for (int r = 0; r < maxext; r++)
        for (int k = 0; k < 2 * bw; k++)
            for (int b = 0; b < 2 * bw; b++) {
                // Atoms at the centre and on the axis give zero distances or pole angles; these
                // checks require that no NaN or infinity reaches the samples.
                EXPECT_TRUE(std::isfinite(s->getP(r, k, b)));
                EXPECT_TRUE(std::isfinite(g->getP(r, k, b)));
                EXPECT_EQ(s->getP(r, k, b), 0.0f) << r << " " << k << " " << b;
                EXPECT_EQ(g->getP(r, k, b), 0.0f) << r << " " << k << " " << b;
            }
    // A lone atom beyond maxext * width - vdw adds nothing.
    auto far = atomsAt({{0, 0, 5.9}});
    std::unique_ptr<vlSpherical> f(pdb_atom_sampling(far.get(), bw, maxext, 0, 0, 0, 1.0f));
    for (int r = 0; r < maxext; r++)
        for (int k = 0; k < 2 * bw; k++)
            for (int b = 0; b < 2 * bw; b++)
                EXPECT_EQ(f->getP(r, k, b), 0.0f);
}

// Overflowing the neighbourhood list ends the process with exit code 1 and a message containing
// "Error" instead of returning.
TEST(StructureSamplingDeathTest, NeighbourhoodBeyondTheListEndsTheRun)
{
    // Occupancy 1000: a limit of 2000 Å takes every point of ten shells of a
    // 256 x 256 grid, more than the list holds.
    auto mol = atomsAt({{3, 4, 10}}, 1000.0f);
    EXPECT_EXIT(pdb_gauss_sampling(mol.get(), 128, 20, 0, 0, 0, 200.0f), ::testing::ExitedWithCode(1), "Error");
    // A carbon about 0.5 Å from the centre reaches every point of its inner shells
    // when they are 0.01 Å apart.
    auto near = atomsAt({{0.3, 0.2, 0.3}});
    EXPECT_EXIT(pdb_atom_sampling(near.get(), 128, 400, 0, 0, 0, 0.01f), ::testing::ExitedWithCode(1), "Error");
}

// An object whose bandwidth or shell count differs from the request is returned as is: the first
// call asks for 5 shells against 3, the second for bandwidth 5 against 4.
TEST(StructureSampling, MismatchedObjectIsLeftAlone)
{
    auto mol = atomsAt({cartesian(1.2, 2.1, 2.3)});
    vlSpherical s(4, 3);
    EXPECT_EQ(pdb_atom_sampling(mol.get(), 4, 5, 0, 0, 0, 1.0f, &s), &s);
    EXPECT_EQ(pdb_atom_sampling(mol.get(), 5, 3, 0, 0, 0, 1.0f, &s), &s);
    // 8 is 2bw for bandwidth 4; no sample of the object may have changed.
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 8; k++)
            for (int b = 0; b < 8; b++)
                EXPECT_EQ(s.getP(r, k, b), 0.0f);
}

// Only the two negative samples become lines; 0.75 and the zero samples are skipped. Serials count
// from 0, and the B-factor column holds the sample x 1000, so -0.25 appears as -250.000.
TEST(WriteSphVol, WritesOnlyNegativeSamples)
{
    const int bw = 2;
    vlSpherical s(bw, 3);
    s.setP(1, 0, 0, -0.25f);
    s.setP(2, 3, 1, -0.5f);
    s.setP(2, 2, 2, 0.75f);
    const std::string path = tempPath("neg.pdb");
    EXPECT_EQ(writeSphVol(path.c_str(), &s, bw, 3, 2.0f, 10.0f, 20.0f, 30.0f), 0);
    const std::vector<std::string> l = lines(path);
    ASSERT_EQ(l.size(), 2u);
    // Row 0, column 0, shell 1: one step of 2 along (sin t, 0, cos t), t = pi/8.
    char want[100];
    std::snprintf(want, sizeof want, "ATOM%7d  N   GLY A 735    %8.2f%8.2f%8.2f  1.00 %6.3f           N", 0,
                  10.0 + 2.0 * std::sin(kPi / 8), 20.0, 30.0 + 2.0 * std::cos(kPi / 8), -250.0);
    EXPECT_EQ(l[0], want);
    EXPECT_EQ(l[1].substr(0, 11), "ATOM      1");
    EXPECT_NE(l[1].find("-500.000"), std::string::npos);
    // Shells at or beyond rmax are not written.
    EXPECT_EQ(writeSphVol(path.c_str(), &s, bw, 2, 2.0f, 0, 0, 0), 0);
    EXPECT_EQ(lines(path).size(), 1u);
    std::remove(path.c_str());
}

// An all-zero object writes an empty file and returns 0; a path in a missing directory returns
// EOF.
TEST(WriteSphVol, EmptyAndUncreatable)
{
    vlSpherical s(2, 2);
    const std::string path = tempPath("empty.pdb");
    EXPECT_EQ(writeSphVol(path.c_str(), &s, 2, 2, 1.0f, 0, 0, 0), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    std::remove(path.c_str());
    EXPECT_EQ(writeSphVol(tempPath("no_dir/x.pdb").c_str(), &s, 2, 2, 1.0f, 0, 0, 0), EOF);
}

// `dd0` holds 2bx + 1 blocks of bw^2 values. Block j is at beta = acos(j / bx - 1), and inside a
// block d^l_{0,m}(beta) sits at l^2 + l + m for -l <= m <= l. The float arithmetic on the next
// lines repeats the table's own rounding of the angle.
TEST(Legendre, CentralColumnOfTheWignerMatrices)
{
    const int bw = 9, bx = 3;
    vlLegendre t(bw, bx);
    ASSERT_NE(t.dd0, nullptr);
    EXPECT_EQ(t.tlb, 2 * 3);
    for (int j = 0; j <= 2 * bx; j++) {
        const double beta = std::acos(double(float(j) / float(bx) - 1.0f));
        for (int l = 0; l < bw; l++)
            for (int m = -l; m <= l; m++)
                EXPECT_NEAR(t.dd0[j * bw * bw + l * l + l + m], wigner::sum(l, 0, m, beta), 3e-5)
                    << "j=" << j << " l=" << l << " m=" << m;
    }
}

// With bx = 1 the three blocks are j = 0 (acos(-1) = pi), j = 1 (pi / 2) and j = 2 (acos(1) = 0).
TEST(Legendre, ThreeAnglesForOneStep)
{
    const int bw = 5;
    vlLegendre t(bw, 1);
    ASSERT_NE(t.dd0, nullptr);
    // Block 2 is beta = 0: the identity column.
    for (int l = 0; l < bw; l++)
        for (int m = -l; m <= l; m++)
            EXPECT_NEAR(t.dd0[2 * bw * bw + l * l + l + m], m == 0 ? 1.0f : 0.0f, 1e-6) << l << " " << m;
    // Block 0 is beta = pi: d^l_{0,m}(pi) = (-1)^l for m = 0.
    for (int l = 0; l < bw; l++)
        EXPECT_NEAR(t.dd0[l * l + l], (l % 2 == 0) ? 1.0f : -1.0f, 1e-5) << l;
    // A zero bandwidth or a zero bx leaves `dd0` null.
    vlLegendre bad(0, 1), badx(4, 0);
    EXPECT_EQ(bad.dd0, nullptr);
    EXPECT_EQ(badx.dd0, nullptr);
}
