// Atom typings of the statistical potentials: the 19 atom types, the codes of
// the template atoms, and the typed arrays made from a structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mol_file_test_util.h"
#include "mol_typing.h"
#include "structure_fixture.h"

namespace {

// Atom k of a test structure sits at (k, 2k + 0.5, -k).
Atom* atomNamed(const char* name, int k)
{
    const float p[3] = {float(k), 2.0f * k + 0.5f, -float(k)};
    return new Atom(Table_Elements::getElement(fixture::elementRow(name)), p, 0.0f, name, k + 1, 1.0f, 10.0f);
}

// A residue holding atoms of the given names; k counts atoms across residues.
Residue* residueOf(const char* resname, std::initializer_list<const char*> names, int& k)
{
    Residue* r = new Residue(resname, 1, 1, ' ');
    for (const char* name : names)
        r->add(atomNamed(name, k++));
    return r;
}

// A structure of one protein chain holding the fragments.
std::unique_ptr<Macromolecule> proteinOf(const std::vector<PDB_Contained*>& fragments)
{
    init_aminoacids(Rosseta, pdb);
    auto m = std::make_unique<Macromolecule>("T", 0);
    m->add(fixture::polymerOf(fragments));
    return m;
}

const std::initializer_list<const char*> ALA_ATOMS = {" N  ", " CA ", " C  ", " O  ", " CB "};

template <class T>
std::vector<T> first(const T* array, int n)
{
    return std::vector<T>(array, array + n);
}

// The arrays of pdbmatrices with its result and standard error; freed here.
struct PdbArrays {
    float* coord = nullptr;
    int *nres = nullptr, *pfirst = nullptr, *cas = nullptr, *tpatom = nullptr;
    int result = 0;
    std::string err;

    explicit PdbArrays(Macromolecule* m)
    {
        testing::internal::CaptureStderr();
        result = m->pdbmatrices(&coord, &nres, &pfirst, &cas, &tpatom);
        err = testing::internal::GetCapturedStderr();
    }
    ~PdbArrays()
    {
        for (void* p : {(void*)coord, (void*)nres, (void*)pfirst, (void*)cas, (void*)tpatom})
            std::free(p);
    }
};

// The arrays of ppimatrices with its result and standard output; freed here.
struct PpiArrays {
    float* cxyz = nullptr;
    int *tpatom = nullptr, *spatom = nullptr, *pfirst = nullptr, *cas = nullptr, *nres = nullptr;
    int result = 0;
    std::string out;

