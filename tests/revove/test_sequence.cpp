#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "mol_file_test_util.h"
#include "pdbIter.h"
#include "structure_fixture.h"

namespace {

Atom* atomAt(const char* name, float x, float y, float z, float occ = 1.0f)
{
    const float p[3] = {x, y, z};
    return new Atom(Table_Elements::getElement(name[1] == 'N' ? 2 : 0), p, 0.0f, name, 0, occ, 1.0f);
}

// A residue holding atoms with the given names, each at (x, 0, 0) for the next x.
Residue* residue(const char* name, int number, std::vector<const char*> atoms, float& x)
{
    Residue* r = new Residue(name, number, number, ' ');
    for (const char* a : atoms) {
        r->add(atomAt(a, x, 0, 0));
        x += 1.0f;
    }
    return r;
}

std::unique_ptr<Macromolecule> chainOf(std::vector<PDB_Contained*> fragments)
{
    auto m = std::make_unique<Macromolecule>();
    m->add(fixture::polymerOf(fragments));
    return m;
}

// A chain of n residues "ALA" with only a " CA ", at the given positions.
std::unique_ptr<Macromolecule> trace(const std::vector<std::array<float, 3>>& points)
{
    std::vector<PDB_Contained*> residues;
    for (std::size_t k = 0; k < points.size(); ++k) {
        Residue* r = new Residue("ALA", static_cast<int>(k + 1), static_cast<int>(k), ' ');
        r->add(atomAt(" CA ", points[k][0], points[k][1], points[k][2]));
        residues.push_back(r);
    }
    return chainOf(residues);
}

// Takes over a malloc'ed string.
std::string taken(char* s)
{
    if (s == nullptr)
        return "<null>";
    std::string out(s);
    std::free(s);
    return out;
}

std::string storedCodes(Macromolecule* m)
{
    std::string out;
    pdbIter it(m, false, true, true, false);
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment())
        out += static_cast<Fragment*>(it.get_fragment())->get_ss();
    return out;
}

// What the clean-up leaves: before the last run no strand run of one and no
// helix run of up to three positions; inside positions 4 to n - 5 no strand
// next to a helix.
void expectCleaned(const std::string& ss)
{
    const int n = static_cast<int>(ss.size());
    int runStart = 0;
    for (int i = 1; i < n; ++i) {
        if (ss[i] == ss[runStart])
            continue;
        const int length = i - runStart;
        EXPECT_FALSE(ss[runStart] == 'E' && length == 1) << "lone strand at " << runStart << " in " << ss;
        EXPECT_FALSE(ss[runStart] == 'H' && length <= 3) << "short helix at " << runStart << " in " << ss;
        runStart = i;
    }
    for (int i = 4; i < n - 4; ++i) {
        const std::string pair = ss.substr(i - 1, 2);
        EXPECT_TRUE(pair != "EH" && pair != "HE") << pair << " at " << i << " in " << ss;
    }
}

// Codes of real structures, each computed by the independent implementation of
// the rules in tests/revove/secondary_structure_reference.py (Python 3, standard
// library only), from the folder the tests fetch the structures into:
//
//   python3 tests/revove/secondary_structure_reference.py build/test-data/bpti.pdb --cxx
//   python3 tests/revove/secondary_structure_reference.py build/test-data/pdb1ubi.pdb --cxx
//   python3 tests/revove/secondary_structure_reference.py build/test-data/pdb2nwl-opm.pdb --chain A --cxx
//   python3 tests/revove/secondary_structure_reference.py build/test-data/pdb1ubi.pdb --chain A --residues 23-29
//   python3 tests/revove/secondary_structure_reference.py build/test-data/bpti.pdb --chain I --residues 18-24
//
// --chain and --residues keep only the ATOM and HETATM lines of that chain
// and residue range, as readPiece does here before reading.

