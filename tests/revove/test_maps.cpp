// Maps of atom properties: occupancy and charge maps and their files, binary
// sphere maps and simulated density maps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "fmat.h"
#include "map_file_test_util.h"
#include "mol_project.h"
#include "structure_fixture.h"

namespace {

using fwr_test::TempDir;
using fwr_test::voxel;
using mapfile_test::VolumePtr;

// Element-table rows used as the first field of every AtomSpec. DEUTERIUM has its own row, so the
// tests below can show that code which singles out hydrogen does not treat it as hydrogen.
const int CARBON = 0, HYDROGEN = 1, SILICON = 20, MANGANESE = 9, DEUTERIUM = 28;

using fixture::AtomSpec;

// Thin wrapper so every test builds its structure through the shared fixture from a list of atom
// specs.
std::unique_ptr<Macromolecule> makeMolecule(std::initializer_list<AtomSpec> atoms)
{
    return fixture::moleculeOf(atoms);
}

// A 9 x 9 x 9 grid of 1 Å voxels whose voxel (4, 4, 4) is the origin, every
// voxel 7 (what a projection must clear first).
VolumePtr gridAroundOrigin()
{
    // With 1 Å voxels and origin -4, voxel index i sits at coordinate i - 4; for example, an atom
    // at x = 1 lands in voxel 5 and one at y = -3 lands in voxel 1.
    VolumePtr vol(new vlVolume(vlDim(9, 9, 9), Float, vlUnit(1.0f, 1.0f, 1.0f)));
    vol->position = vlPoint3f(-4.0f, -4.0f, -4.0f);
    // The uniform 7 lets a test see whether a projection overwrites the grid: any surviving 7
    // would show up in the voxel checks and the totals.
    FOPS::add(vol.get(), 7.0f);
    return vol;
}

// Counts voxels strictly above level across the whole grid, in x-fastest order; strict comparison
// lets level 0 count any positive voxel.
int countAbove(vlVolume* v, float level)
{
    int n = 0;
    const vlDim d = v->dim();
    for (int z = 0; z < d.z(); ++z)
        for (int y = 0; y < d.y(); ++y)
            for (int x = 0; x < d.x(); ++x)
                n += voxel(*v, x, y, z) > level;
    return n;
}

TEST(Occupancy, AddsOccupancyPercentAndIgnoresEmptyOnes)
{
    auto mol = makeMolecule({{CARBON, 1, 0, 0, 50.0f},
                             {HYDROGEN, -2, 1, 0, 100.0f},
                             {CARBON, 0, 2.5f, 0, 80.0f},   // midway between two voxels
                             {CARBON, 0, 0, 3, 0.0f},
                             {CARBON, 0, -3, 0, -20.0f}});
    VolumePtr vol = gridAroundOrigin();
    // The second argument is 0, yet the hydrogen at (-2, 1, 0) still fills voxel (2, 5, 4) with
    // 1.0.
    mol->projectASA(vol.get(), 0);
    EXPECT_EQ(voxel(*vol, 5, 4, 4), 0.5f);
    EXPECT_EQ(voxel(*vol, 2, 5, 4), 1.0f);   // hydrogens count whatever withH says
    EXPECT_FLOAT_EQ(voxel(*vol, 4, 6, 4), 0.4f);
    EXPECT_FLOAT_EQ(voxel(*vol, 4, 7, 4), 0.4f);
    EXPECT_EQ(voxel(*vol, 4, 4, 7), 0.0f);
    EXPECT_EQ(voxel(*vol, 4, 1, 4), 0.0f);
    EXPECT_FLOAT_EQ(FOPS::calc_total_posneg(vol.get()), 2.3f);
}

// The sixth spec field carries the value projected. With 0, the hydrogen is skipped but deuterium
// (z = 2, voxel 6) is not, giving -0.5 + 0.75 = 0.25. With 1, the hydrogen adds 0.25.
TEST(Charge, AddsTemperatureFactorsSkippingHydrogenButNotDeuterium)
{
    auto mol = makeMolecule({{CARBON, 1, 0, 0, 1.0f, -0.5f},
                             {HYDROGEN, -2, 1, 0, 1.0f, 0.25f},
                             {DEUTERIUM, 0, 0, 2, 1.0f, 0.75f},
                             {CARBON, 0, -3, 0, 1.0f, 0.0f}});
    VolumePtr vol = gridAroundOrigin();
    mol->projectCharge(vol.get(), 0);
    EXPECT_EQ(voxel(*vol, 5, 4, 4), -0.5f);
    EXPECT_EQ(voxel(*vol, 2, 5, 4), 0.0f);
    EXPECT_EQ(voxel(*vol, 4, 4, 6), 0.75f);
    EXPECT_FLOAT_EQ(FOPS::calc_total_posneg(vol.get()), 0.25f);
    // The total after this call is 0.5, not 0.25 + 0.5, so each projection replaces the grid's
    // contents rather than adding to them.
    mol->projectCharge(vol.get(), 1);
    EXPECT_EQ(voxel(*vol, 2, 5, 4), 0.25f);
    EXPECT_FLOAT_EQ(FOPS::calc_total_posneg(vol.get()), 0.5f);
}

// Builds the map a writer's file must hold: a volume centred on the molecule at the given voxel
// size, projected, then multiplied by sign. The ASA writer's map is expected negated.
VolumePtr centredProjection(Macromolecule* m, float unit, void (Macromolecule::*project)(vlVolume*, int), float sign)
{
    VolumePtr vol(m->createVolumeCentered(unit, true));
    (m->*project)(vol.get(), 0);
    FOPS::mul(vol.get(), sign);
    return vol;
}

// Each entry pairs a name, a call that writes a file from a molecule, and the builder of the map
// that file should contain; the shared BPTI tests reuse this list.
const std::vector<mapfile_test::Writer> WRITERS = {
    {"writeASA_c", [](Macromolecule* m, const char* f, float u) { return m->writeASA_c(f, u, 0); },
     [](Macromolecule* m, float u) { return centredProjection(m, u, &Macromolecule::projectASA, -1.0f); }},
    {"writeCharge", [](Macromolecule* m, const char* f, float u) { return m->writeCharge(f, u, 0); },
     [](Macromolecule* m, float u) { return centredProjection(m, u, &Macromolecule::projectCharge, 1.0f); }},
};

std::unique_ptr<Macromolecule> twoAtoms()
{
    // Occupancies 60 and 30 give an ASA total of 0.9, which the negated expected map turns into
    // -0.9.
    return makeMolecule({{CARBON, 1.2f, 0.3f, -0.4f, 60.0f, 0.8f}, {HYDROGEN, -2.1f, 1.4f, 2.2f, 30.0f, 0.2f}});
}

TEST(PropertyMapFiles, WritersWriteTheCentredMap)
{
    TempDir tmp;
    auto mol = twoAtoms();
    for (const mapfile_test::Writer& w : WRITERS) {
        SCOPED_TRACE(w.who);
        const std::string path = tmp.path(std::string(w.who) + ".mrc");
        testing::internal::CaptureStdout();
        ASSERT_TRUE(w.write(mol.get(), path.c_str(), 0.7f));
        const std::string out = testing::internal::GetCapturedStdout();
        VolumePtr want = w.make(mol.get(), 0.7f);
        mapfile_test::expectReadBack(path, *want);
        // Only writeASA_c prints a line, and only its map is negated; writeCharge must stay silent
        // on standard output.
        const bool negated = std::string(w.who) == "writeASA_c";
        char line[64];
        // The expected line is formatted with %f from the expected map's total, so the printed
        // mass must agree to six decimals.
        std::snprintf(line, sizeof line, "total mass=%f\n", FOPS::calc_total_posneg(want.get()));
        EXPECT_EQ(out, negated ? std::string(line) : std::string());
        if (negated) {
            EXPECT_FLOAT_EQ(FOPS::calc_total_posneg(want.get()), -0.9f);
        }
    }
}

// A failed write says so, returns false and leaves no file; so does a
// structure without atoms, which has no map.
TEST(PropertyMapFiles, FailuresAreReportedAndLeaveNoFile)
{
    // Three failures: a folder that does not exist, a name not ending in .mrc, and a structure
    // with no atoms. Each writer must report "<name>> ERROR" on standard error and print nothing
    // on standard output.
    TempDir tmp;
    auto mol = twoAtoms();
    Macromolecule empty("EMPTY", 0);
    const struct {
        Macromolecule* m;
        std::string path;
    } cases[] = {
        {mol.get(), tmp.path("missing/folder/map.mrc")},
        {mol.get(), tmp.path("map.xyz")},
        {&empty, tmp.path("empty.mrc")},
    };
    for (const mapfile_test::Writer& w : WRITERS)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.who) + " " + c.path);
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            EXPECT_FALSE(w.write(c.m, c.path.c_str(), 1.0f));
            const std::string out = testing::internal::GetCapturedStdout();
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find(std::string(w.who) + "> ERROR"), std::string::npos) << err;
            EXPECT_EQ(out, "");
            // No partial file may remain after a failed write, including for the empty structure,
            // which never gets a map.
            EXPECT_FALSE(std::filesystem::exists(c.path));
        }
}

