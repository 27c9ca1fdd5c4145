// Structure file output: PDB/PQR line layouts and numbering, selections,
// models, SDF and mol2, field bounds and read-write-read round trips.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "../file_limit_util.h"
#include "ResIni.h"
#include "mol_file_test_util.h"
#include "structure_fixture.h"

using namespace molfile_test;

namespace {

// Each test gets a fresh fixture structure and its own TempDir for output paths. Tests may
// therefore rename atoms or change fragments in m without affecting the others.
class WriteTest : public ::testing::Test {
protected:
    // Runs before every test, so renaming done by writePDB with its third argument true, or by
    // setPdbName, never carries into a later test.
    void SetUp() override { m.reset(fixture::makeStructure()); }
    TempDir dir;
    std::unique_ptr<Macromolecule> m;
};

// Used to pad expected TER lines. The writer fills them to 80 columns: 26 characters up to the
// residue number, plus 54 spaces.
std::string spaces(int n)
{
    return std::string(n, ' ');
}

// A protein of one chain, one segment and the given residue.
Protein* protein_of(Residue* res, const char* chain_name)
{
    // The chain name is passed through unchanged. FieldsStayInTheirColumns passes an empty one and
    // gets a blank chain column.
    return fixture::polymerOf({res}, {"P", 0, chain_name, 0, "S", 0});
}

// Lines of the fixture written with running numbers, by its own positions.
TEST_F(WriteTest, RunningNumbersRestartPerChain)
{
    const std::string path = dir.path("run.pdb");
    // With the second argument false, serials and residue numbers are generated rather than taken
    // from the atoms. For example, SER of chain B is written as residue 4 here but as 3 with
    // stored numbers.
    ASSERT_TRUE(m->writePDB(path.c_str(), false, false));
    const std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 23u);   // 19 ATOM, TER, 3 HETATM; no END
    EXPECT_EQ(lines[0], "ATOM      1  N   ALA A   2      -3.000   1.000   0.000  1.00 10.00");
    EXPECT_EQ(lines[8], "ATOM      9  O   GLY A   3       9.000   1.250   1.750  1.00 18.00");
    // Atom serials restart at 1 with chain B, although this is the tenth atom line.
    EXPECT_EQ(lines[9], "ATOM      1  N   SER B   4      10.500   2.000   1.500  1.00 19.00");
    EXPECT_EQ(lines[18], "ATOM     10  CB  LEU B   6      24.000   1.500   6.750  1.00 28.00");
    // The TER serial 20 counts all 19 protein atoms plus one, even though chain B's own atom
    // serials only reached 10.
    EXPECT_EQ(lines[19], "TER      20      LEU B   6" + spaces(54));
    // The ligand's serials continue from chain B's count, 10 + 1 = 11, and its chain column is
    // blank.
    EXPECT_EQ(lines[20], "HETATM   11  C1  LIG    11      25.500   2.000   6.500  1.00 29.00");
    EXPECT_EQ(lines[22], "HETATM   13  H1  LIG    11      28.500   1.000   9.750  1.00 31.00");
}

TEST_F(WriteTest, StoredNumbers)
{
    const std::string path = dir.path("stored.pdb");
    // Second argument true writes stored numbers. SER B gets serial 10 and residue 3, and the
    // ligand gets serial 20 and residue 2. The TER serial stays 20 as in the running case.
    ASSERT_TRUE(m->writePDB(path.c_str(), true, false));
    const std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[9], "ATOM     10  N   SER B   3      10.500   2.000   1.500  1.00 19.00");
    EXPECT_EQ(lines[19], "TER      20      LEU B   5" + spaces(54));
    EXPECT_EQ(lines[20], "HETATM   20  C1  LIG     2      25.500   2.000   6.500  1.00 29.00");
}

