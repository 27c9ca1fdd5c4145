// Pair-energy tables over the Rosseta atom types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ResIni.h"

namespace {

// Row of atom_types used as a sample type; with a zero probe its well bottom falls in bin 20.
const int CH2_ROW = 3;

class PairTables : public testing::Test {
protected:
    // Runs once for the whole suite, loading the atom types that every table builder reads.
    static void SetUpTestSuite() { init_aminoacids(Rosseta, pdb); }
};

// Lennard-Jones 12-6 with its minimum -eps at sigma, in double precision.
double lennard_jones(double sigma, double eps, double d)
{
    const double q6 = std::pow(sigma / d, 6);
    // Computes (q^12 - 2 q^6)·eps with q = sigma / d; at d = sigma the value is -eps, the minimum.
    return (q6 * q6 - 2 * q6) * eps;
}

TEST_F(PairTables, ProbeTableIsLennardJonesWithCappedRepulsion)
{
    const float probe = 1.4f, cap = 2.5f;
    init_vdw_c(probe, cap, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < num_atom_type; ++i) {
        EXPECT_EQ(VDW_C[i][0], cap) << i;
        // The well depth is the geometric mean of the type's vdwd and 0.14.
        const double eps = std::sqrt(atom_types[i].vdwd * 0.14);
        const double sigma = atom_types[i].vdw + probe;
        for (int j = 1; j < PAIR_BINS; ++j) {
            // Bin j stands for distance j times 0.1.
            const double e = lennard_jones(sigma, eps, j * 0.1);
            // Positive energies are softened to e·cap/(e + cap), which rises toward cap without
            // reaching it; for example, e = cap gives cap / 2.
            const double expected = e > 0 ? e * cap / (e + cap) : e;
            ASSERT_NEAR(VDW_C[i][j], expected, 1e-4 * std::max(1.0, std::fabs(expected))) << i << " bin " << j;
            // single-precision softening may land one unit in the last place above the cap
            ASSERT_LE(VDW_C[i][j], std::nextafter(cap, 2 * cap)) << i << " bin " << j;
        }
    }
}

TEST_F(PairTables, ProbeTableMinimumSitsAtTheTypeRadius)
{
    // A zero probe makes sigma the type radius alone.
    init_vdw_c(0.0f, 10.0f, 1.0f, 1.0f, 1.0f);
    const float* row = VDW_C[CH2_ROW];
    const int lowest = static_cast<int>(std::min_element(row, row + PAIR_BINS) - row);
    // Bin 20 is distance 2.0, where this type's well bottom lies.
    EXPECT_EQ(lowest, 20);
    EXPECT_NEAR(row[20], -0.12644, 1e-5);
    EXPECT_FLOAT_EQ(row[20], -std::sqrt(0.1142f * 0.14f));
    // Virtual types have no well: only the cap at distance 0.
    EXPECT_EQ(VDW_C[40][0], 10.0f);
    EXPECT_EQ(VDW_C[40][5], 0.0f);
}

TEST_F(PairTables, ProbeTableWeightsAndRadiusFactor)
{
    init_vdw_c(0.5f, 1000.0f, 1.1f, 2.0f, 0.5f);
    const double eps = std::sqrt(atom_types[CH2_ROW].vdwd * 0.14);
    const double sigma = atom_types[CH2_ROW].vdw * 1.1 + 0.5;
    for (int j : {20, 25, 30, 60}) {
        const double q6 = std::pow(sigma / (j * 0.1), 6);
        // The expected energy doubles the repulsive term, keeps the attractive term at weight 1,
        // and uses a sigma scaled by 1.1 plus a probe of 0.5.
        double e = (2.0 * q6 * q6 - q6 * 1.0) * eps;
        if (e > 0)
            e = e * 1000.0 / (e + 1000.0);
        EXPECT_NEAR(VDW_C[CH2_ROW][j], e, 1e-4 * std::max(1.0, std::fabs(e))) << j;
    }
}

TEST_F(PairTables, HydrogenTableAgainstThePolarHydrogen)
{
    init_vdw_h();
    EXPECT_STREQ(atom_types[21].name, "Hpol");
    for (int i = 0; i < num_atom_type; ++i) {
        EXPECT_EQ(VDW_H[i][0], 1.2f) << i;
        // Every type is paired with the polar hydrogen type 21, and the cap is 1.2.
        const double eps = std::sqrt(atom_types[i].vdwd * atom_types[21].vdwd);
        const double sigma = atom_types[i].vdw + atom_types[21].vdw;
        for (int j = 1; j < PAIR_BINS; ++j) {
            const double e = lennard_jones(sigma, eps, j * 0.1);
            const double expected = e > 0 ? e * 1.2 / (e + 1.2) : e;
            ASSERT_NEAR(VDW_H[i][j], expected, 1e-4 * std::max(1.0, std::fabs(expected))) << i << " bin " << j;
        }
    }
}

TEST_F(PairTables, RefillingGivesTheSameValues)
{
    init_vdw_c(1.0f, 3.0f, 1.0f, 1.0f, 1.0f);
    init_vdw_h();
    init_ele();
    // Sample cells; the test expects a rebuild to give equal values, so contents must not build up
    // across repeated calls.
    const float c = VDW_C[7][33], h = VDW_H[12][27], e = ELE[42];
    init_vdw_c(1.0f, 3.0f, 1.0f, 1.0f, 1.0f);
    init_vdw_h();
    init_ele();
    EXPECT_EQ(VDW_C[7][33], c);
    EXPECT_EQ(VDW_H[12][27], h);
    EXPECT_EQ(ELE[42], e);
}

TEST_F(PairTables, ElectrostaticDistanceFunction)
{
    init_ele();
    for (int j = 0; j < PAIR_BINS; ++j) {
        // The distance is rounded to float, as it would be in a single-precision table.
        const double d = static_cast<float>(j * 0.1);
        // Below 0.5 the value is the constant 199.2; from 0.5 on it is 498 / (4d^2 + 1.5). At d =
        // 0.5 that gives 498 / 2.5 = 199.2, so the two pieces meet.
        const double expected = d < 0.5 ? 199.2 : 498.0 / (4 * d * d + 1.5);
        EXPECT_NEAR(ELE[j], expected, 1e-4 * expected) << j;
    }
    // Bin 5 (d = 0.5) uses the formula and bin 4 uses the constant; both give 199.2.
    EXPECT_EQ(ELE[5], ELE[4]);
}

} // namespace
