// Start-up with Sybil types: the amino-acid codes (up to 66) are not rows of
// the 45-row table, so the electron count must stay inside it.
#include <gtest/gtest.h>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

class SybilInit : public testing::Test {
protected:
    static void SetUpTestSuite() { init_aminoacids(Sybil, pdb); }
};

TEST_F(SybilInit, SelectsTheSybilTable)
{
    EXPECT_EQ(atom_types, atom_types_Sybil);
    EXPECT_EQ(num_atom_type, 45);
    EXPECT_EQ(AA[ALA].atom[0].fullatom_type, 40);
    EXPECT_EQ(AA[ALA].atom[0].charge, -0.47f);
    // Nucleotides are always built with the Rosseta column.
    EXPECT_EQ(AA[DGUA].atom[0].fullatom_type, 21);
}

TEST_F(SybilInit, CodesBeyondTheTableCountNothing)
{
    // ALA codes 40 5 10 56 6: rows 39 "VKNZ" (no element), 4 "N3  ", 9 "Oco2", none, 5 "Nam ".
    EXPECT_EQ(AA[ALA].nelec, 0.0f + 7 + 8 + 0 + 7);
    // NtE codes 6 2 1 8 1 1 1 10 10: Npl3, C3, C2, O3, C2, C2, C2, Oco2, Oco2.
    EXPECT_EQ(AA[NtE].nelec, 7.0f + 6 + 6 + 8 + 6 + 6 + 6 + 8 + 8);
    // " DG" codes are Rosseta codes read in the Sybil table: the count differs from 156 but stays bounded.
    for (int k = 0; k < NUM_TEMPLATES; ++k)
        EXPECT_TRUE(AA[k].nelec >= 0.0f && AA[k].nelec < 300.0f) << k;
}

TEST_F(SybilInit, PairTablesFillOnlyTheTableRows)
{
    init_vdw_h();
    init_vdw_c(0.0f, 5.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_STREQ(atom_types[21].name, "Zn2p");
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(VDW_H[i][0], 1.2f) << i;
        EXPECT_EQ(VDW_C[i][0], 5.0f) << i;
    }
    for (int i = 45; i < 54; ++i) {
        for (int j = 0; j < PAIR_BINS; ++j) {
            ASSERT_EQ(VDW_H[i][j], 0.0f) << i;
            ASSERT_EQ(VDW_C[i][j], 0.0f) << i;
        }
    }
}

} // namespace