TEST_F(WriteTest, LayoutChosenByName)
{
    struct Case {
        const char* leaf;
        std::size_t length;
    };
    // Only the lowercase ".pqr" ending selects the 70-column layout. "a.PQR", a name with no
    // extension and ".pdb" all give 66-column PDB lines.
    const Case cases[] = {{"a.pqr", 70}, {"a.PQR", 66}, {"a", 66}, {"a.pdb", 66}};
    for (const Case& c : cases) {
        const std::string path = dir.path(c.leaf);
        ASSERT_TRUE(m->writePDB(path.c_str(), true, false));
        const std::vector<std::string> lines = lines_of(read_file(path));
        EXPECT_EQ(lines.at(0).size(), c.length) << c.leaf;
        if (c.length == 70) {
            // In the 70-column layout the two last fields take 8 columns each with four decimals.
            // The first atom's 1.00 and 10.00 become "  1.0000" and " 10.0000", and 54 + 16 = 70.
            EXPECT_EQ(lines[0].substr(54), "  1.0000 10.0000");
        }
    }
}

TEST_F(WriteTest, ChangeNameRenamesAtomsByElement)
{
    const std::string path = dir.path("renamed.pdb");
    // Third argument true renames each atom by its element, both in the file and in memory:
    // atoms[1] still reads " C  " after the write.
    ASSERT_TRUE(m->writePDB(path.c_str(), true, true));
    const std::vector<std::string> lines = lines_of(read_file(path));
    EXPECT_EQ(lines[1].substr(12, 4), " C  ");   // was " CA "
    EXPECT_EQ(lines[22].substr(12, 4), " H  ");
    const std::vector<Atom*> atoms = fixture::walk(m.get());
    EXPECT_STREQ(atoms[1]->getPdbName(), " C  ");
    // Walk index 20 is the ligand's O1: 19 protein atoms come first, then C1 at 19. The ligand
    // atoms are renamed as well.
    EXPECT_STREQ(atoms[20]->getPdbName(), " O  ");
}

TEST_F(WriteTest, NothingToWriteOrNowhereToWrite)
{
    Macromolecule empty;
    const std::string path = dir.path("empty.pdb");
    // An empty structure is refused before any file is created, so no empty file is left behind.
    EXPECT_FALSE(empty.writePDB(path.c_str(), true, false));
    EXPECT_FALSE(std::filesystem::exists(path));
    // A missing parent directory makes each of the four writers report failure instead of
    // throwing.
    const std::string nowhere = dir.path("no/such/dir/x.pdb");
    EXPECT_FALSE(m->writePDB(nowhere.c_str(), true, false));
    EXPECT_FALSE(m->writeMPDB(nowhere.c_str(), 1, true));
    EXPECT_FALSE(m->writeSDF(nowhere.c_str()));
    EXPECT_FALSE(m->writeMol2(nowhere.c_str()));
}

#ifndef _WIN32
// A write cut off by a full disk (here by a file size limit in a child
// process) removes its file: a structure cut mid-line must not be left to be
// read as a whole one. A model that cannot be appended whole is cut off
// again, and the models before it stay as they were.
TEST_F(WriteTest, FilesCutOffByASizeLimitAreRemoved)
{
    // 128 bytes is below every whole output; the first loop checks this. So each write in the
    // child process must hit the limit.
    const rlim_t limit = 128;
    struct Writer {
        std::string path;
        std::function<bool(const char*)> write;
    };
    const std::vector<Writer> writers = {
        {dir.path("a.pdb"), [&](const char* p) { return m->writePDB(p, true, false); }},
        {dir.path("a.pqr"), [&](const char* p) { return m->writePDB(p, true, false); }},
        {dir.path("sel.pdb"), [&](const char* p) { const int all[2] = {0, 1}; return m->writePDB(p, all, 2, true); }},
        {dir.path("a.sdf"), [&](const char* p) { return m->writeSDF(p); }},
        {dir.path("a.mol2"), [&](const char* p) { return m->writeMol2(p); }},
    };
    for (const Writer& w : writers) {   // whole, each is larger than the limit
        ASSERT_TRUE(w.write(w.path.c_str())) << w.path;
        ASSERT_GT(read_file(w.path).size(), limit) << w.path;
    }
    // The lambda runs in a child process under the size limit, and its return value becomes
    // cut.status. It counts the writers that reported failure.
    const file_limit::ChildRun cut = file_limit::runWithFileLimit(limit, [&] {
        int reported = 0;
        for (const Writer& w : writers)
            reported += w.write(w.path.c_str()) ? 0 : 1;
        return reported;
    });
    // A status equal to the writer count means no writer claimed success for a truncated file.
    EXPECT_EQ(cut.status, static_cast<int>(writers.size())) << cut.output;
    // These files were written whole by the parent earlier. The failed rewrite in the child
    // removed them rather than leaving a partial one.
    for (const Writer& w : writers)
        EXPECT_FALSE(std::filesystem::exists(w.path)) << w.path;

    const std::string models = dir.path("models.pdb");
    ASSERT_TRUE(m->writeMPDB(models.c_str(), 1, true));
    const std::string first = read_file(models);
    // The limit lets model 2 start appending after model 1's bytes but not finish, since each
    // model is over 128 bytes.
    const file_limit::ChildRun appended = file_limit::runWithFileLimit(first.size() + limit, [&] {
        return m->writeMPDB(models.c_str(), 2, true) ? 0 : 1;
    });
    // The append reports failure, and the file is restored to exactly model 1's bytes.
    EXPECT_EQ(appended.status, 1) << appended.output;
    EXPECT_EQ(read_file(models), first);
}
#endif

