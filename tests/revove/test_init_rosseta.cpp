// Start-up as the fitting run does it: Rosseta types and PDB hydrogen names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

class DefaultInit : public testing::Test {
protected:
    // The fixture runs once for the whole suite, so every test sees the same global templates.
    // SecondCallChangesNothing relies on this first call having set them.
    static void SetUpTestSuite() { init_aminoacids(Rosseta, pdb); }
};

TEST_F(DefaultInit, SelectsTheRossetaTable)
{
    EXPECT_TRUE(aminoacids_is_init);
    EXPECT_EQ(atom_types, atom_types_Rosseta);
    EXPECT_EQ(num_atom_type, 54);
    EXPECT_EQ(AA[ALA].atom[0].fullatom_type, 17);
    // fullatom_type is 1-based here, so table row 16 holds the name for code 17.
    EXPECT_STREQ(atom_types[AA[ALA].atom[0].fullatom_type - 1].name, "Nbb ");
    EXPECT_EQ(AA[ALA].natoms, 10);
    // natoms counts 10 atoms, yet index 10 still holds the OXT record, so the atom array reaches
    // past natoms.
    EXPECT_STREQ(AA[ALA].atom[10].atom_name, " OXT");
}

TEST_F(DefaultInit, ElectronCounts)
{
    const struct {
        int k;
        float electrons;
    } cases[] = {{ALA, 31}, {CYS, 47}, {GLY, 25}, {TRP, 86}, {ARG, 70}, {MSE, 59}, {MET, 59}, {NtE, 59}, {CtE, 60},
                 {DGUA, 156}, {DADE, 150}, {DCYT, 136}, {GUA, 164}, {ADE, 158}, {CYT, 144}, {URA, 143}};
    for (const auto& c : cases)
        EXPECT_EQ(AA[c.k].nelec, c.electrons) << SUMMARY[c.k].name3;
}

// Counted here from the element symbols of the heavy-atom names, with the
// backbone oxygen as carbon: the table's "OCbb" type points at the carbon row.
float electrons_from_names(int k)
{
    float sum = 0;
    for (int i = 0; i < AA[k].nheavyatoms; ++i) {
        const std::string name = AA[k].atom[i].atom_name;
        // In a four-character PDB atom name the element letter sits at index 1, as in " CA ".
        const char element = name[1];
        // For ALA's N, CA, C, O and CB this gives 7 + 6 + 6 + 6 + 6 = 31, the value ElectronCounts
        // expects.
        const bool carbonyl_o = element == 'O' && AA[k].atom[i].fullatom_type == 20;
        switch (carbonyl_o ? 'C' : element) {
        case 'C': sum += 6; break;
        case 'N': sum += 7; break;
        case 'O': sum += 8; break;
        case 'S': sum += 16; break;
        case 'P': sum += 15; break;
        case 'H': sum += 1; break;
        default: ADD_FAILURE() << name;
        }
    }
    return sum;
}

TEST_F(DefaultInit, ElectronCountsOfEveryTemplateFollowTheHeavyAtoms)
{
    // The check covers every template, not only the listed ones. This ties nelec to the heavy
    // atoms alone, so hydrogens never add to it.
    for (int k = 0; k < NUM_TEMPLATES; ++k)
        EXPECT_EQ(AA[k].nelec, electrons_from_names(k)) << SUMMARY[k].name3;
}

TEST_F(DefaultInit, HydrogensCarryPdbNames)
{
    const std::vector<NameCase> cases = {
        {ALA, 7, "1HB "}, {ALA, 11, "2H  "}, {LEU, 10, " HB2"}, {SER, 9, "2HB "},
        {THR, 8, " HG1"}, {PHE, 12, "1HD "}, {HIS, 11, " HE2"}, {GLH, 15, "2HE "},
    };
    EXPECT_EQ(mismatches(cases), std::vector<std::string>());
    // LYS records from index 9 run through its backbone and side-chain hydrogens, then OXT, then
    // the 2H and 3H names.
    const std::vector<std::string> lys = {" H  ", "1HZ ", "2HZ ", "3HZ ", " HA ", "1HB ", "2HB ", "1HG ",
                                          "2HG ", "1HD ", "2HD ", "1HE ", "2HE ", " OXT", "2H  ", "3H  "};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(name_of(LYS, 9 + i), lys[i]) << i;
}

TEST_F(DefaultInit, EveryNameIsFourCharactersAndUniqueInItsTemplate)
{
    // Names are collected per template as strings. The size check enforces the four-character
    // width, and the inner loop compares each name against all earlier ones in its template.
    const auto names = all_names();
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        for (std::size_t i = 0; i < names[k].size(); ++i) {
            EXPECT_EQ(names[k][i].size(), 4u) << k << ":" << i;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(names[k][i], names[k][j]) << k << ":" << i;
        }
    }
}

TEST_F(DefaultInit, TerminalAndNucleotideTemplatesKeepTheirBuilderNames)
{
    const std::vector<NameCase> cases = {
        {NtE, 11, "2HB "}, {NtE, 15, "1H  "}, {CtE, 13, "2HG "}, {DGUA, 22, "1H5'"},
        {DTHY, 28, " H51"}, {GUA, 29, "2HO'"},
    };
    EXPECT_EQ(mismatches(cases), std::vector<std::string>());
}

TEST_F(DefaultInit, SecondCallChangesNothing)
{
    const auto names = all_names();
    std::vector<float> charges;
    std::vector<int> types;
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        for (int i = 0; i < records(k); ++i) {
            charges.push_back(AA[k].atom[i].charge);
            types.push_back(AA[k].atom[i].fullatom_type);
        }
    }
    // Keeping this pointer checks that the second call does not replace the atom arrays.
    const t_aa_atom_p* ala_atoms = AA[ALA].atom;
    // This call uses a different type table and naming than the first. Every check below expects
    // the Rosseta state, so the call must change nothing once the templates are initialized.
    init_aminoacids(EEF1, iupac);
    EXPECT_EQ(atom_types, atom_types_Rosseta);
    EXPECT_EQ(num_atom_type, 54);
    EXPECT_EQ(AA[ALA].atom, ala_atoms);
    EXPECT_EQ(all_names(), names);
    std::size_t n = 0;
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        for (int i = 0; i < records(k); ++i, ++n) {
            EXPECT_EQ(AA[k].atom[i].charge, charges[n]) << k << ":" << i;
            EXPECT_EQ(AA[k].atom[i].fullatom_type, types[n]) << k << ":" << i;
        }
    }
    EXPECT_EQ(AA[ALA].nelec, 31.0f);
}

TEST_F(DefaultInit, NucleotidesAreBuiltWithRossetaCodes)
{
    EXPECT_EQ(AA[DGUA].atom[0].fullatom_type, 21);
    EXPECT_EQ(AA[GUA].atom[10].fullatom_type, 13);
    EXPECT_EQ(AA[GUA].atom[10].charge, -0.66f);
}

} // namespace
