// Start-up with EEF1 types and Sybil hydrogen names. The EEF1 codes are
// 0-based rows (-1 for none), so the electron count must stay inside the table.
#include <gtest/gtest.h>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

class Eef1Init : public testing::Test {
protected:
    static void SetUpTestSuite() { init_aminoacids(EEF1, sybil); }
};

TEST_F(Eef1Init, SelectsTheEef1Table)
{
    EXPECT_EQ(atom_types, atom_types_EEF1);
    EXPECT_EQ(num_atom_type, 31);
    EXPECT_EQ(AA[ALA].atom[0].fullatom_type, 12);
}

TEST_F(Eef1Init, ElectronCountsReadOnlyRowsOfTheTable)
{
    // ALA codes 12 5 4 16 7 read rows NP, C, CT, NC2, CH2E: 7 + 6 + 6 + 7 + 6.
    EXPECT_EQ(AA[ALA].nelec, 32.0f);
    // CtE counts its amide hydrogen with code 0, which names no row: it adds nothing.
    // Codes 12 5 4 17 6 6 4 17 17 read NP, C, CT, O, CH1E, CH1E, CT, O, O.
    EXPECT_EQ(AA[CtE].nelec, 7.0f + 6 + 6 + 8 + 6 + 6 + 6 + 8 + 8);
    // CYS codes 12 5 4 16 6 21 read NP, C, CT, NC2, CH1E, S.
    EXPECT_EQ(AA[CYS].nelec, 7.0f + 6 + 6 + 7 + 6 + 16);
    for (int k = 0; k < NUM_TEMPLATES; ++k)
        EXPECT_TRUE(AA[k].nelec >= 0.0f && AA[k].nelec < 300.0f) << k;
}

TEST_F(Eef1Init, HydrogensCarrySybilNames)
{
    const std::vector<NameCase> cases = {
        {MET, 18, " H2 "}, {CYS, 9, " HB1"}, {HIS, 14, " HB3"}, {GLH, 12, " HB3"},
        {PRO, 8, " HD1"},
    };
    EXPECT_EQ(mismatches(cases), std::vector<std::string>());
}

TEST_F(Eef1Init, HydrogenPairTableTakesRow21AndFillsOnlyTheTable)
{
    init_vdw_h();
    EXPECT_STREQ(atom_types[21].name, "SH1E");
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(VDW_H[i][0], 1.2f) << i;
    for (int i = 31; i < 54; ++i) {
        for (int j = 0; j < PAIR_BINS; ++j)
            ASSERT_EQ(VDW_H[i][j], 0.0f) << i;
    }
    // Row 21 against itself: minimum -vdwd at the summed radii 3.78 Å.
    EXPECT_NEAR(VDW_H[21][38], -0.043f, 2e-3);
}

} // namespace