TEST_F(WriteTest, SelectedFragmentsAndAtoms)
{
    const std::string path = dir.path("sel.pdb");
    const int fragments[2] = {1, 4};   // GLY 2 and the small molecule
    // This overload writes only the listed fragments. A TER still closes the selected part of the
    // chain before the small molecule's HETATM lines.
    ASSERT_TRUE(m->writePDB(path.c_str(), fragments, 2, true));
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 8u);   // 4 GLY atoms, TER, 3 ligand atoms
    EXPECT_EQ(lines[0].substr(17, 3), "GLY");
    EXPECT_EQ(lines[4].substr(0, 3), "TER");
    EXPECT_EQ(lines[5].substr(0, 6), "HETATM");

    // Atom 0 is the first N of ALA and atom 21 is the ligand's H1, the last atom in walk order.
    const int atoms[2] = {0, 21};
    ASSERT_TRUE(m->writePDB_atoms(path.c_str(), atoms, 2, true, true));
    lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(12, 4), " N  ");
    EXPECT_EQ(lines[1], "TER      20      LEU B   5" + spaces(54));   // from the unselected last atom
    EXPECT_EQ(lines[2].substr(12, 4), " H1 ");

    // A null list with the fourth argument false writes every atom: 19 + 3 atom lines plus TER
    // makes 23.
    ASSERT_TRUE(m->writePDB_atoms(path.c_str(), nullptr, 0, false, true));   // everything
    EXPECT_EQ(lines_of(read_file(path)).size(), 23u);
    // With false, the listed atoms are left out instead: 23 − 2 = 21 lines.
    ASSERT_TRUE(m->writePDB_atoms(path.c_str(), atoms, 2, false, true));
    EXPECT_EQ(lines_of(read_file(path)).size(), 21u);
}

TEST_F(WriteTest, TwoStructuresInOneFile)
{
    std::unique_ptr<Macromolecule> other(fixture::makeStructure());
    const std::string path = dir.path("two.pdb");
    // lists[0] selects from m and lists[1] from other, one index each. Fragment 0 is ALA and
    // fragment 3 is LEU, as the lines below show.
    const int first[1] = {0}, second[1] = {3};
    const int* lists[2] = {first, second};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(m->writePDB(other.get(), path.c_str(), lists, 1, true));
    // The writer prints the name of each top-level element of both structures, PRT then LIG,
    // including unselected ones.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "PRT\nLIG\nPRT\nLIG\n");
    std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 13u);   // ALA (5) + TER, LEU (5) + TER, END
    EXPECT_EQ(lines[0].substr(17, 3), "ALA");
    EXPECT_EQ(lines[6].substr(17, 3), "LEU");
    // Writing two structures ends with END, unlike the single-structure writes above.
    EXPECT_EQ(lines[12], "END");

    ::testing::internal::CaptureStderr();
    // Null lists write both structures whole: 2 × 23 lines plus END = 47.
    ASSERT_TRUE(m->writePDB(other.get(), path.c_str(), nullptr, 0, true));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(read_file(path)).size(), 47u);
}

