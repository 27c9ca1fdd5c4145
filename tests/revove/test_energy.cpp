// Interaction-energy maps: probe van der Waals energy from the pair tables,
// hydrophobicity shells, screened electrostatics, their files, and the
// electrostatic distance functions and element rows they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fmat.h"
#include "map_file_test_util.h"
#include "mol_energy.h"
#include "mol_file_test_util.h"
#include "structure_fixture.h"

namespace {

using fwr_test::TempDir;
using fwr_test::voxel;
using mapfile_test::VolumePtr;

// Element indices as the AtomSpec's first field takes them; NICKEL and DEUTERIUM pick elements
// with no row in the probe table, which the VDW tests expect to be reported as skipped.
const int CARBON = 0, HYDROGEN = 1, OXYGEN = 3, NICKEL = 12, DEUTERIUM = 28;

using fixture::AtomSpec;
using fixture::atomOf;

// Templates built first: the maps type atoms by them.
std::unique_ptr<Macromolecule> makeMolecule(std::initializer_list<AtomSpec> atoms)
{
    init_aminoacids(Rosseta, pdb);
    return fixture::moleculeOf(atoms);
}

// One protein holding one residue of the given atoms.
std::unique_ptr<Macromolecule> makeResidue(const char* resname, std::initializer_list<AtomSpec> atoms)
{
    init_aminoacids(Rosseta, pdb);
    Residue* r = new Residue(resname, 1, 1, ' ');
    // Serials run from 1 in list order, so when the list follows the template, atom a of the list
    // is template atom a, as the template-charge test assumes.
    int serial = 1;
    for (const AtomSpec& a : atoms)
        r->add(atomOf(a, serial++));
    // The residue sits in a polymer inside a protein named TEST, where template rows apply to it;
    // makeMolecule's atoms show up as LIG in the skip messages instead.
    auto mol = std::make_unique<Macromolecule>("TEST", 0);
    mol->add(fixture::polymerOf({r}));
    return mol;
}

// World position of voxel (i, j, k).
void worldOf(const vlVolume& v, int i, int j, int k, double* w)
{
    // Origin plus index times voxel size on each axis: with position.x -5 and unit 0.5, i = 4
    // gives -3.
    w[0] = v.position.x() + double(i) * v.units().x();
    w[1] = v.position.y() + double(j) * v.units().y();
    w[2] = v.position.z() + double(k) * v.units().z();
}

double distance(const double* w, const AtomSpec& a)
{
    // Measured in double from the AtomSpec coordinates, not from the atom stored in the molecule.
    const double dx = w[0] - a.x, dy = w[1] - a.y, dz = w[2] - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Calls f(i, j, k) for every voxel.
template <class F>
void forEachVoxel(const vlVolume& v, F f)
{
    // k is the outermost loop and i the innermost; f sees each (i, j, k) once.
    const vlDim d = v.dim();
    for (int k = 0; k < d.z(); ++k)
        for (int j = 0; j < d.y(); ++j)
            for (int i = 0; i < d.x(); ++i)
                f(i, j, k);
}

bool onLastPlane(const vlVolume& v, int i, int j, int k)
{
    // True on the highest index of any axis; the map tests expect 0 there, since the maps never
    // write that plane.
    return i == v.dim().x() - 1 || j == v.dim().y() - 1 || k == v.dim().z() - 1;
}

bool allZero(const vlVolume& v)
{
    bool zero = true;
    // No early exit: every voxel is read even after a nonzero one.
    forEachVoxel(v, [&](int i, int j, int k) { zero = zero && voxel(v, i, j, k) == 0.0f; });
    return zero;
}

// Makes another atom-type table the active one while the object lives.
class ActiveTable {
public:
    // The current globals are saved in the initialiser list before the body replaces them. The
    // destructor puts them back even when an ASSERT leaves the scope early, so later tests see the
    // usual table.
    ActiveTable(const Atom_type* table, int rows) : saved(atom_types), savedRows(num_atom_type)
    {
        atom_types = table;
        num_atom_type = rows;
    }
    ~ActiveTable()
    {
        atom_types = saved;
        num_atom_type = savedRows;
    }

private:
    // The table pointer and row count active when the object was made.
    const Atom_type* saved;
    int savedRows;
};

TEST(ElementRows, ByTableSize)
{
    init_aminoacids(Rosseta, pdb);
    // rows54 is the row the default table gives, rows45 the row with the 45-row Sybil table
    // active; -1 means the element has no row.
    const struct {
        Symbol symbol;
        int rows54, rows45;
    } cases[] = {
        {C, 2, 0},    {H, 21, 14},  {N, 7, 6},    {O, 12, 9},   {S, 15, 12},  {P, 20, 13},  {CA, 34, 25},
        {FE, 31, 23}, {MG, 33, 24}, {MN, 33, -1}, {NA, 35, 26}, {ZN, 30, 22}, {NI, -1, -1}, {CU, -1, -1},
        {K, 36, 27},  {BR, 28, 20}, {CL, 27, 19}, {HG, -1, -1}, {I, 29, 21},  {F, 26, 18},  {D, -1, -1},
    };
    // Linear search by symbol; the ASSERT below stops the case if the element table lacks the
    // symbol.
    for (const auto& c : cases) {
        const Element* e = nullptr;
        for (int i = 0; i < Table_Elements::size; ++i)
            if (Table_Elements::getElement(i)->symbol == c.symbol)
                e = Table_Elements::getElement(i);
        ASSERT_NE(e, nullptr);
        SCOPED_TRACE(e->name);
        EXPECT_EQ(get_element_type(e), c.rows54);
        {
            // The inner block ends the Sybil scope before eef1 is made, so eef1 saves and restores
            // the default table rather than the Sybil one.
            ActiveTable sybil(atom_types_Sybil, 45);
            EXPECT_EQ(get_element_type(e), c.rows45);
        }
        ActiveTable eef1(atom_types_EEF1, 31);
        // With the 31-row EEF1 table no element has a row.
        EXPECT_EQ(get_element_type(e), -1);
    }
    // A null element gives -1, with the default table back in place after the loop.
    EXPECT_EQ(get_element_type(nullptr), -1);
}

// The electrostatics as the maps state them, in double precision.
double switchRef(double d, double ron, double roff)
{
    // A cubic switch, 1 at d = ron and 0 at d = roff; with ron 8 and roff 30, d = 19 gives
    // 44·121/10648 = 0.5.
    return (2 * d + roff - 3 * ron) * (roff - d) * (roff - d) / std::pow(roff - ron, 3);
}

// Reference for autodock_ele: 0 past roff, the switch applied only past ron, and the distance
// floored to the atom radius before the dielectric and the inverse distance are taken.
double autodockRef(double d, double ron, double roff, double radius, double q, int type)
{
    // Indexed by type 0 to 2: nearF inside ron or inside the radius, farF otherwise.
    static const double nearF[] = {0.95, 1.8, 2.8}, farF[] = {0.25, 0.85, 1.5};
    if (d > roff)
        return 0.0;
    const double s = d < ron ? 1.0 : switchRef(d, ron, roff);
    // Flooring keeps d = 0 finite: with radius 1.2 the value is the one at 1.2 Å.
    const double r = std::max(d, radius);
    // Sigmoidal distance-dependent dielectric of Mehler and Solmajer.
    const double eps = -8.5525 + 86.9525 / (1.0 + 7.7839 * std::exp(-0.3153767 * r));
    // Types outside 0 to 2 use 332/(4r²) with neither sigmoid nor factor.
    if (type < 0 || type > 2)
        return 332.0 / (4.0 * r * r) * s * q;
    const double v = d < ron || d < radius ? nearF[type] : farF[type];
    return s * v * 332.0 * q / (r * eps);
}

TEST(Electrostatics, AutodockPotential)
{
    // Type 5 at 2 Å is inside ron, so the switch is 1 and the value is exactly 332/(4·2²) = 20.75.
    EXPECT_FLOAT_EQ(autodock_ele(2.0f, 8.0f, 30.0f, 1.0f, 1.0f, 5), 20.75f);
    const struct {
        float d, radius, q;
        int type;
    } cases[] = {
        {2.0f, 1.0f, 1.0f, 0},   {2.0f, 3.0f, -0.5f, 1},  {7.9f, 1.0f, 0.4f, 2},  {8.0f, 1.0f, 1.0f, 1},
        {9.0f, 10.0f, 1.0f, 2},  {12.5f, 1.5f, -1.0f, 0}, {12.5f, 1.5f, -1.0f, 7}, {29.0f, 1.5f, 1.0f, 1},
        {30.0f, 1.5f, 1.0f, 1},  {30.5f, 1.5f, 1.0f, 1},  {0.0f, 1.2f, 1.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.radius << " " << c.q << " " << c.type);
        // The absolute 1e-7 lets zero wants, as at 30 and 30.5 Å, pass; the relative 1e-5 covers
        // float rounding elsewhere.
        const double want = autodockRef(c.d, 8.0, 30.0, c.radius, c.q, c.type);
        EXPECT_NEAR(autodock_ele(c.d, 8.0f, 30.0f, c.radius, c.q, c.type), want, 1e-5 * std::fabs(want) + 1e-7);
    }
    // The switch ends: 1 at ron, 0 at roff and beyond.
    EXPECT_EQ(autodock_ele(8.0f, 8.0f, 30.0f, 1.0f, 1.0f, 5), autodock_ele(7.999f, 8.0f, 30.0f, 8.0f, 1.0f, 5));
    // At exactly roff the switch's (roff - d)² factor gives 0 even for a type within 0 to 2.
    EXPECT_EQ(autodock_ele(30.0f, 8.0f, 30.0f, 1.0f, 1.0f, 1), 0.0f);
    EXPECT_EQ(autodock_ele(30.01f, 8.0f, 30.0f, 1.0f, 1.0f, 5), 0.0f);
}

TEST(Electrostatics, OriginalPotential)
{
    // Worked: d = 1 inside radius 2 uses r = 2, so 1.7·0.6·332/16 = 21.165; at 6 Å the second
    // charge takes over without the 1.7 factor, and past ron it is switched.
    const double ron = 8.0, roff = 30.0;
    const struct {
        float d, radius;
        double want;
    } cases[] = {
        {1.0f, 2.0f, 1.7 * 0.6 * 332.0 / (4.0 * 4.0)},                           // inside the radius
        {3.0f, 2.0f, 1.7 * 0.6 * 332.0 / (4.0 * 9.0)},                           // charge, full
        {4.8f, 2.0f, switchRef(4.8, ron, roff) / 5.0 * 1.7 * 0.6 * 332.0 / (4.0 * 4.8 * 4.8)},
        {6.0f, 2.0f, -0.3 * 332.0 / (4.0 * 36.0)},                                // charge2 before ron
        {12.0f, 2.0f, switchRef(12.0, ron, roff) * -0.3 * 332.0 / (4.0 * 144.0)},
        {6.0f, 7.0f, 0.0},                                                        // inside, beyond 5 Å
        {31.0f, 2.0f, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(original_ele(c.d, 8.0f, 30.0f, c.radius, 0.6f, -0.3f), c.want, 1e-5 * std::fabs(c.want) + 1e-7)
            << c.d;
}

TEST(Electrostatics, LimitedCurveFallsBetweenItsEnds)
{
    // lo = 332/400 - 0.1, hi = 332/(4·5²) - 0.1.
    EXPECT_NEAR(elect_limited(0.0f, 10.0f, 0.5f, 0.1f), 3.22 - 1.0, 1e-5);
    // At d equal to the second argument the curve gives 332/400 - 0.1 = 0.73.
    EXPECT_NEAR(elect_limited(10.0f, 10.0f, 0.5f, 0.1f), 0.73, 1e-5);
    // One pair of points checks that the curve falls from near to far.
    EXPECT_GT(elect_limited(4.0f, 10.0f, 0.5f, 0.1f), elect_limited(6.0f, 10.0f, 0.5f, 0.1f));
}

// VDW_C with a probe that keeps the tail near 30 Å well away from 0.
VolumePtr probeMap(Macromolecule* m, float voxel, int opt = 0, int withH = 0)
{
    // opt 0 reads the probe table and withH 0 leaves hydrogens out; stderr is not captured here,
    // so callers that expect messages capture it themselves.
    return VolumePtr(m->createVDW(voxel, opt, pdb, Rosseta, 10.0f, 5.0f, withH, true, 1.0f, 1.0f, 1.0f));
}

// One carbon amid six nickel atoms 35 Å away, which have no row and only
// widen the map: the carbon's voxel lies on the centre of the grid.
std::unique_ptr<Macromolecule> carbonAmidNickel()
{
    const float far = 35.0f;
    return makeMolecule({{CARBON, 0, 0, 0},
                         {NICKEL, far, 0, 0, 1, 0, " NI "},
                         {NICKEL, -far, 0, 0, 1, 0, " NI "},
                         {NICKEL, 0, far, 0, 1, 0, " NI "},
                         {NICKEL, 0, -far, 0, 1, 0, " NI "},
                         {NICKEL, 0, 0, far, 1, 0, " NI "},
                         {NICKEL, 0, 0, -far, 1, 0, " NI "}});
}

TEST(VanDerWaals, InterpolatesTheLastBinsAndStopsBeyond)
{
    auto mol = carbonAmidNickel();
    const float unit = 1.99f;
    // The skipped nickels are reported on stderr, captured so the exact text can be compared.
    testing::internal::CaptureStderr();
    VolumePtr vol = probeMap(mol.get(), unit);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(vol);
    // Each skipped atom is named by residue LIG, atom name and serial; the carbon is serial 1, so
    // the nickels are 2 to 7.
    EXPECT_EQ(err, "CreateVDW skipped atoms\nLIG[ NI ] 2;LIG[ NI ] 3;LIG[ NI ] 4;LIG[ NI ] 5;LIG[ NI ] 6;"
                   "LIG[ NI ] 7;\n");
    const int c = vol->dim().x() / 2;
    // With an odd size dim/2 is the voxel holding the carbon; an even size would put the carbon
    // between voxels.
    ASSERT_EQ(vol->dim().x() % 2, 1);
    const float* row = VDW_C[2];   // carbon outside residues: the element's row
    const auto interpolated = [&](double d) {
        // Bins are 0.1 Å wide and d is given in bins: 44.5 mixes row[44] and row[45] half and
        // half.
        const int n = int(std::floor(d));
        return (1.0 - (d - n)) * row[n] + (d - n) * row[n + 1];
    };
    // 15 voxels: 29.85 Å, halfway between the last two bins.
    const double last = double(unit) / 0.1 * 15.0;
    // Float rounding of 1.99 must leave the index at 298, or the voxel would mix a different pair
    // of bins.
    ASSERT_EQ(int(last), 298);
    EXPECT_NEAR(voxel(*vol, c + 15, c, c), interpolated(last), 1e-4 * std::fabs(row[298] - row[299]));
    // The two bins must differ noticeably, or the tolerance above could not tell interpolation
    // from either bin.
    EXPECT_GT(std::fabs(row[298] - row[299]), 1e-3 * std::fabs(row[298]));
    // 29.92 Å (bin 299) is left alone.
    EXPECT_EQ(voxel(*vol, c + 15, c + 1, c), 0.0f);
    // Near the atom: bin 44, 0.5 of the way to 45.
    const double near = double(unit) / 0.1 * std::sqrt(5.0);
    // The tolerance is relative, since near the atom the value is large.
    EXPECT_NEAR(voxel(*vol, c + 2, c - 1, c), interpolated(near), 1e-5 * std::fabs(interpolated(near)));
    // Voxels (2, -1) and (-2, 1) are both √5 voxels from the carbon and must agree exactly.
    EXPECT_EQ(voxel(*vol, c + 2, c - 1, c), voxel(*vol, c - 2, c + 1, c));
}

TEST(VanDerWaals, AtomsWithoutRowAreReportedAndSkipped)
{
    auto nickel = makeMolecule({{NICKEL, 1.0f, 2.0f, 3.0f, 1, 0, "NI  "}});
    testing::internal::CaptureStderr();
    VolumePtr vol = probeMap(nickel.get(), 1.0f);
    // A lone unrowed atom still yields a map, all zeros, with serial 1 named.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CreateVDW skipped atoms\nLIG[NI  ] 1;\n");
    ASSERT_TRUE(vol);
    EXPECT_TRUE(allZero(*vol));
}

// opt 1 reads the polar-hydrogen table the way opt 0 reads the probe table;
// other values name no table.
TEST(VanDerWaals, OptionChoosesTheTable)
{
    auto mol = makeMolecule({{CARBON, 0.4f, -0.3f, 0.2f}});
    VolumePtr h = probeMap(mol.get(), 1.0f, 1);
    ASSERT_TRUE(h);
    const int c = h->dim().x() / 2;
    // At 1 Å per voxel, the voxel two and one steps off centre is √5 Å from the carbon, 22.36
    // bins, so it mixes bins 22 and 23 of the polar-hydrogen row for carbon.
    const double d = 10.0 * std::sqrt(5.0);
    const int n = int(d);
    const double want = (1.0 - (d - n)) * VDW_H[2][n] + (d - n) * VDW_H[2][n + 1];
    EXPECT_NEAR(voxel(*h, c + 2, c + 1, c), want, 1e-5 * std::fabs(want));
    VolumePtr probe = probeMap(mol.get(), 1.0f, 0);
    // The probe table gives a clearly different value at the same voxel, so the option really
    // switched tables.
    EXPECT_GT(std::fabs(voxel(*probe, c + 2, c + 1, c) - voxel(*h, c + 2, c + 1, c)), 1e-3 * std::fabs(want));

    testing::internal::CaptureStderr();
    // opt 2 returns no map and prints an error.
    EXPECT_EQ(probeMap(mol.get(), 1.0f, 2), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("createVDW> ERROR"), std::string::npos);
}

// A residue atom takes its template's row, any other atom its element's.
TEST(VanDerWaals, TemplateRowBeforeElementRow)
{
    // " CB " is an ALA template atom; " XX " is not, and falls back to the carbon element row 2.
    for (const char* name : {" CB ", " XX "}) {
        auto mol = makeResidue("ALA", {{CARBON, 0, 0, 0, 1, 0, name}});
        VolumePtr vol = probeMap(mol.get(), 1.0f);
        ASSERT_TRUE(vol);
        // fullatom_type counts from 1, so the table row is one less.
        const int row = std::string(name) == " CB " ? AA[ALA].atom[4].fullatom_type - 1 : 2;
        const int c = vol->dim().x() / 2;
        // Three voxels at 1 Å is 3.0 Å, bin 30 exactly, so no interpolation enters.
        EXPECT_NEAR(voxel(*vol, c + 3, c, c), VDW_C[row][30], 1e-5 * std::fabs(VDW_C[row][30])) << name;
    }
    // The template row must differ from the element row, or both names would pass whichever row
    // was read.
    EXPECT_NE(AA[ALA].atom[4].fullatom_type - 1, 2);
}

TEST(VanDerWaals, HydrogensOnlyWithWithH)
{
    auto mol = makeMolecule({{HYDROGEN, 0, 0, 0}, {HYDROGEN, 1.0f, 0, 0}});
    // Without withH neither hydrogen writes anything; with it the map has values.
    EXPECT_TRUE(allZero(*probeMap(mol.get(), 1.0f, 0, 0)));
    EXPECT_FALSE(allZero(*probeMap(mol.get(), 1.0f, 0, 1)));
    auto deuterium = makeMolecule({{DEUTERIUM, 0, 0, 0}});
    testing::internal::CaptureStderr();   // deuterium has no row: reported, not left out
    probeMap(deuterium.get(), 1.0f, 0, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CreateVDW skipped atoms"), std::string::npos);
}

// start is the first atom and end one past the last: (0, 3) covers three atoms, and (0, 1) plus
// (1, 3) cover the same ones.
VolumePtr rangeMap(Macromolecule* m, int start, int end, std::string* err)
{
    testing::internal::CaptureStderr();
    VolumePtr vol(m->createVDW(start, end, 1.0f, 1, pdb, Rosseta, 10.0f, 5.0f, 0, true, 1.0f, 1.0f, 1.0f));
    *err = testing::internal::GetCapturedStderr();
    return vol;
}

// The range form always reads the probe table, reaches 20 voxels and adds the
// atoms of its range: two ranges add up to their union.
TEST(VanDerWaals, RangesAddUp)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 1.3f, 0.4f, 0}, {CARBON, -0.5f, 1.1f, 0.7f}});
    std::string err;
    VolumePtr all = rangeMap(mol.get(), 0, 3, &err);
    ASSERT_TRUE(all);
    // One "aa LIG not found" per atom in the range: three for three carbons.
    EXPECT_EQ(err, "aa LIG not found\naa LIG not found\naa LIG not found\n");
    VolumePtr first = rangeMap(mol.get(), 0, 1, &err);
    VolumePtr rest = rangeMap(mol.get(), 1, 3, &err);
    VolumePtr centred(mol->createVolumeCentered(1.0f, true));
    // The range form's box is 20 voxels wider along x than the centred one.
    EXPECT_EQ(all->dim().x(), centred->dim().x() + 20);
    int checked = 0;
    forEachVoxel(*all, [&](int i, int j, int k) {
        const float sum = voxel(*first, i, j, k) + voxel(*rest, i, j, k);
        EXPECT_NEAR(voxel(*all, i, j, k), sum, 1e-5f * std::fabs(sum) + 1e-7f);
        // Counts voxels where both partial maps are nonzero, so the sum check covers overlap and
        // not only disjoint parts.
        checked += voxel(*first, i, j, k) != 0.0f && voxel(*rest, i, j, k) != 0.0f;
    });
    EXPECT_GT(checked, 1000);
    const int c = all->dim().x() / 2;
    // The first carbon alone, 3 Å away on x, gives the carbon element row at bin 30.
    EXPECT_NEAR(voxel(*first, c + 3, c, c), VDW_C[2][30], 1e-5 * std::fabs(VDW_C[2][30]));
}

TEST(VanDerWaals, RangesOutsideTheAtomsAreRefused)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 1.3f, 0.4f, 0}});
    // A start below 0, a start past the end, an end past the atom count, and both ends past it are
    // each refused.
    for (auto range : {std::make_pair(-1, 1), std::make_pair(1, 0), std::make_pair(0, 3), std::make_pair(2, 5)}) {
        std::string err;
        EXPECT_EQ(rangeMap(mol.get(), range.first, range.second, &err), nullptr);
        EXPECT_NE(err.find("createVDW> ERROR"), std::string::npos) << err;
    }
}