    explicit PpiArrays(Macromolecule* m)
    {
        testing::internal::CaptureStdout();
        result = m->ppimatrices(&cxyz, &tpatom, &spatom, &pfirst, &cas, &nres);
        out = testing::internal::GetCapturedStdout();
    }
    ~PpiArrays()
    {
        for (void* p : {(void*)cxyz, (void*)tpatom, (void*)spatom, (void*)pfirst, (void*)cas, (void*)nres})
            std::free(p);
    }
};

// The documented table of tobi_atom types, row by row as it is written: each group of atom names with the residue names it holds for. ANY is
// every residue name, anyBut(x) every residue name but x.
const std::vector<std::string> ANY = {"*"};
std::vector<std::string> anyBut(const char* res)
{
    return {"*", res};
}
const std::vector<std::string> HISTIDINES = {"HIS", "HID", "HIE", "HIP"};

struct TypeRule {
    int type;
    std::vector<std::string> atoms;
    std::vector<std::string> residues;   // ANY, anyBut(x) or a list of names
};

const std::vector<TypeRule> TYPE_RULES = {
    {0, {" N  "}, ANY},
    {1, {" CA "}, anyBut("GLY")},
    {2, {" C  "}, ANY},
    {3, {" O  ", " OXT"}, ANY},
    {4, {" CA "}, {"GLY"}},
    {5, {" CB "}, anyBut("SER")},
    {5, {" CG ", " CD "}, {"PRO"}},
    {6, {" CE ", " NZ "}, {"LYS"}},
    {7, {" CD "}, {"LYS"}},
    {8, {" CG ", " OD1", " OD2"}, {"ASP", "ASH"}},
    {8, {" CD ", " OE1", " OE2"}, {"GLU", "GLH"}},
    {9, {" CZ ", " NH1", " NH2"}, {"ARG"}},
    {10, {" CG ", " OD1", " ND2"}, {"ASN"}},
    {10, {" CD ", " OE1", " NE2"}, {"GLN"}},
    {11, {" CD ", " NE "}, {"ARG"}},
    {12, {" CB ", " OG "}, {"SER"}},
    {12, {" OG1"}, {"THR"}},
    {12, {" OH "}, {"TYR"}},
    {13, {" CG ", " ND1", " CD2", " CE1", " NE2"}, HISTIDINES},
    {13, {" NE1"}, {"TRP"}},
    {14, {" CZ ", " CE1", " CE2"}, {"TYR"}},
    {15, {" CG "}, {"ARG", "GLN", "GLU", "GLH", "LEU", "LYS", "MET", "PHE", "TRP", "TYR"}},
    {15, {" CD1", " CD2"}, {"PHE", "TRP", "TYR"}},
    {15, {" CE1", " CE2", " CZ "}, {"PHE"}},
    {15, {" CE2", " CE3", " CZ2", " CZ3", " CH2"}, {"TRP"}},
    {15, {" CG1"}, {"ILE"}},
    {15, {" CG2"}, {"THR"}},
    {15, {" SD "}, {"MET"}},
    {16, {" CE "}, {"MET"}},
    {16, {" CD ", " CD1", " CG2"}, {"ILE"}},
    {16, {" CD1", " CD2"}, {"LEU"}},
    {16, {" CG1", " CG2"}, {"VAL"}},
    {17, {" SG "}, {"CYS", "CYX", "CYM"}},
};
const int OTHER = 18;   // every atom the table does not name

bool holdsFor(const std::vector<std::string>& residues, const std::string& res)
{
    if (residues[0] == "*")
        return residues.size() == 1 || res != residues[1];
    return std::find(residues.begin(), residues.end(), res) != residues.end();
}

// The types the table gives the pair (no match: 18, the fall-back).
std::vector<int> tableTypes(const std::string& atom, const std::string& res)
{
    std::vector<int> types;
    for (const TypeRule& rule : TYPE_RULES)
        if (std::find(rule.atoms.begin(), rule.atoms.end(), atom) != rule.atoms.end() && holdsFor(rule.residues, res))
            types.push_back(rule.type);
    return types;
}

int tableType(const std::string& atom, const std::string& res)
{
    const std::vector<int> types = tableTypes(atom, res);
    return types.empty() ? OTHER : types[0];
}

// Every atom name of the table, and names it does not hold: hydrogens,
// atoms of other residues and names that differ only in blanks or case.
std::vector<std::string> probedAtoms()
{
    std::set<std::string> atoms = {" H  ", " HA ", "1HB ", "HG21", " HN ", " SE ", " OT1", " OT2", " CB1",
                                   " NE3", " P  ", "CA  ", " CA", " CA  ", " ca ", "N   ", " O", ""};
    for (const TypeRule& rule : TYPE_RULES)
        atoms.insert(rule.atoms.begin(), rule.atoms.end());
    return {atoms.begin(), atoms.end()};
}

// Every residue name of the table, the other residue templates,
// nucleotides, water, unknown names and names that are not three characters
// or differ in case.
std::vector<std::string> probedResidues()
{
    std::set<std::string> residues = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                                      "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR",
                                      "ASH", "CYX", "CYM", "GLH", "HIP", "HID", "HIE", "LYN", "TYM", "MSE",
                                      "  A", " DG", "HOH", "UNK", "XYZ", "ARGX", "AR", "GL", "arg", "Glu", ""};
    for (const TypeRule& rule : TYPE_RULES)
        for (const std::string& res : rule.residues)
            if (res != "*")
                residues.insert(res);
    return {residues.begin(), residues.end()};
}

