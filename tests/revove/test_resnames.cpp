// Residue-name look-ups and the renaming passes, starting from the names the
// builders give.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ResIni.h"
#include "resini_test_util.h"

using namespace resini_test;

namespace {

// Each test starts from freshly built templates, because the renaming passes and conventions
// rewrite the shared AA table in place and would otherwise carry over from one test to the next.
class Names : public testing::Test {
protected:
    void SetUp() override { build_all(Rosseta); }
};

// A name resolves only on an exact three-character match, leading blanks included (" DG" gives
// DGUA, "  U" gives URA). Lower case, empty, four-character, trailing-blank and two-character
// names all fall back to GLY with a warning, and a null name also gives GLY and writes something
// to standard error.
TEST_F(Names, ResidueNumberFromName)
{
    const struct {
        const char* name;
        int expected;
        bool warns;
    } cases[] = {{"ALA", ALA, false}, {"MSE", MSE, false}, {"NtE", NtE, false}, {" DG", DGUA, false}, {"  U", URA, false},
                 {"HIE", HIE, false}, {"GLY", GLY, false}, {"URA", GLY, true},  {"ala", GLY, true},  {"", GLY, true},
                 {"DGUA", GLY, true}, {"ALA ", GLY, true}, {"DG", GLY, true}};
    for (const auto& c : cases) {
        // Standard error is captured per case, so each warning is tied to its own name and the
        // recognised names must print nothing at all.
        testing::internal::CaptureStderr();
        EXPECT_EQ(resnum_from_resname(c.name), c.expected) << "'" << c.name << "'";
        const std::string warning = std::string("  Warning \"") + c.name + "\" residue not identified set to GLY\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warns ? warning : "") << "'" << c.name << "'";
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(resnum_from_resname(nullptr), GLY);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

TEST_F(Names, NameFromResidueNumber)
{
    // The names are indexed by template number; the deoxy nucleotides carry four letters and every
    // other name three.
    const char* names[NUM_TEMPLATES] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                                        "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR",
                                        "ASH", "CYX", "CYM", "GLH", "HIP", "HID", "HIE", "LYN", "TYM", "MSE",
                                        "NtE", "CtE", "DGUA", "DADE", "DCYT", "DTHY", "GUA", "ADE", "CYT", "URA"};
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        // The buffer is pre-filled with 'x' so the check below can prove that only the name and
        // its terminator were written: for "ALA" the buffer becomes "ALA\0xxx", and buffer + 4
        // still reads "xxx".
        char buffer[8] = "xxxxxxx";
        resname_from_resnum(k, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, names[k]) << k;
        EXPECT_STREQ(buffer + std::strlen(names[k]) + 1, std::string("xxxxxxx").substr(std::strlen(names[k]) + 1).c_str());
    }
}

// The size must hold the name plus its terminator: "DGUA" needs 5, so with 4 nothing is written,
// and "ALA" fits in 4 but not 3. The numbers -1 and 40 also leave the "####" buffer untouched.
TEST_F(Names, NameFromResidueNumberNeverOverrunsOrWritesForOtherValues)
{
    const struct {
        int num;
        std::size_t size;
        const char* expected;
    } cases[] = {{DGUA, 4, "####"}, {DGUA, 5, "DGUA"}, {ALA, 4, "ALA"}, {ALA, 3, "####"}, {-1, 5, "####"}, {40, 5, "####"}};
    for (const auto& c : cases) {
        char buffer[5] = "####";
        resname_from_resnum(c.num, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.num << " into " << c.size;
    }
}

TEST_F(Names, PqrPassWritesNumberAfterNames)
{
    aa_iupac2pqr();
    // Each case is template, record index and expected name; mismatches returns a description of
    // every case that disagrees, so an empty vector means all matched.
    const std::vector<NameCase> cases = {{ALA, 7, " HB1"}, {ALA, 11, " H2 "}, {ILE, 11, "HG21"}, {LEU, 18, "HD23"}, {ARG, 12, "HH11"},
                 {GLY, 6, " HA3"}, {ASN, 10, "HD22"}, {PRO, 16, " H  "}, {PRO, 15, " H2 "}, {ASH, 12, " HD2"},
                 {GLH, 11, " HB2"}, {GLH, 14, " HG3"}, {GLH, 15, " HE2"}, {TYM, 21, " H2 "}, {TYM, 22, " H3 "},
                 {THR, 8, "1HG "}, {HIS, 11, " HE2"}};
    EXPECT_EQ(mismatches(cases), std::vector<std::string>());
    for (int k : {HIS, HIP}) {
        // Index natoms holds " OXT" (checked at 189), so the two records after it are the terminal
        // hydrogens.
        const int extra = AA[k].natoms;
        EXPECT_EQ(name_of(k, extra + 1), " H2 ") << k;
        EXPECT_EQ(name_of(k, extra + 2), " H3 ") << k;
    }
}

// After the PQR pass the number follows the letters in every record it
// handles; THR's hydroxyl hydrogen is the one record it leaves with the number in front.
TEST_F(Names, PqrPassLeavesNoLeadingNumberButThreonineHydroxyl)
{
    aa_iupac2pqr();
    // The loop runs over the templates before MSE, which are the ones the passes act on.
    for (int k = 0; k < MSE; ++k) {
        std::set<std::string> seen;
        for (int i = 0; i < records(k); ++i) {
            const std::string name = name_of(k, i);
            // Names must be unique within a template, except that PRO may carry " H  " twice after
            // this pass (record 16 becomes " H  ").
            EXPECT_TRUE(seen.insert(name).second || (k == PRO && name == " H  ")) << k << ":" << i << " " << name;
            const bool leading_number = name[0] >= '0' && name[0] <= '9';
            EXPECT_EQ(leading_number, k == THR && i == 8) << k << ":" << i << " " << name;
        }
    }
}

// The PDB pass numbers a pair of hydrogens from 1: a builder name "2HX"/"3HX"
// without a "1HX" beside it becomes "1HX"/"2HX"; nothing else changes.
TEST_F(Names, PdbPassRenumbersEveryPairFromOne)
{
    // The expected names are derived from the builder names rather than listed. A "2X"/"3X" with
    // no "1X" beside it drops one, so GLY's "2HA "/"3HA " become "1HA "/"2HA ".
    const auto built = all_names();
    aa_iupac2pdb();
    for (int k = 0; k < MSE; ++k) {
        const std::set<std::string> names(built[k].begin(), built[k].end());
        for (int i = 0; i < records(k); ++i) {
            std::string expected = built[k][i];
            const std::string rest = expected.substr(1);
            if ((expected[0] == '2' || expected[0] == '3') && names.count("1" + rest) == 0)
                expected[0] = static_cast<char>(expected[0] - 1);
            EXPECT_EQ(name_of(k, i), expected) << k << ":" << i;
        }
    }
}

// Running all three passes in a row still leaves MSE, the terminal templates and the nucleotides
// exactly as built.
TEST_F(Names, PassesLeaveMseTerminalsAndNucleotidesAlone)
{
    const auto before = all_names();
    aa_iupac2pqr();
    aa_iupac2pdb();
    aa_pdb2iupac();
    const auto after = all_names();
    for (int k = MSE; k < NUM_TEMPLATES; ++k)
        EXPECT_EQ(after[k], before[k]) << k;
}

TEST_F(Names, EveryPassTwiceEqualsOnce)
{
    // All nine ordered pairs are tried, so each pass is also checked for idempotence on top of
    // every other pass's output.
    void (*const passes[])() = {aa_iupac2pqr, aa_iupac2pdb, aa_pdb2iupac};
    for (auto first : passes) {
        for (auto pass : passes) {
            build_all(Rosseta);
            first();
            pass();
            const auto once = all_names();
            pass();
            EXPECT_EQ(all_names(), once);
        }
    }
    for (ConventionNames naming : {iupac, pdb, sybil}) {
        build_all(Rosseta);
        change_H_names(naming);
        const auto once = all_names();
        change_H_names(naming);
        EXPECT_EQ(all_names(), once) << naming;
    }
}

TEST_F(Names, PdbPassAndItsReturnRestoreTheBuilderNames)
{
    const auto built = all_names();
    aa_iupac2pdb();
    const auto pdb_names = all_names();
    EXPECT_NE(pdb_names, built);
    EXPECT_EQ(mismatches({{GLY, 5, "1HA "}, {PRO, 7, "1HD "}, {ALA, 12, "2H  "}}), std::vector<std::string>());
    aa_pdb2iupac();
    EXPECT_EQ(all_names(), built);
    // Also from the PQR names: the return pass rewrites every record the PDB pass touches.
    aa_iupac2pqr();
    aa_iupac2pdb();
    aa_pdb2iupac();
    const auto round = all_names();
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        for (std::size_t i = 0; i < round[k].size(); ++i) {
            // After a PQR start, only the records the PDB pass changed from the builder names are
            // compared, since the return pass is not expected to undo the PQR renames elsewhere.
            if (pdb_names[k][i] != built[k][i]) {
                EXPECT_EQ(round[k][i], built[k][i]) << k << ":" << i;
            }
        }
    }
}

TEST_F(Names, PassesOnlyRenameHydrogensAndExtraRecords)
{
    // The LYS charges are recorded once from the SetUp build and must survive every pass
    // unchanged.
    std::vector<float> charges;
    for (int i = 0; i < records(LYS); ++i)
        charges.push_back(AA[LYS].atom[i].charge);
    for (auto pass : {aa_iupac2pqr, aa_iupac2pdb, aa_pdb2iupac}) {
        build_all(Rosseta);
        const auto before = all_names();
        pass();
        const auto after = all_names();
        // Heavy atoms come first (indices below nheavyatoms), and the OXT slot sits at natoms.
        for (int k = 0; k < NtE; ++k) {
            for (int i = 0; i < AA[k].nheavyatoms; ++i)
                EXPECT_EQ(after[k][i], before[k][i]) << k << ":" << i;
            EXPECT_EQ(after[k][AA[k].natoms], " OXT") << k;
        }
        for (int i = 0; i < records(LYS); ++i)
            EXPECT_EQ(AA[LYS].atom[i].charge, charges[i]) << i;
    }
}

// The naming conventions and the passes are separate tables: " HB2" means the
// second B hydrogen in the conventions, the first remaining one in the PQR pass.
TEST_F(Names, NamingConventionsAreNotThePasses)
{
    change_H_names(iupac);
    EXPECT_EQ(name_of(GLH, 14), " HG1");
    EXPECT_EQ(name_of(PRO, 16), " H3 ");
    // The templates are rebuilt so the PQR pass starts from builder names and not from the IUPAC
    // ones.
    build_all(Rosseta);
    aa_iupac2pqr();
    EXPECT_EQ(name_of(GLH, 14), " HG3");
    EXPECT_EQ(name_of(PRO, 16), " H  ");
}

// The hydrogen naming conventions derived from the builder names by their
// construction rules; the exceptions are the entries that depart from them.
struct Derivation {
    // "built" gives the lookup for a "1" sibling, and i is advanced by the test's loop. Records
    // past natoms are the terminal extras, which in_pair never renumbers.
    std::set<std::string> built;
    int k, i, natoms;
};

bool in_pair(const Derivation& d, const std::string& b)
{
    // Only the unpaired "2"/"3" members before OXT qualify, so GLY's terminal "2H  "/"3H  " keep
    // their numbers under the PDB convention.
    return (b[0] == '2' || b[0] == '3') && d.built.count("1" + b.substr(1)) == 0 && d.i < d.natoms;
}

std::string number_after(const std::string& b, char digit)
{
    // The leading digit is moved behind the trimmed letters, and a blank is prefixed only when
    // fewer than three letters remain. For example, "1HG2" with '1' gives "HG21", and "3HB " with
    // '3' gives " HB3".
    std::string letters = b.substr(1);
    letters.erase(letters.find_last_not_of(' ') + 1);
    const std::string out = letters.size() >= 3 ? letters + digit : " " + letters + digit;
    return out + std::string(4 - out.size(), ' ');
}

std::string iupac_name(const Derivation& d, const std::string& b)
{
    // GLH's "3HG " is the one IUPAC exception, giving " HG1" where the general rule would give "
    // HG3".
    if (d.k == GLH && b == "3HG ")
        return " HG1";
    return b[0] >= '0' && b[0] <= '9' ? number_after(b, b[0]) : b;
}

std::string sybil_name(const Derivation& d, const std::string& b)
{
    // The HB hydrogens of the histidines and GLH keep IUPAC " HB2"/" HB3", as HIP's expected names
    // at 294 show.
    const bool keeps_hb = (d.k == HIS || d.k == HIP || d.k == HID || d.k == HIE || d.k == GLH) && b.substr(1, 2) == "HB";
    // The third member of an unpaired pair becomes the first, so GLY's "3HA " becomes " HA1".
    if (in_pair(d, b) && b[0] == '3' && !keeps_hb)
        return number_after(b, '1');
    return iupac_name(d, b);
}

// The special cases come first, and their order matters: THR's non-terminal records follow IUPAC
// before the generic pair shift is reached.
std::string pdb_name(const Derivation& d, const std::string& b)
{
    if (d.k == LEU && b.substr(1, 2) == "HB")
        return number_after(b, b[0]);
    if (d.k == SER && b.substr(1, 2) == "HB")
        return b[0] == '3' ? "1HB " : b;
    if (d.k == THR && d.i < d.natoms)
        return iupac_name(d, b);
    if (d.k == GLH && b == "2HE ")
        return b;
    if (d.k == ASH && b == "2HD ")
        return " HD2";
    // PHE's blank-led ring names move their final digit to the front, so " HD1" becomes "1HD ".
    if (d.k == PHE && b[0] == ' ' && (b.substr(1, 2) == "HD" || b.substr(1, 2) == "HE"))
        return std::string(1, b[3]) + b.substr(1, 2) + " ";
    if (in_pair(d, b))
        return std::string(1, static_cast<char>(b[0] - 1)) + b.substr(1);
    return b;
}

TEST_F(Names, ConventionsFollowTheirConstructionRules)
{
    const auto built = all_names();
    const struct {
        ConventionNames naming;
        std::string (*rule)(const Derivation&, const std::string&);
    } namings[] = {{iupac, iupac_name}, {pdb, pdb_name}, {sybil, sybil_name}};
    for (const auto& n : namings) {
        build_all(Rosseta);
        change_H_names(n.naming);
        for (int k = 0; k < NtE; ++k) {
            Derivation d{std::set<std::string>(built[k].begin(), built[k].end()), k, 0, AA[k].natoms};
            for (d.i = 0; d.i < records(k); ++d.i) {
                const std::string b = built[k][d.i];
                // Heavy atoms and OXT keep their builder names under every convention, and only
                // the remaining records follow the convention's rule.
                const std::string expected = d.i < AA[k].nheavyatoms || b == " OXT" ? b : n.rule(d, b);
                EXPECT_EQ(name_of(k, d.i), expected) << n.naming << " " << SUMMARY[k].name3 << ":" << d.i << " built " << b;
            }
        }
    }
}

TEST_F(Names, ConventionsRenameTheWholeRangeFromTheFirstHydrogen)
{
    const struct {
        ConventionNames naming;
        int k;
        std::vector<std::string> names;
    } cases[] = {
        {iupac, GLY, {" H  ", " HA2", " HA3", " OXT", " H2 ", " H3 "}},
        {pdb, GLY, {" H  ", "1HA ", "2HA ", " OXT", "2H  ", "3H  "}},
        {sybil, GLY, {" H  ", " HA2", " HA1", " OXT", " H2 ", " H3 "}},
        {pdb, THR, {" H  ", " HG1", " HA ", " HB ", "HG21", "HG22", "HG23", " OXT", "2H  ", "3H  "}},
        {sybil, HIP, {" H  ", " HE2", " HD1", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "}},
        {pdb, PRO, {"1HD ", "2HD ", "1HG ", "2HG ", "1HB ", "2HB ", " HA ", " OXT", "2H  ", "3H  "}},
        {iupac, TRP, {" H  ", " HE1", " HD1", " HZ2", " HH2", " HZ3", " HE3", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "}},
    };
    for (const auto& c : cases) {
        build_all(Rosseta);
        const auto before = all_names();
        change_H_names(c.naming);
        const int first = AA[c.k].nheavyatoms;
        // This guards the indexing below: c.names must cover every record from the first hydrogen
        // to the end, OXT and the terminal hydrogens included.
        ASSERT_EQ(records(c.k) - first, static_cast<int>(c.names.size())) << c.k;
        for (int i = 0; i < records(c.k); ++i) {
            const std::string expected = i < first ? before[c.k][i] : c.names[i - first];
            EXPECT_EQ(name_of(c.k, i), expected) << c.naming << " " << c.k << ":" << i;
        }
        // A convention touches only the templates before NtE.
        for (int k = NtE; k < NUM_TEMPLATES; ++k)
            EXPECT_EQ(all_names()[k], before[k]) << k;
    }
    build_all(Rosseta);
    const auto before = all_names();
    // A value outside the three conventions leaves every name as built.
    change_H_names(static_cast<ConventionNames>(3));
    EXPECT_EQ(all_names(), before);
}

} // namespace