// Hydrophobicity maps write kk1.pdb and kk2.pdb where they run: each test
// runs in a folder of its own.
class Hydrophobicity : public testing::Test {
protected:
    void SetUp() override
    {
        // The working folder is saved before the change and restored in TearDown; tmp is built
        // before SetUp and destroyed after TearDown, so the folder outlives the run inside it.
        saved = std::filesystem::current_path();
        std::filesystem::current_path(tmp.path(""));
    }
    void TearDown() override { std::filesystem::current_path(saved); }

    // The map with an ideal distance of -0.1 Å: the carbon row's radius 2.0
    // makes the shell start at 1.9 Å.
    VolumePtr map(Macromolecule* m, float voxel, std::string* err = nullptr)
    {
        testing::internal::CaptureStderr();
        VolumePtr vol(m->project_Hydrophoby(voxel, pdb, Rosseta, -0.1f, 99.0f, 99.0f, 0, true));
        const std::string text = testing::internal::GetCapturedStderr();
        // stderr is always captured to keep the output quiet; it is handed back only when asked.
        if (err != nullptr)
            *err = text;
        return vol;
    }
    TempDir tmp;
    std::filesystem::path saved;
};

// 1.0 from 1.9 to 2.5 Å, then (2.9 - d)·2.5 down to 2.9 Å, nothing else.
double shell(double d)
{
    if (d > 1.9 && d <= 2.5)
        return 1.0;
    // d = 2.7 gives (2.9 - 2.7)·2.5 = 0.5, the value the single-carbon test expects.
    if (d > 2.5 && d < 2.9)
        return (2.9 - d) * 2.5;
    return 0.0;
}

