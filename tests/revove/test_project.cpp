// Projection of structures into volumes: sizing, model maps, projections
// into a given grid, and the rounding rule of the property maps.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "fmat.h"
#include "mol_project.h"
#include "structure_fixture.h"

namespace {

const int CARBON = 0, HYDROGEN = 1, OXYGEN = 3, SULPHUR = 5;

using fixture::AtomSpec;

std::unique_ptr<Macromolecule> makeMolecule(std::initializer_list<AtomSpec> atoms)
{
    return fixture::moleculeOf(atoms);
}

// Mostly a tight cluster, with a few atoms far out on every side, so that
// the centroid lies well away from the box midpoint.
std::unique_ptr<Macromolecule> makeLopsided()
{
    auto mol = std::make_unique<Macromolecule>("LOPSIDED", 0);
    SMol* lig = new SMol("LIG", 1, 1);
    const int rows[] = {CARBON, OXYGEN, SULPHUR, HYDROGEN};
    for (int k = 0; k < 30; ++k) {
        float p[3] = {0.37f * (k % 5), 0.29f * (k % 3) - 1.0f, 0.41f * (k % 4) + 2.0f};
        if (k % 10 == 9) {   // three far atoms
            p[0] += 17.3f;
            p[1] -= 6.1f * (k / 10);
            p[2] += 9.7f;
        }
        lig->add(new Atom(Table_Elements::getElement(rows[k % 4]), p, 0.0f, " X  ", k + 1, 1.0f, 0.5f + k));
    }
    mol->add(lig);
    return mol;
}

struct Weights {
    double number = 0.0, mass = 0.0, fact = 0.0;
    int atoms = 0;
};

Weights sumWeights(Macromolecule* m)
{
    Weights w;
    for (Atom* a : fixture::walk(m)) {
        w.number += a->getElement()->number;
        w.mass += a->getElement()->weight;
        w.fact += a->getPdbfact();
        ++w.atoms;
    }
    return w;
}

float voxel(vlVolume* v, int i, int j, int k)
{
    float value = -1.0f;
    v->getVoxel(vlPoint3ui(i, j, k), value);
    return value;
}

void expectDims(vlVolume* v, int nx, int ny, int nz)
{
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->dim().x(), nx);
    EXPECT_EQ(v->dim().y(), ny);
    EXPECT_EQ(v->dim().z(), nz);
}

void expectPosition(vlVolume* v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v->position.x(), x);
    EXPECT_FLOAT_EQ(v->position.y(), y);
    EXPECT_FLOAT_EQ(v->position.z(), z);
}

// Sum of the voxels other than the listed ones.
double sumOutside(vlVolume* v, const std::vector<vlPoint3ui>& listed)
{
    double rest = FOPS::calc_total_posneg(v);
    for (const vlPoint3ui& p : listed)
        rest -= voxel(v, p.x(), p.y(), p.z());
    return rest;
}

TEST(Fill, SingleAtomLandsWholeOnTheCentreVoxel)
{
    for (float unit : {1.0f, 0.5f, 2.7f}) {
        auto mol = makeMolecule({{CARBON, 2.3f, -1.7f, 4.1f}});
        std::unique_ptr<vlVolume> vol(mol->fillVolumeNE(unit));
        // Width 0, margin 3, and one voxel a side beyond the (zero) shift.
        expectDims(vol.get(), 5, 5, 5);
        EXPECT_NEAR(voxel(vol.get(), 2, 2, 2), 6.0f, 1e-4f) << unit;
        EXPECT_NEAR(sumOutside(vol.get(), {vlPoint3ui(2, 2, 2)}), 0.0, 1e-4) << unit;
        expectPosition(vol.get(), 2.3f - 2 * unit, -1.7f - 2 * unit, 4.1f - 2 * unit);
    }
}

TEST(Fill, TwoCarbonsSplitEquallyBetweenNeighbours)
{
    auto mol = makeMolecule({{CARBON, 10.0f, -4.0f, 7.0f}, {CARBON, 13.0f, -4.0f, 7.0f}});
    std::unique_ptr<vlVolume> vol(mol->fillVolumeNE(1.0f));
    // x: width 3 + margin 3 + 2 = 8, made odd; centroid on x = 4, atoms on 2.5 and 5.5.
    expectDims(vol.get(), 9, 5, 5);
    const std::vector<vlPoint3ui> hit = {vlPoint3ui(2, 2, 2), vlPoint3ui(3, 2, 2), vlPoint3ui(5, 2, 2),
                                         vlPoint3ui(6, 2, 2)};
    for (const vlPoint3ui& p : hit)
        EXPECT_FLOAT_EQ(voxel(vol.get(), p.x(), p.y(), p.z()), 3.0f);
    EXPECT_NEAR(sumOutside(vol.get(), hit), 0.0, 1e-6);
    expectPosition(vol.get(), 11.5f - 4.0f, -6.0f, 5.0f);
}

