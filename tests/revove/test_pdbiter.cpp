/*
 * Checks pdbIter, which gathers a container tree into per-level lists of molecules, chains,
 * segments, fragments and atoms. Each list has a position that starts at -1 or 0 and is moved by
 * next, back or direct assignment. Helpers build mixed trees of proteins, small molecules and
 * nucleic acids, and expected atom orders are compared with the order fixture::walk yields. The
 * three constructor flags select small molecules, nucleic acids and proteins. The last flag wraps
 * small molecules in temporary segments, which clean_virtual or the destructor release, and add
 * appends another iterator's lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "pdbIter.h"
#include "structure_fixture.h"

namespace {

// Rewinds pos_atom to 0 and steps to the end, so the iterator is left at its end position
// afterwards.
std::vector<Atom*> atomList(pdbIter& it)
{
    std::vector<Atom*> atoms;
    for (it.pos_atom = 0; !it.gend_atom(); it.next_atom())
        atoms.push_back(it.get_atom());
    return atoms;
}

// A polymer of one chain and segment whose fragments hold the given atom counts.
template <class Mol, class Frag>
Mol* polymer(std::vector<int> counts, const char* fragName, std::vector<Atom*>& made)
{
    std::vector<PDB_Contained*> fragments;
    for (int n : counts) {
        Frag* f = new Frag(fragName, 1, 1, ' ');
        for (int i = 0; i < n; ++i) {
            // Atoms are recorded in made in creation order, which is the order the walk must
            // return them.
            made.push_back(fixture::carbonAt(static_cast<float>(made.size())));
            f->add(made.back());
        }
        fragments.push_back(f);
    }
    return fixture::polymerOf<Mol>(fragments);
}

SMol* smol(int n, std::vector<Atom*>& made)
{
    // Atoms go straight into the small molecule and are also recorded in made.
    SMol* s = new SMol("LIG", 1, 1);
    for (int i = 0; i < n; ++i) {
        made.push_back(fixture::carbonAt(static_cast<float>(made.size())));
        s->add(made.back());
    }
    return s;
}

// Protein (2 residues, 3 atoms), small molecule (2 atoms), nucleic acid
// (1 nucleotide, 2 atoms); mixed holds the atoms in that order.
struct Mixed {
    Macromolecule root;
    std::vector<Atom*> protein, ligand, nacid;

    // The order of the root's children fixes the atom order: protein, then ligand, then nucleic
    // acid.
    Mixed()
    {
        root.add(polymer<Protein, Residue>({2, 1}, "ALA", protein));
        root.add(smol(2, ligand));
        root.add(polymer<NAcid, Nucleotide>({2}, "  A", nacid));
    }
};

// Concatenates atom lists in the given order, to build expected walks.
std::vector<Atom*> join(std::vector<std::vector<Atom*>> parts)
{
    std::vector<Atom*> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class IterTest : public ::testing::Test {
protected:
    void SetUp() override { init_aminoacids(Rosseta, pdb); }
};

} // namespace

TEST_F(IterTest, EmptyRoot)
{
    Macromolecule m;
    pdbIter it(&m, true, true, true, false);
    EXPECT_EQ(it.num_molecule() + it.num_chain() + it.num_segment() + it.num_fragment() + it.num_atom(), 0);
    EXPECT_EQ(it.get_atom(), nullptr);
    // Positions start at -1, before the first entry, and that position does not count as the end.
    EXPECT_FALSE(it.gend_atom());   // position -1
    it.pos_atom = 0;
    EXPECT_TRUE(it.gend_atom());
    EXPECT_EQ(it.get_atom(), nullptr);
    pdbIter none;
    EXPECT_EQ(none.num_atom(), 0);
    // A default iterator has empty lists and starts at its initial position.
    EXPECT_TRUE(none.ginit_atom());
}

TEST_F(IterTest, AtomOrderEqualsWalkOrderOverFixture)
{
    Macromolecule* m = fixture::makeStructure();
    pdbIter it(m, true, true, true, false);
    EXPECT_EQ(it.num_atom(), fixture::ATOMS);
    EXPECT_EQ(atomList(it), fixture::walk(m));
    EXPECT_EQ(it.num_molecule(), 2);
    EXPECT_EQ(it.num_chain(), 2);
    EXPECT_EQ(it.num_segment(), 3);
    EXPECT_EQ(it.num_fragment(), 5);   // four residues and the small molecule
    // Index 4 is the last fragment: the small molecule, which counts as its own fragment.
    it.pos_fragment = 4;
    EXPECT_EQ(it.get_fragment()->getClass(), pdb_smol);
    delete m;
}

TEST_F(IterTest, AtomOrderEqualsWalkOrderWithEmptyContainers)
{
    Mixed x;
    x.root.add(new SMol());                 // empty small molecule
    std::vector<Atom*> more;
    x.root.add(polymer<Protein, Residue>({0, 2, 0}, "GLY", more));   // empty residues around
    pdbIter it(&x.root, true, true, true, false);
    EXPECT_EQ(atomList(it), fixture::walk(&x.root));
    EXPECT_EQ(atomList(it), join({x.protein, x.ligand, x.nacid, more}));
    // Counts the two alanine residues, the small molecule, the nucleotide, and the three glycine
    // residues, including the two empty ones.
    EXPECT_EQ(it.num_fragment(), 2 + 1 + 1 + 3);   // the empty small molecule lists no fragment
}

TEST_F(IterTest, MixedRootWithAllTypes)
{
    Mixed x;
    pdbIter it(&x.root, true, true, true, false);
    // Only the level below the root is positioned.
    EXPECT_EQ(it.pos_molecule, 0);
    // The deeper levels stay at -1 until they are walked.
    for (int pos : {it.pos_macro, it.pos_chain, it.pos_segment, it.pos_fragment, it.pos_atom})
        EXPECT_EQ(pos, -1);
    EXPECT_EQ(atomList(it), join({x.protein, x.ligand, x.nacid}));
    EXPECT_EQ(it.num_fragment(), 2 + 1 + 1);
    EXPECT_EQ(it.num_segment(), 2);
    EXPECT_EQ(it.num_chain(), 2);
    // num_macro is 0 because the root itself is not listed.
    EXPECT_EQ(it.num_molecule(), 3);
    EXPECT_EQ(it.num_macro(), 0);
}

TEST_F(IterTest, TypeFilters)
{
    Mixed x;
    // Flags are passed in the constructor's order: small molecule, nucleic acid, protein. The
    // expected atoms keep the tree order whatever is filtered out.
    const struct {
        bool smol, nacid, protein;
        int molecules, chains, fragments;
    } cases[] = {
        {false, true, true, 2, 2, 3},
        {true, true, false, 2, 1, 2},
        {true, false, false, 1, 0, 1},
        {false, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        pdbIter it(&x.root, c.smol, c.nacid, c.protein, false);
        std::vector<Atom*> expected;
        // Filtered-out molecules leave no chains or fragments behind; with only the small molecule
        // selected, the chain count drops to 0.
        if (c.protein)
            expected = join({expected, x.protein});
        if (c.smol)
            expected = join({expected, x.ligand});
        if (c.nacid)
            expected = join({expected, x.nacid});
        EXPECT_EQ(atomList(it), expected);
        EXPECT_EQ(it.num_molecule(), c.molecules);
        EXPECT_EQ(it.num_chain(), c.chains);
        EXPECT_EQ(it.num_fragment(), c.fragments);
    }
}

TEST_F(IterTest, OverEachLevel)
{
    Mixed x;
    Protein* p = static_cast<Protein*>(x.root.getE(0));
    Chain* c = static_cast<Chain*>(p->getE(0));
    Segment* s = static_cast<Segment*>(c->getE(0));
    Residue* r = static_cast<Residue*>(s->getE(0));
    const struct {
        PDB_Container* node;
        int chains, segments, fragments, atoms;
    } levels[] = {
        {p, 1, 1, 2, 3},
        {c, 0, 1, 2, 3},
        {s, 0, 0, 2, 3},
        {r, 0, 0, 0, 2},
    };
    // For each node, the level just below it starts at 0 and the others stay at -1, so a residue
    // positions its atoms.
    const int expectedPositioned[] = {0, 1, 2, 3};   // chain, segment, fragment, atom
    for (int l = 0; l < 4; ++l) {
        pdbIter it(levels[l].node, true, true, true, false);
        EXPECT_EQ(it.num_chain(), levels[l].chains) << l;
        EXPECT_EQ(it.num_segment(), levels[l].segments) << l;
        EXPECT_EQ(it.num_fragment(), levels[l].fragments) << l;
        EXPECT_EQ(it.num_atom(), levels[l].atoms) << l;
        const int pos[] = {it.pos_chain, it.pos_segment, it.pos_fragment, it.pos_atom};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(pos[k], k == expectedPositioned[l] ? 0 : -1) << l << " " << k;
    }
    SMol* lig = static_cast<SMol*>(x.root.getE(1));
    pdbIter it(lig, true, true, true, false);
    // A small molecule counts as one fragment, has no segment in the lists, and positions its
    // atoms directly.
    EXPECT_EQ(it.num_fragment(), 1);
    EXPECT_EQ(it.num_segment(), 0);
    EXPECT_EQ(it.pos_atom, 0);
    EXPECT_EQ(atomList(it), x.ligand);
}

TEST_F(IterTest, NextAndBackAtTheEnds)
{
    Mixed x;
    pdbIter it(static_cast<PDB_Container*>(x.root.getE(1)), true, true, true, false);
    it.pos_atom = 1;   // last entry
    // From the last atom, next_atom still succeeds, moving one past the end where get_atom returns
    // null.
    EXPECT_TRUE(it.next_atom());
    EXPECT_TRUE(it.gend_atom());
    EXPECT_EQ(it.get_atom(), nullptr);
    // Once past the end, next_atom fails and the position stays at 2.
    EXPECT_FALSE(it.next_atom());
    EXPECT_EQ(it.pos_atom, 2);
    it.pos_atom = 0;
    EXPECT_TRUE(it.back_atom());
    EXPECT_EQ(it.pos_atom, -1);
    EXPECT_TRUE(it.ginit_atom());
    // back_atom stops at -1 and reports failure there.
    EXPECT_FALSE(it.back_atom());
    // The increment and decrement operators step the atom position as next_atom and back_atom do.
    EXPECT_TRUE(it++);
    EXPECT_EQ(it.get_atom(), x.ligand[0]);
    EXPECT_TRUE(it--);
    EXPECT_EQ(it.get_atom(), nullptr);
}

TEST_F(IterTest, BuildingRestartsAWalk)
{
    Macromolecule* m = fixture::makeStructure();
    m->initAll();
    for (int k = 0; k < 7; ++k)
        m->nextAtom();
    // After initAll and seven nextAtom calls, the molecule's own walk is on the eighth atom.
    ASSERT_STREQ(m->getCurrentAtom()->getPdbName(), fixture::ATOM_NAMES[7]);
    pdbIter it(m, true, true, true, false);
    // Building the iterator moves that walk back to the first atom, serial 1.
    EXPECT_EQ(m->getCurrentAtom()->getPdbSerial(), 1);
    delete m;
}

TEST_F(IterTest, TemporarySegmentsForSmallMolecules)
{
    Mixed x;
    SMol* lig = static_cast<SMol*>(x.root.getE(1));
    {
        pdbIter it(&x.root, true, true, true, true);
        // The ligand's place is taken by a temporary segment named "V" that holds it, while the
        // ligand's father link stays unchanged.
        EXPECT_EQ(it.num_segment(), 3);   // two real, one temporary in its place
        it.pos_segment = 1;
        Segment* temp = it.get_segment();
        EXPECT_STREQ(temp->getName(), "V");
        EXPECT_EQ(temp->getE(0), lig);
        EXPECT_EQ(lig->getFather(), &x.root);   // the small molecule keeps its father
        EXPECT_EQ(atomList(it), join({x.protein, x.ligand, x.nacid}));
        it.clean_virtual();
        EXPECT_EQ(it.num_segment(), 2);
        // A second call finds nothing left and changes nothing.
        it.clean_virtual();   // nothing left to clean
        EXPECT_EQ(it.num_segment(), 2);
    }
    {
        // Destroyed without clean_virtual: the iterator still releases its
        // temporary segments (checked by the sanitizer run) and not the molecule.
        pdbIter it(lig, true, true, true, true);
        EXPECT_EQ(it.num_segment(), 1);
        // The copy is made from a pointer; it lists the temporary segments but does not free them.
        pdbIter copy(&it);   // a copy never releases them
        EXPECT_EQ(copy.num_segment(), 1);
    }
    EXPECT_EQ(lig->num_atoms(), 2);
    // After both iterators are gone, the ligand still has its atoms and its father.
    EXPECT_EQ(lig->getFather(), &x.root);
}

TEST_F(IterTest, CopyAndAdd)
{
    Mixed x;
    pdbIter it(&x.root, true, true, true, false);
    pdbIter copy(&it);
    // A copy keeps the source's positions.
    EXPECT_EQ(copy.pos_molecule, 0);
    EXPECT_EQ(copy.pos_atom, -1);
    EXPECT_EQ(atomList(copy), atomList(it));

    pdbIter lig(static_cast<PDB_Container*>(x.root.getE(1)), true, true, true, false);
    pdbIter sum;
    sum.add(&it);
    sum.add(&lig);
    EXPECT_EQ(sum.num_atom(), it.num_atom() + lig.num_atom());
    EXPECT_EQ(sum.num_fragment(), it.num_fragment() + 1);
    EXPECT_EQ(sum.pos_atom, -1);              // unchanged
    EXPECT_EQ(lig.pos_atom, lig.num_atom());  // the added one ends at its counts
    EXPECT_EQ(lig.pos_segment, -1);           // an empty level keeps its position
    // Atom lists are appended in add order, so index it.num_atom() is the first ligand atom.
    sum.pos_atom = it.num_atom();
    EXPECT_EQ(sum.get_atom(), x.ligand[0]);
}
