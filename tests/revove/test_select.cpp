/*
 * Tests the rule-based atom selection of a Macromolecule. A Condition holds five low/high bound
 * pairs plus an optional list of atom names, and a Conditions set gathers several of them. select,
 * select_cpy and select_aaName walk the fixture structure and build a new tree from the atoms
 * whose counters and names pass. SelectTest keeps the fixture atoms in walk order in source so
 * that each selection can be checked as a list of walk indices. It also checks which containers
 * survive, which atoms are shared or copied, and what deleting each tree leaves behind.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Conditions.h"
#include "Macromolecule.h"
#include "structure_fixture.h"

// Fixture atoms by walk index: ALA 1 0-4, GLY 2 5-8 (chain A, segment 0);
// SER 3 9-13 (chain B, segment 1); LEU 5 14-18 (chain B, segment 2); the
// small molecule LIG 19-21 (molecule 1).

namespace {

// Inclusive on both ends: range(9, 13) gives 9..13, and from > to gives an empty vector.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// Concatenates the parts in the order given, keeping duplicates.
std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// A bound of -1 leaves that side of a range unlimited, while any other negative value is an
// ordinary bound (see the -2 cases below).
const int OPEN = -1;

// b holds five low/high pairs in Condition's constructor order. Per the cases below, b[0..1]
// bounds the molecule index, b[2..3] the segment, b[4..5] the chain, b[6..7] the residue number
// and b[8..9] the atom index. Names are four-column atom names, blanks included.
struct Rule {
    int b[10];
    std::vector<const char*> names;
};

// Returns a bare heap pointer, which the tests hand to Conditions::add and never delete
// themselves.
Condition* makeRule(const Rule& r)
{
    Condition* c = new Condition(r.b[0], r.b[1], r.b[2], r.b[3], r.b[4], r.b[5], r.b[6], r.b[7], r.b[8], r.b[9]);
    for (const char* n : r.names)
        c->add(n);
    return c;
}

// No bounds and no names, so every atom fits; the SelectTest cases expect that for all 22 atoms.
const Rule ALL = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {}};
// Includes " CB ", but glycine has no CB, so it still yields four atoms (see the last test).
const Rule BACKBONE = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN},
                       {" N  ", " CA ", " C  ", " O  ", " CB "}};
const Rule CA_ONLY = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {" CA "}};

class SelectTest : public ::testing::Test {
protected:
    // The ASSERT stops a test whose fixture walk disagrees with fixture::ATOMS, because every
    // expected index list depends on that order.
    void SetUp() override
    {
        mol.reset(fixture::makeStructure());
        source = fixture::walk(mol.get());
        ASSERT_EQ(static_cast<int>(source.size()), fixture::ATOMS);
    }

    // Each rule is added through makeRule, and the unique_ptr frees the set at the end of the
    // test.
    std::unique_ptr<Conditions> rules(std::initializer_list<Rule> list)
    {
        auto set = std::make_unique<Conditions>();
        for (const Rule& r : list)
            set->add(makeRule(r));
        return set;
    }

    // Walk indices in the source of the atoms of sel, which must be the source's own objects.
    std::vector<int> indices(Macromolecule* sel)
    {
        // Linear search per atom. An atom not found in source records source.size(), so a copy or
        // a foreign atom shows up as a wrong index rather than a crash.
        std::vector<int> out;
        for (Atom* a : fixture::walk(sel)) {
            int k = 0;
            while (k < static_cast<int>(source.size()) && source[k] != a)
                ++k;
            out.push_back(k);
        }
        return out;
    }

    // Owns the fixture tree for the test; tests that need the source gone call mol.reset()
    // explicitly.
    std::unique_ptr<Macromolecule> mol;
    // Filled in SetUp and refilled by tests that extend mol, since a walk taken earlier misses
    // atoms added later.
    std::vector<Atom*> source;
};

} // namespace

TEST(ConditionTest, RangeTests)
{
    const struct {
        int low, high, pos;
        bool fits;
    } cases[] = {
        {OPEN, OPEN, -5, true}, {OPEN, OPEN, 100, true}, {OPEN, 3, 3, true},   {OPEN, 3, 4, false},
        {2, OPEN, 1, false},    {2, OPEN, 2, true},      {2, OPEN, 99, true},  {2, 4, 4, true},
        {2, 4, 5, false},       {-2, 1, -2, true},       {-2, 1, -3, false},   {0, -3, 0, false},
    };
    // Worked case {0, -3, 0, false}: the low bound 0 lies above the high bound -3, which is not
    // OPEN, so no position fits. Case {-2, 1, -2, true} shows that -2 acts as an inclusive bound.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " " << c.high << " " << c.pos);
        // The same test on every level, each with its own bounds.
        Condition p(c.low, c.high, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN);
        Condition s(OPEN, OPEN, c.low, c.high, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN);
        Condition ch(OPEN, OPEN, OPEN, OPEN, c.low, c.high, OPEN, OPEN, OPEN, OPEN);
        Condition r(OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, c.low, c.high, OPEN, OPEN);
        Condition a(OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, c.low, c.high);
        EXPECT_EQ(p.isValidP(c.pos), c.fits);
        EXPECT_EQ(s.isValidS(c.pos), c.fits);
        EXPECT_EQ(ch.isValidCh(c.pos), c.fits);
        EXPECT_EQ(r.isValidR(c.pos), c.fits);
        EXPECT_EQ(a.isValidA(c.pos), c.fits);
        // fitCondition checks its first argument against the first bound pair, so it must agree
        // with isValidP; the other counters are passed as 0.
        EXPECT_EQ(p.fitCondition(c.pos, 0, 0, 0, 0, " CA "), c.fits);
        EXPECT_TRUE(p.isValidS(c.pos));   // other levels stay open
    }
}

TEST(ConditionTest, NamesAreComparedExactly)
{
    // With an empty name list any name passes, as the first check shows.
    Condition c(OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN);
    EXPECT_TRUE(c.fitCondition(0, 0, 0, 0, 0, "anything"));
    c.add(" CA ");
    c.add(" N  ");
    EXPECT_TRUE(c.fitCondition(0, 0, 0, 0, 0, " CA "));
    EXPECT_TRUE(c.fitCondition(0, 0, 0, 0, 0, " N  "));
    // Comparison is on the whole string, blanks and case included, so "CA" and " ca " miss " CA ".
    EXPECT_FALSE(c.fitCondition(0, 0, 0, 0, 0, "CA"));
    EXPECT_FALSE(c.fitCondition(0, 0, 0, 0, 0, " ca "));
    // The ranges are tested before the names.
    Condition narrow(0, 0, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN);
    narrow.add(" CA ");
    // The molecule index 1 is outside 0..0, so the result is false even though the name matches.
    EXPECT_FALSE(narrow.fitCondition(1, 0, 0, 0, 0, " CA "));
}

TEST(ConditionTest, NamesWithoutBlanksOnlyWhenAsked)
{
    const struct {
        const char* name;
        bool exact, withoutBlanks;
    } cases[] = {
        {" CA ", true, true},   {"CA  ", false, true},  {"  CA", false, true}, {"CA", false, true},
        {"N   ", false, true},  {" CB ", false, false}, {"CA1 ", false, false}, {" ca ", false, false},
        {"NA  ", false, false}, {"    ", false, false}, {"", false, false},
    };
    Condition exact(OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN);
    // bare also bounds its b[4..5] pair from 0 with no upper limit, so only that pair rejects the
    // -1 counters in the last check.
    Condition bare(OPEN, OPEN, OPEN, OPEN, 0, OPEN, OPEN, OPEN, OPEN, OPEN);
    for (Condition* c : {&exact, &bare}) {
        c->add(" CA ");
        c->add(" N  ");
    }
    // Only bare ignores blanks. "CA  ", "  CA" and "CA" then match " CA ", and "N   " matches " N
    // ". Case still counts, and neither an all-blank name nor an empty name matches.
    bare.compareWithoutBlanks();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.name + "]");
        EXPECT_EQ(exact.fitCondition(0, 0, 0, 0, 0, c.name), c.exact);
        EXPECT_EQ(bare.fitCondition(0, 0, 0, 0, 0, c.name), c.withoutBlanks);
        // The ranges still come first: chain -1 (a small molecule) is outside.
        EXPECT_FALSE(bare.fitCondition(0, -1, -1, -1, 0, c.name));
    }
}

TEST(ConditionTest, LongNameIsHeldWhole)
{
    Condition c(OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN);
    // The ten-character name is stored and compared whole, so its five-character prefix does not
    // match.
    c.add(" CA  EXTRA");
    EXPECT_FALSE(c.fitCondition(0, 0, 0, 0, 0, " CA  "));
    EXPECT_TRUE(c.fitCondition(0, 0, 0, 0, 0, " CA  EXTRA"));
}

TEST(ConditionTest, RuleSetOwnsAndListsItsRules)
{
    Conditions set;
    // An empty set reports zero rules and gives nullptr for index 0.
    EXPECT_EQ(set.getLimit(), 0);
    EXPECT_EQ(set.getCondition(0), nullptr);
    Condition* first = makeRule(ALL);
    Condition* second = makeRule(CA_ONLY);
    set.add(first);
    set.add(second);
    EXPECT_EQ(set.getLimit(), 2);
    EXPECT_EQ(set.getCondition(0), first);
    EXPECT_EQ(set.getCondition(1), second);
    // Both an index past the end and a negative index give nullptr, not a fault.
    EXPECT_EQ(set.getCondition(2), nullptr);
    EXPECT_EQ(set.getCondition(-1), nullptr);
}

// positive takes atoms that fit at least one rule, and negative takes those that fit none. hetero
// adds the small-molecule atoms whatever the rules say.
TEST_F(SelectTest, TakenAtomsByRules)
{
    const Rule RESIDUE3 = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, 3, 3, OPEN, OPEN}, {}};
    const Rule CHAIN1 = {{OPEN, OPEN, OPEN, OPEN, 1, 1, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule SEGMENT_FROM2 = {{OPEN, OPEN, 2, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule SEGMENT_TO1 = {{OPEN, OPEN, OPEN, 1, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule ATOM19 = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, 19, 19}, {}};
    const Rule ATOMS5TO8 = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, 5, 8}, {}};
    const Rule MOLECULE1 = {{1, 1, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {}};
    // The small molecule's atoms pass a residue range of -2..1 and a segment upper bound of 1, but
    // never a segment lower bound of 2, as the cases below expect.
    const Rule RESIDUE_TO1 = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, -2, 1, OPEN, OPEN}, {}};
    const struct {
        const char* what;
        std::vector<Rule> rules;
        bool positive, hetero;
        std::vector<int> taken;
    } cases[] = {
        {"all, positive", {ALL}, true, false, range(0, 21)},
        {"all, negative", {ALL}, false, false, {}},
        {"no rules, positive", {}, true, false, {}},
        {"no rules, negative", {}, false, false, range(0, 21)},
        {"backbone", {BACKBONE}, true, false, range(0, 18)},
        {"backbone with hetero", {BACKBONE}, true, true, range(0, 21)},
        {"CA", {CA_ONLY}, true, false, {1, 6, 10, 15}},
        {"not CA", {CA_ONLY}, false, false, join({{0}, range(2, 5), range(7, 9), range(11, 14), range(16, 21)})},
        {"residue number 3", {RESIDUE3}, true, false, range(9, 13)},
        {"second chain across molecules", {CHAIN1}, true, false, range(9, 18)},
        {"segments from 2: never a small molecule", {SEGMENT_FROM2}, true, false, range(14, 18)},
        {"segments up to 1: small molecules too", {SEGMENT_TO1}, true, false, join({range(0, 13), range(19, 21)})},
        {"atom 19 counts across molecules", {ATOM19}, true, false, {19}},
        {"atoms 5-8", {ATOMS5TO8}, true, false, range(5, 8)},
        {"molecule 1", {MOLECULE1}, true, false, range(19, 21)},
        {"-2 is an ordinary bound", {RESIDUE_TO1}, true, false, join({range(0, 4), range(19, 21)})},
        {"hetero taken by a negative selection", {ALL}, false, true, range(19, 21)},
        {"fits no rule", {CA_ONLY, CHAIN1}, false, false, join({{0}, range(2, 5), range(7, 8), range(19, 21)})},
        {"fits any rule", {CA_ONLY, CHAIN1}, true, false, join({{1, 6}, range(9, 18)})},
    };
    // Worked case "fits any rule" with CA_ONLY or CHAIN1: the C-alphas 1 and 6 of chain A, plus
    // all of chain B 9..18 (10 and 15 already included). The negative case takes the rest: 0, 2-5,
    // 7-8 and 19-21.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set per case, so no rule from an earlier case leaks in.
        Conditions set;
        for (const Rule& r : c.rules)
            set.add(makeRule(r));
        std::unique_ptr<Macromolecule> sel(mol->select(&set, c.positive, c.hetero));
        EXPECT_EQ(indices(sel.get()), c.taken);
        // get_num_atoms must agree with the walk, so the count the selection keeps matches its
        // tree.
        EXPECT_EQ(sel->get_num_atoms(), static_cast<int>(c.taken.size()));
    }
}

// Chains, segments and atoms go on counting in a protein that follows a small
// molecule: the second protein holds chain 2, segment 3 and atoms 22-23.
TEST_F(SelectTest, CountersRunOnAfterASmallMolecule)
{
    // Residue 7 with two carbons; after the ligand's atoms 19-21 they become walk indices 22 and
    // 23.
    Residue* res = new Residue("ALA", 7, 7, ' ');
    res->add(fixture::carbonAt(50.0f));
    res->add(fixture::carbonAt(51.0f));
    mol->add(fixture::polymerOf({res}, {"PRT2", 3, "C", 2, "1", 1}));
    // Re-walked because SetUp's walk stops at the ligand; the ASSERT confirms the 24 atoms the
    // expectations index into.
    source = fixture::walk(mol.get());
    ASSERT_EQ(source.size(), 24u);
    const Rule CHAIN0 = {{OPEN, OPEN, OPEN, OPEN, 0, 0, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule CHAIN2 = {{OPEN, OPEN, OPEN, OPEN, 2, 2, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule SEGMENT0 = {{OPEN, OPEN, 0, 0, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule SEGMENT3 = {{OPEN, OPEN, 3, 3, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule MOLECULE2 = {{2, 2, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {}};
    const Rule ATOMS22UP = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, 22, OPEN}, {}};
    const struct {
        const char* what;
        Rule rule;
        std::vector<int> taken;
    } cases[] = {
        {"first chain only", CHAIN0, range(0, 8)},
        {"third chain", CHAIN2, {22, 23}},
        {"first segment only", SEGMENT0, range(0, 8)},
        {"fourth segment", SEGMENT3, {22, 23}},
        {"third molecule", MOLECULE2, {22, 23}},
        {"atoms from 22", ATOMS22UP, {22, 23}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = rules({c.rule});
        std::unique_ptr<Macromolecule> sel(mol->select(set.get(), true, false));
        EXPECT_EQ(indices(sel.get()), c.taken);
        // select_cpy takes no hetero flag, so only its atom count is compared, against the same
        // expected list as select.
        std::unique_ptr<Macromolecule> copy(mol->select_cpy(set.get(), true));
        EXPECT_EQ(copy->get_num_atoms(), static_cast<int>(c.taken.size()));
    }
}

TEST_F(SelectTest, OpenRuleReproducesTheHierarchy)
{
    auto set = rules({ALL});
    // With one open rule the copy keeps every level. The selection, protein and segment containers
    // get fixed names, chains keep their names with id 0, and fragments and the small molecule
    // keep their own name, id, position and letter.
    std::unique_ptr<Macromolecule> sel(mol->select(set.get(), true, false));
    EXPECT_STREQ(sel->getName(), "selection");
    EXPECT_EQ(sel->getIdNumber(), 0);
    ASSERT_EQ(sel->getLimit(), 2);

    auto* prot = static_cast<PDB_Container*>(sel->getE(0));
    EXPECT_EQ(prot->getClass(), pdb_protein);
    EXPECT_STREQ(prot->getName(), "Selection");
    ASSERT_EQ(prot->getLimit(), 2);
    const char* chainNames[] = {"A", "B"};
    const int segments[] = {1, 2};
    for (int c = 0; c < 2; ++c) {
        auto* chain = static_cast<PDB_Container*>(prot->getE(c));
        // Source chain c of the first protein, used to compare segment and fragment counts level
        // by level.
        auto* srcChain = static_cast<PDB_Container*>(static_cast<PDB_Container*>(mol->getE(0))->getE(c));
        EXPECT_STREQ(chain->getName(), chainNames[c]);
        EXPECT_EQ(chain->getIdNumber(), 0);
        ASSERT_EQ(chain->getLimit(), segments[c]);
        for (int s = 0; s < segments[c]; ++s) {
            auto* seg = static_cast<PDB_Container*>(chain->getE(s));
            auto* srcSeg = static_cast<PDB_Container*>(srcChain->getE(s));
            EXPECT_STREQ(seg->getName(), "Selection");
            ASSERT_EQ(seg->getLimit(), srcSeg->getLimit());
            for (int f = 0; f < seg->getLimit(); ++f) {
                auto* frag = static_cast<Fragment*>(seg->getE(f));
                auto* srcFrag = static_cast<Fragment*>(srcSeg->getE(f));
                EXPECT_EQ(frag->getClass(), pdb_residue);
                EXPECT_STREQ(frag->getName(), srcFrag->getName());
                EXPECT_EQ(frag->getIdNumber(), srcFrag->getIdNumber());
                EXPECT_EQ(frag->get_pos(), srcFrag->get_pos());
                EXPECT_EQ(frag->get_letter(), srcFrag->get_letter());
            }
        }
    }
    auto* lig = static_cast<SMol*>(sel->getE(1));
    EXPECT_EQ(lig->getClass(), pdb_smol);
    EXPECT_STREQ(lig->getName(), "LIG");
    // The small molecule keeps id 2 and position 10 from the source, unlike the protein
    // containers, which are renamed.
    EXPECT_EQ(lig->getIdNumber(), 2);
    EXPECT_EQ(lig->get_pos(), 10);
    EXPECT_EQ(indices(sel.get()), range(0, 21));
}

TEST_F(SelectTest, EmptyLevelsAreDropped)
{
    // Residue 5 is only LEU in chain B, segment 2.
    const Rule residue5 = {{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, 5, 5, OPEN, OPEN}, {}};
    auto set = rules({residue5});
    std::unique_ptr<Macromolecule> sel(mol->select(set.get(), true, false));
    // Every container left without atoms is omitted: the ligand, chain A and chain B's other
    // segment. That leaves one entry at each level down to LEU.
    ASSERT_EQ(sel->getLimit(), 1);
    auto* prot = static_cast<PDB_Container*>(sel->getE(0));
    ASSERT_EQ(prot->getLimit(), 1);
    auto* chain = static_cast<PDB_Container*>(prot->getE(0));
    EXPECT_STREQ(chain->getName(), "B");
    ASSERT_EQ(chain->getLimit(), 1);
    auto* seg = static_cast<PDB_Container*>(chain->getE(0));
    ASSERT_EQ(seg->getLimit(), 1);
    EXPECT_STREQ(seg->getE(0)->getName(), "LEU");

    auto none = rules({});
    // An empty rule set in a positive selection takes nothing and yields a top container with no
    // entries.
    std::unique_ptr<Macromolecule> empty(mol->select(none.get(), true, false));
    EXPECT_EQ(empty->getLimit(), 0);
    EXPECT_EQ(empty->get_num_atoms(), 0);
}

TEST_F(SelectTest, SelectionSharesAtomsAndOutlivesNothing)
{
    auto set = rules({BACKBONE});
    // Held as a raw pointer because the test deletes it midway to check what the source keeps.
    Macromolecule* sel = mol->select(set.get(), true, true);
    EXPECT_FALSE(sel->ownsAtoms());
    std::vector<Atom*> shared = fixture::walk(sel);
    ASSERT_EQ(shared.size(), source.size());
    for (size_t k = 0; k < shared.size(); ++k) {
        EXPECT_EQ(shared[k], source[k]);
        // A shared atom keeps its place in the source tree.
        EXPECT_NE(shared[k]->getFather(), nullptr);
    }
    // source[0]'s father is still the first fragment of the source's first protein, chain and
    // segment, not a container of the selection.
    EXPECT_EQ(source[0]->getFather(), static_cast<PDB_Container*>(
        static_cast<PDB_Container*>(static_cast<PDB_Container*>(static_cast<PDB_Container*>(
            mol->getE(0))->getE(0))->getE(0))->getE(0)));

    // Moving the selection moves the source's atoms.
    float offset[3] = {1.0f, -2.0f, 0.5f};
    // The selection holds the source's atoms, so the offset shows up on every fixture atom, ligand
    // included.
    static_cast<PDB_Container*>(sel)->moveAll(offset);
    for (int k = 0; k < fixture::ATOMS; ++k) {
        float p[3], q[3];
        fixture::position(k, p);
        source[k]->getPosition(q);
        EXPECT_FLOAT_EQ(q[0], p[0] + 1.0f);
        EXPECT_FLOAT_EQ(q[1], p[1] - 2.0f);
        EXPECT_FLOAT_EQ(q[2], p[2] + 0.5f);
    }

    // Releasing the selection frees its containers only.
    delete sel;
    std::vector<Atom*> after = fixture::walk(mol.get());
    ASSERT_EQ(after, source);
    for (int k = 0; k < fixture::ATOMS; ++k)
        EXPECT_STREQ(after[k]->getPdbName(), fixture::ATOM_NAMES[k]);
    auto* lig = static_cast<SMol*>(mol->getE(1));
    ASSERT_EQ(lig->get_numBonds(), 2);
    EXPECT_EQ(lig->getBond(0)->getInit(), source[19]);
}

TEST_F(SelectTest, SelectionOfASelectionAndDeepCopyOfASelection)
{
    auto set = rules({BACKBONE});
    Macromolecule* sel = mol->select(set.get(), true, false);
    auto ca = rules({CA_ONLY});
    // A selection made from a selection: its indices still point into source, because the atoms
    // are the same objects.
    Macromolecule* inner = sel->select(ca.get(), true, false);
    EXPECT_EQ(indices(inner), (std::vector<int>{1, 6, 10, 15}));

    // A deep copy owns its atoms, whatever its source.
    std::unique_ptr<Macromolecule> copy(new Macromolecule(sel));
    EXPECT_TRUE(copy->ownsAtoms());
    delete inner;
    delete sel;
    mol.reset();
    std::vector<Atom*> copied = fixture::walk(copy.get());
    ASSERT_EQ(static_cast<int>(copied.size()), 19);
    for (int k = 0; k < 19; ++k) {
        float p[3], q[3];
        fixture::position(k, p);
        copied[k]->getPosition(q);
        EXPECT_EQ(q[0], p[0]);
        EXPECT_STREQ(copied[k]->getPdbName(), fixture::ATOM_NAMES[k]);
    }
}

TEST_F(SelectTest, SelectCpyOwnsIndependentCopies)
{
    auto set = rules({ALL});
    // select_cpy makes new atoms with the same name, element and serial but no bonds. Moving them
    // leaves the source in place, and they outlive mol.reset().
    std::unique_ptr<Macromolecule> sel(mol->select_cpy(set.get(), true));
    EXPECT_STREQ(sel->getName(), "selection");
    EXPECT_TRUE(sel->ownsAtoms());
    std::vector<Atom*> copies = fixture::walk(sel.get());
    ASSERT_EQ(copies.size(), source.size());
    for (size_t k = 0; k < copies.size(); ++k) {
        EXPECT_NE(copies[k], source[k]);
        EXPECT_STREQ(copies[k]->getPdbName(), source[k]->getPdbName());
        EXPECT_EQ(copies[k]->getElement(), source[k]->getElement());
        EXPECT_EQ(copies[k]->getPdbSerial(), source[k]->getPdbSerial());
        EXPECT_EQ(copies[k]->get_numBonds(), 0);
    }
    float offset[3] = {5.0f, 5.0f, 5.0f};
    static_cast<PDB_Container*>(sel.get())->moveAll(offset);
    float p[3], q[3];
    fixture::position(0, p);
    source[0]->getPosition(q);
    EXPECT_EQ(q[0], p[0]);
    mol.reset();
    // Index 21 is the ligand's last atom; it was read after the source was freed, so it belongs to
    // the copy alone.
    copies[21]->getPosition(q);
    fixture::position(21, p);
    EXPECT_FLOAT_EQ(q[0], p[0] + 5.0f);
}

TEST_F(SelectTest, SelectCpyDecidesSmallMoleculeAtomsByTheRules)
{
    auto set = rules({BACKBONE});
    std::unique_ptr<Macromolecule> sel(mol->select_cpy(set.get(), true));
    // The ligand fails the backbone names, so only the protein is kept: one top-level entry
    // holding atoms 0..18.
    EXPECT_EQ(sel->getLimit(), 1);
    EXPECT_EQ(sel->get_num_atoms(), 19);
    auto h1 = rules({{{OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN, OPEN}, {" H1 "}}});
    std::unique_ptr<Macromolecule> negative(mol->select_cpy(h1.get(), false));
    // The fixture has one atom named " H1 ", so the negative selection keeps the other 21 of 22,
    // ligand atoms included.
    EXPECT_EQ(negative->get_num_atoms(), 21);
}

TEST_F(SelectTest, SelectByResidueNames)
{
    char ala[] = "ALA";
    // The name list ends with nullptr, and the result shares the source's atoms.
    char* alaOnly[] = {ala, nullptr};
    std::unique_ptr<Macromolecule> sel(mol->select_aaName(alaOnly));
    EXPECT_STREQ(sel->getName(), "Selection");
    EXPECT_FALSE(sel->ownsAtoms());
    EXPECT_EQ(indices(sel.get()), range(0, 4));

    // Three characters are compared: "LEUX" names LEU, "LIGAND" the small molecule.
    char leu[] = "LEUX", lig[] = "LIGAND", gl[] = "GL";
    char* several[] = {leu, lig, gl, nullptr};
    // Worked case: "LEUX" matches LEU 14-18 on its first three letters and "LIGAND" matches LIG
    // 19-21. The two-letter "GL" matches neither GLY nor anything else.
    std::unique_ptr<Macromolecule> more(mol->select_aaName(several));
    EXPECT_EQ(indices(more.get()), join({range(14, 18), range(19, 21)}));
    ASSERT_EQ(more->getLimit(), 2);
    EXPECT_STREQ(more->getE(1)->getName(), "LIG");

    char* none[] = {nullptr};
    // A list holding only the terminator selects nothing.
    std::unique_ptr<Macromolecule> empty(mol->select_aaName(none));
    EXPECT_EQ(empty->getLimit(), 0);
}

TEST_F(SelectTest, BackboneOfGlycineLeavesOutSideChainAndHydrogens)
{
    std::unique_ptr<Macromolecule> gly(new Macromolecule());
    // This residue is built from the GLY code and tmol_protein rather than from fixture atoms, so
    // its atom set comes from that constructor.
    gly->add(fixture::polymerOf({new Residue(GLY, 1, 0, ' ', tmol_protein)}));
    auto set = rules({BACKBONE});
    std::unique_ptr<Macromolecule> sel(gly->select(set.get(), true, false));
    std::vector<Atom*> taken = fixture::walk(sel.get());
    // Exactly four atoms, N, CA, C and O in that order. No CB matches, and no other atom of the
    // residue passes the backbone names.
    ASSERT_EQ(taken.size(), 4u);
    const char* names[] = {" N  ", " CA ", " C  ", " O  "};
    for (int k = 0; k < 4; ++k)
        EXPECT_STREQ(taken[k]->getPdbName(), names[k]);
}
