/*
 * These tests check the measures a Macromolecule computes over its atoms, along with its outputs:
 * atom order, per-atom arrays, centres, boxes, counts, lengths, distances, weights, the info
 * summary and temperature-factor exchange. Structures come either from the shared fixture or from
 * the small builders here, which nest residues under protein, chain and segment, or gather atoms
 * into a small molecule. Arrays handed out through pointer arguments are wrapped so that free
 * releases them. Tests of template weights call init_aminoacids first, because the weights read
 * the global AA templates it fills.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "pdbIter.h"
#include "structure_fixture.h"

namespace {

// Per-atom arrays are released with free().
struct FreeDeleter {
    // Lets unique_ptr own the float arrays that coordMatrix and the getPtrAtomProperty calls hand
    // back, so each test releases them on every exit path.
    void operator()(float* p) const { std::free(p); }
};
using Array = std::unique_ptr<float, FreeDeleter>;

// The row selects the element from Table_Elements and the name is the 4-character PDB field; every
// test atom uses the same fixed values for the remaining constructor arguments.
Atom* atom(int row, const char* name, float x, float y, float z)
{
    const float p[3] = {x, y, z};
    return new Atom(Table_Elements::getElement(row), p, 0.0f, name, 0, 1.0f, 1.0f);
}

// Protein > chain > segment > the given residues.
Protein* proteinOf(std::vector<PDB_Contained*> residues)
{
    // Wraps the residues in one protein with a single chain "A" and a single segment, so their
    // atoms are visited in the order given.
    return fixture::polymerOf(residues, {nullptr, 0, "A", 0, "1", 1});
}

SMol* smallMolecule(std::vector<Atom*> atoms)
{
    SMol* m = new SMol("LIG", 1, 0);
    for (Atom* a : atoms)
        m->add(a);
    return m;
}

// Runs f with standard output captured into a string.
template <class F>
std::string capturedStdout(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

std::string infoText(Macromolecule* m)
{
    // info writes to a FILE*, so the text goes to a temporary file, is rewound and read back
    // whole, then the file is closed.
    std::FILE* f = std::tmpfile();
    m->info(f);
    std::rewind(f);
    std::string text;
    for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f))
        text += static_cast<char>(ch);
    std::fclose(f);
    return text;
}

class MeasureTest : public ::testing::Test {
protected:
    // A fresh fixture for every test, because some tests change the structure, for example its
    // temperature factors.
    void SetUp() override { mol.reset(fixture::makeStructure()); }
    std::unique_ptr<Macromolecule> mol;
};

} // namespace

// The walk, the iterator, the coordinate matrix and the atomic-number array must list atoms in the
// same order. Coordinates are interleaved as x, y, z, three floats per atom.
TEST_F(MeasureTest, WalkIteratorAndArraysShareOneOrder)
{
    std::vector<Atom*> walked = fixture::walk(mol.get());
    pdbIter it(mol.get(), true, true, true, false);
    ASSERT_EQ(it.num_atom(), fixture::ATOMS);
    ASSERT_EQ(static_cast<int>(walked.size()), fixture::ATOMS);
    float* raw = nullptr;
    mol->coordMatrix(&raw);
    Array coords(raw);
    mol->getPtrAtomProperty(&raw);
    Array numbers(raw);
    ASSERT_NE(coords, nullptr);
    ASSERT_NE(numbers, nullptr);
    // Restarts the iterator at the first atom so it steps in step with k.
    it.pos_atom = 0;
    for (int k = 0; k < fixture::ATOMS; ++k, it.next_atom()) {
        EXPECT_EQ(it.get_atom(), walked[k]);
        EXPECT_STREQ(walked[k]->getPdbName(), fixture::ATOM_NAMES[k]);
        float p[3];
        fixture::position(k, p);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(coords.get()[3 * k + c], p[c]);
        EXPECT_EQ(numbers.get()[k], walked[k]->getElement()->number);
    }
    EXPECT_EQ(numbers.get()[0], 7.0f);    // N
    // Index 21 is the small molecule's last atom, so the arrays include hetero atoms after the
    // polymer atoms.
    EXPECT_EQ(numbers.get()[21], 1.0f);   // H1
}

TEST_F(MeasureTest, CentreBoxAndCounts)
{
    // The centre is the mean of positions, while the box centre is the midpoint of the extremes;
    // the two differ in general, so each is checked against its own reference.
    float sum[3] = {0, 0, 0}, lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int k = 0; k < fixture::ATOMS; ++k) {
        float p[3];
        fixture::position(k, p);
        for (int c = 0; c < 3; ++c) {
            sum[c] += p[c];
            lo[c] = std::fmin(lo[c], p[c]);
            hi[c] = std::fmax(hi[c], p[c]);
        }
    }
    float centre[3];
    EXPECT_TRUE(mol->geoCenter(centre));
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(centre[c], sum[c] / fixture::ATOMS);

    mol->geoBox();
    const Dimensions* d = mol->getDimension();
    EXPECT_EQ(d->Xmin, lo[0]);
    EXPECT_EQ(d->Ymin, lo[1]);
    EXPECT_EQ(d->Zmin, lo[2]);
    EXPECT_EQ(d->Xmax, hi[0]);
    EXPECT_EQ(d->Ymax, hi[1]);
    EXPECT_EQ(d->Zmax, hi[2]);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(d->geometricCenter[c], (hi[c] + lo[c]) / 2);

    // 22 atoms = 5 + 4 + 5 + 5 polymer atoms + 3 small-molecule atoms.
    EXPECT_EQ(mol->get_num_atoms(), 22);
    EXPECT_EQ(mol->get_num_fragments(), 5);   // four residues and the small molecule
    // Atomic numbers: ALA, SER, LEU N CA C O CB 33 each, GLY 27, C1 O1 H1 15.
    EXPECT_FLOAT_EQ(mol->eDensity(), 141.0f);
}

// One atom at (3, -4, 12) lies 13 Å from the origin. maxLength gives 26, twice that distance, and
// maxDist is 0 because there is no pair.
TEST(Measures, SingleAtom)
{
    Macromolecule m;
    m.add(smallMolecule({atom(0, " C  ", 3.0f, -4.0f, 12.0f)}));
    float centre[3];
    EXPECT_TRUE(m.geoCenter(centre));
    EXPECT_EQ(centre[0], 3.0f);
    EXPECT_EQ(centre[1], -4.0f);
    EXPECT_EQ(centre[2], 12.0f);
    m.geoBox();
    const Dimensions* d = m.getDimension();
    EXPECT_EQ(d->Xmax, 3.0f);
    EXPECT_EQ(d->Xmin, 3.0f);
    EXPECT_EQ(d->Zmax, 12.0f);
    EXPECT_EQ(d->Zmin, 12.0f);
    EXPECT_EQ(d->geometricCenter[1], -4.0f);
    EXPECT_FLOAT_EQ(m.maxLength(), 26.0f);
    EXPECT_EQ(m.maxDist(), 0.0f);
}

// An empty structure makes geoCenter return false and overwrite the sentinel 9s with zeros. The
// array getters set the out pointer to null, and geoProperty reports a division by zero.
TEST(Measures, EmptyStructureIsRecognisableAndSafe)
{
    Macromolecule m;
    float centre[3] = {9, 9, 9};
    EXPECT_FALSE(m.geoCenter(centre));
    EXPECT_EQ(centre[0], 0.0f);
    EXPECT_EQ(centre[1], 0.0f);
    EXPECT_EQ(centre[2], 0.0f);
    m.geoBox();
    EXPECT_EQ(m.getDimension()->geometricCenter[0], 0.0f);
    EXPECT_EQ(m.getDimension()->geometricCenter[2], 0.0f);
    EXPECT_EQ(m.maxLength(), 0.0f);
    EXPECT_EQ(m.maxLength_backbone(), 0.0f);
    EXPECT_EQ(m.maxDist(), 0.0f);
    EXPECT_EQ(m.eDensity(), 0.0f);
    EXPECT_EQ(m.get_num_atoms(), 0);
    EXPECT_EQ(m.get_num_fragments(), 0);
    float sentinel = 0.0f;
    float* array = &sentinel;
    m.coordMatrix(&array);
    EXPECT_EQ(array, nullptr);
    m.getPtrAtomProperty(&array);
    EXPECT_EQ(array, nullptr);
    m.getPtrAtomPropertyBFS(&array);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(capturedStdout([&] { EXPECT_FALSE(m.geoProperty(centre, 'W')); }),
              "Error_geoPropierty: Division by zero\n");
}

TEST(Measures, MaxLengthIsAboutTheOrigin)
{
    Macromolecule m;
    m.add(proteinOf({new Residue("ALA", 1, 0, ' ')}));
    // proteinOf made an ALA without atoms; three getE(0) steps descend from protein to chain to
    // segment to reach it and add atoms.
    auto* seg = static_cast<PDB_Container*>(
        static_cast<PDB_Container*>(static_cast<PDB_Container*>(m.getE(0))->getE(0))->getE(0));
    auto* res = static_cast<PDB_Container*>(seg->getE(0));
    res->add(atom(0, " CA ", 1.0f, 0.0f, 0.0f));
    res->add(atom(0, " CB ", -2.0f, 0.0f, 0.0f));
    // maxLength is twice the largest distance from the origin: the CB at -2 gives 4, and the
    // backbone alone (CA at 1) gives 2. Shifting by 10 puts the atoms at 11 and 8, giving 22 for
    // both, while the pair distance stays 3.
    EXPECT_FLOAT_EQ(m.maxLength(), 4.0f);
    EXPECT_FLOAT_EQ(m.maxLength_backbone(), 2.0f);   // only " CA " is a backbone name
    EXPECT_FLOAT_EQ(m.maxDist(), 3.0f);
    float offset[3] = {10.0f, 0.0f, 0.0f};
    static_cast<PDB_Container*>(&m)->moveAll(offset);
    EXPECT_FLOAT_EQ(m.maxLength(), 22.0f);
    EXPECT_FLOAT_EQ(m.maxLength_backbone(), 22.0f);
    EXPECT_FLOAT_EQ(m.maxDist(), 3.0f);
}

TEST(Measures, MaxDistOverEveryPair)
{
    Macromolecule m;
    m.add(smallMolecule({atom(0, " C1 ", 0, 0, 0), atom(0, " C2 ", 0, 0, 1), atom(0, " C3 ", 3, 4, 0)}));
    m.add(smallMolecule({atom(0, " C4 ", 0, 0, -1)}));
    // C3 at (3, 4, 0) is sqrt(9 + 16 + 1) = sqrt(26) from both C2 and C4, the largest of all
    // pairs.
    EXPECT_FLOAT_EQ(m.maxDist(), std::sqrt(26.0f));
}

TEST(Measures, WeightedCentre)
{
    Macromolecule m;
    m.add(smallMolecule({atom(0, " C  ", 0, 0, 0), atom(3, " O  ", 1, 2, 0)}));
    const Element* c = Table_Elements::getElement(0);
    const Element* o = Table_Elements::getElement(3);
    float p[3];
    EXPECT_TRUE(m.geoProperty(p, 'W'));
    // A weighted centre is the sum of weight times position over the sum of weights; with C at the
    // origin and O at (1, 2, 0), x = wO / (wC + wO) and y is twice that.
    EXPECT_FLOAT_EQ(p[0], o->weight / (c->weight + o->weight));
    EXPECT_FLOAT_EQ(p[1], 2 * o->weight / (c->weight + o->weight));
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_TRUE(m.geoProperty(p, 'A'));
    EXPECT_FLOAT_EQ(p[0], o->atomic / (c->atomic + o->atomic));

    // A 5 planted before the call shows that an unknown identifier clears the output to zeros as
    // well as returning false.
    p[0] = 5;
    EXPECT_EQ(capturedStdout([&] { EXPECT_FALSE(m.geoProperty(p, 'X')); }),
              "Error_geoPropierty: Incorrect propierty identifier\n");
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);

    // Bromine has no atomic radius: the total is zero.
    Macromolecule br;
    br.add(smallMolecule({atom(17, "BR  ", 1, 1, 1)}));
    EXPECT_EQ(capturedStdout([&] { EXPECT_FALSE(br.geoProperty(p, 'A')); }),
              "Error_geoPropierty: Division by zero\n");
}

TEST(Measures, TemplateWeightsTable)
{
    // The weights read the global templates, so they are reset to the Rosseta convention before
    // use.
    init_aminoacids(Rosseta, pdb);
    const struct {
        const char* residue;
        const char* name;
        float weight;
    } cases[] = {
        {"ALA", " N  ", 1.2f}, {"ALA", " CA ", 1.2f}, {"ALA", " C  ", 1.2f}, {"ALA", " O  ", 0.3f},
        {"ALA", " CB ", 0.5f},
        {"ALA", " H  ", 0.4f},    // hydrogens below position 14 take the side-chain value
        {"ALA", "3HB ", 0.4f},
        {"ALA", " OXT", 0.02f},   // not in the template
        {"ALA", " CD ", 0.0f},
        {"GLY", " CA ", 1.2f}, {"GLY", " O  ", 0.3f}, {"GLY", " H  ", 0.0f}, {"GLY", "2HA ", 0.0f},
        {"CYS", " SG ", 0.3f},
        {"ASP", " CG ", 0.2f}, {"ASP", " OD1", 0.02f}, {"ASP", " OD2", 0.02f}, {"ASP", "2HB ", 0.2f},
        {"GLU", " CD ", 0.2f}, {"GLU", " OE1", 0.02f}, {"GLU", " OE2", 0.02f}, {"GLU", "1HG ", 0.2f},
        {"GLU", "2HG ", 0.0f},    // position 14
        {"PHE", " CZ ", 0.4f},
        {"LYS", " NZ ", 0.2f}, {"LYS", "2HE ", 0.0f},
        {"MET", " SD ", 0.2f},
        {"ASN", " OD1", 0.02f}, {"ASN", " ND2", 0.3f},
        {"GLN", " OE1", 0.02f}, {"GLN", " NE2", 0.3f},
        {"ARG", " NH1", 0.2f},
        {"SER", " OG ", 0.02f}, {"SER", " HG ", 0.3f},
        {"THR", " OG1", 0.02f}, {"THR", " CG2", 0.3f},
        {"TRP", " CH2", 0.4f},    // position 13
        {"TRP", " H  ", 0.0f},    // position 14
        {"TYR", " OH ", 0.02f}, {"TYR", " CZ ", 0.4f},
        {"ASH", " OD1", 0.4f},
        {"CYX", " SG ", 0.3f},
        {"TYM", " OH ", 0.4f},
        {"MSE", " SD ", 0.4f},
        {"NtE", " CG ", 0.0f},    // templates beyond the protein rows
        {"NtE", " CA ", 0.0f},
        {"CtE", " OXT", 0.0f},    // a template atom of CtE, not a missing one
        {"XYZ", " CA ", 1.2f},    // unknown names weigh as GLY
        {"XYZ", " CB ", 0.0f},
        // Written from column 13: found with their blanks ignored.
        {"ALA", "CA  ", 1.2f}, {"ALA", "O   ", 0.3f}, {"ASP", "OD1 ", 0.02f}, {"LYS", "  NZ", 0.2f},
        {"TRP", "CH2 ", 0.4f},
        {"ALA", "OXT ", 0.02f},
        {"ALA", "CD  ", 0.0f},    // still absent from the template
    };
    std::vector<PDB_Contained*> residues;
    // Building residues may print to standard error; that output is captured and thrown away, so
    // only the warnings from weighing are compared.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        Residue* r = new Residue(c.residue, 1, 0, ' ');
        r->add(atom(0, c.name, 0, 0, 0));
        // One residue per case with a single atom, so weights[i] belongs to case i.
        residues.push_back(r);
    }
    testing::internal::GetCapturedStderr();
    Macromolecule m;
    m.add(proteinOf(residues));
    float* raw = nullptr;
    testing::internal::CaptureStderr();
    m.getPtrAtomPropertyBFS(&raw);
    // Each of the two residues with an unknown name is reported again when it is weighed.
    const std::string warning = "  Warning \"XYZ\" residue not identified set to GLY\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning + warning);
    Array weights(raw);
    ASSERT_NE(weights, nullptr);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(std::string(cases[i].residue) + " '" + cases[i].name + "'");
        EXPECT_EQ(weights.get()[i], cases[i].weight);
    }
}

TEST(Measures, TemplateWeightsFollowPositionsInWholeResidues)
{
    init_aminoacids(Rosseta, pdb);
    // Residues built from their templates hold every template atom in order.
    std::vector<PDB_Contained*> residues;
    for (int t : {TRP, GLY})
        residues.push_back(new Residue(t, 1, 0, ' ', tmol_protein));
    Macromolecule m;
    m.add(proteinOf(residues));
    float* raw = nullptr;
    m.getPtrAtomPropertyBFS(&raw);
    Array weights(raw);
    ASSERT_EQ(m.get_num_atoms(), AA[TRP].natoms + AA[GLY].natoms);
    // In a whole TRP, template positions 0 to 13 take the listed weights and every later position
    // weighs 0. GLY's hydrogens all weigh 0.
    const float trp[14] = {1.2f, 1.2f, 1.2f, 0.3f, 0.5f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};
    for (int j = 0; j < AA[TRP].natoms; ++j)
        EXPECT_EQ(weights.get()[j], j < 14 ? trp[j] : 0.0f) << j;
    const float gly[7] = {1.2f, 1.2f, 1.2f, 0.3f, 0.0f, 0.0f, 0.0f};
    for (int j = 0; j < AA[GLY].natoms; ++j)
        EXPECT_EQ(weights.get()[AA[TRP].natoms + j], gly[j]) << j;
}

// Every atom of every protein template, its name moved to the left of its
// field as many programs write it ("CA  " for " CA "), weighs what its exact
// name weighs.
TEST(Measures, TemplateWeightsOfNamesWrittenFromColumn13)
{
    init_aminoacids(Rosseta, pdb);
    std::vector<PDB_Contained*> exact, shifted;
    std::vector<std::string> names;
    std::vector<bool> moved;
    // Walks every template index up to MSE, building each residue twice: once as is, and once with
    // its names moved left.
    for (int t = 0; t <= MSE; ++t) {
        exact.push_back(new Residue(t, 1, 0, ' ', tmol_protein));
        Residue* r = new Residue(t, 1, 0, ' ', tmol_protein);
        for (int k = 0; k < r->getLimit(); ++k) {
            Atom* a = static_cast<Atom*>(r->getE(k));
            std::string name = a->getPdbName();
            // Records whether moving the name changed it, i.e. whether it began with a blank.
            moved.push_back(name[0] == ' ');
            // Strips the leading blanks and pads back to four characters, so " CA " becomes "CA  "
            // and "1HG " stays as it is.
            name.erase(0, name.find_first_not_of(' '));
            name.resize(4, ' ');
            a->setPdbName(name.c_str());
            names.push_back(std::string(AA[t].aa_name3) + " '" + name + "'");
        }
        shifted.push_back(r);
    }
    Macromolecule m1, m2;
    m1.add(proteinOf(exact));
    m2.add(proteinOf(shifted));
    float* raw = nullptr;
    m1.getPtrAtomPropertyBFS(&raw);
    Array expected(raw);
    m2.getPtrAtomPropertyBFS(&raw);
    Array weights(raw);
    ASSERT_EQ(m2.get_num_atoms(), static_cast<int>(names.size()));
    int weighed = 0;   // moved names that weigh something
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(weights.get()[i], expected.get()[i]) << names[i];
        weighed += moved[i] && weights.get()[i] > 0.0f;
    }
    // Requiring over 200 moved names with non-zero weight keeps the equality check from passing
    // only on zero weights.
    EXPECT_GT(weighed, 200);
}

TEST(Measures, NucleotideAndSmallMoleculeWeightsByElement)
{
    init_aminoacids(Rosseta, pdb);
    const struct {
        int row;
        float nucleotide;
        float smallMolecule;
    } cases[] = {
        {3, 0.3f, 0.1f},     // O
        {4, 2.0f, 2.0f},     // P (row 4)
        {2, 1.4f, 1.2f},     // N
        {0, 1.4f, 1.2f},     // C
        {5, 0.0f, 2.0f},     // S (row 5)
        {1, 0.0f, 0.35f},    // H
        {28, 0.0f, 0.35f},   // D
        {6, 0.0f, 0.1f},     // Ca
        {7, 0.0f, 0.1f},     // Fe
        {8, 0.0f, 0.1f},     // Mg
        {9, 0.0f, 0.1f},     // Mn
        {10, 0.0f, 0.1f},    // Na
        {11, 0.0f, 0.1f},    // Zn
        {12, 0.0f, 0.1f},    // Ni
        {13, 0.0f, 0.1f},    // Cu
        {14, 0.0f, 0.1f},    // K
        {15, 0.0f, 0.35f},   // Co
        {17, 0.0f, 0.35f},   // Br
        {18, 0.0f, 0.35f},   // Cl
        {21, 0.0f, 0.35f},   // Cd
        {22, 0.0f, 0.35f},   // Au
        {26, 0.0f, 0.35f},   // I
        {27, 0.0f, 0.35f},   // F
    };
    const int n = sizeof cases / sizeof cases[0];
    Nucleotide* nuc = new Nucleotide("  A", 1, 0, ' ');
    std::vector<Atom*> hetero;
    for (const auto& c : cases) {
        nuc->add(atom(c.row, " X  ", 0, 0, 0));
        hetero.push_back(atom(c.row, " X  ", 0, 0, 0));
    }
    Macromolecule m;
    // The small molecule comes first, so weights 0 to n-1 are small-molecule values and n to 2n-1
    // are nucleotide values for the same element rows.
    m.add(smallMolecule(hetero));   // first in the order
    m.add(fixture::polymerOf<NAcid>({nuc}));
    float* raw = nullptr;
    m.getPtrAtomPropertyBFS(&raw);
    Array weights(raw);
    ASSERT_EQ(m.get_num_atoms(), 2 * n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(Table_Elements::getElement(cases[i].row)->name);
        EXPECT_EQ(weights.get()[i], cases[i].smallMolecule);
        EXPECT_EQ(weights.get()[n + i], cases[i].nucleotide);
    }
}

TEST_F(MeasureTest, FixtureWeightsInAtomOrder)
{
    float* raw = nullptr;
    mol->getPtrAtomPropertyBFS(&raw);
    Array weights(raw);
    const float expected[fixture::ATOMS] = {
        1.2f, 1.2f, 1.2f, 0.3f, 0.5f,    // ALA
        1.2f, 1.2f, 1.2f, 0.3f,          // GLY
        1.2f, 1.2f, 1.2f, 0.3f, 0.5f,    // SER
        1.2f, 1.2f, 1.2f, 0.3f, 0.5f,    // LEU
        1.2f, 0.1f, 0.35f,               // LIG: C, O, H
    };
    for (int k = 0; k < fixture::ATOMS; ++k)
        EXPECT_EQ(weights.get()[k], expected[k]) << k;
}

TEST_F(MeasureTest, InfoSummary)
{
    // B holds the blanks of the chain and segment columns, so continuation rows line up under the
    // first row.
    const std::string B = "molinf>          ";
    const std::string expected = "molinf>\n"
                                 "molinf> Mol Chains   Segments    Atoms\n"
                                 "molinf> --- ------ -----------  -------\n"
                                 "molinf>  1   1->A 1\n" +
                                 B + "   1     2 aa      9\n" +
                                 B + "   2->B 2\n" +
                                 B + "   1     1 aa      5\n" +
                                 B + "   2     1 aa      5\n"
                                     "molinf>\n"
                                     "molinf> --- ------ -----------  -------\n"
                                     "molinf> SUMMARY:\n"
                                     "molinf> Number of Molecules ..... 2\n"
                                     "molinf> Number of Chain ......... 2\n"
                                     "molinf> Number of Segments ...... 3\n"
                                     "molinf> Number of Groups ........ 4\n"
                                     "molinf> Number of Atoms ......... 19\n"
                                     "molinf> Number of Hetero Mol .... 1\n"
                                     "molinf> Number of Hetero Atoms... 3\n"
                                     "molinf>\n";
    // Molecules counts the protein and the small molecule. Atoms (19) and Groups (4) cover only
    // the polymer, while the 3 small-molecule atoms appear as Hetero Atoms.
    EXPECT_EQ(infoText(mol.get()), expected);
}

TEST(Measures, InfoOfSmallMoleculesOnlyAndOfNucleicAcids)
{
    Macromolecule m;
    m.add(smallMolecule({atom(0, " C  ", 0, 0, 0), atom(0, " C  ", 1, 0, 0)}));
    Nucleotide* nuc = new Nucleotide("  U", 1, 0, ' ');
    nuc->add(atom(4, " P  ", 0, 0, 0));
    m.add(fixture::polymerOf<NAcid>({nuc}, {nullptr, 0, "R", 0}));
    m.add(smallMolecule({atom(0, " C  ", 0, 0, 0)}));
    const std::string text = infoText(&m);
    // The nucleic acid is molecule 2 because a small molecule was added before it; its segment is
    // marked "na" with one atom.
    EXPECT_NE(text.find("molinf>  2   1->R 1\nmolinf>             1     1 na      1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("molinf> Number of Molecules ..... 3\n"), std::string::npos);
    EXPECT_NE(text.find("molinf> Number of Hetero Mol .... 2\n"), std::string::npos);
    EXPECT_NE(text.find("molinf> Number of Hetero Atoms... 3\n"), std::string::npos);

    Macromolecule hetero;
    hetero.add(smallMolecule({atom(0, " C  ", 0, 0, 0)}));
    const std::string onlyHetero = infoText(&hetero);
    // With only a small molecule, no chain rows appear and chain, segment, group and atom counts
    // are all zero.
    EXPECT_EQ(onlyHetero.find("->"), std::string::npos);
    EXPECT_NE(onlyHetero.find("molinf> Number of Chain ......... 0\n"), std::string::npos);
    EXPECT_NE(onlyHetero.find("molinf> Number of Segments ...... 0\n"), std::string::npos);
    EXPECT_NE(onlyHetero.find("molinf> Number of Groups ........ 0\n"), std::string::npos);
    EXPECT_NE(onlyHetero.find("molinf> Number of Atoms ......... 0\n"), std::string::npos);
}

TEST_F(MeasureTest, TemperatureFactorsExchange)
{
    std::vector<double> perAtom(19);
    for (int i = 0; i < 19; ++i)
        perAtom[i] = 100.0 + i;
    // With false, the array holds one value per polymer atom in walk order; the 19 values cover
    // exactly the four residues.
    mol->exchange_Pdbfact(perAtom.data(), false);
    std::vector<double> read(fixture::ATOMS);
    mol->get_Pdbfact(read.data());
    for (int k = 0; k < 19; ++k)
        EXPECT_EQ(read[k], 100.0 + k);
    for (int k = 19; k < fixture::ATOMS; ++k)
        EXPECT_EQ(read[k], 10.0 + k);   // small-molecule atoms keep theirs

    const double perFragment[4] = {1.5, 2.5, 3.5, 4.5};
    // With true, each residue's atoms all take that residue's value; residues begin at atoms 0, 5,
    // 9 and 14. The cast is needed only because the call takes a non-const pointer.
    mol->exchange_Pdbfact(const_cast<double*>(perFragment), true);
    mol->get_Pdbfact(read.data());
    const int firstOf[5] = {0, 5, 9, 14, 19};
    for (int f = 0; f < 4; ++f)
        for (int k = firstOf[f]; k < firstOf[f + 1]; ++k)
            EXPECT_EQ(read[k], perFragment[f]) << k;
}
