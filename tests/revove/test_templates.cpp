// Residue templates as the builders leave them, under every convention: the
// invariants that hold across all 40 templates and the values of chosen records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

// A Convention made by casting 7, matching none of the named conventions. The tests expect zero
// charges and Rosseta type codes for ALA under it, and Rosseta charges for the terminal templates.
const Convention OUTSIDE = static_cast<Convention>(7);

// True when j appears in atom i's own neighbour list of template k. The lists are read one way, so
// bonded(k, i, j) and bonded(k, j, i) can differ for the atoms one_way names.
bool bonded(int k, int i, int j)
{
    const t_aa_atom_p& a = AA[k].atom[i];
    // std::find stops at the pointer one past the last neighbour, so an atom with zero neighbours
    // gives false.
    return std::find(a.bonded_neighbor, a.bonded_neighbor + a.nbonded_neighbors, j) != a.bonded_neighbor + a.nbonded_neighbors;
}

// The terminal atoms of NtE and CtE name their partner, whose list does not name them.
bool one_way(int k, int i) { return (k == NtE && (i == 15 || i == 16)) || (k == CtE && i == 15); }

// Copies n ints starting at p. A null p gives an empty vector whatever n is, so an absent table
// compares equal to an empty expectation.
std::vector<int> list_of(const int* p, int n) { return p ? std::vector<int>(p, p + n) : std::vector<int>(); }

// Ascending indices of the atoms flagged in chi_required row chi (0-based), taken as the atoms
// that dihedral turns. Callers must check that chi_required is non-null; rows 0 to 3 are read.
std::vector<int> moving(int k, int chi)
{
    std::vector<int> out;
    for (int i = 0; i < AA[k].natoms; ++i) {
        if (AA[k].chi_required[chi][i])
            out.push_back(i);
    }
    return out;
}

// Inclusive range: range(5, 12) gives the eight values 5 to 12, and first > last gives an empty
// vector.
std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

// Hydrogens added by protonation: typed Hapo, listed as polar, no placement.
int protonation_h(int k)
{
    // Record index of the added proton in each of the four protonated variants. Every other
    // template gets -1, which no record index equals.
    switch (k) {
    case ASH: return 12;
    case GLH: return 15;
    case HID: return 11;
    case HIP: return 12;
    default: return -1;
    }
}

// Each test body runs once per Convention in the instantiation. SetUp rebuilds every template with
// that convention first, so AA always reflects the parameter.
class Templates : public testing::TestWithParam<Convention> {
protected:
    void SetUp() override { build_all(GetParam()); }
};

// Names, one-letter codes and atom counts come from SUMMARY. The kind flags follow the template
// order: protein up to CtE, DNA from DGUA to DTHY, RNA from GUA on.
TEST_P(Templates, IdentityAndCountsMatchTheSummary)
{
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const t_aa& aa = AA[k];
        EXPECT_STREQ(aa.aa_name3, SUMMARY[k].name3) << k;
        EXPECT_EQ(aa.aa_name1, SUMMARY[k].name1) << k;
        EXPECT_EQ(aa.natoms, SUMMARY[k].natoms) << k;
        EXPECT_EQ(aa.nheavyatoms, SUMMARY[k].nheavyatoms) << k;
        EXPECT_EQ(aa.is_protein, k <= CtE) << k;
        EXPECT_EQ(aa.is_DNA, k >= DGUA && k <= DTHY) << k;
        EXPECT_EQ(aa.is_RNA, k >= GUA) << k;
        EXPECT_EQ(aa.nelec, 0.0f) << k;   // only init_aminoacids counts electrons
    }
}

// Names are checked over every record that records(k) reports, not only the first natoms. Each
// must be exactly four characters and unique within its template.
TEST_P(Templates, EveryRecordHasAFourCharacterName)
{
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        std::set<std::string> seen;
        for (int i = 0; i < records(k); ++i) {
            const std::string name = name_of(k, i);
            EXPECT_EQ(name.size(), 4u) << k << ":" << i;
            // std::set::insert returns false in .second on a repeat, which flags a duplicated
            // name.
            EXPECT_TRUE(seen.insert(name).second) << k << ":" << i << " repeats " << name;
        }
    }
}

TEST_P(Templates, BondsAreSymmetricBoundedAndConnectEveryAtom)
{
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const t_aa& aa = AA[k];
        // Breadth is not needed here: a stack-driven walk from atom 0 marks every atom it reaches.
        std::vector<bool> reached(aa.natoms, false);
        std::vector<int> todo{0};
        reached[0] = true;
        for (int i = 0; i < aa.natoms; ++i) {
            const t_aa_atom_p& a = aa.atom[i];
            // Valence stays between one and four neighbours; an isolated atom would fail before
            // the walk.
            ASSERT_GE(a.nbonded_neighbors, 1) << k << ":" << i;
            ASSERT_LE(a.nbonded_neighbors, 4) << k << ":" << i;
            for (int b = 0; b < a.nbonded_neighbors; ++b) {
                const int j = a.bonded_neighbor[b];
                ASSERT_TRUE(j >= 0 && j < aa.natoms && j != i) << k << ":" << i;
                // Only the protein templates (through CtE) must keep each neighbour list strictly
                // ascending. Nucleotide lists are not checked for order.
                if (k <= CtE && b > 0) {
                    EXPECT_LT(a.bonded_neighbor[b - 1], j) << k << ":" << i << " not ascending";
                }
                // The partner must list i back, except for the one_way terminal atoms, which the
                // partner leaves out.
                EXPECT_EQ(bonded(k, j, i), !one_way(k, i)) << k << ":" << i << "-" << j;
            }
        }
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            for (int j = 0; j < aa.natoms; ++j) {
                // The edge is followed in either direction, so the one_way atoms are still reached
                // through their own lists.
                if (!reached[j] && (bonded(k, i, j) || bonded(k, j, i))) {
                    reached[j] = true;
                    todo.push_back(j);
                }
            }
        }
        // Every atom reached means the bond graph is one connected piece.
        EXPECT_EQ(std::count(reached.begin(), reached.end(), true), aa.natoms) << k;
    }
}

