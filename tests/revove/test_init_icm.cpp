// Start-up with ICM types and IUPAC hydrogen names.
#include <gtest/gtest.h>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

class IcmInit : public testing::Test {
protected:
    // The suite initializes once. A later init_aminoacids call in the same process does not switch
    // tables, as SecondCallChangesNothing in the Rosseta tests shows.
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
    // CYS and MET are each one below the Rosseta run's 47 and 59, one electron per sulphur atom.
    // ALA and DGUA contain no sulphur and match that run.
    EXPECT_EQ(AA[CYS].nelec, 46.0f);
    EXPECT_EQ(AA[MET].nelec, 58.0f);
    EXPECT_EQ(AA[ALA].nelec, 31.0f);
    EXPECT_EQ(AA[DGUA].nelec, 156.0f);
}

TEST_F(IcmInit, HydrogensCarryIupacNames)
{
    const std::vector<NameCase> cases = {
        {CYX, 8, " HB2"}, {CYX, 11, " H2 "}, {GLH, 14, " HG1"}, {ALA, 7, " HB1"},
        {ILE, 11, "HG21"}, {ILE, 15, "HG13"}, {PRO, 7, " HD2"}, {PRO, 16, " H3 "},
        {NtE, 15, "1H  "},
    };
    EXPECT_EQ(mismatches(cases), std::vector<std::string>());
}

} // namespace