// Ball sizes on a voxel lattice: radius 1 holds 7 voxels, and radius 2 holds 1 + 6 + 12 + 8 + 6 =
// 33 (squared distances 0 to 4). Halving the voxel size doubles a radius in voxels. The _loop form
// with factor 1/3 gives 1 Å, one voxel.
TEST(Spheres, FillVoxelsWithinTheRadius)
{
    const struct {
        int row;
        float factor;
        float unit;
        bool fixedRadius;   // the _loop form: factor times 3 Å
        int count;
    } cases[] = {
        {MANGANESE, 1.0f, 1.0f, false, 7},   // centre and its six face neighbours
        {SILICON, 1.0f, 1.0f, false, 33},
        {MANGANESE, 1.0f, 0.5f, false, 33},
        {CARBON, 1.0f / 3.0f, 1.0f, true, 7},
        {CARBON, 2.0f / 3.0f, 1.0f, true, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto mol = makeMolecule({{c.row, 2.3f, -1.7f, 4.1f}});
        VolumePtr vol(c.fixedRadius ? mol->project_radiusVDW_loop(c.unit, 0, false, c.factor)
                                    : mol->project_radiusVDW(c.unit, 0, false, c.factor));
        ASSERT_TRUE(vol);
        // The sphere map must have the dimensions of the plain map padded by 3 voxels, so the atom
        // ends up on the centre voxel.
        VolumePtr plain(mol->createVolume_pad(c.unit, 3));
        ASSERT_EQ(vol->dim(), plain->dim());
        // Radius in voxels: 1, 2, 2, 1, 2; the atom sits on the centre voxel.
        const int r2 = c.count == 7 ? 1 : 4;
        const vlDim d = vol->dim();
        const int cx = d.x() / 2, cy = d.y() / 2, cz = d.z() / 2;
        for (int z = 0; z < d.z(); ++z)
            for (int y = 0; y < d.y(); ++y)
                for (int x = 0; x < d.x(); ++x) {
                    const int dist2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
                    EXPECT_EQ(voxel(*vol, x, y, z), dist2 <= r2 ? 1.0f : 0.0f) << x << "," << y << "," << z;
                }
        EXPECT_EQ(countAbove(vol.get(), 0.5f), c.count);
        // The origin is the atom's x minus the centre index times the voxel size, which confirms
        // the atom sits exactly on voxel (cx, cy, cz).
        EXPECT_NEAR(vol->position.x(), 2.3f - cx * c.unit, 1e-5);
    }
}

TEST(Spheres, HydrogensOnlyWithWithH)
{
    auto hydrogens = makeMolecule({{HYDROGEN, 0, 0, 0}, {HYDROGEN, 1.5f, 0, 0}});
    for (bool loop : {false, true}) {
        // With the hydrogen flag 0, the map keeps the padded size but stays all zero; with 1, the
        // same atoms fill voxels. Factor 0.5 in the loop form means a radius of 1.5 Å.
        VolumePtr without(loop ? hydrogens->project_radiusVDW_loop(1.0f, 0, true, 0.5f)
                               : hydrogens->project_radiusVDW(1.0f, 0, true, 1.0f));
        ASSERT_TRUE(without);
        VolumePtr plain(hydrogens->createVolume_pad(1.0f, 3));
        EXPECT_EQ(without->dim(), plain->dim());
        EXPECT_EQ(countAbove(without.get(), 0.0f), 0);
        VolumePtr with(loop ? hydrogens->project_radiusVDW_loop(1.0f, 1, true, 0.5f)
                            : hydrogens->project_radiusVDW(1.0f, 1, true, 1.0f));
        EXPECT_GT(countAbove(with.get(), 0.5f), 0);
    }
    // Deuterium is not hydrogen here.
    auto deuterium = makeMolecule({{DEUTERIUM, 0, 0, 0}});
    // Even with the hydrogen flag 0, deuterium fills the radius-1 ball of 7 voxels.
    VolumePtr vol(deuterium->project_radiusVDW(1.0f, 0, true, 1.0f));
    EXPECT_EQ(countAbove(vol.get(), 0.5f), 7);
}

TEST(Spheres, NoAtomsNoMap)
{
    Macromolecule empty("EMPTY", 0);
    testing::internal::CaptureStderr();
    // Both sphere forms return null for a structure without atoms, and each reports under its own
    // name on standard error.
    EXPECT_EQ(empty.project_radiusVDW(1.0f, 1, true, 1.0f), nullptr);
    EXPECT_EQ(empty.project_radiusVDW_loop(1.0f, 1, true, 1.0f), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("project_radiusVDW> ERROR"), std::string::npos) << err;
    EXPECT_NE(err.find("project_radiusVDW_loop> ERROR"), std::string::npos) << err;
}

TEST(Density, TooCoarseSamplingGivesNoMap)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0}});
    for (bool byFactor : {false, true}) {
        testing::internal::CaptureStdout();
        // 5 Å with 2 Å voxels means rho = 2.5 voxels, which both density forms refuse with a
        // message and a null map, while 6 Å (rho = 3) in the next test is accepted.
        vlVolume* vol = byFactor ? mol->pdb2map_real_3BB2R(5.0f, 2.0f) : mol->pdb2map_real(5.0f, 2.0f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Increase the sampling and try again\n");
        EXPECT_EQ(vol, nullptr);
        // Deleting the null result is harmless; it keeps the test correct if a map were returned.
        delete vol;
    }
}