TEST_P(Templates, AtomsBeyondTheHeavyOnesAreHydrogensWithOneBondToAHeavyAtom)
{
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        for (int i = AA[k].nheavyatoms; i < AA[k].natoms; ++i) {
            const std::string name = name_of(k, i);
            // CtE's " OXT" at record 15 lies past nheavyatoms. It is the one non-hydrogen there,
            // so its name has no 'H'.
            const bool oxt_of_cte = k == CtE && i == 15;
            EXPECT_EQ(name.find('H') != std::string::npos, !oxt_of_cte) << k << ":" << i << " " << name;
            EXPECT_EQ(AA[k].atom[i].nbonded_neighbors, 1) << k << ":" << i;
            // The single partner lies below nheavyatoms, so no hydrogen binds another hydrogen or
            // OXT.
            EXPECT_LT(AA[k].atom[i].bonded_neighbor[0], AA[k].nheavyatoms) << k << ":" << i;
        }
    }
    // CtE counts " H  " among its first nheavyatoms records, and not " OXT".
    EXPECT_EQ(name_of(CtE, 9), " H  ");
    EXPECT_EQ(name_of(CtE, 15), " OXT");
}

TEST_P(Templates, ExtraRecordsAreTheSameInEveryAminoAcid)
{
    const Convention opt = GetParam();
    const char* names[3] = {" OXT", "2H  ", "3H  "};
    const int partner[3] = {2, 0, 0};
    // Only these three conventions give the extra records charges: -0.67 on OXT and 0.33 on each
    // extra hydrogen.
    const bool charged = opt == Rosseta || opt == ICM || opt == Sybil;
    const float charge[3] = {-0.67f, 0.33f, 0.33f};
    for (int k = 0; k < NtE; ++k) {
        const bool eef1_types = opt == EEF1 && AA[k].natoms_EEF1 > 0;
        // Type codes are picked in this order: Sybil; then EEF1 when the residue has an EEF1
        // branch (natoms_EEF1 > 0); then the rest. OXT gets 57, 17 or 20, and each extra hydrogen
        // gets 66, 1 or 22.
        const int types[3] = {opt == Sybil ? 57 : eef1_types ? 17 : 20, opt == Sybil ? 66 : eef1_types ? 1 : 22,
                              opt == Sybil ? 66 : eef1_types ? 1 : 22};
        for (int e = 0; e < 3; ++e) {
            // The three extra records sit right after the natoms records, at natoms, natoms+1 and
            // natoms+2.
            const t_aa_atom_p& a = AA[k].atom[AA[k].natoms + e];
            EXPECT_STREQ(a.atom_name, names[e]) << k;
            ASSERT_EQ(a.nbonded_neighbors, 1) << k;
            EXPECT_EQ(a.bonded_neighbor[0], partner[e]) << k;
            EXPECT_FALSE(a.hastemplate) << k;
            // A zero squared length means all three coordinates are zero, so these records have no
            // ideal position.
            EXPECT_EQ(a.icoor[0] * a.icoor[0] + a.icoor[1] * a.icoor[1] + a.icoor[2] * a.icoor[2], 0.0f) << k;
            EXPECT_EQ(a.numHydrogens_atm, 0) << k;
            EXPECT_EQ(a.fullatom_type, types[e]) << k << ":" << e;
            // PHE gives its extra records no ICM charge.
            const bool has_charge = charged && !(opt == ICM && k == PHE);
            EXPECT_EQ(a.charge, has_charge ? charge[e] : 0.0f) << k << ":" << e;
        }
    }
}

TEST_P(Templates, ConsecutiveChiAtomsAreBondedAndOnlyTheFarSideMoves)
{
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const t_aa& aa = AA[k];
        // chi_atoms is null exactly when the template has no dihedrals.
        EXPECT_EQ(aa.chi_atoms == nullptr, aa.nchi == 0) << k;
        for (int c = 0; c < aa.nchi; ++c) {
            // Each chi quadruple must be a bonded path a-b-c-d.
            for (int j = 0; j < 3; ++j)
                EXPECT_TRUE(bonded(k, aa.chi_atoms[c][j], aa.chi_atoms[c][j + 1])) << k << " chi" << c + 1;
        }
        // A template with dihedrals but no chi_required is allowed only for RNA.
        if (aa.chi_required == nullptr) {
            EXPECT_TRUE(aa.nchi == 0 || aa.is_RNA) << k;
            continue;
        }
        // All four chi_required rows are scanned, and rows at or past nchi must flag nothing.
        for (int c = 0; c < 4; ++c) {
            const std::vector<int> moves = moving(k, c);
            if (c >= aa.nchi) {
                EXPECT_TRUE(moves.empty()) << k << " chi" << c + 1;
                continue;
            }
            const entero4& q = aa.chi_atoms[c];
            const int a = q[0], b = q[1], cc = q[2], d = q[3];
            // The first three atoms of the dihedral stay fixed and the fourth moves, so rotation
            // is about the b-c bond on d's side.
            EXPECT_FALSE(aa.chi_required[c][a] || aa.chi_required[c][b] || aa.chi_required[c][cc]) << k;
            EXPECT_TRUE(aa.chi_required[c][d]) << k << " chi" << c + 1;
            // Records 0 to 3 (in ALA: N, CA, C, O) never move with any dihedral.
            for (int backbone : {0, 1, 2, 3})
                EXPECT_FALSE(aa.chi_required[c][backbone]) << k << " chi" << c + 1;
            if (c > 0) {   // each dihedral moves a part of what the one before moves
                const std::vector<int> outer = moving(k, c - 1);
                // std::includes needs sorted ranges, which moving() yields. Example: PRO chi2
                // moves 6 to 10, inside chi1's 5 to 12.
                EXPECT_TRUE(std::includes(outer.begin(), outer.end(), moves.begin(), moves.end())) << k << " chi" << c + 1;
            }
        }
    }
}