TEST_F(Hydrophobicity, ShellsAroundOneCarbon)
{
    // Oxygens (polar) only widen the map.
    auto mol = makeMolecule({{CARBON, 0, 0, 0, 10.0f},
                             {OXYGEN, 3.5f, 0, 0, 10.0f},
                             {OXYGEN, -3.5f, 0, 0, 10.0f},
                             {OXYGEN, 0, 3.5f, 0, 10.0f},
                             {OXYGEN, 0, -3.5f, 0, 10.0f},
                             {OXYGEN, 0, 0, 3.5f, 10.0f},
                             {OXYGEN, 0, 0, -3.5f, 10.0f}});
    VolumePtr vol = map(mol.get(), 0.1f);
    ASSERT_TRUE(vol);
    // The oxygens place the carbon on the centre voxel, and with 0.1 Å voxels c + n lies n tenths
    // of an ångström from it.
    const int c = vol->dim().x() / 2;
    EXPECT_EQ(voxel(*vol, c + 22, c, c), 1.0f);               // 2.2 Å
    EXPECT_NEAR(voxel(*vol, c, c - 27, c), 0.5f, 1e-5f);      // 2.7 Å
    EXPECT_EQ(voxel(*vol, c, c, c + 30), 0.0f);               // 3.0 Å
    EXPECT_EQ(voxel(*vol, c + 15, c, c), 0.0f);               // 1.5 Å
}