// The table itself names one type per pair at most.
TEST(TobiAtom, TableNamesOneTypePerPair)
{
    for (const std::string& atom : probedAtoms())
        for (const std::string& res : probedResidues())
            EXPECT_LE(tableTypes(atom, res).size(), 1u) << "'" << atom << "' of '" << res << "'";
}

// Every pair of a probed atom name and a probed residue name: the pairs the
// table lists (backbone and terminal oxygens of every residue
// included) get the table's type, all others (unknown atom names, residues
// the rule of an atom name does not list, names compared whole and
// case-sensitively) the fall-back 18.
TEST(TobiAtom, TypesOfTheTable)
{
    for (const std::string& atom : probedAtoms())
        for (const std::string& res : probedResidues())
            EXPECT_EQ(tobi_atom(atom.c_str(), res.c_str()), tableType(atom, res))
                << "'" << atom << "' of '" << res << "'";
}

// Codes run over the 20 standard residues in alphabetical order, each
// residue's heavy atoms in template order: every position takes the next code
// unless it is chemically equivalent to the one before it.
TEST(Soap, CodesNumberTheStandardHeavyAtomsInAlphabeticalOrder)
{
    init_aminoacids(Rosseta, pdb);
    init_soap();
    const std::int16_t alphabetical[] = {ALA, ARG, ASN, ASP, CYS, GLN, GLU, GLY, HIS, ILE,
                                         LEU, LYS, MET, PHE, PRO, SER, THR, TRP, TYR, VAL};
    const std::set<std::pair<int, int>> shared = {{ASP, 7}, {GLU, 8}, {PHE, 7}, {PHE, 9}, {LEU, 7},
                                                   {ARG, 10}, {VAL, 6}, {TYR, 7}, {TYR, 9}};
    int next = 0;
    for (std::int16_t t : alphabetical) {
        SCOPED_TRACE(AA[t].aa_name3);
        for (int p = 0; p < SOAP_POSITIONS; ++p) {
            if (p >= AA[t].nheavyatoms) {
                EXPECT_EQ(Soap[t][p], 0) << p;
            } else if (shared.count({t, p})) {
                EXPECT_EQ(Soap[t][p], Soap[t][p - 1]) << p;
            } else {
                EXPECT_EQ(Soap[t][p], next++) << p;
            }
        }
    }
    EXPECT_EQ(next, 158);
    for (int p = 0; p < SOAP_POSITIONS; ++p) {
        EXPECT_EQ(Soap[CYX][p], Soap[CYS][p]);
        EXPECT_EQ(Soap[HID][p], Soap[HIS][p]);
        EXPECT_EQ(Soap[HIE][p], Soap[HIS][p]);
        for (std::int16_t unfilled : {ASH, CYM, GLH, HIP})
            EXPECT_EQ(Soap[unfilled][p], 0);
    }
    int before[SOAP_TEMPLATES][SOAP_POSITIONS];
    std::memcpy(before, Soap, sizeof before);
    init_soap();
    EXPECT_EQ(std::memcmp(before, Soap, sizeof before), 0);
}