// The fetched structure leaf, read whole; or, when chain is given, only its
// ATOM and HETATM lines of that chain (column 22) with residue numbers
// (columns 23-26) from first to last, written to a file and read from there.
// Null when the structure has not been fetched.
std::unique_ptr<Macromolecule> readPiece(const char* leaf, char chain = 0, int first = -9999, int last = 9999)
{
    if (chain == 0)
        return molfile_test::read_test_structure(leaf);
    const std::string path = molfile_test::test_structure(leaf);
    if (path.empty())
        return nullptr;
    std::string kept;
    for (const std::string& line : molfile_test::lines_of(molfile_test::read_file(path))) {
        if (line.size() < 26 || (line.compare(0, 6, "ATOM  ") != 0 && line.compare(0, 6, "HETATM") != 0))
            continue;
        const int number = std::atoi(line.substr(22, 4).c_str());
        if (line[21] == chain && number >= first && number <= last)
            kept += line + "\n";
    }
    molfile_test::TempDir dir;
    const std::string piece = dir.path("piece.pdb");
    molfile_test::write_file(piece, kept);
    init_aminoacids(Rosseta, pdb);
    return molfile_test::read_structure(piece);
}

// The codes returned, stored in the residues and read back by get_ss are all want.
void expectCodes(Macromolecule* m, const std::string& want)
{
    EXPECT_EQ(taken(m->secondary_structure(true)), want);
    EXPECT_EQ(storedCodes(m), want);
    EXPECT_EQ(taken(m->get_ss()), want);
}

} // namespace

TEST(Sequence, ResidueNamesJoined)
{
    init_aminoacids(Rosseta, pdb);
    std::unique_ptr<Macromolecule> fix(fixture::makeStructure());
    EXPECT_EQ(taken(fix->getResInfo()), "ALAGLYSERLEU");   // the small molecule is left out

    // Names longer than three characters are joined whole.
    float x = 0;
    testing::internal::CaptureStderr();
    auto m = chainOf({residue("HISD", 1, {" CA "}, x), residue("ALA", 2, {" CA "}, x),
                      residue("NMEXX", 3, {" CA "}, x)});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken(m->getResInfo()), "HISDALANMEXX");
    Macromolecule empty;
    EXPECT_EQ(taken(empty.getResInfo()), "");
}

TEST(Sequence, OneLetterPerResidueWithCAlpha)
{
    init_aminoacids(Rosseta, pdb);
    float x = 0;
    testing::internal::CaptureStderr();
    auto m = chainOf({residue("ALA", 1, {" N  ", " CA ", " C  "}, x), residue("GLY", 2, {" N  ", " CA "}, x),
                      residue("XYZ", 3, {" CA "}, x), residue("SERX", 4, {" CA "}, x),
                      residue("THR", 5, {" N  ", " C  "}, x), residue("TYR", 6, {" CA ", " CA "}, x)});
    Nucleotide* g = new Nucleotide(" DG", 7, 7, ' ');
    g->add(atomAt(" CA ", 50, 0, 0));
    static_cast<Segment*>(static_cast<PDB_Container*>(static_cast<PDB_Container*>(m->getE(0))->getE(0))->getE(0))
        ->add(g);
    SMol* lig = new SMol("ALA", 9, 0);
    lig->add(atomAt(" CA ", 60, 0, 0));
    m->add(lig);
    testing::internal::GetCapturedStderr();
    // No letter for THR (no C-alpha) or the small molecule; one for TYR with two.
    EXPECT_EQ(taken(m->get_sequence()), "AGXSYG");

    std::unique_ptr<Macromolecule> fix(fixture::makeStructure());
    EXPECT_EQ(taken(fix->get_sequence()), "AGSL");
}

TEST(Sequence, OccupanciesAsSurfaceAreas)
{
    const struct {
        float occ;
        int atoms;
        bool want;
    } cases[] = {{1.0f, 30, false}, {20.0f, 3, true}, {0.0f, 1, false}, {6.0f, 2, false}, {6.5f, 2, true}};
    for (const auto& c : cases) {
        auto m = std::make_unique<Macromolecule>();
        SMol* s = new SMol("LIG", 1, 0);
        for (int k = 0; k < c.atoms; ++k)
            s->add(atomAt(" C  ", static_cast<float>(k), 0, 0, c.occ));
        m->add(s);
        EXPECT_EQ(m->check_asa(), c.want) << c.atoms << " atoms of occupancy " << c.occ;
    }
}