// Every voxel against the shells of two carbons 2.6 Å apart: where shells
// meet, the larger value stands.
TEST_F(Hydrophobicity, OverlappingShellsKeepTheLargerValue)
{
    // Two carbons 2.6 Å apart on x, with 0.25 Å voxels, so each carbon's shell overlaps the
    // other's.
    const AtomSpec atoms[] = {{CARBON, -1.3f, 0.05f, 0.0f, 10.0f}, {CARBON, 1.3f, 0.05f, 0.0f, 10.0f}};
    auto mol = makeMolecule({atoms[0], atoms[1], {OXYGEN, 0, 4.5f, 0, 10.0f}, {OXYGEN, 0, -4.5f, 0, 10.0f},
                             {OXYGEN, 0, 0, 4.5f, 10.0f}, {OXYGEN, 0, 0, -4.5f, 10.0f}});
    VolumePtr vol = map(mol.get(), 0.25f);
    ASSERT_TRUE(vol);
    int both = 0, compared = 0;
    forEachVoxel(*vol, [&](int i, int j, int k) {
        double w[3];
        worldOf(*vol, i, j, k, w);
        const double d0 = distance(w, atoms[0]), d1 = distance(w, atoms[1]);
        for (double b : {1.9, 2.5, 2.9})   // too close to a boundary to call
            if (std::fabs(d0 - b) < 1e-4 || std::fabs(d1 - b) < 1e-4)
                return;
        // The last plane must read 0 whatever the shells say there.
        const double want = onLastPlane(*vol, i, j, k) ? 0.0 : std::max(shell(d0), shell(d1));
        EXPECT_NEAR(voxel(*vol, i, j, k), want, 1e-4) << i << "," << j << "," << k;
        ++compared;
        // Counts voxels inside both shells with unequal values, where taking the larger one
        // matters.
        both += shell(d0) > 0.0 && shell(d1) > 0.0 && shell(d0) != shell(d1);
    });
    EXPECT_GT(both, 100);
    EXPECT_GT(compared, 10000);
}