// pdbmatrices gives coordinate offsets (3 per atom), ppimatrices atom indices.
TEST(Matrices, OneAlanine)
{
    int k = 0;
    auto m = proteinOf({residueOf("ALA", ALA_ATOMS, k)});
    PdbArrays a(m.get());
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(first(a.tpatom, 5), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(a.pfirst[0], 0);
    EXPECT_EQ(a.cas[0], 3);
    EXPECT_EQ(a.nres[0], 5);
    const std::vector<float> xyz = {0, 0.5f, 0, 1, 2.5f, -1, 2, 4.5f, -2, 3, 6.5f, -3, 4, 8.5f, -4};
    EXPECT_EQ(first(a.coord, 15), xyz);
    EXPECT_EQ(a.err, "Processing aa  resn= 0  0\n");

    PpiArrays b(m.get());
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(first(b.spatom, 5), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(first(b.tpatom, 5), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(b.pfirst[0], 0);
    EXPECT_EQ(b.cas[0], 1);
    EXPECT_EQ(b.nres[0], 5);
    EXPECT_EQ(first(b.cxyz, 15), xyz);
    EXPECT_EQ(b.out, "");
}

// Every entry handed back is defined: a fragment without " CA " has -1, the
// small-molecule atoms (counted, not typed) zero coordinates and type 18.
TEST(PdbMatrices, EveryEntryIsDefined)
{
    int k = 0;
    Residue* ala = residueOf("ALA", ALA_ATOMS, k);
    Residue* noCa = residueOf("GLY", {" N  ", " C  "}, k);
    Residue* unk = residueOf("UNK", {" CA ", " XX "}, k);
    auto m = proteinOf({ala, noCa, unk});
    SMol* lig = new SMol("LIG", 2, 1);
    for (const char* name : {" C1 ", " O1 "})
        lig->add(atomNamed(name, k++));
    m->add(lig);

    PdbArrays a(m.get());
    EXPECT_EQ(a.result, 2);
    EXPECT_EQ(first(a.nres, 3), (std::vector<int>{5, 2, 2}));
    EXPECT_EQ(first(a.pfirst, 3), (std::vector<int>{0, 15, 21}));
    EXPECT_EQ(first(a.cas, 3), (std::vector<int>{3, -1, 21}));
    EXPECT_EQ(first(a.tpatom, 11), (std::vector<int>{0, 1, 2, 3, 5, 0, 2, 1, 18, 18, 18}));
    for (int i = 27; i < 33; ++i)
        EXPECT_EQ(a.coord[i], 0.0f) << i;
    // The unknown atom is reported with its fragment and index.
    EXPECT_NE(a.err.find(" RES UNK atomo  XX  typ 18    8\n"), std::string::npos) << a.err;
}

// One line per segment, naming the last fragment read before it (none yet
// for the first) and the segment's first fragment position (-1 when empty).
TEST(PdbMatrices, ReportsEverySegment)
{
    init_aminoacids(Rosseta, pdb);
    int k = 0;
    auto m = std::make_unique<Macromolecule>("T", 0);
    Protein* p = new Protein("P", 0);
    Chain* c = new Chain("A", 0);
    for (const char* res : {"SER", "", "GLY"}) {
        Segment* s = new Segment("S", 0);
        if (*res)
            s->add(residueOf(res, {" N  "}, k));
        c->add(s);
    }
    p->add(c);
    m->add(p);
    PdbArrays a(m.get());
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.err, "Processing aa  resn= 0  0\nProcessing aa SER resn= 0  -1\nProcessing aa SER resn= 0  0\n");
}

TEST(PdbMatrices, StructureWithoutAtoms)
{
    Macromolecule empty("E", 0);
    PdbArrays a(&empty);
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.err, "");
}

TEST(PpiMatrices, EquivalentRingAtomsShareACode)
{
    int k = 0;
    auto m = proteinOf({residueOf("PHE", {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD1", " CD2", " CE1",
                                          " CE2", " CZ "}, k)});
    PpiArrays a(m.get());
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(first(a.spatom, 11), (std::vector<int>{99, 100, 101, 102, 103, 104, 105, 105, 106, 106, 107}));
    EXPECT_EQ(first(a.tpatom, 11), (std::vector<int>{0, 1, 2, 3, 5, 15, 15, 15, 15, 15, 15}));
}

// UNK matches no template and is skipped; " OXT" takes the carboxylate code;
// an atom missing from the template is reported and left out.
TEST(PpiMatrices, SkipsWhatNoTemplateKnows)
{
    int k = 0;
    Residue* unk = residueOf("UNK", {" N  ", " CA "}, k);
    Residue* gly = residueOf("GLY", {" N  ", " CA ", " XX ", " C  ", " O  ", " OXT"}, k);
    auto m = proteinOf({unk, gly});
    PpiArrays a(m.get());
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.nres[0], 6);
    EXPECT_EQ(a.pfirst[0], 0);
    EXPECT_EQ(a.cas[0], 1);
    EXPECT_EQ(first(a.spatom, 5), (std::vector<int>{53, 54, 55, 56, 29}));
    EXPECT_EQ(first(a.tpatom, 5), (std::vector<int>{0, 4, 2, 3, 3}));
    EXPECT_EQ(a.cxyz[3 * 4], 7.0f);   // the OXT, atom 7 of the structure
    EXPECT_EQ(a.out, "vaskel_opt> Atom Receptor  XX  not recognized \n");
}