TEST_F(WriteTest, ModelsAppendAndReadBackAsMolecules)
{
    const std::string path = dir.path("models.pdb");
    // Model 1 creates the file. Model 2 below is appended after it, so each model is 23 structure
    // lines plus MODEL and ENDMDL, 25 in all.
    ASSERT_TRUE(m->writeMPDB(path.c_str(), 1, true));
    ASSERT_TRUE(m->writeMPDB(path.c_str(), 2, true));
    const std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[0], "MODEL        1");
    EXPECT_EQ(lines[24], "ENDMDL");
    EXPECT_EQ(lines[25], "MODEL        2");
    // The reader turns each model into separate top-level elements. Two models of a protein and a
    // ligand give 4 elements and 2 × 22 atoms.
    auto back = read_structure(path);
    EXPECT_EQ(back->getLimit(), 4);
    EXPECT_EQ(back->num_atoms(), 44);
}

TEST_F(WriteTest, RunningSerialWrapsAfter99999)
{
    Macromolecule big;
    Residue* res = new Residue("ALA", 1, 0, ' ');
    // 100001 atoms in one residue push running serials past 99999. The running count wraps back to
    // 1 instead of switching to hybrid-36.
    for (int i = 0; i < 100001; ++i)
        res->add(fixture::carbonAt(0.0f));
    big.add(protein_of(res, "A"));
    const std::string path = dir.path("big.pdb");
    ASSERT_TRUE(big.writePDB(path.c_str(), false, false));
    const std::vector<std::string> lines = lines_of(read_file(path));
    // 100001 atom lines plus one TER.
    ASSERT_EQ(lines.size(), 100002u);
    EXPECT_EQ(lines[99998].substr(6, 5), "99999");
    EXPECT_EQ(lines[99999].substr(6, 5), "    1");
    EXPECT_EQ(lines[100000].substr(6, 5), "    2");
}

// Names, numbers and factors that do not fit their columns are cut to them.
TEST_F(WriteTest, FieldsStayInTheirColumns)
{
    Macromolecule odd;
    SMol* s = new SMol("MOLECULE", 123456, 0);
    const float p[3] = {1.0f, -2.0f, 3.0f}, far[3] = {-12345.678f, 99999.5f, 3.0f};
    // Occupancy −500 and B 12345.678 are clamped to −99.99 and 999.99. x = −12345.678 is cut to
    // "-12345.7", filling its 8 columns.
    s->add(new Atom(Table_Elements::getElement(0), far, 0.0f, "Car", 1234567, -500.0f, 12345.678f));
    odd.add(s);
    // "LONGNAME" is cut to its first three characters. The '\0' insertion code is written as a
    // blank column.
    Residue* res = new Residue("LONGNAME", -12345, 0, '\0');
    res->add(new Atom(Table_Elements::getElement(2), p, 0.0f, " N  ", -1, 1.0f, 2.0f));
    odd.add(protein_of(res, ""));

    const std::string path = dir.path("odd.pdb");
    ASSERT_TRUE(odd.writePDB(path.c_str(), true, false));
    const std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 3u);
    // Numbers past the decimals in hybrid-36: serial 1234567, residue 123456.
    EXPECT_EQ(lines[0], "HETATMAOBFR Car  MOL  CFJK    -12345.799999.50   3.000-99.99999.99");
    EXPECT_EQ(lines[1], "ATOM     -1  N   LON  7655       1.000  -2.000   3.000  1.00  2.00");
    // The TER serial is the last atom serial plus one: −1 + 1 = 0.
    EXPECT_EQ(lines[2], "TER       0      LON  7655" + spaces(54));

    // On reading back, the hybrid-36 fields return the full serial and residue number. The clamped
    // B factor and the shortened x coordinate stay as written.
    auto back = read_structure(path);
    const std::vector<Atom*> atoms = fixture::walk(back.get());
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(atoms[0]->getPdbSerial(), 1234567);
    EXPECT_EQ(child(back.get(), 0)->getIdNumber(), 123456);
    EXPECT_FLOAT_EQ(atoms[0]->getPdbfact(), 999.99f);
    float q[3];
    atoms[0]->getPosition(q);
    EXPECT_FLOAT_EQ(q[0], -12345.7f);
    EXPECT_FLOAT_EQ(q[1], 99999.5f);
    atoms[1]->getPosition(q);
    EXPECT_FLOAT_EQ(q[1], -2.0f);
}