// The margin for the shift between centroid and box midpoint is counted in
// voxels: ceil(|gc - c| / unit) + 1 on each side.
TEST(Sizing, ShiftMarginIsCountedInVoxels)
{
    const struct {
        float xs[4];
        float unit;
        int nx;
    } cases[] = {
        // gc - c = +1.3: width 6, margin 3, 2 * (2 + 1).
        {{0.0f, 0.0f, 0.0f, 5.2f}, 1.0f, 15},
        // gc - c = -1.3 needs as much room.
        {{0.0f, 5.2f, 5.2f, 5.2f}, 1.0f, 15},
        // gc - c = 2.5 at 0.5 Å: width 20, margin 3, 2 * (5 + 1).
        {{0.0f, 0.0f, 0.0f, 10.0f}, 0.5f, 35},
        // The same at 2 Å: width 5, 2 * (2 + 1), 14 made odd.
        {{0.0f, 0.0f, 0.0f, 10.0f}, 2.0f, 15},
    };
    for (const auto& c : cases) {
        auto mol = makeMolecule({{CARBON, c.xs[0], 0, 0}, {CARBON, c.xs[1], 0, 0}, {CARBON, c.xs[2], 0, 0},
                                 {CARBON, c.xs[3], 0, 0}});
        std::unique_ptr<vlVolume> plain(mol->createVolume(c.unit));
        expectDims(plain.get(), c.nx, 5, 5);
        expectPosition(plain.get(), 0, 0, 0);
        std::unique_ptr<vlVolume> centred(mol->createVolumeCentered(c.unit, true));
        expectDims(centred.get(), c.nx, 5, 5);
    }
}

TEST(Sizing, PadReplacesTheFixedMargin)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 0, 0, 0}, {CARBON, 0, 0, 0}, {CARBON, 5.2f, 0, 0}});
    std::unique_ptr<vlVolume> vol(mol->createVolume_pad(1.0f, 5));
    // x: width 6 + pad 5 + 1 + 2 * 3 = 18, made odd; y, z: 0 + 6 + 2 = 8, made odd.
    expectDims(vol.get(), 19, 9, 9);
    expectPosition(vol.get(), 0, 0, 0);
    // The box is refreshed as a side effect.
    EXPECT_FLOAT_EQ(mol->getDimension()->Xmax, 5.2f);
    EXPECT_FLOAT_EQ(mol->getDimension()->geometricCenter[0], 2.6f);
}

TEST(Sizing, CentredVolumePutsTheChosenCentroidOnTheCentreVoxel)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 2, 0, 0}, {HYDROGEN, 10, 0, 0}});
    {
        // Heavy-atom centroid x = 1; |gc - c| = 4 gives 2 * 5 voxels: 10 + 3 + 10.
        std::unique_ptr<vlVolume> vol(mol->createVolumeCentered(1.0f, false));
        expectDims(vol.get(), 23, 5, 5);
        expectPosition(vol.get(), 1.0f - 11.0f, -2.0f, -2.0f);
        EXPECT_EQ(FOPS::calc_total_posneg(vol.get()), 0.0f);
    }
    {
        // All atoms: centroid x = 4, |gc - c| = 1: 10 + 3 + 4.
        std::unique_ptr<vlVolume> vol(mol->createVolumeCentered(1.0f, true));
        expectDims(vol.get(), 17, 5, 5);
        expectPosition(vol.get(), 4.0f - 8.0f, -2.0f, -2.0f);
    }
    EXPECT_EQ(mol->num_atoms(), 3);   // the hydrogen is only left out of the centroid
}

