// Start-up with conventions outside the enumerations.
#include <gtest/gtest.h>

#include <string>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

TEST(UnknownConventions, FallBackToRossetaAndKeepTheBuilderNames)
{
    testing::internal::CaptureStdout();
    // Both values lie outside their enumerations. Start-up prints a single notice naming CHARMM,
    // yet the checks below find the Rosseta table with its 54 rows. They also find the same
    // electron counts and charges that a Rosseta start-up gives.
    init_aminoacids(static_cast<Convention>(9), static_cast<ConventionNames>(5));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid convention set to CHARMM\n");
    EXPECT_EQ(atom_types, atom_types_Rosseta);
    EXPECT_EQ(num_atom_type, 54);
    EXPECT_EQ(AA[ALA].nelec, 31.0f);
    EXPECT_EQ(AA[TRP].nelec, 86.0f);
    EXPECT_EQ(AA[ALA].atom[0].charge, -0.47f);
    // An unknown naming leaves the names as built.
    EXPECT_EQ(mismatches({{ALA, 8, "2HB "}, {ALA, 12, "3H  "}, {THR, 8, "1HG "}}), std::vector<std::string>());
}

} // namespace