// Templates without a row of the table (LYN and up, the nucleotides) and the
// positions beyond it (hydrogens of the larger templates) have no code.
TEST(PpiMatrices, AtomsOutsideTheTableHaveNoCode)
{
    init_aminoacids(Rosseta, pdb);
    auto m = proteinOf({new Residue(PHE, 1, 1, ' ', tmol_protein), new Residue(LYN, 2, 2, ' ', tmol_protein)});
    m->add(fixture::polymerOf<NAcid>({new Residue(DGUA, 3, 3, ' ', tmol_nacid)}));
    PpiArrays a(m.get());
    ASSERT_EQ(a.result, 3);
    const int phe = AA[PHE].natoms, lyn = AA[LYN].natoms, dg = AA[DGUA].natoms;
    for (int p = 0; p < phe; ++p)
        EXPECT_EQ(a.spatom[p], p < SOAP_POSITIONS ? Soap[PHE][p] : -1) << "PHE " << p;
    for (int p = 0; p < lyn + dg; ++p)
        EXPECT_EQ(a.spatom[phe + p], -1) << p;
    EXPECT_EQ(first(a.nres, 3), (std::vector<int>{phe, lyn, dg}));
    EXPECT_EQ(a.out, "");
}

TEST(RealStructure, BptiIsTypedWhole)
{
    std::unique_ptr<Macromolecule> m = molfile_test::read_test_structure("bpti.pdb");
    if (!m)
        GTEST_SKIP() << molfile_test::missing_structure("bpti.pdb");
    const int atoms = m->num_atoms();
    ASSERT_EQ(atoms, 454);

    PpiArrays ppi(m.get());
    ASSERT_EQ(ppi.result, 58);
    EXPECT_EQ(ppi.out, "");   // every atom named as in its template (or " OXT")
    int typed = 0;
    for (int i = 0; i < ppi.result; ++i)
        typed += ppi.nres[i];
    EXPECT_EQ(typed, atoms);
    // Every atom has the type of its name and residue in the table.
    const std::vector<Atom*> walk = fixture::walk(m.get());
    for (int c = 0; c < atoms; ++c) {
        const std::string name = walk[c]->getPdbName(), res = walk[c]->getFather()->getName();
        EXPECT_TRUE(ppi.spatom[c] >= 0 && ppi.spatom[c] <= 157) << c << ": " << ppi.spatom[c];
        EXPECT_EQ(ppi.tpatom[c], tableType(name, res)) << c << ": '" << name << "' of " << res;
        EXPECT_NE(ppi.tpatom[c], OTHER) << c << ": '" << name << "' of " << res;
    }

    PdbArrays pdb(m.get());
    ASSERT_EQ(pdb.result, 57);
    EXPECT_EQ(pdb.err.find(" RES "), std::string::npos) << pdb.err;
    EXPECT_EQ(first(pdb.tpatom, atoms), first(ppi.tpatom, atoms));
    // Both point every residue at its " CA ".
    for (int r = 0; r < 58; ++r) {
        EXPECT_STREQ(walk[pdb.cas[r] / 3]->getPdbName(), " CA ") << r;
        EXPECT_EQ(pdb.cas[r], 3 * ppi.cas[r]) << r;
        EXPECT_EQ(pdb.pfirst[r], 3 * ppi.pfirst[r]) << r;
        EXPECT_EQ(pdb.nres[r], ppi.nres[r]) << r;
    }
    EXPECT_EQ(first(pdb.coord, 3 * atoms), first(ppi.cxyz, 3 * atoms));
}

} // namespace