TEST(Sizing, NothingToSizeGivesNull)
{
    Macromolecule empty("EMPTY", 0);
    float bfs[1] = {1.0f};
    EXPECT_EQ(empty.createVolume(1.0f), nullptr);
    EXPECT_EQ(empty.createVolume_pad(1.0f, 3), nullptr);
    EXPECT_EQ(empty.createVolumeCentered(1.0f, true), nullptr);
    EXPECT_EQ(empty.fillVolumeNE(1.0f), nullptr);
    EXPECT_EQ(empty.fillVolumeBFS(1.0f, bfs), nullptr);
    EXPECT_EQ(empty.fillVolumeMW(1.0f), nullptr);
    EXPECT_EQ(empty.fillVolumeNE_3BB2R(1.0f), nullptr);
    EXPECT_EQ(empty.fillVolume(10.0f, 1.0f), nullptr);

    auto hydrogens = makeMolecule({{HYDROGEN, 0, 0, 0}, {HYDROGEN, 1, 0, 0}});
    EXPECT_EQ(hydrogens->createVolumeCentered(1.0f, false), nullptr);

    auto mol = makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 1, 0, 0}});
    for (float unit : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(mol->createVolume(unit), nullptr) << unit;
        EXPECT_EQ(mol->fillVolumeNE(unit), nullptr) << unit;
        EXPECT_EQ(mol->fillVolume(10.0f, unit), nullptr) << unit;
    }
    EXPECT_EQ(mol->fillVolumeBFS(1.0f, nullptr), nullptr);

    // More voxels than a 16-bit dimension holds.
    auto wide = makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 70000.0f, 0, 0}});
    EXPECT_EQ(wide->createVolume(1.0f), nullptr);
    EXPECT_EQ(wide->fillVolumeNE(1.0f), nullptr);
}

// Every atom's weight arrives in the map, whatever the voxel size and
// however far the centroid lies from the box midpoint: no atom reaches the
// outermost layer, which the splat leaves empty.
TEST(Fill, TotalWeightEqualsTheSumOfAtomWeights)
{
    std::vector<std::unique_ptr<Macromolecule>> mols;
    mols.push_back(makeLopsided());
    mols.emplace_back(fixture::makeStructure());
    mols.push_back(makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 0, 0, 0}, {CARBON, 0, 0, 0}, {CARBON, 10.0f, 0, 0}}));
    for (auto& mol : mols) {
        const Weights w = sumWeights(mol.get());
        std::vector<float> bfs(w.atoms);
        double bfsSum = 0.0;
        for (int i = 0; i < w.atoms; ++i)
            bfsSum += bfs[i] = 0.1f * (i + 1);
        for (float unit : {0.5f, 0.73f, 1.0f, 1.37f, 2.0f, 4.1f}) {
            const auto expectTotal = [&](vlVolume* vol, double expected, const char* what) {
                ASSERT_NE(vol, nullptr) << what;
                EXPECT_NEAR(FOPS::calc_total_posneg(vol), expected, 1e-5 * expected)
                    << what << " " << mol->getName() << " at " << unit;
                delete vol;
            };
            expectTotal(mol->fillVolumeNE(unit), w.number, "fillVolumeNE");
            expectTotal(mol->fillVolumeBFS(unit, bfs.data()), bfsSum, "fillVolumeBFS");
            expectTotal(mol->fillVolumeMW(unit), w.mass, "fillVolumeMW");
            expectTotal(mol->fillVolumeNE_3BB2R(unit), w.fact, "fillVolumeNE_3BB2R");
            for (bool hyd : {true, false}) {
                vlVolume* centred = mol->createVolumeCentered(unit, hyd);
                ASSERT_NE(centred, nullptr);
                mol->project_Real(centred);
                expectTotal(centred, w.number, hyd ? "centred, project_Real" : "centred without H, project_Real");
            }
            vlVolume* padded = mol->createVolume_pad(unit, 3);
            ASSERT_NE(padded, nullptr);
            mol->project(padded);
            expectTotal(padded, w.number, "createVolume_pad, project");
        }
    }
}