TEST_P(Templates, MovingAtomsOfChosenDihedrals)
{
    const struct {
        int k, chi;
        std::vector<int> moves;
    } cases[] = {
        {CYS, 0, {5, 8, 9, 10}},
        {LYS, 3, {8, 10, 11, 12, 20, 21}},
        {PRO, 0, range(5, 12)},
        {PRO, 1, range(6, 10)},
        {ASH, 1, {6, 7, 12}},
        {GLH, 2, {7, 8, 15}},
        {HIP, 1, {6, 7, 8, 9, 11, 12, 16, 17}},
        {TYR, 1, {6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17}},
        {NtE, 2, {7, 8}},
        {CtE, 0, {5, 6, 7, 8, 11, 12, 13, 14}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moving(c.k, c.chi), c.moves) << c.k << " chi" << c.chi + 1;
    // Together with the cases above, the added proton is flagged in the earlier dihedrals too.
    // GLH's record 15 turns with chi1 and chi2 as well as chi3.
    EXPECT_TRUE(AA[ASH].chi_required[0][12]);
    EXPECT_TRUE(AA[GLH].chi_required[0][15] && AA[GLH].chi_required[1][15]);
    EXPECT_TRUE(AA[HIP].chi_required[0][12]);
}

TEST_P(Templates, ChiDefinitions)
{
    const struct {
        int k;
        std::vector<std::vector<int>> quads;
        std::vector<int> types;
    } cases[] = {
        {CYS, {{0, 1, 4, 5}}, {2}},
        {ILE, {{0, 1, 4, 5}, {1, 4, 5, 7}}, {2, 2}},
        {MET, {{0, 1, 4, 5}, {1, 4, 5, 6}, {4, 5, 6, 7}}, {2, 2, 5}},
        {ARG, {{0, 1, 4, 5}, {1, 4, 5, 6}, {4, 5, 6, 7}, {5, 6, 7, 8}}, {2, 2, 2, 3}},
        {LYS, {{0, 1, 4, 5}, {1, 4, 5, 6}, {4, 5, 6, 7}, {5, 6, 7, 8}}, {2, 2, 2, 2}},
        {NtE, {{0, 1, 4, 5}, {1, 4, 5, 6}, {4, 5, 6, 7}}, {}},
        {GUA, {{11, 9, 10, 29}}, {}},
        {URA, {{11, 9, 10, 25}}, {}},
    };
    for (const auto& c : cases) {
        // ASSERT here so a wrong nchi stops the case before chi_atoms is indexed past its rows.
        ASSERT_EQ(AA[c.k].nchi, static_cast<int>(c.quads.size())) << c.k;
        for (std::size_t q = 0; q < c.quads.size(); ++q) {
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(AA[c.k].chi_atoms[q][j], c.quads[q][j]) << c.k;
        }
        // chi_types is read only up to the expected count. The next check pins a null pointer
        // exactly where no types are expected (NtE and the RNA cases).
        EXPECT_EQ(list_of(AA[c.k].chi_types, static_cast<int>(c.types.size())), c.types) << c.k;
        EXPECT_EQ(AA[c.k].chi_types == nullptr, c.types.empty()) << c.k;
    }
    EXPECT_EQ(AA[ALA].nchi + AA[GLY].nchi, 0);
    EXPECT_TRUE(AA[ALA].chi_atoms == nullptr && AA[ALA].chi_required == nullptr && AA[ALA].chi_types == nullptr);
    EXPECT_TRUE(AA[GLY].chi_atoms == nullptr && AA[GLY].chi_required == nullptr && AA[GLY].chi_types == nullptr);
    // CtE keeps chi_required but no chi_types.
    EXPECT_EQ(AA[CtE].chi_types, nullptr);
    EXPECT_NE(AA[CtE].chi_required, nullptr);
}

TEST_P(Templates, HydrogenListsCoverEachHydrogenOnce)
{
    for (int k = 0; k < NtE; ++k) {
        const t_aa& aa = AA[k];
        // The polar, aromatic and apolar lists are joined and sorted, then compared with
        // nheavyatoms to natoms-1. This proves each hydrogen lies in exactly one list.
        std::vector<int> all = list_of(aa.Hpos_polar_complete, aa.nH_polar_complete);
        for (const std::vector<int>& part : {list_of(aa.Hpos_aromatic_complete, aa.nH_aromatic_complete),
                                             list_of(aa.Hpos_apolar_complete, aa.nH_apolar_complete)})
            all.insert(all.end(), part.begin(), part.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, range(aa.nheavyatoms, aa.natoms - 1)) << k;
        EXPECT_EQ(aa.nH_hydrogen_connexions, aa.natoms - aa.nheavyatoms) << k;
        for (int n = 0; n < aa.nH_hydrogen_connexions; ++n) {
            // Row n of Hbase starts with hydrogen nheavyatoms+n, and its second entry must be a
            // heavy atom bonded to it.
            EXPECT_EQ(aa.Hbase[n][0], aa.nheavyatoms + n) << k;
            EXPECT_TRUE(bonded(k, aa.Hbase[n][0], aa.Hbase[n][1])) << k;
        }
        if (aa.HNpos >= 0) {
            EXPECT_EQ(name_of(k, aa.HNpos), " H  ") << k;
        }
        // GLY's HA role is played by "3HA ".
        EXPECT_EQ(name_of(k, aa.HApos), k == GLY ? "3HA " : " HA ") << k;
        // Only PRO has no backbone amide hydrogen, marked by HNpos -1.
        EXPECT_EQ(aa.HNpos == -1, k == PRO) << k;
    }
}

TEST_P(Templates, HeavyAtomsListTheirHydrogens)
{
    for (int k = 0; k <= CtE; ++k) {
        const t_aa& aa = AA[k];
        int listed = 0;
        for (int i = 0; i < records(k); ++i) {
            const t_aa_atom_p& a = aa.atom[i];
            // Terminal templates, hydrogens and extra records must carry no hydrogen list at all:
            // zero count and a null pointer.
            if (k >= NtE || i >= aa.nheavyatoms) {
                EXPECT_TRUE(a.numHydrogens_atm == 0 && a.hydrogens_atm == nullptr) << k << ":" << i;
                continue;
            }
            std::vector<int> expected;
            // The expected list is the neighbours at or past nheavyatoms, in neighbour-list order.
            for (int b = 0; b < a.nbonded_neighbors; ++b) {
                if (a.bonded_neighbor[b] >= aa.nheavyatoms)
                    expected.push_back(a.bonded_neighbor[b]);
            }
            EXPECT_EQ(list_of(a.hydrogens_atm, a.numHydrogens_atm), expected) << k << ":" << i;
            listed += a.numHydrogens_atm;
        }
        // Below NtE the per-atom lists must add up to every hydrogen of the template.
        if (k < NtE) {
            EXPECT_EQ(listed, aa.natoms - aa.nheavyatoms) << k;
        }
    }
    EXPECT_EQ(list_of(AA[TRP].atom[0].hydrogens_atm, AA[TRP].atom[0].numHydrogens_atm), std::vector<int>{14});
    // ALA's CB (record 4) lists hydrogens 7, 8 and 9, matching ALA_TABLE's bonds.
    EXPECT_EQ(list_of(AA[ALA].atom[4].hydrogens_atm, AA[ALA].atom[4].numHydrogens_atm), (std::vector<int>{7, 8, 9}));
}

TEST_P(Templates, PlacementTemplatesStartAtTheBondedAtomAndItsNeighbour)
{
    for (int k = 0; k <= CtE; ++k) {
        const t_aa& aa = AA[k];
        for (int i = 0; i < records(k); ++i) {
            const t_aa_atom_p& a = aa.atom[i];
            // Hydrogens are the records from nheavyatoms up to natoms, except CtE's OXT. Extra
            // records past natoms are excluded.
            const bool hydrogen = i >= aa.nheavyatoms && i < aa.natoms && !(k == CtE && i == 15);
            // Hydrogens with a placement template are all of them except the backbone " H  ", the
            // added proton and NtE's records 15 and up.
            const bool placed = hydrogen && name_of(k, i) != " H  " && i != protonation_h(k) && !(k == NtE && i >= 15);
            EXPECT_EQ(a.hastemplate, placed) << k << ":" << i;
            if (!a.hastemplate)
                continue;
            // ta[0] is the atom the hydrogen hangs on, and ta[1] is bonded to it. ta[2] is a
            // third, distinct atom in range, so the three can define a frame.
            EXPECT_EQ(a.ta[0], a.bonded_neighbor[0]) << k << ":" << i;
            EXPECT_TRUE(bonded(k, a.ta[0], a.ta[1])) << k << ":" << i;
            EXPECT_TRUE(a.ta[2] >= 0 && a.ta[2] < aa.natoms && a.ta[2] != a.ta[0] && a.ta[2] != a.ta[1]) << k << ":" << i;
        }
    }
    // GLY's two alpha hydrogens take different third references, 2 and 3.
    EXPECT_EQ(AA[GLY].atom[5].ta[2], 2);
    EXPECT_EQ(AA[GLY].atom[6].ta[2], 3);
    EXPECT_FALSE(AA[VAL].atom[6].hastemplate);
    EXPECT_TRUE(AA[HIP].atom[17].hastemplate);
}

TEST_P(Templates, AcceptorsAreBondedToTheirBaseAndBeginWithTheBackboneOxygen)
{
    for (int k = 0; k < NtE; ++k) {
        const t_aa& aa = AA[k];
        ASSERT_GE(aa.nacceptors, 1) << k;
        // The first acceptor is always record 3 on base record 2; in ALA these are O and C.
        EXPECT_EQ(aa.aBase[0][0], 3) << k;
        EXPECT_EQ(aa.aBase[0][1], 2) << k;
        for (int n = 0; n < aa.nacceptors; ++n) {
            EXPECT_TRUE(bonded(k, aa.aBase[n][0], aa.aBase[n][1])) << k;
            // accpt_pos row n pairs the acceptor number n with the acceptor's record index.
            EXPECT_EQ(aa.accpt_pos[n][0], n) << k;
            EXPECT_EQ(aa.accpt_pos[n][1], aa.aBase[n][0]) << k;
        }
    }
    const struct {
        int k;
        std::vector<std::vector<int>> pairs;
    } cases[] = {{ASP, {{3, 2}, {6, 5}, {7, 5}}}, {SER, {{3, 2}, {5, 7}}}, {THR, {{3, 2}, {5, 8}}}, {TYR, {{3, 2}, {11, 13}}},
                 {TYM, {{3, 2}, {11, 10}}},       {ASH, {{3, 2}, {6, 5}, {7, 5}}}, {GLH, {{3, 2}, {7, 6}, {8, 6}}},
                 {HID, {{3, 2}, {6, 5}}},         {HIP, {{3, 2}, {6, 5}}}, {GLN, {{3, 2}, {7, 6}}}};
    for (const auto& c : cases) {
        ASSERT_EQ(AA[c.k].nacceptors, static_cast<int>(c.pairs.size())) << c.k;
        for (std::size_t n = 0; n < c.pairs.size(); ++n)
            EXPECT_EQ((std::vector<int>{AA[c.k].aBase[n][0], AA[c.k].aBase[n][1]}), c.pairs[n]) << c.k;
    }
    for (int k : {NtE, CtE}) {
        // Checked as one sum that must be zero. The null pointers below confirm the terminal
        // templates carry no acceptor, hydrogen-base or polar-list tables.
        EXPECT_EQ(AA[k].nacceptors + AA[k].HNpos + AA[k].HApos + AA[k].nH_hydrogen_connexions + AA[k].natoms_EEF1, 0) << k;
        EXPECT_TRUE(AA[k].aBase == nullptr && AA[k].Hbase == nullptr && AA[k].Hpos_polar_complete == nullptr) << k;
    }
}

TEST_P(Templates, TypeCodesFollowTheConvention)
{
    const Convention opt = GetParam();
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        const bool nucleotide = k >= DGUA;
        // The EEF1 code range applies to the terminal templates and to residues with an EEF1
        // branch. Other residues under EEF1 fall through to the Rosseta check.
        const bool eef1 = opt == EEF1 && (k == NtE || k == CtE || AA[k].natoms_EEF1 > 0);
        for (int i = 0; i < records(k); ++i) {
            const int code = AA[k].atom[i].fullatom_type;
            if (eef1) {
                EXPECT_TRUE(code >= -1 && code < 31) << k << ":" << i;
            } else if (opt == Sybil) {
                // Sybil codes run 1 to 45 for the terminal and nucleotide templates and 5 to 66
                // for the amino acids.
                const int low = k >= NtE ? 1 : 5;
                const int high = k >= NtE ? 45 : 66;
                EXPECT_TRUE(code >= low && code <= high) << k << ":" << i << " " << code;
            } else {   // Rosseta rows; "Phos" only in the nucleotides
                EXPECT_TRUE(code >= 1 && code <= 25 && (code != 21 || nucleotide)) << k << ":" << i << " " << code;
            }
        }
    }
}