// Serials past 99999 and residue numbers past 9999 are written in
// hybrid-36, as the PDB writes large complexes, in atom lines and in TER
// records (whose serial then takes columns 7-11).
TEST_F(WriteTest, NumbersPastTheirColumnsAreWrittenInHybrid36)
{
    // Each case writes one protein atom and one water with the same stored serial and residue
    // number. 99999 still fits as decimal, but its TER serial 100000 becomes the first hybrid-36
    // value, "A0000". 43770015 is the last uppercase value, "ZZZZZ", and the next starts the
    // lowercase range at "a0000".
    const struct {
        int serial, resno;
        const char* serial_field;   // columns 7-11 of the atom lines
        const char* resno_field;    // columns 23-26 of every line
        const char* ter_serial;     // columns 7-11 of the TER line: the serial + 1
    } cases[] = {
        {9998, 9999, " 9998", "9999", " 9999"},          {99999, 9999, "99999", "9999", "A0000"},
        {100000, 10000, "A0000", "A000", "A0001"},       {123456, 12345, "A0I3K", "A1T5", "A0I3L"},
        {43770015, 1223055, "ZZZZZ", "ZZZZ", "a0000"},   {43770016, 1223056, "a0000", "a000", "a0001"},
        {87440030, 2436111, "zzzzy", "zzzz", "zzzzz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial_field);
        Macromolecule big;
        const float p[3] = {1.0f, 2.0f, 3.0f};
        Residue* res = new Residue("ALA", c.resno, 0, ' ');
        res->add(new Atom(Table_Elements::getElement(0), p, 0.0f, " CA ", c.serial, 1.0f, 1.0f));
        big.add(protein_of(res, "A"));
        SMol* water = new SMol("HOH", c.resno, 0);
        water->add(new Atom(Table_Elements::getElement(3), p, 0.0f, " O  ", c.serial, 1.0f, 1.0f));
        big.add(water);
        const std::string path = dir.path("big.pdb");
        ASSERT_TRUE(big.writePDB(path.c_str(), true, false));
        const std::vector<std::string> lines = lines_of(read_file(path));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::string("ATOM  ") + c.serial_field + "  CA  ALA A" + c.resno_field +
                                "       1.000   2.000   3.000  1.00  1.00");
        // The water has no TER record: only the protein chain is closed, with serial + 1.
        EXPECT_EQ(lines[1], std::string("TER   ") + c.ter_serial + "      ALA A" + c.resno_field + spaces(54));
        EXPECT_EQ(lines[2], std::string("HETATM") + c.serial_field + "  O   HOH  " + c.resno_field +
                                "       1.000   2.000   3.000  1.00  1.00");
    }
}

// Running numbers count fragments from 1: past 9999 they go on in hybrid-36
// where the positions do not wrap (small molecules, nucleotides).
TEST_F(WriteTest, RunningResidueNumbersPast9999)
{
    Macromolecule many;
    // The third constructor argument is the position. Running numbering counts positions from 1,
    // so position 9999 is residue 10000, the first four-column hybrid-36 value, "A000".
    SMol* water = new SMol("HOH", 1, 9999);   // the 10000th small molecule
    water->add(fixture::carbonAt(0.0f));
    many.add(water);
    const std::string path = dir.path("many.pdb");
    ASSERT_TRUE(many.writePDB(path.c_str(), false, false));
    EXPECT_EQ(lines_of(read_file(path)).at(0).substr(22, 4), "A000");
}