TEST(Fill, WeightsFollowTheWalkOrder)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0}, {OXYGEN, 2, 0, 0}, {SULPHUR, 4, 0, 0}});
    float bfs[3] = {1.0f, 10.0f, 100.0f};
    std::unique_ptr<vlVolume> vol(mol->fillVolumeBFS(1.0f, bfs));
    // x: 4 + 3 + 2 = 9; the centroid x = 2 sits on voxel 4.
    expectDims(vol.get(), 9, 5, 5);
    EXPECT_FLOAT_EQ(voxel(vol.get(), 2, 2, 2), 1.0f);
    EXPECT_FLOAT_EQ(voxel(vol.get(), 4, 2, 2), 10.0f);
    EXPECT_FLOAT_EQ(voxel(vol.get(), 6, 2, 2), 100.0f);

    float zeros[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<vlVolume> none(mol->fillVolumeBFS(1.0f, zeros));
    std::unique_ptr<vlVolume> ne(mol->fillVolumeNE(1.0f));
    expectDims(none.get(), ne->dim().x(), ne->dim().y(), ne->dim().z());
    EXPECT_EQ(FOPS::calc_total_posneg(none.get()), 0.0f);
    EXPECT_FLOAT_EQ(voxel(ne.get(), 6, 2, 2), 16.0f);
}

TEST(Fill, BoxMidpointFillsUseTemperatureFactorOrMass)
{
    // Centroid x = 4/3, box midpoint x = 2.
    auto mol = makeMolecule({{CARBON, 0, 0, 0, 1.0f, 3.0f}, {CARBON, 0, 0, 0, 1.0f, 5.0f}, {OXYGEN, 4, 0, 0, 1.0f, 7.0f}});
    std::unique_ptr<vlVolume> beta(mol->fillVolumeNE_3BB2R(1.0f));
    // x: 4 + 3 + 2 * (1 + 1) = 11; midpoint on voxel 5, atoms on 3 and 7.
    expectDims(beta.get(), 11, 5, 5);
    expectPosition(beta.get(), 2.0f - 5.0f, -2.0f, -2.0f);
    EXPECT_FLOAT_EQ(voxel(beta.get(), 3, 2, 2), 8.0f);
    EXPECT_FLOAT_EQ(voxel(beta.get(), 7, 2, 2), 7.0f);

    std::unique_ptr<vlVolume> same(mol->fillVolumeBeta(1.0f));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(voxel(same.get(), i, 2, 2), voxel(beta.get(), i, 2, 2));

    std::unique_ptr<vlVolume> mw(mol->fillVolumeMW(1.0f));
    EXPECT_FLOAT_EQ(voxel(mw.get(), 3, 2, 2), 2 * 12.011f);
    EXPECT_FLOAT_EQ(voxel(mw.get(), 7, 2, 2), 15.9994f);
}

TEST(Fill, FixedCubeUsesTheStoredBoxMidpoint)
{
    auto mol = makeMolecule({{CARBON, 0.5f, 0, 0}});
    // Never measured: the stored midpoint is the origin. Side ceil(10 / 2.5) = 4, not made odd.
    std::unique_ptr<vlVolume> vol(mol->fillVolume(10.0f, 2.5f));
    expectDims(vol.get(), 4, 4, 4);
    expectPosition(vol.get(), -1.5f * 2.5f, -1.5f * 2.5f, -1.5f * 2.5f);
    // x = 0.2 + 1.5 splits 0.3 / 0.7 between voxels 1 and 2; y and z split halves.
    EXPECT_NEAR(voxel(vol.get(), 1, 1, 1), 6.0f * 0.3f * 0.25f, 1e-5f);
    EXPECT_NEAR(voxel(vol.get(), 2, 2, 2), 6.0f * 0.7f * 0.25f, 1e-5f);
    EXPECT_NEAR(FOPS::calc_total_posneg(vol.get()), 6.0f, 1e-5f);
}

TEST(Project, RealAddsAtTheVolumesOwnOrigin)
{
    auto mol = makeMolecule({{CARBON, 3.0f, 4.0f, 5.0f}, {OXYGEN, 5.5f, 4.0f, 5.0f}});
    vlVolume vol(vlDim(8, 8, 8), Float, vlUnit(1, 1, 1));
    vol.setPosition(vlPoint3f(1.0f, 2.0f, 3.0f));
    mol->project_Real(&vol);
    EXPECT_FLOAT_EQ(voxel(&vol, 2, 2, 2), 6.0f);
    EXPECT_FLOAT_EQ(voxel(&vol, 4, 2, 2), 4.0f);
    EXPECT_FLOAT_EQ(voxel(&vol, 5, 2, 2), 4.0f);
    mol->project_Real(&vol);
    EXPECT_FLOAT_EQ(voxel(&vol, 2, 2, 2), 12.0f);
    EXPECT_FLOAT_EQ(voxel(&vol, 5, 2, 2), 8.0f);
    expectPosition(&vol, 1.0f, 2.0f, 3.0f);

    vlVolume ones(vlDim(8, 8, 8), Float, vlUnit(1, 1, 1));
    ones.setPosition(vlPoint3f(1.0f, 2.0f, 3.0f));
    mol->project_unit(&ones);
    EXPECT_FLOAT_EQ(voxel(&ones, 2, 2, 2), 1.0f);
    EXPECT_FLOAT_EQ(voxel(&ones, 4, 2, 2), 0.5f);

    // An atom on the outermost layer adds nothing.
    auto edge = makeMolecule({{CARBON, 0, 3, 3}});
    vlVolume edgeVol(vlDim(8, 8, 8), Float, vlUnit(1, 1, 1));
    edge->project_Real(&edgeVol);
    EXPECT_EQ(FOPS::calc_total_posneg(&edgeVol), 0.0f);
}

