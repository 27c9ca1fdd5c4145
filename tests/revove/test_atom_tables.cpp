// Element table, atom-type tables and the convention conversions. Nothing in
// this program builds the templates, so the state before start-up is visible.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Atomo.h"
#include "ResIni.h"

namespace {

// Row i of the global element table, by address, so tests read its fields in place.
const Element* row(int i) { return &Table_Elements::table_Elements[i]; }

TEST(ElementTable, PhosphorusAndSulphurRowsAreSwappedAgainstTheirSymbols)
{
    EXPECT_STREQ(row(4)->name, "Phosphorus");
    EXPECT_EQ(row(4)->symbol, P);
    EXPECT_EQ(row(4)->number, 15.0f);
    EXPECT_STREQ(row(5)->name, "Sulphur");
    EXPECT_EQ(row(5)->symbol, S);
    EXPECT_EQ(row(5)->number, 16.0f);
    // Rows 4 and 5 hold phosphorus and sulphur, but the P and S enum values are not 4 and 5, so
    // the loop skips them. Every other row must have a symbol whose enum value equals its index.
    for (int i = 0; i < Table_Elements::size; ++i) {
        if (i != 4 && i != 5) {
            EXPECT_EQ(static_cast<int>(row(i)->symbol), i) << "row " << i;
        }
    }
}

TEST(ElementTable, SymbolTextsAreTwoCharactersBlankPadded)
{
    // Two-character texts in row order, with single letters padded by a trailing blank. The loop
    // reads texts[i] for each row, so it relies on the table having at most 29 rows.
    const char* texts[29] = {"C ", "H ", "N ", "O ", "P ", "S ", "CA", "FE", "MG", "MN", "NA", "ZN", "NI", "CU", "K ",
                             "CO", "AL", "BR", "CL", "CR", "SI", "CD", "AU", "AG", "PT", "HG", "I ", "F ", "D "};
    for (int i = 0; i < Table_Elements::size; ++i)
        EXPECT_STREQ(row(i)->sym, texts[i]) << "row " << i;
}

TEST(ElementTable, AtomicNumbersOfTheRowsTheTemplatesUse)
{
    // Row, atomic number and weight for the rows the templates use. Comparisons are exact, so the
    // table must hold these float literals bit for bit.
    const struct {
        int row;
        float number;
        float weight;
    } cases[] = {{0, 6, 12.011f}, {1, 1, 1.00797f}, {2, 7, 14.00674f}, {3, 8, 15.9994f}, {6, 20, 40.078f},
                 {7, 26, 55.845f}, {17, 35, 79.904f}, {18, 17, 35.4527f}, {26, 53, 126.904f}, {27, 9, 18.998f}};
    for (const auto& c : cases) {
        EXPECT_EQ(row(c.row)->number, c.number) << "row " << c.row;
        EXPECT_EQ(row(c.row)->weight, c.weight) << "row " << c.row;
    }
}

TEST(ElementTable, DeuteriumRepeatsHydrogenButForNameSymbolTextAndWeight)
{
    const Element* h = row(1);
    const Element* d = row(28);
    // Row 28 must match hydrogen's row 1 in group, period, number, atomic, covalent, van der Waals
    // and electronegativity columns. It differs only in name, symbol, text and weight.
    EXPECT_STREQ(d->name, "Deuterium");
    EXPECT_EQ(d->symbol, D);
    EXPECT_STREQ(d->sym, "D ");
    EXPECT_EQ(d->weight, 2.0141f);
    EXPECT_EQ(d->group, h->group);
    EXPECT_EQ(d->period, h->period);
    EXPECT_EQ(d->number, h->number);
    EXPECT_EQ(d->atomic, h->atomic);
    EXPECT_EQ(d->cov, h->cov);
    EXPECT_EQ(d->vdw, h->vdw);
    EXPECT_EQ(d->en, h->en);
}

TEST(ElementTable, ConstructorsCopyAndTruncateTheTexts)
{
    const Element made("Unobtainium-with-a-very-long-name", FE, "FEX", 8, 4, 26, 55.8f, 1.2f, 1.1f, 0.6f, 1.8f);
    // The name is longer than Tname, so the constructor keeps sizeof(Tname) - 1 characters and the
    // terminator. The three-letter "FEX" is cut to the two-character symbol text.
    EXPECT_EQ(std::strlen(made.name), sizeof(Tname) - 1);
    EXPECT_STREQ(made.sym, "FE");
    EXPECT_EQ(made.period, 4);
    // The pointer constructor copies every column of the element it is given.
    const Element copy(&made);
    EXPECT_STREQ(copy.name, made.name);
    EXPECT_EQ(copy.symbol, FE);
    EXPECT_EQ(copy.en, 1.8f);
    const Element blank;
    EXPECT_STREQ(blank.name, "");
    EXPECT_EQ(blank.number, 0.0f);
}

TEST(AtomTypes, NoActiveTableBeforeTheTemplatesAreBuilt)
{
    // Before init_aminoacids runs, no atom-type table is active and the template array is still
    // zero-filled. So ALA has no atom records and an empty name.
    EXPECT_EQ(atom_types, nullptr);
    EXPECT_EQ(num_atom_type, 0);
    EXPECT_FALSE(aminoacids_is_init);
    EXPECT_EQ(AA[ALA].atom, nullptr);
    EXPECT_STREQ(AA[ALA].aa_name3, "");
}

TEST(AtomTypes, RowCountsAndTheNamesTheTemplatesUse)
{
    // Row counts come from the array sizes: 54 for Rosseta and ICM, 31 for EEF1, 45 for Sybil.
    EXPECT_EQ(sizeof atom_types_Rosseta / sizeof(Atom_type), 54u);
    EXPECT_EQ(sizeof atom_types_ICM / sizeof(Atom_type), 54u);
    EXPECT_EQ(sizeof atom_types_EEF1 / sizeof(Atom_type), 31u);
    EXPECT_EQ(sizeof atom_types_Sybil / sizeof(Atom_type), 45u);
    const char* used[25] = {"CNH2", "COO ", "CH1 ", "CH2 ", "CH3 ", "aroC", "Ntrp", "Nhis", "NH2O", "Nlys", "Narg", "Npro", "OH  ",
                            "ONH2", "OOC ", "S   ", "Nbb ", "CAbb", "CObb", "OCbb", "Phos", "Hpol", "Hapo", "Haro", "HNbb"};
    // Type codes are 1-based, so code c names row c - 1. The first 25 names are the same in
    // Rosseta and ICM.
    for (int code = 1; code <= 25; ++code) {
        EXPECT_STREQ(atom_types_Rosseta[code - 1].name, used[code - 1]) << "code " << code;
        EXPECT_STREQ(atom_types_ICM[code - 1].name, used[code - 1]) << "code " << code;
    }
    const struct {
        int row;
        const char* name;
    } eef1[] = {{0, "H"}, {1, "HC"}, {4, "C"}, {5, "CH1E"}, {12, "NH1"}, {16, "O"}, {17, "OC"}, {21, "SH1E"}, {24, "CR"}, {30, "CAL"}};
    for (const auto& e : eef1)
        EXPECT_STREQ(atom_types_EEF1[e.row].name, e.name);
    EXPECT_STREQ(atom_types_Sybil[11].name, "Phos");
    EXPECT_STREQ(atom_types_Sybil[13].name, "Hapo");
    EXPECT_STREQ(atom_types_Sybil[21].name, "Zn2p");
}

TEST(AtomTypes, ElementRowsKeepTheirQuirks)
{
    EXPECT_EQ(atom_types_Rosseta[19].at, 0);    // "OCbb" counted as carbon
    EXPECT_EQ(atom_types_Rosseta[15].at, 5);    // sulphur
    EXPECT_EQ(atom_types_ICM[15].at, 4);        // ICM "S   " points at the phosphorus row
    EXPECT_EQ(atom_types_Rosseta[26].at, NO_ELEMENT);
    EXPECT_EQ(atom_types_Rosseta[29].at, NO_ELEMENT);
    // Rosseta gives rows 26 and 29 no element. ICM gives them the rows whose texts are "F " and "I
    // ".
    EXPECT_EQ(atom_types_ICM[26].at, 27);
    EXPECT_EQ(atom_types_ICM[29].at, 26);
    EXPECT_EQ(atom_types_Rosseta[20].at, 4);    // "Phos"
}

TEST(AtomTypes, RossetaRowValues)
{
    const Atom_type& nbb = atom_types_Rosseta[16];
    EXPECT_STREQ(nbb.name, "Nbb ");
    EXPECT_EQ(nbb.at, 2);
    EXPECT_EQ(nbb.hyb, SP2_HYBRID);
    EXPECT_EQ(nbb.polar, POLAR);
    EXPECT_EQ(nbb.chrge, -0.47f);
    EXPECT_EQ(nbb.vdws, 1.8725f);
    EXPECT_FALSE(nbb.acp);
    EXPECT_TRUE(nbb.dor);
    EXPECT_EQ(nbb.Avol, -0.0391f);
    const Atom_type& oh = atom_types_Rosseta[12];
    EXPECT_TRUE(oh.acp && oh.dor);
    EXPECT_EQ(oh.vdwd, 0.1591f);
    const Atom_type& k = atom_types_Rosseta[36];
    EXPECT_STREQ(k.name, "K1p ");
    EXPECT_EQ(k.at, 14);
    EXPECT_EQ(k.vdw, 1.7638f);
    EXPECT_EQ(k.Asolpar, 0.0f);
}

TEST(AtomTypes, VirtualRowsAreEmpty)
{
    const char* names[17] = {"VOOC", "VCOO", "VOCN", "VNOC", "VCON", "VSOG", "VSCB", "VCSG", "VCCB",
                             "VRNH", "VRNE", "VKNZ", "VKCE", "VHND", "VHNE", "VHCB", "VHPO"};
    // Rows 37 to 53 carry no element and no values. The numeric columns are checked through their
    // sums.
    for (int r = 37; r < 54; ++r) {
        const Atom_type& t = atom_types_Rosseta[r];
        EXPECT_STREQ(t.name, names[r - 37]);
        EXPECT_EQ(t.at, NO_ELEMENT);
        EXPECT_EQ(t.hyb + t.polar, 0);
        EXPECT_EQ(t.chrge + t.vdw + t.vdws + t.vdwd + t.Avol + t.Asolpar, 0.0f);
        EXPECT_FALSE(t.acp || t.dor);
    }
}

// Compares every column of two rows by exact equality. compare_at and compare_vdw let the caller
// skip the element row and the vdw radius.
bool same_row(const Atom_type& a, const Atom_type& b, bool compare_at, bool compare_vdw)
{
    return (!compare_at || a.at == b.at) && std::string(a.name) == b.name && a.hyb == b.hyb && a.polar == b.polar &&
           a.chrge == b.chrge && (!compare_vdw || a.vdw == b.vdw) && a.vdws == b.vdws && a.vdwd == b.vdwd &&
           a.acp == b.acp && a.dor == b.dor && a.Avol == b.Avol && a.Asolpar == b.Asolpar;
}

TEST(AtomTypes, IcmDiffersFromRossetaOnlyInRadiiAndThreeElementRows)
{
    const float vdw[20] = {1.81f, 1.76f, 2.01f, 1.92f, 1.92f, 1.74f, 1.66f, 1.65f, 1.62f, 1.67f,
                           1.67f, 1.67f, 1.54f, 1.52f, 1.49f, 1.94f, 1.7f, 1.9f, 1.75f, 1.49f};
    for (int r = 0; r < 54; ++r) {
        // Rows 15, 26 and 29 point at different element rows. vdw is compared only from row 20 on,
        // because rows 0 to 19 hold ICM's own radii, which are checked against the list.
        const bool element_differs = r == 15 || r == 26 || r == 29;
        EXPECT_TRUE(same_row(atom_types_ICM[r], atom_types_Rosseta[r], !element_differs, r >= 20)) << "row " << r;
        if (r < 20) {
            EXPECT_EQ(atom_types_ICM[r].vdw, vdw[r]) << "row " << r;
        }
    }
}

TEST(AtomTypes, SybilTailRepeatsRossetaWithElementsForFluorineAndIodine)
{
    for (int r = 12; r < 45; ++r) {
        const bool element_differs = r == 17 || r == 20;
        // Sybil row r is compared with Rosseta row r + 9, so Sybil rows 12 to 44 cover Rosseta
        // rows 21 to 53. For example, Sybil row 17 pairs with Rosseta row 26.
        EXPECT_TRUE(same_row(atom_types_Sybil[r], atom_types_Rosseta[r + 9], !element_differs, true)) << "row " << r;
    }
    EXPECT_EQ(atom_types_Sybil[17].at, 27);
    EXPECT_EQ(atom_types_Sybil[20].at, 26);
    EXPECT_STREQ(atom_types_Sybil[0].name, "C2  ");
    EXPECT_EQ(atom_types_Sybil[4].Avol, -0.12604f);
    EXPECT_EQ(atom_types_Sybil[10].at, 5);
}

TEST(AtomTypes, Eef1SharesItsChargeColumnsWithRossetaAndHasOneRadius)
{
    // The 31 EEF1 rows match the first 31 Rosseta rows in hybrid, polarity, charge, acceptor and
    // donor columns. Each EEF1 row also has vdws equal to vdw, and Avol and Asolpar sum to zero.
    for (int r = 0; r < 31; ++r) {
        const Atom_type& e = atom_types_EEF1[r];
        const Atom_type& ros = atom_types_Rosseta[r];
        EXPECT_EQ(e.hyb, ros.hyb) << "row " << r;
        EXPECT_EQ(e.polar, ros.polar) << "row " << r;
        EXPECT_EQ(e.chrge, ros.chrge) << "row " << r;
        EXPECT_EQ(e.acp, ros.acp) << "row " << r;
        EXPECT_EQ(e.dor, ros.dor) << "row " << r;
        EXPECT_EQ(e.vdws, e.vdw) << "row " << r;
        EXPECT_EQ(e.Avol + e.Asolpar, 0.0f) << "row " << r;
    }
    EXPECT_EQ(atom_types_EEF1[17].vdwd, 0.6469f);
    EXPECT_EQ(atom_types_EEF1[27].vdw, 0.2245f);
}

TEST(Conventions, IntToConvention)
{
    const struct {
        int in;
        Convention out;
        bool message;
    } cases[] = {{0, Rosseta, false}, {1, ICM, false}, {2, EEF1, false}, {3, Sybil, false}, {4, Rosseta, true}, {-1, Rosseta, true}};
    // Capturing stdout per case keeps each case's message apart. Values 0 to 3 map to the
    // conventions in order; anything else returns Rosseta and prints one line.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(int2cff(c.in), c.out) << c.in;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message ? "Invalid convention set to CHARMM\n" : "") << c.in;
    }
}