// A complex numbered in hybrid-36, read and written with its own numbers,
// keeps every serial and residue number in the same columns.
TEST_F(WriteTest, LargeComplexRoundTripKeepsItsNumbers)
{
    const std::string in = dir.path("complex.pdb"), out = dir.path("out.pdb");
    write_file(in, hybrid36_complex_pdb());
    auto first = read_structure(in);
    // Stored numbers, so the hybrid-36 serials and residue numbers read from the input are written
    // back as they were.
    ASSERT_TRUE(first->writePDB(out.c_str(), true, false));
    std::vector<std::string> given = lines_of(read_file(in));
    given.erase(given.begin());   // REMARK
    given.pop_back();             // END
    const std::vector<std::string> written = lines_of(read_file(out));
    ASSERT_EQ(written.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(given[i]);
        // Only the record name, serial and residue-number columns are compared line by line.
        EXPECT_EQ(written[i].substr(0, 11), given[i].substr(0, 11));   // record name and serial
        EXPECT_EQ(written[i].substr(22, 4), given[i].substr(22, 4));   // residue number
    }
    // The input's TER record stops at column 26, and the writer pads it to 80.
    EXPECT_EQ(written[40], given[40] + spaces(54));   // TER   A0025      ALA AA005

    auto second = read_structure(out);
    const std::vector<Atom*> x = fixture::walk(first.get()), y = fixture::walk(second.get());
    ASSERT_EQ(y.size(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(y[i]->getPdbSerial(), x[i]->getPdbSerial()) << i;
        EXPECT_EQ(y[i]->getFather()->getIdNumber(), x[i]->getFather()->getIdNumber()) << i;
    }
    // The last serial is past 99999, so the comparison above covers hybrid-36 values on both read
    // and write.
    EXPECT_EQ(x.back()->getPdbSerial(), 100027);
}

// ---------------------------------------------------------------------------
// SDF and mol2

TEST_F(WriteTest, SdfOfTheSmallMolecules)
{
    const std::string path = dir.path("lig.sdf");
    // Only small molecules reach the SDF output. The counts line reads 3 atoms and 2 bonds, and
    // "$$$$" closes the record.
    ASSERT_TRUE(m->writeSDF(path.c_str()));
    EXPECT_EQ(read_file(path), "LIG\nFrom revOVE\n\n"
                               "  3  2  0  0  0  0  0  0  0\n"
                               "   25.5000    2.0000    6.5000 C    0  0  0  0  0  1  0  0  0  0  0  0\n"
                               "   27.0000    1.2500   10.0000 O    0  0  0  0  0  1  0  0  0  0  0  0\n"
                               "   28.5000    1.0000    9.7500 H    0  0  0  0  0  1  0  0  0  0  0  0\n"
                               "  1  2  2  0  0  0  0 \n"
                               "  1  3  1  0  0  0  0 \n"
                               "\n$$$$\n");
}

TEST_F(WriteTest, Mol2OfTheSmallMolecules)
{
    const std::string path = dir.path("lig.mol2");
    // The last atom column carries each atom's B value: the HETATM B values 29.00, 30.00 and 31.00
    // become 29.000, 30.000 and 31.000.
    ASSERT_TRUE(m->writeMol2(path.c_str()));
    EXPECT_EQ(read_file(path),
              "@<TRIPOS>MOLECULE\nLIG\n3 2 0 0 0\nSMALL\nNO_CHARGES\n\n\n@<TRIPOS>ATOM\n"
              "     1  C1         25.500     2.000     6.500   C.1       1 LIG      29.000\n"
              "     2  O1         27.000     1.250    10.000   O.1       1 LIG      30.000\n"
              "     3  H1         28.500     1.000     9.750   H.1       1 LIG      31.000\n"
              "@<TRIPOS>BOND\n    1    1    2 2 \n    2    1    3 1 \n");
}

// Names that look like other elements keep their atoms' elements in SDF and mol2.
TEST_F(WriteTest, SdfAndMol2KeepElementsOfMisleadingNames)
{
    // Element 1 of the fixture is the ligand.
    SMol* lig = static_cast<SMol*>(m->getE(1));
    // " CA " and "HG1 " resemble other element symbols. The written files must keep carbon and
    // hydrogen, taken from the atoms rather than from their names.
    static_cast<Atom*>(lig->getE(0))->setPdbName(" CA ");   // carbon
    static_cast<Atom*>(lig->getE(2))->setPdbName("HG1 ");   // hydrogen
    for (const char* leaf : {"x.sdf", "x.mol2"}) {
        const std::string path = dir.path(leaf);
        // The writer is chosen by the file name of the current case.
        ASSERT_TRUE(std::strcmp(leaf, "x.sdf") == 0 ? m->writeSDF(path.c_str()) : m->writeMol2(path.c_str()));
        auto back = read_structure(path);
        const std::vector<Atom*> atoms = fixture::walk(back.get());
        ASSERT_EQ(atoms.size(), 3u) << leaf;
        EXPECT_EQ(atoms[0]->getElement()->symbol, C) << leaf;
        EXPECT_EQ(atoms[1]->getElement()->symbol, O) << leaf;
        EXPECT_EQ(atoms[2]->getElement()->symbol, H) << leaf;
    }
}

// ---------------------------------------------------------------------------
// Read - write - read

void expect_same_atoms(Macromolecule* a, Macromolecule* b, float tolerance, bool names)
{
    // Atoms are paired in walk order, and elements are compared as pointers. Names are checked
    // only when asked; the mol2 and SDF round trips pass false.
    const std::vector<Atom*> x = fixture::walk(a), y = fixture::walk(b);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        float p[3], q[3];
        x[i]->getPosition(p);
        y[i]->getPosition(q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], q[k], tolerance) << i;
        EXPECT_EQ(x[i]->getElement(), y[i]->getElement()) << i;
        if (names) {
            EXPECT_STREQ(x[i]->getPdbName(), y[i]->getPdbName()) << i;
        }
    }
}