TEST(Sequence, BackboneCoordinateLists)
{
    float x = 0;
    init_aminoacids(Rosseta, pdb);
    // The first residue lacks " C  ": the first N, CA, C run goes on into the second.
    auto m = chainOf({residue("ALA", 1, {" N  ", " CA ", " CB "}, x), residue("GLY", 2, {" N  ", " CA ", " C  ", " O  "}, x),
                      residue("SER", 3, {" N  ", " CA ", " C  "}, x)});
    const struct {
        void (Macromolecule::*load)(std::vector<Tcoor>&);
        std::vector<float> xs;
    } cases[] = {
        {&Macromolecule::loadCAs, {1, 4, 8}},
        {&Macromolecule::loadNCACFirstAA, {0, 1, 3, 4, 5}},
        {&Macromolecule::coordBackbone, {0, 1, 3, 4, 5, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        std::vector<Tcoor> list{{-1, -1, -1}};   // appended to, never cleared
        (m.get()->*c.load)(list);
        ASSERT_EQ(list.size(), c.xs.size() + 1);
        EXPECT_EQ(list[0].x, -1);
        for (std::size_t k = 0; k < c.xs.size(); ++k)
            EXPECT_EQ(list[k + 1].x, c.xs[k]) << k;
    }
}

TEST(SecondaryStructure, WindowMinima)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double d[6][4] = {{5, 0, 0, 0}, {2, 0, 0, 0}, {nan, 0, 0, 0}, {2, 0, 0, 0}, {7, 0, 0, 0}, {20000, 0, 0, 0}};
    const struct {
        int start, end;
        float min1, min2;
    } cases[] = {{4, 0, 2, 2}, {2, 0, 2, 5}, {0, 0, 5, 1000}, {2, 2, 10000, 1000}, {5, 5, 10000, 1000},
                 {5, 4, 7, 1000}, {1, 3, 10000, 1000}};
    for (const auto& c : cases) {
        float min1 = -1, min2 = -1;
        aux_min_w(d, 0, 0, c.start, c.end, &min1, &min2);
        EXPECT_EQ(min1, c.min1) << c.start << ".." << c.end;
        EXPECT_EQ(min2, c.min2) << c.start << ".." << c.end;
    }
}

TEST(SecondaryStructure, StraightLineIsOneStrand)
{
    init_aminoacids(Rosseta, pdb);
    // Five positions leave no window inside the trace for the middle rows.
    for (int n : {5, 6, 7, 8, 12}) {
        std::vector<std::array<float, 3>> points;
        for (int k = 0; k < n; ++k)
            points.push_back({2.0f * k, 2.0f * k, 2.0f * k});
        auto m = trace(points);
        const std::string want = n == 5 ? "CCCCC" : "C" + std::string(n - 2, 'E') + "C";
        EXPECT_EQ(taken(m->secondary_structure(true)), want) << n;
        EXPECT_EQ(storedCodes(m.get()), want) << n;
        EXPECT_EQ(taken(m->get_ss()), want) << n;
    }
}

TEST(SecondaryStructure, ShortTracesAreCoil)
{
    init_aminoacids(Rosseta, pdb);
    for (int n = 0; n < 5; ++n) {
        std::vector<std::array<float, 3>> points;
        for (int k = 0; k < n; ++k)
            points.push_back({3.8f * k, 0, 0});
        auto m = trace(points);
        EXPECT_EQ(taken(m->secondary_structure(true)), std::string(n, 'C')) << n;
        EXPECT_EQ(storedCodes(m.get()), std::string(n, 'C')) << n;
    }
}

TEST(SecondaryStructure, CodesOfUnassignedResiduesAndWithoutOutput)
{
    init_aminoacids(Rosseta, pdb);
    std::vector<std::array<float, 3>> points;
    for (int k = 0; k < 7; ++k)
        points.push_back({2.0f * k, 2.0f * k, 2.0f * k});
    auto m = trace(points);
    EXPECT_EQ(taken(m->get_ss()), std::string(7, ' '));
    EXPECT_EQ(m->secondary_structure(false), nullptr);
    EXPECT_EQ(taken(m->get_ss()), "CEEEEEC");
}

TEST(SecondaryStructure, IdealAlphaHelix)
{
    init_aminoacids(Rosseta, pdb);
    // 12 C-alphas on an alpha helix (radius 2.3 Å, 100 degrees and 1.5 Å per
    // residue), tilted: along an axis the second differences vanish and that
    // axis gives no value.
    std::vector<std::array<float, 3>> points;
    const double c1 = std::cos(0.7), s1 = std::sin(0.7), c2 = std::cos(0.4), s2 = std::sin(0.4);
    for (int k = 0; k < 12; ++k) {
        const double a = k * 100.0 * 3.14159265358979 / 180.0;
        const double x = 2.3 * std::cos(a), y0 = 2.3 * std::sin(a), z0 = 1.5 * k;
        const double y = c1 * y0 - s1 * z0, z1 = s1 * y0 + c1 * z0;
        points.push_back({static_cast<float>(c2 * x + s2 * z1 + 5), static_cast<float>(y - 3),
                          static_cast<float>(-s2 * x + c2 * z1 + 1)});
    }
    auto m = trace(points);
    const std::string ss = taken(m->secondary_structure(true));
    ASSERT_EQ(ss.size(), 12u);
    EXPECT_EQ(ss.substr(2, 8), "HHHHHHHH") << ss;
    EXPECT_EQ(ss[0], 'C') << ss;
    EXPECT_EQ(ss[11], 'C') << ss;
    expectCleaned(ss);
}

// BPTI: the 3-10 helix 2-7, the twisted hairpin 18-24 / 29-35 (found in part
// only: along its strands the per-axis ratios of the strand measure often
// stray beyond the threshold) and the alpha helix 47-56.
TEST(SecondaryStructure, BptiCodes)
{
    auto mol = readPiece("bpti.pdb");
    if (!mol)
        GTEST_SKIP() << molfile_test::missing_structure("bpti.pdb");
    const std::string want = "CCHHHHCCEEECCCCCCCCCCEEEECCCCCCCEECCCCCCCCCEEECHHHHHHHCCCC";
    expectCodes(mol.get(), want);
    // A second assignment gives the same codes.
    EXPECT_EQ(taken(mol->secondary_structure(true)), want);
}

// Ubiquitin, an alpha/beta protein: a five-stranded sheet and the helix 23-34.
TEST(SecondaryStructure, UbiquitinCodes)
{
    auto mol = readPiece("pdb1ubi.pdb");
    if (!mol)
        GTEST_SKIP() << molfile_test::missing_structure("pdb1ubi.pdb");
    expectCodes(mol.get(), "CCCEEEEECCEEECCCCCCCCCHHHHHHHHHHHHCCCCCCCCCCCCCCCCCCCCCCCCCC"
                           "CCCCCEEEEEECCCCC");
}

// Chain A of the transporter GltPh (residues 10-416, 402 C-alpha atoms), a
// mostly helical membrane protein. The file holds three chains and a chain of
// ligands whose atoms include ones named " CA "; one chain is read alone, as
// the assignment runs over the whole trace regardless of chains.
TEST(SecondaryStructure, HelicalTransporterChainCodes)
{
    auto mol = readPiece("pdb2nwl-opm.pdb", 'A');
    if (!mol)
        GTEST_SKIP() << molfile_test::missing_structure("pdb2nwl-opm.pdb");
    expectCodes(mol.get(), "CCCCCCHHHHHHHHHHHHHHHHHCHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"
                           "HCCCHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHCCCCCCCCCCCCCCCCHHHHHH"
                           "HHHHCCCHHHHHHHCCCHHHHHHHHHHHHHHHHHHHCCCHHHHHHHHHHHHHHHHHHHHH"
                           "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHCCCHHHHHHHHHHHHHHHHHHHHHHHHHHHH"
                           "CCCHHHHHHHHHHHHHHHHHHCCHHHHHHHHHHHHHHHCCCCCCCCCHHHHHHCCCHHHH"
                           "HHHHHHHHHHHHHHHCCCCCCCCCHHHHHHHHHHHHHHCCCCCHHHHHHHHHHHHHCCCC"
                           "CCHHHHHHHHHHHHHCCHHHHHHHHHHHHHHHHHHHHHHHHC");
}

// Chains of seven residues: positions 0-3 are scored on growing windows and
// 3-6 on shrinking ones, none on the inner windows; row 3, whose backward
// window would start before the trace, has no value (for traces of five to
// seven positions the rules leave such rows open; the script takes the
// implementation's choice).
TEST(SecondaryStructure, SevenResidueChainCodes)
{
    auto helix = readPiece("pdb1ubi.pdb", 'A', 23, 29);
    auto strand = readPiece("bpti.pdb", 'I', 18, 24);
    if (!helix || !strand)
        GTEST_SKIP() << molfile_test::missing_structure(!helix ? "pdb1ubi.pdb" : "bpti.pdb");
    expectCodes(helix.get(), "CHHHHHC");    // ubiquitin 23-29, in its helix
    expectCodes(strand.get(), "CCCEEEC");   // BPTI 18-24, the first strand of the hairpin
}
