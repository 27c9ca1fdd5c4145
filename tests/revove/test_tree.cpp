/*
 * Tests a molecular structure tree: the element table, atoms and bonds, containers that keep a
 * cursor, cleanup passes (water, duplicates, hydrogens, hetero), molecule types and consistency
 * checks, residues built from amino-acid templates, the root's depth-first atom walk, deep copy,
 * merge and non-owning trees. The helpers in the anonymous namespace build bare atoms and
 * one-residue proteins. TreeTest calls init_aminoacids before each of its tests, so the tests that
 * build template residues find the AA and atom-type tables filled. Containers built with add own
 * what they hold, and pieces that are unlinked or detached must be deleted by the test itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "pdbIter.h"
#include "structure_fixture.h"

namespace {

// Returns a new atom of element table row `row`, placed at the origin and named " H  " for row 1
// and " D  " otherwise; the tests pass 1 and 28 (Deuterium). The caller owns it until a container
// takes it.
Atom* hydrogen(int row)
{
    const float p[3] = {0.0f, 0.0f, 0.0f};
    return new Atom(Table_Elements::getElement(row), p, 0.0f, row == 1 ? " H  " : " D  ", 0, 1.0f, 1.0f);
}

// Builds a new ALA residue (id 1, position 1) and adds the atoms in the given order; an empty list
// gives a residue with no atoms, which the walk test relies on.
Residue* residueWith(std::vector<Atom*> atoms)
{
    Residue* r = new Residue("ALA", 1, 1, ' ');
    for (Atom* a : atoms)
        r->add(a);
    return r;
}

// Protein > chain > segment > one residue holding atoms.
Protein* proteinWith(std::vector<Atom*> atoms)
{
    return fixture::polymerOf({residueWith(atoms)});
}

// Joins each child's name followed by "|", e.g. children ALA and GLY give "ALA|GLY|", and an empty
// container gives "".
std::string names(PDB_Container* c)
{
    std::string out;
    for (int i = 0; i < c->getLimit(); ++i)
        out += std::string(c->getE(i)->getName()) + "|";
    return out;
}

class TreeTest : public ::testing::Test {
protected:
    // Loads the amino-acid templates that Residue(int, ...) and the backbone checks read from.
    void SetUp() override { init_aminoacids(Rosseta, pdb); }
};

} // namespace

// ---- elements ----

TEST(Elements, LookupByText)
{
    const struct {
        const char* text;
        // Lookup needs the exact two-character upper-case text: "C" without its padding space,
        // lower case, unknown text and the empty string all give nullptr.
        int row;   // -1: none
    } cases[] = {{"C ", 0}, {"P ", 4}, {"S ", 5}, {"FE", 7}, {"D ", 28}, {"C", -1}, {"c ", -1}, {"XX", -1}, {"", -1}};
    for (const auto& c : cases) {
        Element* e = Table_Elements::getElement(c.text);
        if (c.row < 0)
            EXPECT_EQ(e, nullptr) << c.text;
        else
            EXPECT_EQ(e, &Table_Elements::table_Elements[c.row]) << c.text;
    }
    // The returned row also carries the matching Symbol value.
    EXPECT_EQ(Table_Elements::getElement("P ")->symbol, P);
    EXPECT_EQ(Table_Elements::getElement("S ")->symbol, S);
}

TEST(Elements, LookupByRow)
{
    EXPECT_STREQ(Table_Elements::getElement(4)->name, "Phosphorus");
    EXPECT_STREQ(Table_Elements::getElement(28)->name, "Deuterium");
    // Rows 0 to 28 are valid; 29 and -1 fall outside the table and give nullptr.
    EXPECT_EQ(Table_Elements::getElement(29), nullptr);
    EXPECT_EQ(Table_Elements::getElement(-1), nullptr);
}

// ---- atoms and bonds ----

TEST(AtomTest, DefaultIsCarbonAtOrigin)
{
    Atom a;
    float p[3] = {9, 9, 9};
    a.getPosition(p);
    EXPECT_EQ(a.getElement(), Table_Elements::getElement(0));
    EXPECT_STREQ(a.getPdbName(), " C  ");
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(a.getPdbocc(), 0.0f);
    EXPECT_EQ(a.getPdbfact(), 0.0f);
    EXPECT_EQ(a.getCharge(), 0.0f);
    EXPECT_EQ(a.getFather(), nullptr);
    EXPECT_EQ(a.get_numBonds(), 0);
    EXPECT_EQ(a.getMolType(), tmol_null);
    EXPECT_EQ(a.getClass(), pdb_atom);
    // Pointer comparison: getName hands back the same buffer as getPdbName for an atom.
    EXPECT_EQ(a.getName(), a.getPdbName());
}

TEST(AtomTest, FromAtomTypeRow)
{
    const float p[3] = {1, 2, 3};
    // Building from a type row takes the element and charge from the row and sets occupancy and B
    // factor to 1.
    Atom a(atom_types_Rosseta[16], " N  ", p, 4);   // "Nbb "
    EXPECT_EQ(a.getElement(), Table_Elements::getElement(atom_types_Rosseta[16].at));
    EXPECT_EQ(a.getElement()->symbol, N);
    EXPECT_FLOAT_EQ(a.getCharge(), atom_types_Rosseta[16].chrge);
    EXPECT_EQ(a.getPdbocc(), 1.0f);
    EXPECT_EQ(a.getPdbfact(), 1.0f);
    EXPECT_EQ(a.getPdbSerial(), 4);
}

TEST(AtomTest, TypeWithoutElementTakesItFromTheName)
{
    const float p[3] = {0, 0, 0};
    // Row 26 has no element, so the constructor reads the element from the PDB name instead.
    Atom_type fluorine = atom_types_Rosseta[26];   // "F   ", no element row
    ASSERT_EQ(fluorine.at, NO_ELEMENT);
    Atom a(fluorine, " F  ", p, 0);
    EXPECT_EQ(a.getElement()->symbol, F);
    // A name that matches no element falls back to table row 0, carbon.
    Atom b(fluorine, " X  ", p, 0);   // no such element: carbon
    EXPECT_EQ(b.getElement(), Table_Elements::getElement(0));
}

TEST(AtomTest, NameIsBoundedToFourCharacters)
{
    Atom a;
    // Only the first four characters are kept.
    a.setPdbName("TOOLONGNAME");
    EXPECT_STREQ(a.getPdbName(), "TOOL");
}

TEST_F(TreeTest, AtomCopyKeepsDataButNotFatherOrBonds)
{
    // The atom sits in a residue, so it has a father that the copy must not inherit.
    Residue* r = residueWith({fixture::carbonAt(3.0f)});
    Atom* src = static_cast<Atom*>(r->getE(0));
    // The bond lives on the stack, so it is taken off the atom again before the residue and its
    // atom are deleted.
    Bond bond(src, src, 1);
    src->insertBond(&bond);
    src->setPdbName(" OXT");
    src->setCharge(-0.5f);
    Atom copy(src);
    float p[3];
    copy.getPosition(p);
    EXPECT_EQ(copy.getElement(), src->getElement());
    EXPECT_STREQ(copy.getPdbName(), " OXT");
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(copy.getCharge(), -0.5f);
    EXPECT_EQ(copy.getFather(), nullptr);
    EXPECT_EQ(copy.get_numBonds(), 0);
    // An atom inside a Residue reports tmol_protein even though no Protein is above it.
    EXPECT_EQ(src->getMolType(), tmol_protein);
    src->removeBond(&bond);
    delete r;
}

TEST(AtomTest, BondList)
{
    Atom a, b, c;
    // The bonds and atoms are all on the stack; the atom's list only points at them.
    Bond ab(&a, &b, 1), ac(&a, &c, 2);
    EXPECT_EQ(a.getBond(0), nullptr);
    a.insertBond(&ab);
    a.insertBond(&ac);
    EXPECT_EQ(a.get_numBonds(), 2);
    EXPECT_EQ(a.getBond(1), &ac);
    EXPECT_EQ(a.getBond(2), nullptr);
    // Removing a bond shifts the later ones down, so ac moves from index 1 to 0; removing one that
    // is absent returns false.
    EXPECT_TRUE(a.removeBond(&ab));
    EXPECT_EQ(a.get_numBonds(), 1);
    EXPECT_EQ(a.getBond(0), &ac);
    EXPECT_FALSE(a.removeBond(&ab));
    EXPECT_TRUE(a.removeBond(&ac));
    EXPECT_EQ(a.get_numBonds(), 0);
    EXPECT_EQ(ac.getInit(), &a);
    EXPECT_EQ(ac.getFinal(), &c);
    EXPECT_EQ(ac.getLink(), 2);
}

TEST(AtomTest, MoveThenMoveBackRestores)
{
    const float start[3] = {1.25f, -2.5f, 3.75f};
    float offset[3] = {0.1f, 0.2f, -0.3f};
    Atom a(Table_Elements::getElement(0), start, 0, " C  ", 0, 0, 0);
    // move adds the offset, so z goes from 3.75 to 3.75 - 0.3 = 3.45; moveAlln then brings every
    // coordinate back to the start within 1e-6.
    EXPECT_TRUE(a.move(offset));
    float p[3];
    a.getPosition(p);
    EXPECT_FLOAT_EQ(p[2], 3.45f);
    EXPECT_TRUE(a.moveAlln(offset));
    a.getPosition(p);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], start[i], 1e-6f);
}

// ---- containers ----

TEST_F(TreeTest, CursorFollowsRemovals)
{
    // Traces the cursor through removals; remove only unlinks a child, so the test frees the three
    // it removed, and r[2] stays with the segment.
    Segment s;
    EXPECT_EQ(s.getCurrent(), nullptr);
    Residue* r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = new Residue("GLY", i, i, ' ');
        s.add(r[i]);
    }
    EXPECT_EQ(s.getCurrent(), r[0]);   // added without init
    // end moves the cursor to the last child and returns its index.
    EXPECT_EQ(s.end(), 3);
    // next at the last child fails and leaves the cursor where it was.
    EXPECT_FALSE(s.next());
    EXPECT_EQ(s.getCurrent(), r[3]);
    EXPECT_TRUE(s.previous());         // cursor on r[2]
    // Removing a child before the cursor shifts the index down so that it still points at r[2].
    EXPECT_TRUE(s.remove(0));          // before the cursor
    EXPECT_EQ(s.getCurrent(), r[2]);
    EXPECT_EQ(s.getLimit(), 3);
    s.end();
    EXPECT_TRUE(s.remove(2));          // the current, last child
    // Removing the current last child leaves the cursor at -1, with no current child.
    EXPECT_EQ(s.getCurrent(), nullptr);
    EXPECT_TRUE(s.next());             // from -1 to 0
    EXPECT_EQ(s.getCurrent(), r[1]);
    EXPECT_TRUE(s.remove(0));          // the current child, not last: its successor takes its place
    EXPECT_EQ(s.getCurrent(), r[2]);
    // An index past the end is rejected; previous then fails because the cursor is at index 0.
    EXPECT_FALSE(s.remove(5));
    EXPECT_FALSE(s.previous());
    delete r[0];   // unlinked: the caller's
    delete r[1];
    delete r[3];
}

TEST_F(TreeTest, AddKeepsAnExistingFather)
{
    Segment first, second;
    Residue* r = new Residue("GLY", 1, 1, ' ');
    first.add(r);
    second.add(r);
    // add leaves a child's existing father in place, so r still reports the first segment.
    EXPECT_EQ(r->getFather(), &first);
    // removeAll drops second's link without deleting, so r is freed once, by first.
    second.removeAll();
}

TEST_F(TreeTest, PositionByNameAndErase)
{
    Segment s;
    s.add(new Residue("ALA", 1, 1, ' '));
    s.add(new Residue("GLY", 2, 2, ' '));
    EXPECT_EQ(s.getPosition("GLY"), 1);
    // Names must match whole; the prefix "GL" finds nothing.
    EXPECT_EQ(s.getPosition("GL"), -1);
    s.exchange(0, 1);
    EXPECT_EQ(names(&s), "GLY|ALA|");
    // exchange with either index out of range, or with both the same, leaves the order unchanged.
    s.exchange(1, 2);   // an index out of range: nothing moves
    s.exchange(-1, 0);
    EXPECT_EQ(names(&s), "GLY|ALA|");
    s.exchange(1, 0);
    EXPECT_EQ(names(&s), "ALA|GLY|");
    // erase by name succeeds only while a child of that name exists.
    EXPECT_TRUE(s.erase("ALA"));
    EXPECT_FALSE(s.erase("ALA"));
    EXPECT_EQ(names(&s), "GLY|");
    s.exchange(0, 0);
    EXPECT_EQ(names(&s), "GLY|");
    // eraseAll empties the container and clears the cursor.
    EXPECT_TRUE(s.eraseAll());
    EXPECT_EQ(s.getLimit(), 0);
    EXPECT_EQ(s.getCurrent(), nullptr);
}

TEST_F(TreeTest, DeleteWaterMatchesWholeNames)
{
    Macromolecule m;
    for (const char* n : {"HOH", "TIP3", "WAT", "H2O", "DOD", "TIP"})
        m.add(new SMol(n, 0, 0));
    // HOH, WAT, DOD and TIP go while TIP3 and H2O stay, so only whole names count as water.
    m.delete_water();
    EXPECT_EQ(names(&m), "TIP3|H2O|");
}

TEST_F(TreeTest, DeleteDuplicatesRemovesOnlyNeighbours)
{
    // Each case gives the atom names in, the names left, and how many "Warning duplicate atoms"
    // messages delete_duplicates writes to stderr. Only an atom whose name equals its neighbour's
    // is removed: in the first case the two CA are apart and both stay, yet one warning is still
    // printed; three CA in a row leave one and print three warnings.
    const struct {
        std::vector<const char*> in;
        const char* out;
        int warnings;
    } cases[] = {
        {{" CA ", " CB ", " CA "}, " CA | CB | CA |", 1},
        {{" CA ", " CA ", " CB "}, " CA | CB |", 1},
        {{" CA ", " CA ", " CA "}, " CA |", 3},
    };
    for (const auto& c : cases) {
        Residue r("ALA", 1, 1, ' ');
        for (const char* n : c.in) {
            Atom* a = fixture::carbonAt(0);
            a->setPdbName(n);
            r.add(a);
        }
        testing::internal::CaptureStderr();
        r.delete_duplicates();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(names(&r), c.out);
        int count = 0;
        // Searches again from one past each hit, so every occurrence is counted once.
        for (std::size_t p = err.find("Warning duplicate atoms"); p != std::string::npos;
             p = err.find("Warning duplicate atoms", p + 1))
            ++count;
        EXPECT_EQ(count, c.warnings) << err;
        // The message names the residue by name and id.
        EXPECT_NE(err.find("Residue: ALA 1\n"), std::string::npos);
    }
}

TEST_F(TreeTest, DeleteHydrogensEverywhereKeepsEmptyFragments)
{
    Macromolecule m;
    // One protein with two hydrogens plus a ligand with one carbon and two hydrogens makes five
    // atoms; delete_hydrogens removes the row 1 and row 28 atoms everywhere and leaves the carbon.
    m.add(proteinWith({hydrogen(1), hydrogen(28)}));
    SMol* s = new SMol("LIG", 1, 1);
    s->add(fixture::carbonAt(1));
    s->add(hydrogen(28));
    s->add(hydrogen(1));
    m.add(s);
    EXPECT_EQ(m.num_atoms(), 5);
    m.delete_hydrogens();
    EXPECT_EQ(m.num_atoms(), 1);
    EXPECT_EQ(s->num_atoms(), 1);
    // protein > chain > segment: its one residue stays, empty
    PDB_Container* segment = static_cast<PDB_Container*>(
        static_cast<PDB_Container*>(static_cast<PDB_Container*>(m.getE(0))->getE(0))->getE(0));
    ASSERT_EQ(segment->getLimit(), 1);
    EXPECT_EQ(static_cast<PDB_Container*>(segment->getE(0))->getLimit(), 0);
}

TEST_F(TreeTest, DeleteHeteroRemovesSmallMoleculesOnly)
{
    Macromolecule* m = fixture::makeStructure();
    // Only the small molecule goes; the protein and its 19 atoms stay.
    m->delete_hetero();
    EXPECT_EQ(names(m), "PRT|");
    EXPECT_EQ(m->num_atoms(), 19);
    delete m;
}

TEST_F(TreeTest, MolTypesOfChainAndSegment)
{
    Chain* orphan = new Chain();
    Segment* seg = new Segment();
    orphan->add(seg);
    // A segment with no fragments takes its father's type, and a chain with no father and no typed
    // segment has none.
    EXPECT_EQ(seg->getMolType(), tmol_null);   // no fragments, father without type
    EXPECT_EQ(orphan->getMolType(), tmol_null);
    seg->add(new Nucleotide("  A", 1, 1, ' '));
    // With no father, a chain takes the type of its first segment, here the nucleotide's.
    EXPECT_EQ(orphan->getMolType(), tmol_nacid);   // no father: first segment's
    Protein p;
    p.add(orphan);
    // Once inside a Protein, the father's type wins over the segment's.
    EXPECT_EQ(orphan->getMolType(), tmol_protein);   // the father first
    Segment* empty = new Segment();
    orphan->add(empty);
    // The stack Protein owns the chain and its segments and frees them at the end of the test.
    EXPECT_EQ(empty->getMolType(), tmol_protein);     // no fragments: the father's
}

TEST_F(TreeTest, EraseLevelDetachesResidues)
{
    Macromolecule* m = fixture::makeStructure();
    m->delete_hetero();
    std::vector<PDB_Container*> residues;
    // The fragment loop collects the four residues of the protein before the levels above them are
    // removed.
    pdbIter it(m, true, true, true, false);
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment())
        residues.push_back(it.get_fragment());
    ASSERT_EQ(residues.size(), 4u);
    testing::internal::CaptureStderr();
    // erase_level(pdb_residue) removes every container above the residues, leaves the root empty
    // and detaches the residues with their atoms, so the test must delete them.
    EXPECT_TRUE(m->erase_level(pdb_residue));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m->getLimit(), 0);
    const int atomCounts[4] = {5, 4, 5, 5};   // ALA, GLY, SER, LEU
    for (std::size_t i = 0; i < residues.size(); ++i) {
        EXPECT_EQ(residues[i]->getFather(), nullptr);
        EXPECT_EQ(residues[i]->num_atoms(), atomCounts[i]) << i;
        delete residues[i];
    }
    testing::internal::CaptureStderr();
    // Erasing at the root's own level fails and says so on stderr.
    EXPECT_FALSE(m->erase_level(pdb_macro));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Level specified is the same"), std::string::npos);
    delete m;
}

TEST_F(TreeTest, ConsistencyOfWellFormedAndMisplacedFragments)
{
    Macromolecule* m = fixture::makeStructure();
    testing::internal::CaptureStdout();
    // The consistency report on stdout starts with the table of molecule type numbers.
    EXPECT_TRUE(m->check_consistency());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("MOLECULE TYPE NUMBERS:\ntmol_null:\t0\ntmol_protein:\t1\ntmol_nacid:\t2\ntmol_smol:\t3\n\n"),
              0u);
    delete m;

    NAcid n;
    Chain* c = new Chain();
    Segment* s = new Segment();
    Residue* r = new Residue("ALA", 4, 4, ' ');
    s->add(r);
    c->add(s);
    n.add(c);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A residue placed in a nucleic acid is inconsistent; the message gives the enclosing type as
    // its number, 2.
    EXPECT_FALSE(r->check_consistency());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Consistency Error: Residue ALA with id 4 is not in a Protein but in a Molecule of type 2\n");
}

TEST_F(TreeTest, TemplateBackboneAtomsHaveTheirElementsAndCharges)
{
    const struct {
        const char* name;
        Symbol element;
        float charge;
    } backbone[] = {{" N  ", N, -0.47f}, {" CA ", C, 0.07f}, {" C  ", C, 0.51f},
                    {" O  ", C, -0.51f}};   // the OCbb type row names carbon
    Residue ala(ALA, 1, 1, ' ', tmol_null);
    ASSERT_GE(ala.getLimit(), 4);
    for (int k = 0; k < 4; ++k) {
        Atom* a = static_cast<Atom*>(ala.getE(k));
        EXPECT_STREQ(a->getPdbName(), backbone[k].name);
        EXPECT_EQ(a->getElement()->symbol, backbone[k].element) << backbone[k].name;
        EXPECT_FLOAT_EQ(a->getCharge(), backbone[k].charge) << backbone[k].name;
    }
}

TEST_F(TreeTest, ResidueFromTemplateHasTheTemplateAtoms)
{
    for (int aa : {static_cast<int>(ALA), static_cast<int>(GLY), static_cast<int>(TRP)}) {
        // The template constructor takes a fragment id, an id number, a position and a letter, and
        // copies each template atom in order.
        Residue r(aa, 12, 3, 'B', tmol_null);
        EXPECT_STREQ(r.getName(), AA[aa].aa_name3);
        EXPECT_EQ(r.get_fragid(), aa);
        EXPECT_EQ(r.getIdNumber(), 12);
        EXPECT_EQ(r.get_pos(), 3);
        EXPECT_EQ(r.get_letter(), 'B');
        ASSERT_EQ(r.getLimit(), AA[aa].natoms);
        for (int k = 0; k < r.getLimit(); ++k) {
            Atom* a = static_cast<Atom*>(r.getE(k));
            const t_aa_atom_p& rec = AA[aa].atom[k];
            // fullatom_type counts from 1, so the row in atom_types is one less.
            const Atom_type& type = atom_types[rec.fullatom_type - 1];
            EXPECT_STREQ(a->getPdbName(), rec.atom_name);
            // Serials are 0-based positions within the template.
            EXPECT_EQ(a->getPdbSerial(), k);
            EXPECT_EQ(a->getElement(), Table_Elements::getElement(type.at)) << rec.atom_name;
            EXPECT_EQ(a->getCharge(), type.chrge);
            EXPECT_EQ(a->getFather(), &r);
            float p[3];
            a->getPosition(p);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(p[i], rec.icoor[i]);
        }
        // The cursor ends on the first atom.
        EXPECT_EQ(r.getCurrent(), r.getE(0));
    }
    testing::internal::CaptureStderr();
    // Fragment id 40 gives a residue with no atoms and no cursor; its stderr output is captured
    // and dropped.
    Residue bad(40, 1, 1, ' ', tmol_null);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad.getLimit(), 0);
    EXPECT_EQ(bad.getCurrent(), nullptr);
}

TEST_F(TreeTest, FragmentCopyKeepsPositionLetterButNotSecondaryStructure)
{
    Residue r("SER", 4, 9, 'A');
    r.set_ss('H');
    r.add(fixture::carbonAt(2));
    // With true the copy gets new atom objects and keeps name, fragment id from "SER", position
    // and letter, but the secondary structure goes back to ' '.
    Residue copy(&r, true);
    EXPECT_STREQ(copy.getName(), "SER");
    EXPECT_EQ(copy.get_fragid(), SER);
    EXPECT_EQ(copy.get_pos(), 9);
    EXPECT_EQ(copy.get_letter(), 'A');
    EXPECT_EQ(copy.get_ss(), ' ');
    EXPECT_EQ(copy.num_atoms(), 1);
    EXPECT_NE(copy.getE(0), r.getE(0));
    // With false only the residue's own data is copied, not its atoms.
    Residue bare(&r, false);
    EXPECT_EQ(bare.getLimit(), 0);
    EXPECT_EQ(bare.getCurrent(), nullptr);
}

TEST_F(TreeTest, SmallMoleculeBonds)
{
    SMol s("LIG", 1, 1);
    Atom* a[3];
    for (int i = 0; i < 3; ++i)
        s.add(a[i] = hydrogen(i == 0 ? 28 : 1));
    a[0]->setPdbName(" D  ");
    Atom* c = fixture::carbonAt(0);
    s.add(c);
    // Each bond is registered on the molecule and on both its atoms, so the self bond cc appears
    // twice in c's list.
    Bond* cd = new Bond(c, a[0], 1);
    Bond* cc = new Bond(c, c, 1);
    for (Bond* b : {cd, cc}) {
        s.insertBond(b);
        b->getInit()->insertBond(b);
        b->getFinal()->insertBond(b);
    }
    // return_pos_aux_smol gives the atom's index in the molecule, or -1 for a null atom.
    EXPECT_EQ(return_pos_aux_smol(&s, c), 3);
    EXPECT_EQ(return_pos_aux_smol(&s, nullptr), -1);
    // The bond to the deuterium goes from the molecule and from both atoms; cc survives.
    s.deleteHydrogenBonds();
    EXPECT_EQ(s.get_numBonds(), 1);
    EXPECT_EQ(s.getBond(0), cc);
    EXPECT_EQ(a[0]->get_numBonds(), 0);
    EXPECT_EQ(c->get_numBonds(), 2);   // cc twice
    Bond outside(c, c, 1);
    // deleteBond on a bond the molecule does not hold returns false.
    EXPECT_FALSE(s.deleteBond(&outside));
    EXPECT_EQ(s.getBond(1), nullptr);
}

TEST_F(TreeTest, ErasingABondedAtomDropsItsBonds)
{
    // Two bonded atoms of one name and a third bonded to the second: removing
    // the duplicate must take both of its bonds along.
    Macromolecule m;
    SMol* s = new SMol("LIG", 1, 1);
    Atom* first = fixture::carbonAt(0);
    Atom* twin = fixture::carbonAt(1);
    Atom* other = fixture::carbonAt(2);
    first->setPdbName(" C1 ");
    twin->setPdbName(" C1 ");
    other->setPdbName(" O1 ");
    for (Atom* a : {first, twin, other})
        s->add(a);
    Bond* kept = new Bond(first, other, 1);
    // The bonds are first-twin, twin-other and first-other; only the last involves no twin.
    for (Bond* b : {new Bond(first, twin, 2), new Bond(twin, other, 1), kept}) {
        s->insertBond(b);
        b->getInit()->insertBond(b);
        b->getFinal()->insertBond(b);
    }
    m.add(s);
    testing::internal::CaptureStderr();
    // The twin is the second of two neighbours named " C1 ", so it is the one removed.
    m.delete_duplicates();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(names(s), " C1 | O1 |");
    // Every atom a remaining bond names is still one of the molecule's (the
    // sanitizer run catches a read of a destroyed one).
    for (int i = 0; i < s->get_numBonds(); ++i) {
        Bond* b = s->getBond(i);
        // Reading the first character of each end's name touches both atoms, which must still be
        // alive.
        EXPECT_TRUE(b->getInit()->getName()[0] == ' ' && b->getFinal()->getName()[0] == ' ');
        EXPECT_GE(return_pos_aux_smol(s, b->getInit()), 0) << i;
        EXPECT_GE(return_pos_aux_smol(s, b->getFinal()), 0) << i;
    }
    ASSERT_EQ(s->get_numBonds(), 1);
    EXPECT_EQ(s->getBond(0), kept);
    EXPECT_EQ(first->get_numBonds(), 1);
    EXPECT_EQ(other->get_numBonds(), 1);

    // Erasing by position and erasing everything release the bonds as well.
    EXPECT_TRUE(s->erase(1));
    EXPECT_EQ(s->get_numBonds(), 0);
    EXPECT_EQ(first->get_numBonds(), 0);
    s->add(other = fixture::carbonAt(3));
    Bond* again = new Bond(first, other, 1);
    s->insertBond(again);
    first->insertBond(again);
    other->insertBond(again);
    // eraseAll also releases the bond just added.
    EXPECT_TRUE(s->eraseAll());
    EXPECT_EQ(s->get_numBonds(), 0);
}

// ---- the root ----

TEST_F(TreeTest, WalkVisitsFixtureInDepthFirstOrder)
{
    Macromolecule* m = fixture::makeStructure();
    std::vector<Atom*> atoms = fixture::walk(m);
    ASSERT_EQ(atoms.size(), static_cast<std::size_t>(fixture::ATOMS));
    for (int k = 0; k < fixture::ATOMS; ++k) {
        EXPECT_STREQ(atoms[k]->getPdbName(), fixture::ATOM_NAMES[k]);
        // Walk order matches the fixture's names, and serials run from 1 in that order.
        EXPECT_EQ(atoms[k]->getPdbSerial(), k + 1);
    }
    // After the last atom nextAtom fails and the current atom stays on it.
    EXPECT_FALSE(m->nextAtom());
    EXPECT_EQ(m->getCurrentAtom(), atoms.back());
    EXPECT_EQ(m->num_atoms(), fixture::ATOMS);
    delete m;
}

TEST_F(TreeTest, WalkSkipsEmptyContainersAndStaysOnTheLastAtom)
{
    Macromolecule m;
    // Empty proteins, chains, segments and residues at the start, middle and end are all passed
    // over.
    m.add(new Protein());   // empty molecule first
    SMol* s = new SMol("LIG", 1, 1);
    Atom* a1 = fixture::carbonAt(1);
    Atom* a2 = fixture::carbonAt(2);
    s->add(a1);
    s->add(a2);
    m.add(s);
    Atom* p1 = fixture::carbonAt(3);
    Atom* p2 = fixture::carbonAt(4);
    Protein* p = new Protein();
    Chain* emptyChain = new Chain();
    p->add(emptyChain);
    Chain* c = new Chain();
    c->add(new Segment());   // empty segment
    Segment* seg = new Segment();
    seg->add(residueWith({}));   // residue without atoms
    seg->add(residueWith({p1}));
    seg->add(residueWith({}));
    seg->add(residueWith({p2}));
    c->add(seg);
    p->add(c);
    m.add(p);
    Protein* trailing = new Protein();
    Chain* tc = new Chain();
    tc->add(new Segment());
    trailing->add(tc);
    m.add(trailing);   // a trailing molecule without atoms
    m.add(new SMol());

    EXPECT_EQ(fixture::walk(&m), (std::vector<Atom*>{a1, a2, p1, p2}));
    EXPECT_FALSE(m.nextAtom());
    EXPECT_EQ(m.getCurrentAtom(), p2);
    // A further call still fails and does not move off p2.
    EXPECT_FALSE(m.nextAtom());
    EXPECT_EQ(m.getCurrentAtom(), p2);
}

TEST_F(TreeTest, WalkTwoChainsChainByChain)
{
    Macromolecule* m = fixture::makeStructure();
    std::vector<Atom*> atoms = fixture::walk(m);
    PDB_Container* prot = static_cast<PDB_Container*>(m->getE(0));
    // Counts the first chain's atoms; the walk must give all of them before any atom of the second
    // chain.
    const int firstChain = static_cast<PDB_Container*>(prot->getE(0))->num_atoms();
    for (int k = 0; k < firstChain; ++k)
        EXPECT_EQ(atoms[k]->getFather()->getFather()->getFather(), prot->getE(0));
    EXPECT_EQ(atoms[firstChain]->getFather()->getFather()->getFather(), prot->getE(1));
    delete m;
}

TEST_F(TreeTest, EmptyStructure)
{
    Macromolecule m;
    // The default root is named "Macromolecule" with id 0.
    EXPECT_STREQ(m.getName(), "Macromolecule");
    EXPECT_EQ(m.getIdNumber(), 0);
    // initAll fails when there is no atom to place the cursor on.
    EXPECT_FALSE(m.initAll());
    EXPECT_EQ(m.getCurrentAtom(), nullptr);
    EXPECT_FALSE(m.nextAtom());
    EXPECT_EQ(m.num_atoms(), 0);
    Macromolecule copy(&m);
    EXPECT_EQ(copy.getLimit(), 0);
    EXPECT_EQ(copy.getCurrentAtom(), nullptr);
}

TEST_F(TreeTest, SecondWalkNeedsInitAll)
{
    Macromolecule* m = fixture::makeStructure();
    std::vector<Atom*> atoms = fixture::walk(m);
    EXPECT_FALSE(m->nextAtom());
    // A finished walk is not restarted by further nextAtom calls.
    EXPECT_EQ(m->getCurrentAtom(), atoms.back());   // not restarted
    // initAll puts the atom cursor back on the first atom.
    m->initAll();
    EXPECT_EQ(m->getCurrentAtom(), atoms.front());
    delete m;
}

TEST_F(TreeTest, NamedConstructorKeepsIdNumber)
{
    Macromolecule m("MODEL", 42);
    EXPECT_STREQ(m.getName(), "MODEL");
    EXPECT_EQ(m.getIdNumber(), 42);
    EXPECT_EQ(m.getClass(), pdb_macro);
    EXPECT_EQ(m.getMolType(), tmol_null);
    Macromolecule longName("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1);
    // The 26 letters are cut to 19 characters.
    EXPECT_EQ(std::strlen(longName.getName()), 19u);
}

namespace {

// Walks both trees in step and requires distinct atom objects with equal data and fathers of equal
// name and id.
void expectSameAtoms(Macromolecule* a, Macromolecule* b)
{
    std::vector<Atom*> x = fixture::walk(a), y = fixture::walk(b);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_NE(x[k], y[k]);
        EXPECT_STREQ(x[k]->getPdbName(), y[k]->getPdbName());
        EXPECT_EQ(x[k]->getElement(), y[k]->getElement());
        EXPECT_EQ(x[k]->getCharge(), y[k]->getCharge());
        EXPECT_EQ(x[k]->getPdbSerial(), y[k]->getPdbSerial());
        EXPECT_EQ(x[k]->getPdbfact(), y[k]->getPdbfact());
        float p[3], q[3];
        x[k]->getPosition(p);
        y[k]->getPosition(q);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p[i], q[i]);
        EXPECT_STREQ(x[k]->getFather()->getName(), y[k]->getFather()->getName());
        EXPECT_EQ(x[k]->getFather()->getIdNumber(), y[k]->getFather()->getIdNumber());
    }
}

SMol* ligandOf(Macromolecule* m)
{
    // The fixture puts the ligand last under the root.
    return static_cast<SMol*>(m->getE(m->getLimit() - 1));
}

} // namespace

TEST_F(TreeTest, DeepCopyIsIndependent)
{
    Macromolecule* src = fixture::makeStructure();
    // geoBox fills the bounding box that the copy is compared with.
    src->geoBox();
    Macromolecule* copy = new Macromolecule(src);
    const Dimensions* box = copy->getDimension();
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(box->geometricCenter[a], src->getDimension()->geometricCenter[a]);
    EXPECT_NE(src->getDimension()->Xmax, -1e6f);
    // The copy takes only the geometric centre; its bounds stay at the -1e6 and 1e6 starting
    // values.
    EXPECT_EQ(box->Xmax, -1e6f);   // only the centre is taken over
    EXPECT_EQ(box->Zmin, 1e6f);
    EXPECT_STREQ(copy->getName(), "FIX");
    EXPECT_EQ(copy->getIdNumber(), 7);
    EXPECT_EQ(copy->getFather(), nullptr);
    EXPECT_EQ(copy->getE(0)->getFather(), copy);
    expectSameAtoms(src, copy);

    SMol* lig = ligandOf(copy);
    EXPECT_EQ(lig->get_pos(), 10);
    ASSERT_EQ(lig->get_numBonds(), 2);
    // The copy's bonds are new objects joining atoms at the same indices with the same link order.
    for (int b = 0; b < 2; ++b) {
        Bond* nb = lig->getBond(b);
        Bond* ob = ligandOf(src)->getBond(b);
        EXPECT_EQ(return_pos_aux_smol(lig, nb->getInit()), return_pos_aux_smol(ligandOf(src), ob->getInit()));
        EXPECT_EQ(return_pos_aux_smol(lig, nb->getFinal()), return_pos_aux_smol(ligandOf(src), ob->getFinal()));
        EXPECT_EQ(nb->getLink(), ob->getLink());
        EXPECT_NE(nb, ob);
    }
    EXPECT_EQ(static_cast<Atom*>(lig->getE(0))->get_numBonds(), 2);

    float shift[3] = {5, 5, 5};
    // Shifting the copy by 5 on every axis must leave the source's first atom where the fixture
    // put it.
    copy->moveAll(shift);
    float p[3];
    fixture::position(0, p);
    float q[3];
    src->initAll();
    src->getCurrentAtom()->getPosition(q);
    EXPECT_EQ(q[0], p[0]);   // source unchanged

    delete src;   // the copy owns everything it holds
    std::vector<Atom*> atoms = fixture::walk(copy);
    ASSERT_EQ(atoms.size(), static_cast<std::size_t>(fixture::ATOMS));
    atoms[0]->getPosition(q);
    EXPECT_EQ(q[0], p[0] + 5);
    // After the source is gone the copy's bonds still point at the copy's own atoms.
    EXPECT_EQ(lig->getBond(0)->getInit(), lig->getE(0));
    delete copy;
}

TEST_F(TreeTest, MergeCopiesEveryMoleculeInOrder)
{
    Macromolecule* a = fixture::makeStructure();
    Macromolecule* b = new Macromolecule("SECOND", 3);
    b->add(proteinWith({fixture::carbonAt(100)}));
    Macromolecule* list[] = {a, b};
    // Merging copies each molecule of each root in list order and takes name and id from the first
    // root.
    Macromolecule merged(list, 2);
    const Dimensions* box = merged.getDimension();
    // The box is computed over the merged atoms: the extra carbon at 100 sets Xmax, the fixture's
    // first atom sets Xmin.
    EXPECT_EQ(box->Xmax, 100.0f);   // the box covers the new atoms
    float first[3];
    fixture::position(0, first);
    EXPECT_EQ(box->Xmin, first[0]);
    EXPECT_STREQ(merged.getName(), "FIX");
    EXPECT_EQ(merged.getIdNumber(), 7);
    // The extra protein keeps its default name "Protein".
    EXPECT_EQ(names(&merged), "PRT|LIG|Protein|");
    EXPECT_EQ(merged.num_atoms(), fixture::ATOMS + 1);
    delete a;
    delete b;
    // The merged tree holds its own copies, so it still walks after both sources are deleted.
    std::vector<Atom*> atoms = fixture::walk(&merged);
    float p[3];
    atoms.back()->getPosition(p);
    EXPECT_EQ(p[0], 100.0f);
    // A count of 0 gives an empty root with no cursor.
    Macromolecule none(list, 0);
    EXPECT_EQ(none.getLimit(), 0);
    EXPECT_EQ(none.getCurrent(), nullptr);
}

TEST_F(TreeTest, NonOwningTreeSharesAtomsAndFreesOnlyItsContainers)
{
    Macromolecule* src = fixture::makeStructure();
    std::vector<Atom*> atoms = fixture::walk(src);
    // A hand-made selection of the first residue and the ligand over the same atoms.
    Macromolecule* sel = new Macromolecule("SEL", 0);
    Protein* p = new Protein();
    Chain* c = new Chain();
    Segment* s = new Segment();
    Residue* r = new Residue("ALA", 1, 1, ' ');
    for (int k = 0; k < 5; ++k)
        r->add(atoms[k]);
    s->add(r);
    c->add(s);
    p->add(c);
    sel->add(p);
    SMol* lig = new SMol("LIG", 2, 10);
    for (int k = 19; k < 22; ++k)
        lig->add(atoms[k]);
    lig->insertBond(ligandOf(src)->getBond(0));   // shared, not owned
    sel->add(lig);
    // The flag passes down the selection tree to its residue, while the source still owns its
    // atoms.
    sel->setOwnsAtoms(false);
    EXPECT_FALSE(r->ownsAtoms());
    EXPECT_TRUE(src->ownsAtoms());
    EXPECT_NE(atoms[0]->getFather(), r);   // atoms keep their owner

    std::vector<Atom*> selected = fixture::walk(sel);
    ASSERT_EQ(selected.size(), 8u);
    EXPECT_EQ(selected[0], atoms[0]);
    // Copying the selection builds new atoms that the copy owns, regardless of the flag.
    Macromolecule* copyOfSelection = new Macromolecule(sel);   // a copy owns new atoms
    EXPECT_TRUE(static_cast<PDB_Container*>(copyOfSelection->getE(1))->ownsAtoms());
    EXPECT_NE(fixture::walk(copyOfSelection).front(), atoms[0]);
    // In a non-owning tree erase only unlinks the atom; the source still holds it.
    EXPECT_TRUE(r->erase(0));   // only unlinks in a non-owning tree
    // The bond leaves only the selection's list; the source ligand keeps both of its bonds.
    EXPECT_TRUE(lig->deleteBond(lig->getBond(0)));
    EXPECT_EQ(ligandOf(src)->get_numBonds(), 2);
    // Deleting the selection frees its containers and leaves the shared atoms and bonds alone.
    delete sel;

    // The source is intact and still owns every atom (the sanitizer run checks the frees).
    EXPECT_EQ(fixture::walk(src), atoms);
    EXPECT_STREQ(atoms[0]->getPdbName(), " N  ");
    // atoms[19] is the ligand's first atom, still holding both of its bonds.
    EXPECT_EQ(atoms[19]->get_numBonds(), 2);
    delete src;
    // The copy of the selection is independent of the source and keeps its 8 atoms.
    EXPECT_EQ(copyOfSelection->num_atoms(), 8);
    delete copyOfSelection;
}