// The window stops short of the last plane on each axis, as it always has.
TEST_F(Hydrophobicity, TheLastPlaneIsNeverReached)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0, 10.0f}});
    testing::internal::CaptureStderr();
    VolumePtr vol(mol->project_Hydrophoby(1.0f, pdb, Rosseta, -0.5f, 0, 0, 0, true));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(vol);
    ASSERT_EQ(vol->dim().x(), 5);   // the carbon on voxel 2; a shell of 1.0 from 1.5 to 2.1 Å
    EXPECT_EQ(voxel(*vol, 0, 2, 2), 1.0f);
    // Voxel 4 is as far from the carbon as voxel 0, 2 Å, yet reads 0 because it lies on the last
    // plane.
    EXPECT_EQ(voxel(*vol, 4, 2, 2), 0.0f);
    EXPECT_EQ(voxel(*vol, 2, 0, 2), 1.0f);
    EXPECT_EQ(voxel(*vol, 2, 4, 2), 0.0f);
}

TEST_F(Hydrophobicity, OnlyOccupiedApolarCarbonsAndHalogens)
{
    // The carbon's 4.9, in the field the others set to 10, is expected to exclude it; nickel,
    // oxygen and hydrogen fall out by type.
    auto mol = makeMolecule({{CARBON, 0, 0, 0, 4.9f},
                             {NICKEL, 5, 0, 0, 10.0f, 0, " NI "},
                             {OXYGEN, 0, 5, 0, 10.0f},
                             {HYDROGEN, 0, 0, 5, 10.0f}});
    std::string err;
    VolumePtr vol = map(mol.get(), 0.5f, &err);
    ASSERT_TRUE(vol);
    EXPECT_TRUE(allZero(*vol));
    // Nickel has no type and is treated as hydrogen, with an alert naming the atom, its serial 2
    // and the element.
    EXPECT_EQ(err, "Alert hydropho: Atom type not found. Treated as Hydrogen:  NI  2 Nickel\n");
}