TEST_P(Templates, HydrogenListsDoNotDependOnTheConvention)
{
    const Convention opt = GetParam();
    std::vector<std::vector<int>> lists;
    for (int k = 0; k < NtE; ++k) {
        // Lists are copied out by list_of before the rebuild, so they survive the tables being
        // rebuilt.
        lists.push_back(list_of(AA[k].Hpos_polar_complete, AA[k].nH_polar_complete));
        lists.push_back(list_of(AA[k].Hpos_apolar_complete, AA[k].nH_apolar_complete));
    }
    // Rebuild under Rosseta to compare against the same residues under the parameter's convention.
    build_all(Rosseta);
    for (int k = 0; k < NtE; ++k) {
        EXPECT_EQ(lists[2 * k], list_of(AA[k].Hpos_polar_complete, AA[k].nH_polar_complete)) << k;
        EXPECT_EQ(lists[2 * k + 1], list_of(AA[k].Hpos_apolar_complete, AA[k].nH_apolar_complete)) << k;
    }
    // Rebuilding under the parameter again leaves AA as SetUp built it.
    build_all(opt);
}

// OUTSIDE is included so the fallback branches are exercised alongside the four named conventions.
INSTANTIATE_TEST_SUITE_P(AllConventions, Templates, testing::Values(Rosseta, ICM, EEF1, Sybil, OUTSIDE));