TEST(Conventions, IntToNamingConvention)
{
    const struct {
        int in;
        ConventionNames out;
        bool message;
    } cases[] = {{0, iupac, false}, {1, pdb, false}, {2, sybil, false}, {3, pdb, true}, {-7, pdb, true}};
    // Values 0 to 2 map to iupac, pdb and sybil. Any other value returns pdb and prints one line.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(int2cName(c.in), c.out) << c.in;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message ? "Invalid H name convention set to PDB 3.0\n" : "") << c.in;
    }
}

TEST(PairTables, VanDerWaalsTablesStayEmptyWithoutAnActiveTable)
{
    // With no active table and a zero type count, neither builder writes anything. The scan covers
    // 54 rows, the size of the largest type table.
    init_vdw_c(1.4f, 3.0f, 1.0f, 1.0f, 1.0f);
    init_vdw_h();
    for (int i = 0; i < 54; ++i) {
        for (int j = 0; j < PAIR_BINS; ++j) {
            ASSERT_EQ(VDW_C[i][j], 0.0f);
            ASSERT_EQ(VDW_H[i][j], 0.0f);
        }
    }
}

TEST(PairTables, ElectrostaticTableNeedsNoTemplates)
{
    // ELE depends on no template. Bins 0 to 5 all hold 199.2, and from bin 6 on each bin is
    // strictly below the one before it. Bin 10 is checked as 498 / 5.5.
    init_ele();
    for (int j = 0; j <= 5; ++j)
        EXPECT_EQ(ELE[j], 199.2f) << j;
    EXPECT_NEAR(ELE[10], 498.0 / 5.5, 1e-4);
    EXPECT_NEAR(ELE[299], 0.13920, 1e-5);
    for (int j = 6; j < PAIR_BINS; ++j)
        EXPECT_LT(ELE[j], ELE[j - 1]) << j;
}

} // namespace