TEST_F(Hydrophobicity, WritesBackboneAndOtherAtoms)
{
    // Every heavy atom here is a carbon, given backbone and side-chain names.
    auto mol = makeResidue("ALA", {{CARBON, 0, 0, 0, 10, 0, " N  "},
                                   {CARBON, 1, 0, 0, 10, 0, " CA "},
                                   {CARBON, 2, 0, 0, 10, 0, " CB "},
                                   {HYDROGEN, 1, 1, 0, 10, 0, " HA "},
                                   {HYDROGEN, 3, 0, 0, 10, 0, "1HB "}});
    ASSERT_TRUE(map(mol.get(), 1.0f));
    const auto names = [](const std::string& file) {
        std::string out;
        for (const std::string& line : molfile_test::lines_of(molfile_test::read_file(file)))
            if (line.rfind("ATOM", 0) == 0)
                out += line.substr(12, 4) + ";";
        return out;
    };
    // kk1.pdb gets N, CA, CB and HA in input order; kk2.pdb gets only 1HB.
    EXPECT_EQ(names("kk1.pdb"), " N  ; CA ; CB ; HA ;");
    EXPECT_EQ(names("kk2.pdb"), "1HB ;");
}

// The charges and radii stored in the atoms, the potential summed over atoms
// within 30 Å of each voxel.
TEST(Electrostatics, MapOfStoredChargesIsTheDirectSum)
{
    // The fifth field is the radius and the sixth the charge: a +1 carbon and a -1 oxygen.
    const AtomSpec atoms[] = {{CARBON, -1.5f, 0.2f, 0.1f, 1.6f, 1.0f}, {OXYGEN, 1.5f, 0.3f, -0.2f, 1.4f, -1.0f}};
    auto mol = makeMolecule({atoms[0], atoms[1]});
    // Type 1 uses the sigmoid dielectric; type 9, outside 0 to 2, the plain 332/(4r²) form.
    for (int type : {1, 9}) {
        VolumePtr vol(mol->createELE_file(1.0f, type, 0));
        ASSERT_TRUE(vol);
        int near = 0;
        forEachVoxel(*vol, [&](int i, int j, int k) {
            double w[3];
            worldOf(*vol, i, j, k, w);
            double want = 0.0, scale = 0.0;   // the opposite charges cancel: errors go with the terms
            for (const AtomSpec& a : atoms) {
                const double d = distance(w, a);
                // Voxels within 1e-3 Å of the 30 Å cutoff are skipped, where float and double may
                // fall on different sides.
                if (std::fabs(d - 30.0) < 1e-3)
                    return;
                const double term = autodockRef(d, 8.0, 30.0, a.occ, a.fact, type);
                want += term;
                scale += std::fabs(term);
                // Atom-voxel pairs inside ron are counted, so the unswitched region is covered and
                // not only the switched tail.
                near += d < 8.0;
            }
            if (onLastPlane(*vol, i, j, k))
                want = 0.0;
            EXPECT_NEAR(voxel(*vol, i, j, k), want, 1e-5 * scale + 1e-7) << i << "," << j << "," << k;
        });
        EXPECT_GT(near, 1000);
    }
}

