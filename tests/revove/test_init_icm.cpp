// Start-up with ICM types and IUPAC hydrogen names.
#include <gtest/gtest.h>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

class IcmInit : public testing::Test {
protected:
    static void SetUpTestSuite() { init_aminoacids(ICM, iupac); }
};

TEST_F(IcmInit, SelectsTheIcmTableWithRossetaCodes)
{
    EXPECT_EQ(atom_types, atom_types_ICM);
    EXPECT_EQ(num_atom_type, 54);
    EXPECT_EQ(AA[ALA].atom[0].fullatom_type, 17);
    EXPECT_EQ(AA[ALA].atom[0].charge, -0.356f);
}

TEST_F(IcmInit, SulphurCountsAsPhosphorus)
{
    EXPECT_EQ(AA[CYS].nelec, 46.0f);
    EXPECT_EQ(AA[MET].nelec, 58.0f);
    EXPECT_EQ(AA[ALA].nelec, 31.0f);
    EXPECT_EQ(AA[DGUA].nelec, 156.0f);
}

TEST_F(IcmInit, HydrogensCarryIupacNames)
{
    EXPECT_EQ(name_of(CYX, 8), " HB2");
    EXPECT_EQ(name_of(CYX, 11), " H2 ");
    EXPECT_EQ(name_of(GLH, 14), " HG1");
    EXPECT_EQ(name_of(ALA, 7), " HB1");
    EXPECT_EQ(name_of(ILE, 11), "HG21");
    EXPECT_EQ(name_of(ILE, 15), "HG13");
    EXPECT_EQ(name_of(PRO, 7), " HD2");
    EXPECT_EQ(name_of(PRO, 16), " H3 ");
    EXPECT_EQ(name_of(NtE, 15), "1H  ");
}

} // namespace