// The ALA template as the tables give it, column by column.
struct AlaRecord {
    // One charge column per charged convention. Sybil and OUTSIDE have none; the test maps them to
    // the Rosseta column and to zero.
    const char* name;
    float q_rosseta, q_icm, q_eef1;
    int t_rosseta, t_eef1, t_sybil;
    std::vector<int> bonds;
    // Empty when the record has no placement template.
    std::vector<int> ta;
    float x, y, z;
};

// Ten ALA atoms (five heavy, five hydrogens) followed by the three extra records OXT, 2H and 3H,
// which have zero coordinates.
const AlaRecord ALA_TABLE[13] = {
    {" N  ", -0.47f, -0.356f, -0.35f, 17, 12, 40, {1, 5}, {}, 0, 1.534f, 3.334f},
    {" CA ", 0.07f, 0.064f, 0.1f, 18, 5, 5, {0, 2, 4, 6}, {}, 0, 2.836f, 3.99f},
    {" C  ", 0.51f, 0.45f, 0.55f, 19, 4, 10, {1, 3}, {}, 0, 2.688f, 5.506f},
    {" O  ", -0.51f, -0.384f, -0.55f, 20, 16, 56, {2}, {}, 0.002f, 1.566f, 6.013f},
    {" CB ", -0.27f, -0.09f, 0, 5, 7, 6, {1, 7, 8, 9}, {}, -1.196f, 3.659f, 3.534f},
    {" H  ", 0.31f, 0.176f, 0.25f, 25, 0, 66, {0}, {}, -0.047f, 0.707f, 3.912f},
    {" HA ", 0.09f, 0.02f, 0, 23, -1, 66, {1}, {1, 0, 2}, 0.912f, 3.366f, 3.715f},
    {"1HB ", 0.09f, 0.04f, 0, 23, -1, 66, {4}, {4, 1, 0}, -1.181f, 4.628f, 4.033f},
    {"2HB ", 0.09f, 0.04f, 0, 23, -1, 66, {4}, {4, 1, 0}, -1.147f, 3.806f, 2.455f},
    {"3HB ", 0.09f, 0.04f, 0, 23, -1, 66, {4}, {4, 1, 0}, -2.116f, 3.135f, 3.788f},
    {" OXT", -0.67f, -0.67f, 0, 20, 17, 57, {2}, {}, 0, 0, 0},
    {"2H  ", 0.33f, 0.33f, 0, 22, 1, 66, {0}, {}, 0, 0, 0},
    {"3H  ", 0.33f, 0.33f, 0, 22, 1, 66, {0}, {}, 0, 0, 0},
};