TEST_F(WriteTest, PdbRoundTrip)
{
    const std::string in = dir.path("in.pdb"), out = dir.path("out.pdb");
    write_file(in, mixed_pdb());
    auto first = read_structure(in);
    // Stored numbers are written so that serials survive and can be compared below.
    ASSERT_TRUE(first->writePDB(out.c_str(), true, false));
    bool ok = false;
    auto second = read_structure(out, nullptr, &ok);
    ASSERT_TRUE(ok);
    expect_same_atoms(first.get(), second.get(), 0.0005f, true);
    // Every top-level element keeps its class and name through the round trip.
    ASSERT_EQ(second->getLimit(), first->getLimit());
    for (int i = 0; i < first->getLimit(); ++i) {
        EXPECT_EQ(second->getE(i)->getClass(), first->getE(i)->getClass()) << i;
        EXPECT_STREQ(second->getE(i)->getName(), first->getE(i)->getName()) << i;
    }
    PDB_Container* chainA = child(child(second.get(), 0), 0);
    EXPECT_EQ(chainA->getLimit(), 3);   // segments survive: distances and insertion code
    const std::vector<Atom*> x = fixture::walk(first.get()), y = fixture::walk(second.get());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(y[i]->getPdbSerial(), x[i]->getPdbSerial()) << i;
        EXPECT_FLOAT_EQ(y[i]->getPdbocc(), x[i]->getPdbocc()) << i;
        EXPECT_FLOAT_EQ(y[i]->getPdbfact(), x[i]->getPdbfact()) << i;
    }
}