TEST(Project, ProjectMovesTheVolumeToTheStoredMidpoint)
{
    auto mol = makeMolecule({{CARBON, 0, 0, 0}, {CARBON, 4, 2, 2}});
    mol->geoBox();   // midpoint (2, 1, 1)
    vlVolume vol(vlDim(7, 7, 7), Float, vlUnit(0.5f, 0.5f, 0.5f));
    mol->project(&vol);
    expectPosition(&vol, 2.0f - 1.5f, 1.0f - 1.5f, 1.0f - 1.5f);
    // The atoms lie 4 voxels from the centre along x: outside the grid.
    EXPECT_EQ(FOPS::calc_total_posneg(&vol), 0.0f);
    auto inside = makeMolecule({{CARBON, 1, 1, 1}, {CARBON, 3, 1, 1}});
    inside->geoBox();
    vlVolume vol2(vlDim(7, 7, 7), Float, vlUnit(0.5f, 0.5f, 0.5f));
    inside->project(&vol2);
    expectPosition(&vol2, 0.5f, -0.5f, -0.5f);
    EXPECT_FLOAT_EQ(voxel(&vol2, 1, 3, 3), 6.0f);
    EXPECT_FLOAT_EQ(voxel(&vol2, 5, 3, 3), 6.0f);
}

TEST(Project, TemperatureFactorsWithTheirOwnBorderRule)
{
    auto fast = makeMolecule({{CARBON, 2.9f, 0.0f, 1.2f, 1.0f, 5.0f}, {CARBON, 4.0f, 1.0f, 1.0f, 1.0f, 9.0f},
                              {CARBON, -0.1f, 1.0f, 1.0f, 1.0f, 9.0f}});
    vlVolume vol(vlDim(4, 4, 4), Float, vlUnit(1, 1, 1));
    fast->project_RealNE_3BB2R(&vol, true);
    EXPECT_FLOAT_EQ(voxel(&vol, 2, 0, 1), 5.0f);
    EXPECT_FLOAT_EQ(FOPS::calc_total_posneg(&vol), 5.0f);   // the two atoms outside are skipped

    // Lower corners on index 0 and dim - 1 receive shares; an upper corner beyond the grid does not.
    auto splat = makeMolecule({{CARBON, 0.25f, 0.0f, 3.0f, 1.0f, 8.0f}, {CARBON, 3.5f, 2.0f, 2.0f, 1.0f, 4.0f}});
    vlVolume vol2(vlDim(4, 4, 4), Float, vlUnit(1, 1, 1));
    splat->project_RealNE_3BB2R(&vol2, false);
    EXPECT_FLOAT_EQ(voxel(&vol2, 0, 0, 3), 6.0f);
    EXPECT_FLOAT_EQ(voxel(&vol2, 1, 0, 3), 2.0f);
    EXPECT_FLOAT_EQ(voxel(&vol2, 3, 2, 2), 2.0f);
    EXPECT_FLOAT_EQ(FOPS::calc_total_posneg(&vol2), 10.0f);
}

TEST(RoundFloat, HalvesGoUp)
{
    const struct {
        float x;
        int expected;
    } cases[] = {{2.5f, 3},   {2.4f, 2},   {-2.5f, -2},  {-0.5f, 0},      {-2.6f, -3},     {0.0f, 0},
                 {3.0f, 3},   {-3.0f, -3}, {0.49f, 0},   {1e10f, INT_MAX}, {-1e10f, INT_MIN},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(roundFloat(c.x), c.expected) << c.x;
}

} // namespace