TEST(Alanine, EveryRecordUnderEveryConvention)
{
    for (Convention opt : {Rosseta, ICM, EEF1, Sybil, OUTSIDE}) {
        // Only ALA is rebuilt per convention here, not the whole table.
        init_ALA(opt);
        for (int i = 0; i < 13; ++i) {
            const AlaRecord& e = ALA_TABLE[i];
            const t_aa_atom_p& a = AA[ALA].atom[i];
            // Sybil reuses the Rosseta charges and OUTSIDE has none. Types fall back to the
            // Rosseta column for ICM and OUTSIDE.
            const float charge = opt == ICM ? e.q_icm : opt == EEF1 ? e.q_eef1 : opt == OUTSIDE ? 0 : e.q_rosseta;
            const int type = opt == EEF1 ? e.t_eef1 : opt == Sybil ? e.t_sybil : e.t_rosseta;
            EXPECT_STREQ(a.atom_name, e.name) << opt << ":" << i;
            EXPECT_EQ(a.charge, charge) << opt << ":" << i;
            EXPECT_EQ(a.fullatom_type, type) << opt << ":" << i;
            EXPECT_EQ(std::vector<int>(a.bonded_neighbor, a.bonded_neighbor + a.nbonded_neighbors), e.bonds) << i;
            EXPECT_EQ(a.hastemplate, !e.ta.empty()) << i;
            if (a.hastemplate) {
                EXPECT_EQ(std::vector<int>(a.ta, a.ta + 3), e.ta) << i;
            }
            EXPECT_EQ(a.icoor[0], e.x) << i;
            EXPECT_EQ(a.icoor[1], e.y) << i;
            EXPECT_EQ(a.icoor[2], e.z) << i;
        }
    }
    // Checked once after the loop, on the last build (OUTSIDE). The values must therefore hold
    // under that convention.
    const t_aa& ala = AA[ALA];
    EXPECT_EQ(ala.mass, 71.08f);
    EXPECT_EQ(ala.natoms_EEF1, 5);
    EXPECT_TRUE(ala.aa_is_nonpolar && !ala.aa_is_polar && !ala.aa_is_aromatic && !ala.aa_is_charged);
    EXPECT_EQ(ala.HNpos, 5);
    EXPECT_EQ(ala.HApos, 6);
    EXPECT_EQ(list_of(ala.Hpos_polar_complete, ala.nH_polar_complete), std::vector<int>{5});
    EXPECT_EQ(ala.nH_aromatic_complete, 0);
    EXPECT_EQ(ala.Hpos_aromatic_complete, nullptr);
    EXPECT_EQ(list_of(ala.Hpos_apolar_complete, ala.nH_apolar_complete), (std::vector<int>{6, 7, 8, 9}));
    // OXT must sit outside the first natoms records.
    for (int i = 0; i < ala.natoms; ++i)
        EXPECT_STRNE(ala.atom[i].atom_name, " OXT");
}

// Sums only the first natoms records, so the extra OXT and terminal hydrogens do not count.
double net_charge(int k)
{
    double sum = 0;
    for (int i = 0; i < AA[k].natoms; ++i)
        sum += AA[k].atom[i].charge;
    return sum;
}

TEST(NetCharge, StandardResiduesAreWholeAndVariantsAsTheirCharges)
{
    build_all(Rosseta);
    const struct {
        int k;
        double charge;
    } cases[] = {
        {ALA, 0}, {CYS, 0}, {ASP, -1}, {GLU, -1}, {PHE, 0}, {GLY, 0}, {HIS, 0}, {ILE, 0}, {LYS, 1}, {LEU, 0},
        {MET, 0}, {ASN, 0}, {PRO, 0}, {GLN, 0}, {ARG, 1}, {SER, 0}, {THR, 0}, {VAL, 0}, {TRP, 0}, {TYR, 0},
        // ASP/GLU with a proton, histidine on both rings, the disulfide form: whole charges.
        {ASH, 0}, {CYX, 0}, {HIP, 1}, {HID, 0}, {HIE, 0}, {MSE, 0},
        // Variants that drop a hydrogen without moving its charge keep the non-integer sums.
        {CYM, -0.16}, {GLH, -0.35}, {LYN, 1 - 0.33}, {TYM, -0.43},
        // Terminal forms of glutamate: NH3+ balances the side chain, the carboxylate adds one.
        {NtE, 0}, {CtE, -2},
    };
    // The tolerance absorbs float rounding in the sums of single-precision charges.
    for (const auto& c : cases)
        EXPECT_NEAR(net_charge(c.k), c.charge, 1e-4) << SUMMARY[c.k].name3;
}

// The polar-hydrogen model neutralises every side chain but the doubly
// protonated histidine; HIS keeps its " HE2" uncharged (HIE carries 0.3
// there), which leaves it at -0.3.
TEST(NetCharge, Eef1BranchesAreNeutral)
{
    build_all(EEF1);
    for (int k = 0; k <= CtE; ++k) {
        // Only templates with an EEF1 branch, plus the terminal ones, get EEF1 charges. The others
        // carry none.
        if (k == NtE || k == CtE || AA[k].natoms_EEF1 > 0) {
            const double expected = k == HIS ? -0.3 : k == HIP ? 1.0 : 0.0;
            EXPECT_NEAR(net_charge(k), expected, 1e-4) << SUMMARY[k].name3;
        }
    }
}