TEST_F(WriteTest, Mol2RoundTrip)
{
    const std::string in = dir.path("in.mol2"), out = dir.path("out.mol2");
    write_file(in, kMol2);
    auto first = read_structure(in);
    ASSERT_TRUE(first->writeMol2(out.c_str()));
    // The aromatic nitrogen type read from the input is written back out.
    EXPECT_NE(read_file(out).find(" N.ar "), std::string::npos);
    std::string err;
    auto second = read_structure(out, &err);
    EXPECT_EQ(err, "");
    ASSERT_EQ(second->getLimit(), 2);
    expect_same_atoms(first.get(), second.get(), 0.0005f, false);
    SMol* a = static_cast<SMol*>(first->getE(0));
    SMol* b = static_cast<SMol*>(second->getE(0));
    const char* names[5] = {"C3", "O2", "Cl", "C", "Nar"};   // the unknown atom is a carbon now
    ASSERT_EQ(b->getLimit(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(static_cast<Atom*>(b->getE(i))->getPdbName(), names[i]) << i;
        EXPECT_FLOAT_EQ(static_cast<Atom*>(b->getE(i))->getPdbfact(), static_cast<Atom*>(a->getE(i))->getPdbfact());
    }
    // Bonds are compared by link and by the positions of their end atoms via return_pos_aux, so
    // atom order must also survive.
    ASSERT_EQ(b->get_numBonds(), a->get_numBonds());
    for (int i = 0; i < a->get_numBonds(); ++i) {
        EXPECT_EQ(b->getBond(i)->getLink(), a->getBond(i)->getLink()) << i;
        EXPECT_EQ(return_pos_aux(b, b->getBond(i)->getInit()), return_pos_aux(a, a->getBond(i)->getInit())) << i;
        EXPECT_EQ(return_pos_aux(b, b->getBond(i)->getFinal()), return_pos_aux(a, a->getBond(i)->getFinal())) << i;
    }
}

TEST_F(WriteTest, SdfRoundTrip)
{
    const std::string in = dir.path("in.sdf"), out = dir.path("out.sdf");
    write_file(in, kSdf);
    auto first = read_structure(in);
    ASSERT_TRUE(first->writeSDF(out.c_str()));
    auto second = read_structure(out);
    ASSERT_EQ(second->getLimit(), first->getLimit());
    // SDF coordinates keep four decimals, hence the 0.0002 tolerance.
    expect_same_atoms(first.get(), second.get(), 0.0002f, false);
    for (int i = 0; i < first->getLimit(); ++i) {
        SMol* a = static_cast<SMol*>(first->getE(i));
        SMol* b = static_cast<SMol*>(second->getE(i));
        EXPECT_STREQ(b->getName(), a->getName());
        ASSERT_EQ(b->get_numBonds(), a->get_numBonds());
        for (int k = 0; k < a->get_numBonds(); ++k) {
            EXPECT_EQ(b->getBond(k)->getLink(), a->getBond(k)->getLink());
            EXPECT_EQ(return_pos_aux(b, b->getBond(k)->getFinal()), return_pos_aux(a, a->getBond(k)->getFinal()));
        }
    }
}

// Models read from mol2 and SDF written as PDB give lines the reader takes back.
TEST_F(WriteTest, Mol2AndSdfModelsWrittenAsPdb)
{
    struct Case {
        const char* in;
        const char* text;
        int atoms;
        float tolerance;   // -1234.5678 keeps 2 decimals in 8 columns
    };
    const Case cases[] = {{"in.mol2", kMol2, 5, 0.0005f}, {"in.sdf", kSdf, 4, 0.005f}};
    for (const Case& c : cases) {
        const std::string in = dir.path(c.in), out = dir.path("out.pdb");
        write_file(in, c.text);
        auto first = read_structure(in);
        ASSERT_TRUE(first->writePDB(out.c_str(), true, false));
        // Every line being 66 long also rules out a TER record, which is 80 columns, so these
        // structures yield only HETATM lines.
        for (const std::string& line : lines_of(read_file(out)))
            EXPECT_EQ(line.size(), 66u) << line;
        std::string err;
        auto second = read_structure(out, &err);
        ASSERT_EQ(second->num_atoms(), c.atoms) << c.in;
        // The reader must not report skipping any written line.
        EXPECT_EQ(err.find("skipped"), std::string::npos) << err;
        const std::vector<Atom*> x = fixture::walk(first.get()), y = fixture::walk(second.get());
        for (int i = 0; i < c.atoms; ++i) {
            float p[3], q[3];
            x[i]->getPosition(p);
            y[i]->getPosition(q);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], q[k], c.tolerance) << c.in << " " << i;
        }
    }
}

} // namespace
