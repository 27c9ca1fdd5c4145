// Structure file input: PDB/PQR columns, tree building, elements, mol2, SDF,
// and malformed input that must warn or fail cleanly.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "../file_limit_util.h"
#include "ResIni.h"
#include "mol_file_test_util.h"

using namespace molfile_test;

namespace {

class ReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_aminoacids(Rosseta, pdb); }
    TempDir dir;
};

TEST_F(ReadTest, MixedPdbBuildsTheExpectedTree)
{
    const std::string path = dir.path("mixed.pdb");
    write_file(path, mixed_pdb());
    std::string err;
    bool ok = false;
    auto m = read_structure(path, &err, &ok);
    EXPECT_TRUE(ok);

    ASSERT_EQ(m->getLimit(), 9);   // protein, 7 small molecules, protein after TER
    const TElement classes[9] = {pdb_protein, pdb_smol, pdb_smol, pdb_smol, pdb_smol,
                                 pdb_smol,    pdb_smol, pdb_smol, pdb_protein};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m->getE(i)->getClass(), classes[i]) << i;

    // Chain A: ALA 1 + GLY 2 (4.9 Å), SER 3 (5.0 Å: new segment), SER 3A
    // (insertion code: not the next number, new segment). Chain B without TER
    // in the same protein.
    PDB_Container* prot = child(m.get(), 0);
    ASSERT_EQ(prot->getLimit(), 2);
    PDB_Container* chainA = child(prot, 0);
    EXPECT_STREQ(chainA->getName(), "A");
    EXPECT_STREQ(child(prot, 1)->getName(), "B");
    ASSERT_EQ(chainA->getLimit(), 3);
    EXPECT_EQ(child(chainA, 0)->getLimit(), 2);
    EXPECT_EQ(child(chainA, 1)->getLimit(), 1);
    EXPECT_EQ(child(chainA, 2)->getLimit(), 1);
    Fragment* ser3a = static_cast<Fragment*>(child(child(chainA, 2), 0));
    EXPECT_EQ(ser3a->getIdNumber(), 3);
    EXPECT_EQ(ser3a->get_letter(), 'A');
    EXPECT_EQ(ser3a->get_pos(), 3);

    const char* smol_names[7] = {" CL", "CL ", "LIG", " CA", " HG", "HOH", "HOH"};
    for (int i = 0; i < 7; ++i) {
        SMol* s = static_cast<SMol*>(m->getE(1 + i));
        EXPECT_STREQ(s->getName(), smol_names[i]);
        EXPECT_EQ(s->get_pos(), i);
        EXPECT_EQ(s->getLimit(), 1);
    }

    struct Expect {
        const char* name;
        Symbol symbol;
        int serial;
    };
    const Expect expect[] = {
        {" N  ", N, 1},   {" CA ", C, 2},   {" CA ", C, 3},  {" CA ", C, 5},  {" CA ", C, 6},
        {" CA ", C, 7},   {"CL  ", CL, 8},  {"CL  ", CL, 9}, {" CL ", C, 10}, {"CA  ", CA, 11},
        {"HG  ", HG, 12}, {" O  ", O, 13},  {" O  ", O, 100001},  {" N  ", N, 14},
    };
    const std::vector<Atom*> atoms = fixture::walk(m.get());
    ASSERT_EQ(atoms.size(), sizeof expect / sizeof expect[0]);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        EXPECT_STREQ(atoms[i]->getPdbName(), expect[i].name) << i;
        EXPECT_EQ(atoms[i]->getElement()->symbol, expect[i].symbol) << i;
        EXPECT_EQ(atoms[i]->getPdbSerial(), expect[i].serial) << i;
    }
    float p[3];
    atoms[2]->getPosition(p);
    EXPECT_FLOAT_EQ(p[0], 0.0f);   // location A, not B
    EXPECT_FLOAT_EQ(atoms[2]->getPdbocc(), 0.5f);

    // One alternate-location warning for the file, ended by a newline.
    EXPECT_EQ(err.find("WARNING Alternate locations found in " + path + ". E.g: Alt-loc[4  CA ] (only \"A\" location "
                       "considered)\n"),
              0u)
        << err;
    EXPECT_EQ(err.find("Alternate", 10), std::string::npos);
}

TEST_F(ReadTest, WalkOrderMatchesFileOrder)
{
    const std::string path = dir.path("mixed.pdb");
    write_file(path, mixed_pdb());
    auto m = read_structure(path);
    const std::vector<Atom*> atoms = fixture::walk(m.get());
    ASSERT_EQ(atoms.size(), 14u);
    float prev = -100.0f;
    for (Atom* a : atoms) {   // the fixture's x grows along the file
        float p[3];
        a->getPosition(p);
        EXPECT_GT(p[0], prev);
        prev = p[0];
    }
}