TEST(Variants, SiblingTemplatesDifferOnlyWhereStated)
{
    // EEF1 and OUTSIDE are left out: EEF1 gives MSE no branch of its own, so its records would
    // differ from MET's.
    for (Convention opt : {Rosseta, ICM, Sybil}) {
        build_all(opt);
        for (int i = 0; i < records(MET); ++i) {
            const t_aa_atom_p& a = AA[MET].atom[i];
            const t_aa_atom_p& b = AA[MSE].atom[i];
            EXPECT_STREQ(a.atom_name, b.atom_name) << i;
            EXPECT_EQ(a.charge, b.charge) << opt << ":" << i;
            EXPECT_EQ(a.fullatom_type, b.fullatom_type) << opt << ":" << i;
            EXPECT_EQ(list_of(a.bonded_neighbor, a.nbonded_neighbors), list_of(b.bonded_neighbor, b.nbonded_neighbors));
        }
        EXPECT_EQ(AA[MSE].natoms_EEF1, 0);
        EXPECT_EQ(AA[MET].natoms_EEF1, 8);
        for (int i = 0; i < records(CYX); ++i) {
            // CYX and CYM share every record but the charges on records 4 and 5. Under ICM those
            // charges are equal too.
            const bool charge_differs = i == 4 || i == 5;
            EXPECT_STREQ(AA[CYX].atom[i].atom_name, AA[CYM].atom[i].atom_name);
            EXPECT_EQ(AA[CYX].atom[i].fullatom_type, AA[CYM].atom[i].fullatom_type) << i;
            EXPECT_EQ(AA[CYX].atom[i].charge == AA[CYM].atom[i].charge, !charge_differs || opt == ICM) << opt << ":" << i;
        }
    }
}

TEST(Variants, ProtonationHydrogensAreAliphaticTypedYetPolar)
{
    build_all(Rosseta);
    const struct {
        int k, h, on;
        std::vector<int> polar;
    } cases[] = {{ASH, 12, 7, {8, 12}}, {GLH, 15, 8, {9, 15}}, {HID, 11, 6, {10, 11}}, {HIP, 12, 6, {10, 11, 12}}};
    for (const auto& c : cases) {
        const t_aa_atom_p& h = AA[c.k].atom[c.h];
        // The aliphatic-hydrogen code, the same as ALA's HA and HB under Rosseta.
        EXPECT_EQ(h.fullatom_type, 23) << c.k;
        EXPECT_FALSE(h.hastemplate) << c.k;
        EXPECT_EQ(h.icoor[0] * h.icoor[0] + h.icoor[1] * h.icoor[1] + h.icoor[2] * h.icoor[2], 0.0f) << c.k;
        EXPECT_EQ(h.bonded_neighbor[0], c.on) << c.k;
        EXPECT_EQ(list_of(AA[c.k].Hpos_polar_complete, AA[c.k].nH_polar_complete), c.polar) << c.k;
    }
    EXPECT_EQ(list_of(AA[HIP].Hpos_apolar_complete, AA[HIP].nH_apolar_complete), range(13, 17));
    // HIP's CB (record 4) binds hydrogens 14 and 15, and ring atom 6 binds the added proton 12.
    EXPECT_EQ(list_of(AA[HIP].atom[4].bonded_neighbor, 4), (std::vector<int>{1, 5, 14, 15}));
    EXPECT_EQ(list_of(AA[HIP].atom[6].bonded_neighbor, 3), (std::vector<int>{5, 8, 12}));
    // Rows 2 and 3 of Hbase pair the added proton with atom 6, and the next hydrogen with CA.
    EXPECT_EQ((std::vector<int>{AA[HIP].Hbase[2][0], AA[HIP].Hbase[2][1]}), (std::vector<int>{12, 6}));
    EXPECT_EQ((std::vector<int>{AA[HIP].Hbase[3][0], AA[HIP].Hbase[3][1]}), (std::vector<int>{13, 1}));
    // HIS types its ring hydrogens Hapo, so only PHE-like rings fill the aromatic list.
    EXPECT_EQ(AA[HIS].nH_aromatic_complete, 0);
    EXPECT_EQ(list_of(AA[PHE].Hpos_aromatic_complete, AA[PHE].nH_aromatic_complete), range(12, 16));
}

TEST(ConventionBranches, Eef1WithoutABranchKeepsRossetaTypesAndNoCharges)
{
    build_all(EEF1);
    for (int k : {ASH, CYX, CYM, GLH, LYN, TYM, MSE}) {
        EXPECT_EQ(AA[k].natoms_EEF1, 0) << k;
        // Record 0 keeps code 17, ALA's Rosseta N type, instead of an EEF1 code.
        EXPECT_EQ(AA[k].atom[0].fullatom_type, 17) << k;
        for (int i = 0; i < records(k); ++i)
            EXPECT_EQ(AA[k].atom[i].charge, 0.0f) << k << ":" << i;
    }
    EXPECT_EQ(AA[HIE].atom[11].charge, 0.3f);
    EXPECT_EQ(AA[HIS].atom[11].charge, 0.0f);
    // Hydrogens the polar-hydrogen model leaves out: no type, no charge.
    for (int i : {7, 8, 9, 10}) {
        // Code -1 marks these hydrogens as absent from the polar-hydrogen model.
        EXPECT_EQ(AA[CYS].atom[i].fullatom_type, -1) << i;
        EXPECT_EQ(AA[CYS].atom[i].charge, 0.0f) << i;
    }
    EXPECT_EQ(AA[LYS].atom[8].fullatom_type, 14);
    // The EEF1 charge on lysine's N-zeta, the same as on NtE's N.
    EXPECT_EQ(AA[LYS].atom[8].charge, -1.35f);
    EXPECT_EQ(AA[NtE].atom[0].charge, -1.35f);
    EXPECT_EQ(AA[CtE].atom[2].charge, 1.2f);
    EXPECT_EQ(AA[ARG].natoms_EEF1, 16);
}

