// Group charges for structures read without hydrogens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

// Templates whose charges change_charges_withoutH is expected to rewrite. CYM, NtE, CtE and the
// nucleotide templates are left out and checked in UnlistedTemplatesKeepTheirCharges.
const int LISTED[] = {ALA, CYS, ASP, GLU, PHE, GLY, HIS, ILE, LYS, LEU, MET, ASN, PRO, GLN, ARG,
                      SER, THR, VAL, TRP, TYR, ASH, CYX, GLH, HIP, HID, HIE, TYM, LYN, MSE};

// Scans every record of template k, extra records included, for an exact atom name. A missing name
// records a failure and returns 0, so the calling test goes on.
float charge_of(int k, const char* name)
{
    for (int i = 0; i < records(k); ++i) {
        if (name_of(k, i) == name)
            return AA[k].atom[i].charge;
    }
    ADD_FAILURE() << k << " has no " << name;
    return 0;
}

double sum_over_natoms(int k)
{
    // Sums only the first natoms records, so the extra records never count toward a net charge.
    double sum = 0;
    for (int i = 0; i < AA[k].natoms; ++i)
        sum += AA[k].atom[i].charge;
    return sum;
}

class NoHydrogens : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from freshly built Rosseta templates with the no-hydrogen charges
        // applied once.
        build_all(Rosseta);
        change_charges_withoutH();
    }
};

TEST_F(NoHydrogens, HydrogensAndExtraAminesCarryNothingAndOxtAlwaysTheSame)
{
    for (int k : LISTED) {
        // Records from nheavyatoms up to natoms must carry zero. The first extra record must carry
        // -0.67 and the next two zero. The backbone N, CA, C and O charges are the same for every
        // listed template except proline's N and CA.
        for (int i = AA[k].nheavyatoms; i < AA[k].natoms; ++i)
            EXPECT_EQ(AA[k].atom[i].charge, 0.0f) << k << ":" << i;
        EXPECT_EQ(AA[k].atom[AA[k].natoms].charge, -0.67f) << k;
        EXPECT_EQ(AA[k].atom[AA[k].natoms + 1].charge, 0.0f) << k;
        EXPECT_EQ(AA[k].atom[AA[k].natoms + 2].charge, 0.0f) << k;
        const bool pro = k == PRO;
        EXPECT_EQ(AA[k].atom[0].charge, pro ? -0.29f : -0.16f) << k;
        EXPECT_EQ(AA[k].atom[1].charge, pro ? 0.11f : 0.16f) << k;
        EXPECT_EQ(AA[k].atom[2].charge, 0.51f) << k;
        EXPECT_EQ(AA[k].atom[3].charge, -0.51f) << k;
    }
}

TEST_F(NoHydrogens, SideChainGroupCharges)
{
    const struct {
        int k;
        const char* atom;
        float charge;
    } cases[] = {{HIS, " ND1", -0.4f}, {HIS, " NE2", -0.1f}, {HID, " ND1", -0.1f}, {HID, " NE2", -0.4f},
                 {HIP, " ND1", 0.4f},  {HIP, " CG ", 0.0f},  {ASP, " CB ", -0.1f}, {ASH, " CB ", 0.0f},
                 {ASH, " OD2", -0.2f}, {GLH, " CD ", 0.7f},  {ARG, " NH2", 0.25f}, {TRP, " NE1", -0.23f},
                 {TYM, " OH ", -0.11f}, {MSE, " SD ", -0.09f}, {CYX, " SG ", -0.08f}, {THR, " OG1", -0.13f},
                 {PHE, " CZ ", 0.0f},  {LYN, " NZ ", 0.69f}, {MET, " CE ", 0.05f}};
    for (const auto& c : cases)
        EXPECT_EQ(charge_of(c.k, c.atom), c.charge) << c.k << c.atom;
    // HIE must end with exactly the charges of HIS, record by record.
    for (int i = 0; i < records(HIS); ++i)
        EXPECT_EQ(AA[HIE].atom[i].charge, AA[HIS].atom[i].charge) << i;
}

// Sums of the group charges; the acidic, basic and proline sets are not whole.
TEST_F(NoHydrogens, NetChargesAreTheSumsOfTheGroups)
{
    const struct {
        int k;
        double charge;
    } cases[] = {{ALA, 0},     {LYS, 1},     {LYN, 1},    {HIS, 0},  {ASH, 0},       {GLH, 0}, {TYR, 0}, {TYM, 0},
                 {CYS, 0},     {CYX, 0},     {TRP, 0},    {SER, 0},  {ASP, -1.02},   {GLU, -1.08},
                 {ARG, 0.95},  {HIP, 0.8},   {PRO, -0.18}};
    // For example, ASP must sum to -1.02 and ARG to 0.95 over its first natoms records, within
    // 1e-5.
    for (const auto& c : cases)
        EXPECT_NEAR(sum_over_natoms(c.k), c.charge, 1e-5) << SUMMARY[c.k].name3;
}

TEST_F(NoHydrogens, UnlistedTemplatesKeepTheirCharges)
{
    EXPECT_EQ(charge_of(CYM, " SG "), -0.23f);
    EXPECT_EQ(charge_of(CYM, " CB "), -0.11f);
    EXPECT_EQ(charge_of(CYM, "2HB "), 0.09f);
    EXPECT_EQ(charge_of(NtE, " N  "), -0.3f);
    EXPECT_EQ(charge_of(CtE, " OXT"), -0.67f);
    EXPECT_EQ(charge_of(CtE, " H  "), 0.31f);
    for (int k = DGUA; k <= URA; ++k)
        EXPECT_EQ(AA[k].atom[0].charge, 1.5f) << k;
}

TEST_F(NoHydrogens, RepeatingOrStartingFromAnotherConventionGivesTheSame)
{
    // Snapshot of every record of the listed templates, in the same order the comparison loop
    // reads them back.
    std::vector<float> once;
    for (int k : LISTED) {
        for (int i = 0; i < records(k); ++i)
            once.push_back(AA[k].atom[i].charge);
    }
    for (Convention opt : {Rosseta, ICM, EEF1, Sybil}) {
        build_all(opt);
        change_charges_withoutH();
        // Rosseta gets a second call, so a repeat must change nothing. The other conventions must
        // reach the same charges after one call.
        if (opt == Rosseta)
            change_charges_withoutH();
        std::size_t n = 0;
        for (int k : LISTED) {
            for (int i = 0; i < records(k); ++i, ++n)
                EXPECT_EQ(AA[k].atom[i].charge, once[n]) << opt << " " << k << ":" << i;
        }
    }
}

TEST_F(NoHydrogens, RenamedTemplatesGetTheSameCharges)
{
    std::vector<float> plain;
    for (int i = 0; i < records(GLU); ++i)
        plain.push_back(AA[GLU].atom[i].charge);
    build_all(Rosseta);
    // Renaming the atoms between building and charging must leave GLU's charges record for record
    // as without the renaming.
    aa_iupac2pqr();
    change_charges_withoutH();
    for (int i = 0; i < records(GLU); ++i)
        EXPECT_EQ(AA[GLU].atom[i].charge, plain[i]) << i;
}

} // namespace