TEST(Electrostatics, ZeroRadiusBecomes1_2)
{
    // Both carbons store radius 0 and each gets its own alert; the second has charge 0 and so adds
    // nothing.
    auto mol = makeMolecule({{CARBON, 0, 0, 0, 0.0f, 1.0f}, {CARBON, 0.6f, 0, 0, 0.0f, 0.0f}});
    testing::internal::CaptureStderr();
    VolumePtr vol(mol->createELE_file(1.0f, 2, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Alert: Radius 0.0??? changed to 1.2\nAlert: Radius 0.0??? changed to 1.2\n");
    ASSERT_TRUE(vol);
    double w[3];
    // The voxel one below centre on each axis, compared with the charged carbon alone at the
    // replaced radius 1.2.
    const int c = vol->dim().x() / 2 - 1;
    worldOf(*vol, c, c, c, w);
    const double want = autodockRef(distance(w, {CARBON, 0, 0, 0}), 8.0, 30.0, 1.2, 1.0, 2);
    EXPECT_NEAR(voxel(*vol, c, c, c), want, 2e-4 * std::fabs(want));
}

// Template charges: the backbone of an alanine without hydrogens. An atom
// missing from the template is taken for a hydrogen (no charge); a small
// molecule adds nothing whatever it stores.
TEST(Electrostatics, MapOfTemplateChargesIsTheDirectSumAndRepeats)
{
    // " XX " is not in the ALA template and so carries no charge; the first five follow the
    // template's order.
    const AtomSpec atoms[] = {{7, 0, 0, 0, 1, 0, " N  "},    {0, 1.5f, 0.1f, 0, 1, 0, " CA "},
                              {0, 2.1f, 1.4f, 0, 1, 0, " C  "}, {3, 3.2f, 1.5f, 0.2f, 1, 0, " O  "},
                              {0, 2.0f, -0.8f, 1.2f, 1, 0, " CB "}, {0, 0.5f, 0.5f, 0.5f, 1, 0, " XX "}};
    auto mol = makeResidue("ALA", {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]});
    // The ligand stores charge 5, yet the expected sum leaves it out.
    SMol* lig = new SMol("LIG", 2, 2);
    lig->add(atomOf({OXYGEN, -2, 0, 0, 1.0f, 5.0f}, 7));
    mol->add(lig);

    testing::internal::CaptureStderr();
    VolumePtr once(mol->createELE(1.0f, 0.0f, 0, 0));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(once);
    // Only the unknown residue atom is reported, with its serial 6.
    EXPECT_EQ(err, "Alert: Atom type not found. Treated as Hydrogen:  XX  6\n");
    int differing = 0;
    forEachVoxel(*once, [&](int i, int j, int k) {
        double w[3];
        worldOf(*once, i, j, k, w);
        double want = 0.0, scale = 0.0;
        // Only the five template atoms enter the expected sum.
        for (int a = 0; a < 5; ++a) {
            const t_aa_atom_p& rec = AA[ALA].atom[a];
            const double d = distance(w, atoms[a]);
            if (std::fabs(d - 30.0) < 1e-3)
                return;
            // Radius from the atom_types row the template names (fullatom_type counts from 1),
            // charge from the template, type 0.
            const double term = autodockRef(d, 8.0, 30.0, atom_types[rec.fullatom_type - 1].vdw, rec.charge, 0);
            want += term;
            scale += std::fabs(term);
        }
        if (onLastPlane(*once, i, j, k))
            want = 0.0;
        // Mismatches are counted, not reported per voxel, so a single line tells how many differ.
        differing += std::fabs(voxel(*once, i, j, k) - want) > 1e-5 * scale + 1e-7;
    });
    EXPECT_EQ(differing, 0);
    EXPECT_FLOAT_EQ(AA[ALA].atom[0].charge, -0.16f);   // the charges without hydrogens

    testing::internal::CaptureStderr();
    // A second call must give the same map, so the first leaves nothing behind that changes the
    // charges.
    VolumePtr twice(mol->createELE(1.0f, 0.0f, 0, 0));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(twice);
    fwr_test::expectSameVolume(*twice, *once);

    // The range form over every atom walks them in the same order.
    testing::internal::CaptureStderr();
    // Range 0 to 7 covers all seven atoms, ligand included.
    VolumePtr range(mol->createELE(0, 7, 1.0f, 0.0f, 0, 0));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(range);
    fwr_test::expectSameVolume(*range, *once);
}

TEST(Electrostatics, RangesOutsideTheAtomsAreRefused)
{
    auto mol = makeResidue("GLY", {{7, 0, 0, 0, 1, 0, " N  "}, {0, 1.5f, 0, 0, 1, 0, " CA "}});
    // A negative start, a start past the end, and an end past the two atoms.
    for (auto range : {std::make_pair(-2, 1), std::make_pair(2, 1), std::make_pair(0, 3)}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(mol->createELE(range.first, range.second, 1.0f, 0.0f, 1, 0), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("createELE> ERROR"), std::string::npos);
    }
}

TEST(Electrostatics, NoAtomsNoMap)
{
    Macromolecule empty("EMPTY", 0);
    testing::internal::CaptureStderr();
    // An empty molecule gets no map from either electrostatics form or from the VDW form, and each
    // prints its own error.
    EXPECT_EQ(empty.createELE(1.0f, 0.0f, 1, 0), nullptr);
    EXPECT_EQ(empty.createELE_file(1.0f, 1, 0), nullptr);
    EXPECT_EQ(probeMap(&empty, 1.0f), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* who : {"createELE> ERROR", "createELE_file> ERROR", "createVDW> ERROR"})
        EXPECT_NE(err.find(who), std::string::npos) << err;
}

// Each entry pairs a name, a call that writes a map file and a call that builds the same map in
// memory with the same settings; the third entry uses charges stored in the atoms.
const std::vector<mapfile_test::Writer> WRITERS = {
    {"writeVDW",
     [](Macromolecule* m, const char* f, float u) {
         return m->writeVDW(f, u, 0, pdb, Rosseta, 1.4f, 3.0f, 0, true, 1.0f, 1.0f, 1.0f);
     },
     [](Macromolecule* m, float u) {
         return VolumePtr(m->createVDW(u, 0, pdb, Rosseta, 1.4f, 3.0f, 0, true, 1.0f, 1.0f, 1.0f));
     }},
    {"writeELE", [](Macromolecule* m, const char* f, float u) { return m->writeELE(f, u, pdb, Rosseta, 0.0f, 1, 0); },
     [](Macromolecule* m, float u) { return VolumePtr(m->createELE(u, 0.0f, 1, 0)); }},
    {"writeELE", [](Macromolecule* m, const char* f, float u) { return m->writeELE(f, u, 2, false); },
     [](Macromolecule* m, float u) { return VolumePtr(m->createELE_file(u, 2, false)); }},
};

TEST(EnergyMapFiles, FailuresAreReportedAndLeaveNoFile)
{
    TempDir tmp;
    auto mol = makeResidue("GLY", {{7, 0, 0, 0, 1.5f, 0.3f, " N  "}, {0, 1.5f, 0, 0, 1.5f, -0.3f, " CA "}});
    Macromolecule empty("EMPTY", 0);
    for (const mapfile_test::Writer& w : WRITERS)
        for (Macromolecule* m : {mol.get(), &empty}) {
            // The molecule with atoms is written into a folder that does not exist; the empty one
            // into the temp folder, where it fails for lack of atoms.
            const std::string path = tmp.path(m == &empty ? "empty.mrc" : "missing/folder/map.mrc");
            SCOPED_TRACE(std::string(w.who) + " " + path);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(w.write(m, path.c_str(), 2.0f));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("> ERROR"), std::string::npos) << err;
            // A failed write must leave no partial file behind.
            EXPECT_FALSE(std::filesystem::exists(path));
        }
}

// The maps are not all zero: the template charges, stored charges and pair
// tables reach the files.
class BptiEnergyMapFiles : public mapfile_test::BptiMapFiles {};

TEST_F(BptiEnergyMapFiles, MapsAreNotEmpty)
{
    for (const mapfile_test::Writer& w : WRITERS) {
        testing::internal::CaptureStderr();
        // The map is built in memory at 3 Å voxels, the same way the file writers would build it.
        VolumePtr vol = w.make(mol.get(), 3.0f);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(vol) << w.who;
        EXPECT_FALSE(allZero(*vol)) << w.who;
    }
}

TEST_F(BptiEnergyMapFiles, ReadBackHere)
{
    readBackHere(WRITERS);
}

TEST_F(BptiEnergyMapFiles, ReadByGemmi)
{
    readByGemmi(WRITERS);
}

} // namespace