TEST(ConventionBranches, TerminalTemplatesFallBackToRossetaCharges)
{
    for (Convention opt : {ICM, OUTSIDE}) {
        build_all(opt);
        // NtE and CtE keep Rosseta charges under ICM and OUTSIDE alike.
        EXPECT_EQ(AA[NtE].atom[0].charge, -0.3f) << opt;
        EXPECT_EQ(AA[NtE].atom[15].charge, 0.33f) << opt;
        EXPECT_EQ(AA[CtE].atom[2].charge, 0.34f) << opt;
        EXPECT_EQ(AA[CtE].atom[15].fullatom_type, 20) << opt;
    }
    build_all(ICM);
    // HIP's ICM extra records carry the usual OXT and terminal hydrogen charges, unlike PHE.
    EXPECT_EQ(AA[HIP].atom[18].charge, -0.67f);
    EXPECT_EQ(AA[HIP].atom[19].charge, 0.33f);
    EXPECT_EQ(AA[ARG].atom[8].charge, 0.58f);
    build_all(Sybil);
    // Sybil gives the carboxylate carbon of GLH (protonated) a different code than GLU's.
    EXPECT_EQ(AA[NtE].atom[9].fullatom_type, 11);
    EXPECT_EQ(AA[GLH].atom[6].fullatom_type, 11);
    EXPECT_EQ(AA[GLU].atom[6].fullatom_type, 15);
}

TEST(Nucleotides, ChosenRecords)
{
    build_all(Rosseta);
    const t_aa_atom_p& o2 = AA[GUA].atom[10];
    EXPECT_STREQ(o2.atom_name, " O2'");
    EXPECT_EQ(o2.charge, -0.66f);
    EXPECT_EQ(o2.fullatom_type, 13);
    EXPECT_EQ(list_of(AA[DADE].atom[15].bonded_neighbor, AA[DADE].atom[15].nbonded_neighbors), (std::vector<int>{14, 16, 18}));
    EXPECT_EQ(list_of(AA[ADE].atom[16].bonded_neighbor, AA[ADE].atom[16].nbonded_neighbors), (std::vector<int>{15, 17, 19}));
    EXPECT_EQ(list_of(AA[DGUA].atom[10].bonded_neighbor, 4), (std::vector<int>{6, 9, 21, 28}));   // C1' to N9
    EXPECT_EQ(list_of(AA[DCYT].atom[10].bonded_neighbor, 4), (std::vector<int>{6, 9, 11, 25}));   // C1' to N1
    // Placement references for a nucleotide's first record and for a thymine methyl hydrogen
    // through C7.
    EXPECT_EQ(list_of(AA[GUA].atom[0].ta, 3), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(list_of(AA[DTHY].atom[28].ta, 3), (std::vector<int>{18, 17, 15}));
    // Thymine's methyl group: a CH3 carbon and aliphatic hydrogens.
    EXPECT_STREQ(AA[DTHY].atom[18].atom_name, " C7 ");
    EXPECT_EQ(AA[DTHY].atom[18].fullatom_type, 5);
    for (int i : {28, 29, 30})
        EXPECT_EQ(AA[DTHY].atom[i].fullatom_type, 23) << i;
    // Exact values pin the DGUA coordinates that the ideal geometry tests are built from.
    EXPECT_EQ(AA[DGUA].atom[32].icoor[0], 20.174f);
    EXPECT_EQ(AA[DGUA].atom[0].icoor[2], -0.319f);
    for (int k = DGUA; k <= URA; ++k) {
        const t_aa& n = AA[k];
        // The nucleotides set all the polar, aromatic and charged flags but not nonpolar.
        EXPECT_TRUE(n.aa_is_polar && !n.aa_is_nonpolar && n.aa_is_aromatic && n.aa_is_charged) << k;
        // Mass, HNpos, HApos, natoms_EEF1, acceptors and polar hydrogens are checked as one sum
        // that must be zero.
        EXPECT_EQ(n.mass + n.HNpos + n.HApos + n.natoms_EEF1 + n.nacceptors + n.nH_polar_complete, 0) << k;
        EXPECT_TRUE(n.chi_required == nullptr && n.chi_types == nullptr && n.Hbase == nullptr) << k;
        for (int i = 0; i < n.natoms; ++i) {
            const std::string name = n.atom[i].atom_name;
            const bool hydrogen = i >= n.nheavyatoms;
            // Templates cover the phosphate atoms, O2' and every hydrogen. The other heavy atoms
            // have no placement template.
            const bool placed = name == " P  " || name == " OP1" || name == " OP2" || name == " O2'" || hydrogen;
            EXPECT_EQ(n.atom[i].hastemplate, placed) << k << ":" << i;
            EXPECT_EQ(n.atom[i].numHydrogens_atm, 0) << k << ":" << i;
        }
    }
}

TEST(Nucleotides, SybilCodes)
{
    // Only the nucleotide templates are rebuilt, under Sybil.
    nucleotids(Sybil);
    EXPECT_EQ(AA[DGUA].atom[0].fullatom_type, 12);
    for (int k = DGUA; k <= URA; ++k) {
        for (int i = 0; i < AA[k].natoms; ++i) {
            const std::string name = AA[k].atom[i].atom_name;
            const bool sugar_h = name == "1H5'" || name == "2H5'" || name == " H4'" || name == " H3'" || name == "1H2'" ||
                                 name == "2H2'" || name == " H1'";
            // Every sugar-ring hydrogen gets the same Sybil code, 14.
            if (sugar_h) {
                EXPECT_EQ(AA[k].atom[i].fullatom_type, 14) << k << ":" << i;
            }
            EXPECT_TRUE(AA[k].atom[i].fullatom_type >= 1 && AA[k].atom[i].fullatom_type <= 45) << k << ":" << i;
        }
    }
    // Thymine's C7 gets code 2 under Sybil, unlike the Rosseta code 5 checked above.
    EXPECT_EQ(AA[DTHY].atom[18].fullatom_type, 2);
    nucleotids(ICM);
    // Rebuilding under ICM changes the nucleotides' record-0 code, so the codes depend on the
    // convention.
    EXPECT_EQ(AA[DGUA].atom[0].fullatom_type, 21);
}

} // namespace