// rho = 3 voxels: a Gaussian of integral 1 per atom, exp(-(pi/rho)^2 d^2)
// normalised, within g_width = 9 voxels.
TEST(Density, OneGaussianPerAtomOfIntegralItsWeight)
{
    auto mol = makeMolecule({{CARBON, 2.3f, -1.7f, 4.1f, 1.0f, 2.5f}});
    VolumePtr vol(mol->pdb2map_real(6.0f, 2.0f));
    ASSERT_TRUE(vol);
    VolumePtr plain(mol->createVolume_pad(2.0f, 9));
    ASSERT_EQ(vol->dim(), plain->dim());
    // kg = (pi / rho)^2 with rho = 3 voxels. peak is the normalised Gaussian's value at distance
    // 0, (kg / pi)^1.5, times the carbon's weight of 6.
    const double pi = 3.14159265358979, kg = (pi / 3.0) * (pi / 3.0), peak = 6.0 * std::pow(kg / pi, 1.5);
    // About 6; exactly, the lattice sum of the normalised Gaussian.
    double line = 0.0;
    // The Gaussian factorises by axis, so the 3-D lattice sum is the cube of a 1-D sum over the
    // window n = -9 to 8. It is slightly below 1, which is why the total is only near 6.
    for (int n = -9; n < 9; ++n)
        line += std::sqrt(kg / pi) * std::exp(-kg * n * n);
    const double lattice = line * line * line;
    EXPECT_NEAR(FOPS::calc_total_posneg(vol.get()), 6.0, 6e-3);
    EXPECT_NEAR(FOPS::calc_total_posneg(vol.get()), 6.0 * lattice, 1e-4);
    const vlDim d = vol->dim();
    const int c = d.x() / 2;
    EXPECT_NEAR(voxel(*vol, c, c, c), peak, 1e-5);
    // Neighbours at squared distance 1 and 2 voxels fall off by exp(-kg) and exp(-2 kg) from the
    // peak.
    EXPECT_NEAR(voxel(*vol, c + 1, c, c), peak * std::exp(-kg), 1e-5);
    EXPECT_NEAR(voxel(*vol, c - 1, c + 1, c), peak * std::exp(-2.0 * kg), 1e-5);
    EXPECT_NEAR(vol->position.x(), 2.3f - c * 2.0f, 1e-5);

    // The _3BB2R form weighs the atom by its sixth spec field, 2.5, instead of 6, scaling the
    // total and the peak by 2.5 / 6.
    VolumePtr byFactor(mol->pdb2map_real_3BB2R(6.0f, 2.0f));
    ASSERT_TRUE(byFactor);
    EXPECT_NEAR(FOPS::calc_total_posneg(byFactor.get()), 2.5 * lattice, 1e-4);
    EXPECT_NEAR(voxel(*byFactor, c, c, c), peak / 6.0 * 2.5, 1e-5);
}

TEST(Density, NoAtomsNoMap)
{
    Macromolecule empty("EMPTY", 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty.pdb2map_real(6.0f, 2.0f), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pdb2map_real> ERROR"), std::string::npos) << err;
}

// Runs the shared BPTI map-file checks with this file's writer list; readByGemmi checks the files
// through the gemmi library.
class BptiPropertyMapFiles : public mapfile_test::BptiMapFiles {};

TEST_F(BptiPropertyMapFiles, ReadBackHere)
{
    readBackHere(WRITERS);
}

TEST_F(BptiPropertyMapFiles, ReadByGemmi)
{
    readByGemmi(WRITERS);
}

} // namespace