TEST_F(ReadTest, ResidueMovedIntoNewSegmentWhenItsLateCaIsFar)
{
    const std::string path = dir.path("late_ca.pdb");
    write_file(path, pdb_line("ATOM", "1", " N  ", ' ', "ALA", 'A', 1, ' ', -1.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "2", " CA ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "3", " N  ", ' ', "GLY", 'A', 2, ' ', 1.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "4", " CA ", ' ', "GLY", 'A', 2, ' ', 6.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "5", " C  ", ' ', "GLY", 'A', 2, ' ', 7.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "6", " CA ", ' ', "GLY", 'A', 4, ' ', 8.0f, 0.0f, 0.0f));
    auto m = read_structure(path);
    PDB_Container* chain = child(child(m.get(), 0), 0);
    ASSERT_EQ(chain->getLimit(), 3);   // residue 4 after 2: a numbering gap
    PDB_Container* moved = child(child(chain, 1), 0);
    EXPECT_EQ(child(chain, 0)->getLimit(), 1);
    EXPECT_EQ(moved->getLimit(), 3);
    EXPECT_EQ(moved->getFather(), child(chain, 1));   // re-parented with the move
}

TEST_F(ReadTest, SecondCaInOneResidueNumberOpensANewResidue)
{
    const std::string path = dir.path("two_ca.pdb");
    write_file(path, pdb_line("ATOM", "1", " CA ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "2", " CA ", ' ', "ALA", 'A', 1, ' ', 1.0f, 0.0f, 0.0f));
    auto m = read_structure(path);
    PDB_Container* chain = child(child(m.get(), 0), 0);
    int residues = 0;
    for (int s = 0; s < chain->getLimit(); ++s)
        residues += child(chain, s)->getLimit();
    EXPECT_EQ(residues, 2);
}

// Every polymer chain as its name and, per segment, the atoms of each
// residue: "A[3 3][3]".
std::string polymerLayout(Macromolecule* m)
{
    std::string out;
    for (int i = 0; i < m->getLimit(); ++i) {
        PDB_Container* mol = child(m, i);
        if (mol->getClass() == pdb_smol)
            continue;
        for (int c = 0; c < mol->getLimit(); ++c) {
            PDB_Container* chain = child(mol, c);
            out += std::string(out.empty() ? "" : " ") + chain->getName();
            for (int s = 0; s < chain->getLimit(); ++s) {
                PDB_Container* seg = child(chain, s);
                out += "[";
                for (int f = 0; f < seg->getLimit(); ++f)
                    out += (f > 0 ? " " : "") + std::to_string(child(seg, f)->getLimit());
                out += "]";
            }
        }
    }
    return out;
}

// Chain A: five ALA (N, CA, C) whose CA are 3.8 Å apart but 6 Å from residue
// 3 to 4; chain B: two CA under one residue number; after TER, chain C: two
// P under one nucleotide number. Residues for which fromColumn13 holds have
// their names written from column 13 ("CA  ").
std::string keyAtomChains(const std::function<bool(int)>& fromColumn13)
{
    std::string text;
    int serial = 0;
    const auto atom = [&](const char* res, char chain, int resno, const char* name, float x, float y) {
        const std::string written = fromColumn13(resno) ? std::string(name + 1) + " " : name;
        text += pdb_line("ATOM", std::to_string(++serial).c_str(), written.c_str(), ' ', res, chain, resno, ' ', x, y,
                         0.0f);
    };
    const float ca[] = {0.0f, 3.8f, 7.6f, 13.6f, 17.4f};
    for (int r = 1; r <= 5; ++r) {
        atom("ALA", 'A', r, " N  ", ca[r - 1] - 1.2f, 1.0f);
        atom("ALA", 'A', r, " CA ", ca[r - 1], 0.0f);
        atom("ALA", 'A', r, " C  ", ca[r - 1] + 1.2f, -1.0f);
    }
    atom("ALA", 'B', 1, " CA ", 30.0f, 0.0f);
    atom("ALA", 'B', 1, " CA ", 31.0f, 0.0f);
    text += "TER\n";
    atom(" DA", 'C', 1, " P  ", 40.0f, 0.0f);
    atom(" DA", 'C', 1, " P  ", 41.0f, 0.0f);
    return text;
}

TEST_F(ReadTest, KeyAtomsWrittenFromColumn13BreakChainsAsStandardNamesDo)
{
    const struct {
        const char* what;
        std::function<bool(int)> fromColumn13;
    } cases[] = {
        {"standard names", [](int) { return false; }},
        {"every name from column 13", [](int) { return true; }},
        {"even residues from column 13", [](int r) { return r % 2 == 0; }},
        {"odd residues from column 13", [](int r) { return r % 2 == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path("chains.pdb");
        write_file(path, keyAtomChains(c.fromColumn13));
        auto m = read_structure(path);
        ASSERT_EQ(m->getLimit(), 2);
        EXPECT_EQ(m->getE(0)->getClass(), pdb_protein);
        EXPECT_EQ(m->getE(1)->getClass(), pdb_nacid);
        EXPECT_EQ(polymerLayout(m.get()), "A[3 3 3][3 3] B[1][1] C[1][1]");
    }
}

TEST_F(ReadTest, TerBetweenChainsMakesTwoProteins)
{
    const std::string a = pdb_line("ATOM", "1", " CA ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f);
    const std::string b = pdb_line("ATOM", "2", " CA ", ' ', "ALA", 'B', 1, ' ', 3.0f, 0.0f, 0.0f);
    const std::string path = dir.path("ter.pdb");
    write_file(path, a + "TER       2      ALA A   1\n" + b);
    EXPECT_EQ(read_structure(path)->getLimit(), 2);
    write_file(path, a + b);
    auto one = read_structure(path);
    ASSERT_EQ(one->getLimit(), 1);
    EXPECT_EQ(child(one.get(), 0)->getLimit(), 2);
}

TEST_F(ReadTest, NucleicAcidAndUnknownAtomResidues)
{
    const std::string path = dir.path("na.pdb");
    write_file(path, pdb_line("ATOM", "1", " P  ", ' ', " DA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "2", " P  ", ' ', " DG", 'A', 2, ' ', 9.0f, 0.0f, 0.0f) +
                         pdb_line("ATOM", "3", " CA ", ' ', "UNK", 'A', 3, ' ', 10.0f, 0.0f, 0.0f));
    auto m = read_structure(path);
    ASSERT_EQ(m->getLimit(), 2);
    EXPECT_EQ(m->getE(0)->getClass(), pdb_nacid);
    EXPECT_EQ(child(child(m.get(), 0), 0)->getLimit(), 1);   // 9 Å does not break a nucleic acid
    EXPECT_EQ(m->getE(1)->getClass(), pdb_smol);              // ATOM with a non-template name
}

TEST_F(ReadTest, ModelsAreSeparateMoleculesWithOneWarning)
{
    const std::string atom = pdb_line("ATOM", "1", " CA ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f);
    const std::string path = dir.path("models.pdb");
    write_file(path, "MODEL        1\n" + atom + "ENDMDL\nMODEL        2\n" + atom + "ENDMDL\n");
    std::string err;
    auto m = read_structure(path, &err);
    EXPECT_EQ(m->getLimit(), 2);
    EXPECT_EQ(err, "WARNING: ReadPDB. File " + path +
                       " has multiple models. Models are read as different Molecule sets\n");
}

// Element detection from the name (no element columns) and from columns 77-78.
TEST_F(ReadTest, ElementRules)
{
    struct Case {
        const char* rec;
        const char* name;
        const char* res;
        const char* element;
        Symbol expect;
        const char* stored_name;
    };
    const Case cases[] = {
        {"HETATM", "CL  ", "CL ", "", CL, "CL  "},   // residue named like the ion
        {"HETATM", " CL ", "LIG", "", C, " CL "},    // a ligand's carbon
        {"HETATM", "Cl1 ", "LIG", "", C, "CL1 "},    // second letter upper-cased in the name
        {"HETATM", "CL1 ", "LIG", "CL", CL, "CL1 "}, // element columns decide
        {"HETATM", "NA  ", " NA", "", NA, "NA  "},   // right-aligned ion name, name from column 13
        {"HETATM", " NA ", " NA", "", N, " NA "},    // a one-letter name position stays one letter
        {"HETATM", "FE  ", "HEM", "", FE, "FE  "},   // pairs allowed in any residue
        {"HETATM", " ZN ", "XYZ", "", ZN, " ZN "},
        {"ATOM  ", " SE ", "MSE", "SE", S, " SE "},  // no selenium row: the name gives S
        {"ATOM  ", " D1 ", "ALA", "", D, " D1 "},
        {"ATOM  ", "1HB ", "ALA", "", H, "1HB "},
        {"ATOM  ", " HN ", "ALA", "", H, " H  "},    // renamed
        {"ATOM  ", " CA ", "ALA", "CA", CA, " CA "}, // columns win over the name
        {"HETATM", "MG  ", " MG", "MG", MG, "MG  "},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path("el.pdb");
        write_file(path, pdb_line(c.rec, "1", c.name, ' ', c.res, 'A', 1, ' ', 0.0f, 0.0f, 0.0f, 1.0f, 10.0f,
                                  c.element));
        auto m = read_structure(path);
        const std::vector<Atom*> atoms = fixture::walk(m.get());
        ASSERT_EQ(atoms.size(), 1u) << c.name;
        EXPECT_EQ(atoms[0]->getElement()->symbol, c.expect) << c.name << " in " << c.res;
        EXPECT_STREQ(atoms[0]->getPdbName(), c.stored_name) << c.name << " in " << c.res;
    }
}

TEST_F(ReadTest, LowerCaseIonNameBecomesCarbonWithWarning)
{
    const std::string path = dir.path("ca.pdb");
    write_file(path, pdb_line("HETATM", "1", "ca  ", ' ', "CA ", 'A', 1, ' ', 0.0f, 0.0f, 0.0f));
    std::string err;
    auto m = read_structure(path, &err);
    Atom* a = fixture::walk(m.get()).at(0);
    EXPECT_EQ(a->getElement()->symbol, C);
    EXPECT_STREQ(a->getPdbName(), " C  ");
    EXPECT_EQ(err, "Warning! Unknown atom: [c ]->[cA  ] resname [CA ], changed to C (carbon).\n");
}

TEST_F(ReadTest, PqrColumnsChosenByName)
{
    // Occupancy and B in PDB columns 55-60/61-66; charge and radius in PQR 55-62/63-70.
    const std::string pqr_line = "ATOM      1  N   ALA A   1       1.000   2.000   3.000 -0.3000  1.8240\n";
    struct Case {
        const char* leaf;
        float occ, fact;
    };
    // Read with the PDB columns, x.PQR finds no number in 61-66 ("00  1."): 0.
    const Case cases[] = {{"model", -0.3f, 1.824f}, {"m.pqr", -0.3f, 1.824f}, {"m.PQR", -0.3f, 0.0f}};
    for (const Case& c : cases) {
        const std::string path = dir.path(c.leaf);
        write_file(path, pqr_line);
        auto m = read_structure(path);
        Atom* a = fixture::walk(m.get()).at(0);
        EXPECT_FLOAT_EQ(a->getPdbocc(), c.occ) << c.leaf;
        EXPECT_FLOAT_EQ(a->getPdbfact(), c.fact) << c.leaf;
        EXPECT_FLOAT_EQ(a->getCharge(), 0.0f);
    }
}

TEST_F(ReadTest, ExtensionComesFromTheLastPathComponent)
{
    std::filesystem::create_directories(dir.path("maps.sdf"));
    const std::string path = dir.path("maps.sdf/model");   // no '.' in the file name: PQR columns
    write_file(path, "ATOM      1  N   ALA A   1       1.000   2.000   3.000 -0.3000  1.8240\n");
    bool ok = false;
    auto m = read_structure(path, nullptr, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(m->num_atoms(), 1);
    EXPECT_FLOAT_EQ(fixture::walk(m.get())[0]->getPdbocc(), -0.3f);
}

TEST(StrCaseCmp, ComparesWithoutCase)
{
    EXPECT_EQ(pdb_strcasecmp(".PDB", ".pdb"), 0);
    EXPECT_EQ(pdb_strcasecmp(".Mol2", ".mOL2"), 0);
    EXPECT_EQ(pdb_strcasecmp("a", "B"), 'a' - 'b');
    EXPECT_EQ(pdb_strcasecmp("ab", "a"), 'b');
    EXPECT_EQ(pdb_strcasecmp("", "x"), -'x');
}

TEST(SqrtDist, IsTheSquaredDistance)
{
    const float a[3] = {1.0f, 2.0f, 3.0f}, b[3] = {4.0f, 6.0f, 3.0f};
    EXPECT_FLOAT_EQ(sqrt_dist(a, b), 25.0f);
}

// ---------------------------------------------------------------------------
// Malformed PDB input: warnings, never a crash or a value from another line.

TEST_F(ReadTest, MalformedPdbLines)
{
    const std::string good = pdb_line("ATOM", "1", " N  ", ' ', "ALA", 'A', 1, ' ', 1.0f, 2.0f, 3.0f, 0.75f, 5.0f);
    struct Case {
        const char* what;
        std::string line;
        int atoms;              // atoms read besides the good one
        const char* warning;    // expected in standard error, or ""
        float x = 0.0f, occ = 0.0f;   // of the second atom, when there is one
    };
    const std::string skipped = "skipped: its coordinates cannot be read";
    const Case cases[] = {
        {"cut before z", good.substr(0, 50) + "\n", 0, "Line 2 of"},
        {"nan", pdb_line("ATOM", "2", " CA ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f).replace(46, 8, "     nan"), 0,
         "Line 2 of"},
        {"inf", pdb_line("ATOM", "2", " CA ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f).replace(30, 8, "    -inf"), 0,
         "Line 2 of"},
        {"letters", pdb_line("ATOM", "2", " CA ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f).replace(38, 8, "  1.0x00"),
         0, "Line 2 of"},
        {"only the record name", "ATOM\n", 0, "Line 2 of"},
        {"long garbage", std::string(5000, 'x') + "\n", 0, ""},
        {"NUL bytes", std::string("\0\0ATOM\0\n", 8), 0, ""},
        {"no occupancy", good.substr(0, 54) + "\n", 1, "", 1.0f, 0.0f},
        {"blank residue number",
         pdb_line("HETATM", "2", " O  ", ' ', "HOH", 'A', 1, ' ', 4.0f, 0.0f, 0.0f).replace(22, 4, "    "), 1, "", 4.0f,
         1.0f},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path("bad.pdb");
        write_file(path, good + c.line);
        std::string err;
        auto m = read_structure(path, &err);
        const std::vector<Atom*> atoms = fixture::walk(m.get());
        ASSERT_EQ(static_cast<int>(atoms.size()), 1 + c.atoms) << c.what;
        if (*c.warning) {
            EXPECT_NE(err.find(c.warning), std::string::npos) << c.what << ": " << err;
            EXPECT_NE(err.find(skipped), std::string::npos) << c.what << ": " << err;
        } else {
            EXPECT_EQ(err.find("skipped"), std::string::npos) << c.what << ": " << err;
        }
        if (c.atoms == 1) {   // fields of the second line come from that line only
            EXPECT_FLOAT_EQ(atoms[1]->getPdbocc(), c.occ) << c.what;
            float p[3];
            atoms[1]->getPosition(p);
            EXPECT_FLOAT_EQ(p[0], c.x) << c.what;
        }
    }
}

// Serials past 99999 written from column 6 ("ATOM 100000  O   VAL A 132"),
// every other column in place, are read; other lines that begin with "ATOM"
// but are no atom records are skipped and counted in one warning.
TEST_F(ReadTest, SerialsFromColumn6AreReadOtherAtomLikeLinesCounted)
{
    const std::string good = pdb_line("ATOM", "99999", " N  ", ' ', "VAL", 'A', 132, ' ', 1.0f, 2.0f, 3.0f);
    // Columns 1-12 of a line that is otherwise the O of VAL 132 at (4, 5, 6).
    const auto withStart = [](const char* start) {
        return pdb_line("ATOM", "1", " O  ", ' ', "VAL", 'A', 132, ' ', 4.0f, 5.0f, 6.0f).replace(0, 12, start);
    };
    const struct {
        const char* start;   // columns 1-12
        int serial;          // of the atom read; -1 when the line is skipped
    } cases[] = {
        {"ATOM  12345 ", 12345},
        {"ATOM 100000 ", 100000},
        {"ATOM 123456 ", 123456},
        {"ATOM 999999 ", 999999},
        {"ATOM 1000000", -1},   // seven digits push column 12 aside
        {"ATOM 1A0000 ", -1},
        {"ATOMS 10000 ", -1},
        {"ATOM1 00000 ", -1},
    };
    int skipped = 0;
    std::string all = good;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string path = dir.path("wide.pdb");
        write_file(path, good + withStart(c.start));
        all += withStart(c.start);
        std::string err;
        auto m = read_structure(path, &err);
        const std::vector<Atom*> atoms = fixture::walk(m.get());
        if (c.serial < 0) {
            ++skipped;
            ASSERT_EQ(atoms.size(), 1u);
            EXPECT_EQ(err, "WARNING: ReadPDB. 1 line(s) of " + path +
                               " begin with \"ATOM\" but are no atom records: skipped\n");
            continue;
        }
        EXPECT_EQ(err, "");
        ASSERT_EQ(atoms.size(), 2u);
        // One residue: the record read as an ATOM line with all its columns.
        EXPECT_EQ(m->getLimit(), 1);
        EXPECT_EQ(atoms[1]->getPdbSerial(), c.serial);
        EXPECT_STREQ(atoms[1]->getPdbName(), " O  ");
        EXPECT_EQ(atoms[1]->getElement()->symbol, O);
        float p[3];
        atoms[1]->getPosition(p);
        EXPECT_EQ(p[0], 4.0f);
        EXPECT_EQ(p[2], 6.0f);
        EXPECT_EQ(static_cast<PDB_Container*>(m->getE(0))->num_atoms(), 2);
    }
    // All in one file: one warning with the count.
    const std::string path = dir.path("all.pdb");
    write_file(path, all);
    std::string err;
    auto m = read_structure(path, &err);
    EXPECT_EQ(m->num_atoms(), 1 + static_cast<int>(sizeof cases / sizeof cases[0]) - skipped);
    EXPECT_EQ(err, "WARNING: ReadPDB. " + std::to_string(skipped) + " line(s) of " + path +
                       " begin with \"ATOM\" but are no atom records: skipped\n");
}

TEST_F(ReadTest, FileWithoutAtomsIsReported)
{
    const std::string path = dir.path("empty.pdb");
    write_file(path, "REMARK nothing here\nEND\n");
    std::string err;
    bool ok = true;
    auto m = read_structure(path, &err, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m->num_atoms(), 0);
    EXPECT_EQ(err, "WARNING: no atoms read from " + path + "\n");
}

// Input the readers cannot take is refused with a message and a false
// result; the process goes on, so a caller can name the file and stop.
TEST_F(ReadTest, FatalInputIsRefusedWithoutEndingTheProcess)
{
    const std::string mol = dir.path("x.mol");
    write_file(mol, "");
    const std::string noname = dir.path("noname.pdb");
    const std::string bad = pdb_line("ATOM", "2", "1234", ' ', "ALA", 'A', 1, ' ', 1.0f, 0.0f, 0.0f);
    write_file(noname, pdb_line("ATOM", "1", " N  ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f) + bad +
                           pdb_line("ATOM", "3", " C  ", ' ', "ALA", 'A', 1, ' ', 2.0f, 0.0f, 0.0f));
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.path("missing.pdb"), "    Can't open -" + dir.path("missing.pdb") + "- for reading: No such pdb file\n\n"},
        {dir.path("missing.mol2"), "Can't open " + dir.path("missing.mol2") + " for reading: No such mol2 file\n"},
        {dir.path("missing.SDF"), "Can't open " + dir.path("missing.SDF") + " for reading: No such sdf file\n"},
        {mol, "Unknown atomic structure datatype (.mol). Please use .pdb, .ent, .pqr, .mol2 or .sdf extension\n"},
        {noname, " Non atom name in line: \n " + bad.substr(0, bad.size() - 1) + "\n \n\n"},
    };
    for (const auto& c : cases) {
        std::string err;
        bool ok = true;
        auto m = read_structure(c.path, &err, &ok);
        EXPECT_FALSE(ok) << c.path;
        EXPECT_EQ(err, c.message) << c.path;
    }
    // Reading stops at the refused line: the atom after it is not read.
    auto partial = read_structure(noname);
    EXPECT_EQ(partial->num_atoms(), 1);
}

// ---------------------------------------------------------------------------
// mol2

TEST_F(ReadTest, Mol2MoleculesAtomsAndBonds)
{
    const std::string path = dir.path("lig.mol2");
    write_file(path, kMol2);
    std::string err;
    bool ok = false;
    auto m = read_structure(path, &err, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(m->getLimit(), 2);
    SMol* lig = static_cast<SMol*>(m->getE(0));
    EXPECT_STREQ(lig->getName(), "MOLECULE");
    EXPECT_EQ(lig->getIdNumber(), 1);
    SMol* bio = static_cast<SMol*>(m->getE(1));
    EXPECT_STREQ(bio->getName(), "MOLECULE");
    EXPECT_EQ(bio->getIdNumber(), 2);
    EXPECT_EQ(bio->getLimit(), 0);   // not SMALL: left empty

    ASSERT_EQ(lig->getLimit(), 5);
    const char* names[5] = {"C3", "O2", "Cl", " C  ", "Nar"};
    const Symbol symbols[5] = {C, O, CL, C, N};
    const float charges[5] = {-0.1f, -0.5f, -0.2f, 0.0f, 0.3f};
    for (int i = 0; i < 5; ++i) {
        Atom* a = static_cast<Atom*>(lig->getE(i));
        EXPECT_STREQ(a->getPdbName(), names[i]) << i;
        EXPECT_EQ(a->getElement()->symbol, symbols[i]) << i;
        EXPECT_EQ(a->getPdbSerial(), i);
        EXPECT_FLOAT_EQ(a->getPdbfact(), charges[i]);
        EXPECT_FLOAT_EQ(a->getPdbocc(), 0.0f);
    }
    EXPECT_NE(err.find("Warning! Unknown atom: [DU]->[Du] resname [LIG], changed to C (carbon).\n"),
              std::string::npos)
        << err;

    // Bond 4 names atom 9: skipped. "xx" repeats the previous code (ar = 5).
    ASSERT_EQ(lig->get_numBonds(), 4);
    const int links[4] = {2, 5, 5, 8};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lig->getBond(i)->getLink(), links[i]) << i;
    EXPECT_EQ(return_pos_aux(lig, lig->getBond(3)->getInit()), 4);
    EXPECT_EQ(return_pos_aux(lig, lig->getBond(3)->getFinal()), 5);
    EXPECT_EQ(static_cast<Atom*>(lig->getE(0))->get_numBonds(), 3);
    EXPECT_NE(err.find("Bond between atoms 1 and 9"), std::string::npos) << err;
    EXPECT_EQ(return_pos_aux(bio, static_cast<Atom*>(lig->getE(0))), -1);
}

TEST_F(ReadTest, MalformedMol2Records)
{
    const char* text = "@<TRIPOS>ATOM\n"
                       "      1 C1   1.0 2.0 3.0 C.3\n"   // before any molecule: ignored
                       "@<TRIPOS>MOLECULE\n"
                       "m\n"
                       "3 3\n"
                       "SMALL\n"
                       "@<TRIPOS>ATOM\n"
                       "      1 C1   1.0 2.0 nan C.3 1 M 0.0\n"
                       "      2 C2   1.0 2.0\n"
                       "      3 C3   1.0 2.0 3.0 C.3 1 M abc\n"
                       "      4 C4   1.0 2.0 3.0 C.3 1 M 0.0\n"   // beyond the count
                       "@<TRIPOS>BOND\n"
                       "     1     1     3 1\n"
                       "     2     3     3 1\n"
                       "     3     x     3 1\n"
                       "@<TRIPOS>\n"
                       "@<TRIPOS>MOLECULE\n"
                       "m2\n"
                       "many atoms\n"
                       "SMALL\n";
    const std::string path = dir.path("bad.mol2");
    write_file(path, text);
    std::string err;
    auto m = read_structure(path, &err);
    ASSERT_EQ(m->getLimit(), 2);
    SMol* s = static_cast<SMol*>(m->getE(0));
    ASSERT_EQ(s->getLimit(), 1);   // only record 3 is readable
    EXPECT_FLOAT_EQ(static_cast<Atom*>(s->getE(0))->getPdbfact(), 0.0f);
    EXPECT_EQ(s->get_numBonds(), 0);
    EXPECT_NE(err.find("Atom record 1 of molecule 1"), std::string::npos) << err;
    EXPECT_NE(err.find("Atom record 2 of molecule 1"), std::string::npos) << err;
    EXPECT_NE(err.find("Bond between atoms 1 and 3"), std::string::npos) << err;
    EXPECT_NE(err.find("Bond between atoms 3 and 3"), std::string::npos) << err;
    EXPECT_NE(err.find("Bond record 3 of molecule 1"), std::string::npos) << err;
    EXPECT_NE(err.find("Unreadable counts line of molecule 2"), std::string::npos) << err;
}

// ---------------------------------------------------------------------------
// SDF

TEST_F(ReadTest, SdfRecordsAtomsAndBonds)
{
    const std::string path = dir.path("ligs.sdf");
    write_file(path, kSdf);
    std::string err;
    bool ok = false;
    auto m = read_structure(path, &err, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(m->getLimit(), 2);
    SMol* first = static_cast<SMol*>(m->getE(0));
    EXPECT_STREQ(first->getName(), "first");
    EXPECT_EQ(first->getIdNumber(), 1);
    EXPECT_EQ(first->get_pos(), 1);
    ASSERT_EQ(first->getLimit(), 3);
    Atom* cl = static_cast<Atom*>(first->getE(1));
    float p[3];
    cl->getPosition(p);
    EXPECT_FLOAT_EQ(p[1], -1234.5678f);   // adjacent fields read by their columns
    EXPECT_EQ(cl->getElement()->symbol, CL);
    EXPECT_STREQ(cl->getPdbName(), "Cl  ");
    Atom* xx = static_cast<Atom*>(first->getE(2));
    EXPECT_EQ(xx->getElement()->symbol, C);
    EXPECT_STREQ(xx->getPdbName(), " C  ");
    ASSERT_EQ(first->get_numBonds(), 2);
    EXPECT_EQ(first->getBond(1)->getLink(), 2);
    EXPECT_EQ(first->getBond(1)->getInit(), cl);

    SMol* second = static_cast<SMol*>(m->getE(1));
    EXPECT_STREQ(second->getName(), "second");
    ASSERT_EQ(second->getLimit(), 1);
    EXPECT_EQ(static_cast<Atom*>(second->getE(0))->getPdbSerial(), 3);   // file-wide counter

    EXPECT_NE(err.find("1.000000|2.000000|3.000000 C\n{C   }\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Warning! Unknown atom: [XX]->[Xx  ] resname [first], changed to C (carbon).\n"),
              std::string::npos)
        << err;
}

TEST_F(ReadTest, MalformedSdfRecords)
{
    const char* text = "bad\n\n\n"
                       "  3  3  0  0  0  0  0  0  0  0999 V2000\n"
                       "    1.0000    2.0000       nan C   0  0\n"
                       "    1.0000    2.0000    3.0000 C   0  0\n"
                       "short\n"
                       "  1  2  1  0\n"
                       "  2  7  1  0\n"
                       "  x  2  1  0\n"
                       "M  END\n"
                       "$$$$\n"
                       "counts\n\n\n"
                       "abcdef\n"
                       "M  END\n"
                       "$$$$\n"
                       "unfinished\n\n\n"
                       "  1  0\n"
                       "    1.0000    2.0000    3.0000 C   0  0\n";
    const std::string path = dir.path("bad.sdf");
    write_file(path, text);
    std::string err;
    auto m = read_structure(path, &err);
    ASSERT_EQ(m->getLimit(), 2);   // the unfinished record is dropped
    SMol* s = static_cast<SMol*>(m->getE(0));
    EXPECT_EQ(s->getLimit(), 1);
    EXPECT_EQ(s->get_numBonds(), 0);
    EXPECT_EQ(static_cast<SMol*>(m->getE(1))->getLimit(), 0);
    EXPECT_NE(err.find("Atom line 1 of record 1"), std::string::npos) << err;
    EXPECT_NE(err.find("Atom line 3 of record 1"), std::string::npos) << err;
    EXPECT_NE(err.find("Bond between atoms 1 and 2"), std::string::npos) << err;
    EXPECT_NE(err.find("Bond between atoms 2 and 7"), std::string::npos) << err;
    EXPECT_NE(err.find("Bond line 3 of record 1"), std::string::npos) << err;
    EXPECT_NE(err.find("Unreadable counts line of record 2"), std::string::npos) << err;
    EXPECT_NE(err.find("Last record of " + path + " has no end marker"), std::string::npos) << err;
}

// ---------------------------------------------------------------------------
// Hybrid-36 numbers of large complexes

// Serials past 99999 and residue numbers past 9999 are read as the numbers
// they stand for: the chain stays one segment across 9999 -> A000 (10000).
TEST_F(ReadTest, LargeComplexNumberedInHybrid36)
{
    const std::string path = dir.path("complex.pdb");
    write_file(path, hybrid36_complex_pdb());
    std::string err;
    bool ok = false;
    auto m = read_structure(path, &err, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(err, "");
    ASSERT_EQ(m->getLimit(), 3);   // the protein, two waters
    ASSERT_EQ(m->getE(0)->getClass(), pdb_protein);
    PDB_Container* chain = child(child(m.get(), 0), 0);
    ASSERT_EQ(chain->getLimit(), 1);
    PDB_Container* seg = child(chain, 0);
    ASSERT_EQ(seg->getLimit(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(child(seg, i)->getIdNumber(), 9996 + i) << i;
    EXPECT_EQ(child(m.get(), 1)->getIdNumber(), 10100);
    EXPECT_EQ(child(m.get(), 2)->getIdNumber(), 10101);

    const std::vector<Atom*> atoms = fixture::walk(m.get());
    ASSERT_EQ(atoms.size(), 42u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(atoms[static_cast<std::size_t>(i)]->getPdbSerial(), 99985 + i) << i;
    EXPECT_EQ(atoms[40]->getPdbSerial(), 100026);   // after the TER record's 100025
    EXPECT_EQ(atoms[41]->getPdbSerial(), 100027);
}

// Serial and residue-number fields, one atom per line (each a water of its
// own residue): what each is read as.
TEST_F(ReadTest, SerialAndResidueNumberForms)
{
    const struct {
        const char* what;
        std::vector<std::string> serials;
        std::vector<int> expect;
    } serials[] = {
        {"hybrid-36 past 99999",
         {"99998", "99999", "A0000", "A0001", "A000Z", "A0010", "ZZZZZ", "a0000"},
         {99998, 99999, 100000, 100001, 100035, 100036, 43770015, 43770016}},
        // A file numbered in hexadecimal: from its first letter on every serial is 0.
        {"hexadecimal", {"    9", "    a", "    b", "   12", "A0000"}, {9, 0, 0, 0, 0}},
        {"hexadecimal, a digit first", {"99999", "186a0", "186a1"}, {99999, 0, 0}},
        {"no hybrid-36: a blank first", {"    1", " A000", "    2"}, {1, 0, 0}},
        {"no hybrid-36: mixed case", {"    1", "A00a0", "    2"}, {1, 0, 0}},
    };
    for (const auto& c : serials) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (std::size_t i = 0; i < c.serials.size(); ++i)
            text += pdb_line("HETATM", c.serials[i].c_str(), " O  ", ' ', "HOH", 'W', static_cast<int>(i) + 1, ' ',
                             static_cast<float>(i), 0.0f, 0.0f);
        const std::string path = dir.path("serials.pdb");
        write_file(path, text);
        auto m = read_structure(path);
        const std::vector<Atom*> atoms = fixture::walk(m.get());
        ASSERT_EQ(atoms.size(), c.expect.size());
        for (std::size_t i = 0; i < atoms.size(); ++i)
            EXPECT_EQ(atoms[i]->getPdbSerial(), c.expect[i]) << c.serials[i];
    }

    const struct {
        const char* field;
        int expect;
    } residues[] = {
        {"9999", 9999}, {"A000", 10000},   {"A001", 10001}, {"ZZZZ", 1223055}, {"a000", 1223056},
        {"  -5", -5},   {"  12", 12},      {" A00", 0},     {"A00 ", 0},       {"A0-1", 0},
    };
    std::string text;
    char chain = 'A';   // one per line: equal numbers are still apart
    for (const auto& r : residues)
        text += pdb_line("HETATM", "1", " O  ", ' ', "HOH", chain++, 0, ' ', 0.0f, 0.0f, 0.0f).replace(22, 4, r.field);
    const std::string path = dir.path("residues.pdb");
    write_file(path, text);
    auto m = read_structure(path);
    ASSERT_EQ(m->getLimit(), static_cast<int>(sizeof residues / sizeof residues[0]));
    for (int i = 0; i < m->getLimit(); ++i)
        EXPECT_EQ(child(m.get(), i)->getIdNumber(), residues[i].expect) << "'" << residues[i].field << "'";
}

// ---------------------------------------------------------------------------
// Files that are no text: a NUL byte refuses them at once

std::string nul_message(const std::string& path, int line)
{
    return "ERROR: " + path + " line " + std::to_string(line) + " holds a NUL byte: it is no structure file\n";
}

// A docking pose as mol2: ethanol-like C, O, H moved by dx along x.
std::string mol2_pose(const char* name, float dx)
{
    char atoms[512];
    std::snprintf(atoms, sizeof atoms,
                  "      1 C1      %10.4f    0.0000    0.0000 C.3     1  UNL1        0.0100\n"
                  "      2 O1      %10.4f    0.0000    0.0000 O.3     1  UNL1       -0.3900\n"
                  "      3 H1      %10.4f    0.9000    0.0000 H       1  UNL1        0.2100\n",
                  1.0f + dx, 2.4f + dx, 2.8f + dx);
    return std::string("@<TRIPOS>MOLECULE\n") + name +
           "\n 3 2 1 0 0\nSMALL\nGASTEIGER\n\n@<TRIPOS>ATOM\n" + atoms +
           "@<TRIPOS>BOND\n     1     1     2    1\n     2     2     3    1\n"
           "@<TRIPOS>SUBSTRUCTURE\n     1 UNL1        1 TEMP              0 ****  ****    0 ROOT\n";
}

// The same pose as an SDF record with a data item, ended by "$$$$".
std::string sdf_pose(const char* name, float dx, bool ended = true)
{
    char atoms[512];
    std::snprintf(atoms, sizeof atoms,
                  "%10.4f    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "%10.4f    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                  "%10.4f    0.9000    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0\n",
                  1.0f + dx, 2.4f + dx, 2.8f + dx);
    const std::string record = std::string(name) + "\n     RDKit          3D\n\n" +
                               "  3  2  0  0  0  0  0  0  0  0999 V2000\n" + atoms + "  1  2  1  0\n  2  3  1  0\n";
    return ended ? record + "M  END\n>  <minimizedAffinity>\n-7.2\n\n$$$$\n" : record;
}

// Valid records, then a line holding a NUL byte, then more: the file is
// refused at that line with one message, and nothing after it is read.
TEST_F(ReadTest, NulByteInTheMiddleRefusesTheFile)
{
    const std::string atom1 = pdb_line("ATOM", "1", " N  ", ' ', "ALA", 'A', 1, ' ', 0.0f, 0.0f, 0.0f);
    const std::string atom2 = pdb_line("ATOM", "2", " CA ", ' ', "ALA", 'A', 1, ' ', 1.5f, 0.0f, 0.0f);
    const std::string atom3 = pdb_line("ATOM", "3", " C  ", ' ', "ALA", 'A', 1, ' ', 2.0f, 1.0f, 0.0f);
    std::string nul_atom = pdb_line("ATOM", "4", " O  ", ' ', "ALA", 'A', 1, ' ', 2.5f, 2.0f, 0.0f);
    nul_atom[40] = '\0';
    std::string nul_pose = mol2_pose("pose2", 5.0f);
    nul_pose[nul_pose.find("O.3")] = '\0';
    std::string nul_record = sdf_pose("pose2", 5.0f);
    nul_record[nul_record.find(" O ")] = '\0';
    const struct {
        const char* leaf;
        std::string text;
        int line;    // of the NUL byte
        int atoms;   // read before it
    } cases[] = {
        {"m.pdb", "HEADER    TEST\n" + atom1 + atom2 + nul_atom + atom3, 4, 2},
        {"m.pqr", atom1 + atom2 + atom3 + nul_atom + atom1, 4, 3},
        {"m.mol2", mol2_pose("pose1", 0.0f) + nul_pose, 24, 3},
        {"m.sdf", sdf_pose("pose1", 0.0f) + nul_record + sdf_pose("pose3", 9.0f), 20, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const std::string path = dir.path(c.leaf);
        write_file(path, c.text);
        std::string err;
        bool ok = true;
        auto m = read_structure(path, &err, &ok);
        EXPECT_FALSE(ok);
        // The SDF reader echoes the atoms it reads ("{C   }"); past them, only the refusal.
        const std::size_t last_echo = err.rfind("}\n");
        EXPECT_EQ(err.substr(last_echo == std::string::npos ? 0 : last_echo + 2), nul_message(path, c.line));
        EXPECT_EQ(m->num_atoms(), c.atoms);
    }
}

// A binary file has no newline to stop at: it is refused at its first NUL,
// on line 1, whatever its name and however long it is.
TEST_F(ReadTest, BinaryFilesAreRefusedOnLine1)
{
    std::string elf("\x7f" "ELF\x02\x01\x01", 7);
    elf += std::string(9, '\0') + "\x02\x00\x3e";
    const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::string long_line(4 << 20, '\xff');   // no newline in 4 MiB
    long_line[3 << 20] = '\0';
    const struct {
        const char* leaf;
        std::string bytes;
    } cases[] = {{"program.pdb", elf}, {"model.pdb", gzip + "ATOM      1\n"}, {"poses.mol2", gzip},
                 {"poses.sdf", long_line}, {"model", elf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const std::string path = dir.path(c.leaf);
        write_file(path, c.bytes);
        std::string err;
        bool ok = true;
        auto m = read_structure(path, &err, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, nul_message(path, 1));
        EXPECT_EQ(m->num_atoms(), 0);
    }
}

#ifndef _WIN32
// /dev/zero under a structure's name never ends and never has a newline: it
// is refused at its first byte. Read in a child process that an alarm ends
// after 10 s, in case the reading went on.
TEST_F(ReadTest, DevZeroIsRefusedAtOnce)
{
    if (!std::filesystem::exists("/dev/zero"))
        GTEST_SKIP() << "no /dev/zero here";
    for (const char* leaf : {"model.pdb", "model.mol2", "model.sdf", "model.pqr", "model"}) {
        SCOPED_TRACE(leaf);
        const std::string link = dir.path(leaf);
        std::filesystem::create_symlink("/dev/zero", link);
        const file_limit::ChildRun run = file_limit::runWithFileLimit(RLIM_INFINITY, [&] {
            alarm(10);
            Macromolecule m;
            return m.readPDB(link.c_str()) ? 1 : 0;
        });
        EXPECT_EQ(run.status, 0) << "the read did not return false in time";
        EXPECT_EQ(run.output, nul_message(link, 1));
    }
}
#endif

// ---------------------------------------------------------------------------
// Several molecules in one mol2 or SDF file

std::string several_message(const char* reader, int n, const std::string& path)
{
    return std::string("WARNING: ") + reader + ". The " + std::to_string(n) + " molecules of " + path +
           " are read as one structure: a fit moves them as one body\n";
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Conformers and docking poses are fitted as one rigid body: one warning
// per file says so, counting only molecules that hold atoms. An SDF file
// ending in a blank line after its last "$$$$" has no unended record.
TEST_F(ReadTest, SeveralMoleculesInOneFileAreNamedOnce)
{
    const std::string protein = "@<TRIPOS>MOLECULE\nreceptor\n 1 0 1\nPROTEIN\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
                                "      1 N          0.0000    0.0000    0.0000 N.am    1  ALA1        0.0000\n";
    const std::string empty_record = "empty\n\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n$$$$\n";
    const struct {
        const char* leaf;
        std::string text;
        int molecules;        // in the structure
        int several;          // the count the warning gives; 0: no warning
        bool unended;         // the last record is named as not read
    } cases[] = {
        {"two.mol2", mol2_pose("pose1", 0.0f) + mol2_pose("pose2", 5.0f), 2, 2, false},
        {"three.mol2", mol2_pose("pose1", 0.0f) + mol2_pose("pose2", 5.0f) + mol2_pose("pose3", 9.0f), 3, 3, false},
        {"one.mol2", mol2_pose("pose1", 0.0f), 1, 0, false},
        {"complex.mol2", protein + mol2_pose("ligand", 0.0f), 2, 0, false},   // the PROTEIN molecule stays empty
        {"lig.mol2", kMol2, 2, 0, false},
        {"two.sdf", sdf_pose("pose1", 0.0f) + sdf_pose("pose2", 5.0f) + "\n", 2, 2, false},
        {"one.sdf", sdf_pose("pose1", 0.0f) + "\n", 1, 0, false},
        {"empty.sdf", empty_record + sdf_pose("pose1", 0.0f) + "\n\n", 2, 0, false},
        {"unended.sdf", sdf_pose("pose1", 0.0f) + sdf_pose("pose2", 5.0f) + sdf_pose("pose3", 9.0f, false), 2, 2,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const std::string path = dir.path(c.leaf);
        write_file(path, c.text);
        std::string err;
        bool ok = false;
        auto m = read_structure(path, &err, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(m->getLimit(), c.molecules);
        const char* reader = std::string(c.leaf).find(".sdf") != std::string::npos ? "ReadSDF" : "ReadMol2";
        if (c.several > 0) {
            EXPECT_EQ(occurrences(err, several_message(reader, c.several, path)), 1u) << err;
        }
        EXPECT_EQ(occurrences(err, "are read as one structure"), c.several > 0 ? 1u : 0u) << err;
        const std::string unended = "Warning! Last record of " + path + " has no end marker: it is not read\n";
        EXPECT_EQ(occurrences(err, unended), c.unended ? 1u : 0u) << err;
    }
}

} // namespace
