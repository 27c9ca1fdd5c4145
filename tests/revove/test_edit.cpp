// Whole-structure edits: operators over every atom, moves, coordinate
// copies, deletions, template atom order, protonation names, the reduced
// model and box selections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "AtomOperator.h"
#include "Macromolecule.h"
#include "ResIni.h"
#include "structure_fixture.h"

namespace {

// Element-table rows handed unchanged to Table_Elements::getElement through newAtom. rowOf yields
// only the first four of them, so deuterium must be given by row.
const int CARBON = 0, HYDROGEN = 1, NITROGEN = 2, OXYGEN = 3, DEUTERIUM = 28;

// What newAtom needs to build one atom. The position defaults to the origin, so tests that care
// only about names or elements give just the first two fields.
struct NamedAtom {
    const char* name;
    int row;   // element table row
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Element row of a PDB atom name: the first letter after the blanks or digit.
int rowOf(const char* name)
{
    // Scans the whole name and returns at the first N, O, H or C. So " CA " gives CARBON, "1HB "
    // skips the digit and gives HYDROGEN, and " OG " gives OXYGEN. A name with none of these
    // letters, such as " SG ", falls through to CARBON.
    for (const char* c = name; *c; ++c) {
        switch (*c) {
        case 'N': return NITROGEN;
        case 'O': return OXYGEN;
        case 'H': return HYDROGEN;
        case 'C': return CARBON;
        default: break;
        }
    }
    return CARBON;
}

// Returns a heap atom with the name and serial given. Every caller in this file passes it straight
// to a container's add.
Atom* newAtom(const NamedAtom& a, int serial)
{
    const float p[3] = {a.x, a.y, a.z};
    return new Atom(Table_Elements::getElement(a.row), p, 0.0f, a.name, serial, 1.0f, 0.0f);
}

// A residue of atoms named in order, at distinct positions; elements from the names.
Residue* makeResidue(const char* resname, int number, std::initializer_list<const char*> names)
{
    init_aminoacids(Rosseta, pdb);   // names resolve to their templates
    Residue* r = new Residue(resname, number, number, ' ');
    // Atom k (counted from 1) sits at (k, k/2, -k/4) with serial k, so no two atoms of a residue
    // share a position. For example, the third atom is at (3, 1.5, -0.75) with serial 3.
    int k = 0;
    for (const char* n : names) {
        ++k;
        r->add(newAtom({n, rowOf(n), 1.0f * k, 0.5f * k, -0.25f * k}, k));
    }
    return r;
}

// Structure holding the given residues in one chain "A" and one segment.
std::unique_ptr<Macromolecule> wrap(std::initializer_list<Residue*> residues)
{
    auto mol = std::make_unique<Macromolecule>("TEST", 0);
    // The polymer is named "PRT", with chain "A" and segment "1". Later tests look these names up
    // through childNames and the child helpers.
    mol->add(fixture::polymerOf({residues.begin(), residues.end()}, {"PRT", 1, "A", 0, "1", 1}));
    return mol;
}

std::unique_ptr<Macromolecule> fixtureStructure()
{
    return std::unique_ptr<Macromolecule>(fixture::makeStructure());
}

// Collects names of the direct children in index order, 0 to getLimit()-1. It works on molecules,
// chains, segments and residues alike.
std::vector<std::string> childNames(PDB_Container* c)
{
    std::vector<std::string> names;
    for (int i = 0; i < c->getLimit(); ++i)
        names.push_back(c->getE(i)->getName());
    return names;
}

// The cast is unchecked, so use it only where the child at i is a container and not an atom.
PDB_Container* child(PDB_Container* c, int i)
{
    return static_cast<PDB_Container*>(c->getE(i));
}

// The first fragment of the first segment of the first chain of the first molecule.
PDB_Container* firstResidue(Macromolecule* m)
{
    // Descends four levels: molecule, then its polymer at index 0, then chain, then segment, then
    // fragment.
    return child(child(child(child(m, 0), 0), 0), 0);
}

// Copies the coordinates into a vector so that positions compare whole with EXPECT_EQ.
std::vector<float> position(Atom* a)
{
    float p[3];
    a->getPosition(p);
    return {p[0], p[1], p[2]};
}

// Translates atoms; apply fails at the call numbered failAt (from 0).
class Shift : public AtomOperator {
public:
    // failAt defaults to -1. calls starts at 0 and only grows, so a default Shift never reports
    // failure.
    Shift(float dx, float dy, float dz, int failAt = -1) : d{dx, dy, dz}, failAt(failAt) {}
    bool apply(Atom* a) override
    {
        // Records the atom before moving it, so visited also holds the atom whose call fails.
        visited.push_back(a);
        a->move(d);
        // The post-increment compares the count before this call. With failAt 3, the fourth call
        // returns false and every other call returns true.
        return calls++ != failAt;
    }
    // This two-atom form leaves a untouched and writes a's position plus d into b. applyAtoms with
    // a reference structure uses it, and these calls are not recorded in visited.
    bool apply(Atom* a, Atom* b) override
    {
        float p[3];
        a->getPosition(p);
        for (int i = 0; i < 3; ++i)
            p[i] += d[i];
        b->setPosition(p);
        return calls++ != failAt;
    }

    std::vector<Atom*> visited;

private:
    float d[3];
    int failAt;
    int calls = 0;
};

TEST(ApplyAtoms, EveryAtomInWalkOrderAndFailureReported)
{
    auto mol = fixtureStructure();
    const std::vector<Atom*> atoms = fixture::walk(mol.get());
    std::vector<std::vector<float>> before;
    for (Atom* a : atoms)
        before.push_back(position(a));

    // failAt 3 makes the fourth atom's call fail. The checks below show applyAtoms still returns
    // false while every atom has moved by (1, -2, 0.5).
    Shift failing(1.0f, -2.0f, 0.5f, 3);
    EXPECT_FALSE(mol->applyAtoms(&failing));
    EXPECT_EQ(failing.visited, atoms);   // the walk went on after the failure
    for (size_t k = 0; k < atoms.size(); ++k) {
        const std::vector<float> p = position(atoms[k]);
        EXPECT_FLOAT_EQ(p[0], before[k][0] + 1.0f);
        EXPECT_FLOAT_EQ(p[1], before[k][1] - 2.0f);
        EXPECT_FLOAT_EQ(p[2], before[k][2] + 0.5f);
    }

    Shift fine(0, 0, 0);
    EXPECT_TRUE(mol->applyAtoms(&fine));
    // An empty molecule offers no atoms, so the failAt 0 call never happens and the result stays
    // true.
    Macromolecule empty;
    Shift none(1, 1, 1, 0);
    EXPECT_TRUE(empty.applyAtoms(&none));
    EXPECT_TRUE(none.visited.empty());
}

TEST(ApplyAtoms, ImagesOfTheReferenceAtoms)
{
    auto ref = fixtureStructure();
    // Copies ref, then moves the copy by 5 on each axis. The expected target positions can then
    // only come from ref's positions plus the shift, never from the target's own.
    Macromolecule target(ref.get());
    float offset[3] = {5.0f, 5.0f, 5.0f};
    target.moveAll(offset);   // start elsewhere
    Shift shift(0.5f, 0.0f, -1.0f);
    EXPECT_TRUE(target.applyAtoms(&shift, ref.get()));
    const std::vector<Atom*> r = fixture::walk(ref.get()), t = fixture::walk(&target);
    ASSERT_EQ(r.size(), t.size());
    for (size_t k = 0; k < r.size(); ++k) {
        float p[3];
        // fixture::position gives the starting coordinates of the k-th atom in walk order.
        fixture::position(static_cast<int>(k), p);
        EXPECT_EQ(position(r[k]), std::vector<float>({p[0], p[1], p[2]}));   // ref unchanged
        EXPECT_EQ(position(t[k]), std::vector<float>({p[0] + 0.5f, p[1], p[2] - 1.0f}));
    }

    // A reference that runs out: the remaining atoms keep their positions.
    auto shorter = fixtureStructure();
    shorter->delete_heteros();   // 19 atoms left
    Macromolecule full(ref.get());
    const std::vector<Atom*> f = fixture::walk(&full);
    const std::vector<float> last = position(f.back());
    Shift again(1.0f, 1.0f, 1.0f);
    // The shorter reference runs out before full does, so the call returns false. Atoms past its
    // end keep their position, while atom 18 takes shorter's atom 18 shifted by 1, which moves it
    // off ref's atom 18.
    EXPECT_FALSE(full.applyAtoms(&again, shorter.get()));
    EXPECT_EQ(position(f.back()), last);
    EXPECT_NE(position(f[18]), position(fixture::walk(ref.get())[18]));
}

TEST(Move, MoveAllTranslatesEveryAtom)
{
    auto mol = fixtureStructure();
    float offset[3] = {1.5f, -3.0f, 0.25f};
    EXPECT_TRUE(mol->moveAll(offset));
    const std::vector<Atom*> atoms = fixture::walk(mol.get());
    ASSERT_EQ(atoms.size(), size_t(fixture::ATOMS));
    for (int k = 0; k < fixture::ATOMS; ++k) {
        float p[3];
        fixture::position(k, p);
        EXPECT_EQ(position(atoms[k]), std::vector<float>({p[0] + 1.5f, p[1] - 3.0f, p[2] + 0.25f}));
    }
}

TEST(Move, CenterBoxPutsTheBoxCentreAtTheOrigin)
{
    auto mol = wrap({makeResidue("ALA", 1, {" N  ", " CA ", " C  "})});
    const std::vector<Atom*> atoms = fixture::walk(mol.get());
    // The bounding box spans 0 to 10 on every axis, so its centre is (5, 5, 5). centerBox
    // subtracts it; for example, (3, 7, 2) becomes (-2, 2, -3).
    const float start[3][3] = {{0, 0, 0}, {10, 10, 10}, {3, 7, 2}};
    for (int k = 0; k < 3; ++k)
        atoms[k]->setPosition(start[k]);
    mol->centerBox();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(position(atoms[k]), std::vector<float>({start[k][0] - 5, start[k][1] - 5, start[k][2] - 5}));
    // The dimensions read after centerBox already describe the moved box: bounds of -5 and 5 and a
    // centre at zero.
    const Dimensions* d = mol->getDimension();
    EXPECT_FLOAT_EQ(d->Xmin, -5.0f);
    EXPECT_FLOAT_EQ(d->Ymax, 5.0f);
    EXPECT_FLOAT_EQ(d->Zmin, -5.0f);
    for (float c : d->geometricCenter)
        EXPECT_FLOAT_EQ(c, 0.0f);
}

TEST(CopyCoordinates, FromAStructureWithTheSameAtomCount)
{
    auto mol = fixtureStructure();
    Macromolecule ref(mol.get());
    float offset[3] = {2.0f, 4.0f, 8.0f};
    // After the move ref has the same atom count but new positions. copy_coordinates must take
    // them atom by atom in walk order.
    ref.moveAll(offset);
    EXPECT_TRUE(mol->copy_coordinates(&ref));
    const std::vector<Atom*> a = fixture::walk(mol.get()), r = fixture::walk(&ref);
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_EQ(position(a[k]), position(r[k]));

    // One atom more in ref: nothing changes.
    Macromolecule bigger(mol.get());
    const float far[3] = {100, 100, 100};
    // getE(1) is the ligand. One extra atom there makes the counts differ, so the copy returns
    // false and leaves positions alone, as atom 0 shows.
    static_cast<PDB_Container*>(bigger.getE(1))->add(new Atom(Table_Elements::getElement(CARBON), far, 0, " C2 ", 99, 1, 0));
    const std::vector<float> first = position(a[0]);
    EXPECT_FALSE(mol->copy_coordinates(&bigger));
    EXPECT_EQ(position(a[0]), first);
}

TEST(CopyCoordinates, FromAnArrayInAtomOrder)
{
    auto mol = fixtureStructure();
    // Three doubles per atom, x then y then z, in walk order. Value i is 0.1*i - 2, so atom 1 gets
    // (-1.7, -1.6, -1.5) once converted to float.
    std::vector<double> coords(3 * fixture::ATOMS);
    for (size_t i = 0; i < coords.size(); ++i)
        coords[i] = 0.1 * i - 2.0;
    EXPECT_TRUE(mol->copy_coordinates(coords.data()));
    const std::vector<Atom*> atoms = fixture::walk(mol.get());
    for (int k = 0; k < fixture::ATOMS; ++k)
        EXPECT_EQ(position(atoms[k]),
                  std::vector<float>({float(coords[3 * k]), float(coords[3 * k + 1]), float(coords[3 * k + 2])}));
}

TEST(Delete, HydrogensAndDeuteriumWithTheirBonds)
{
    auto mol = fixtureStructure();
    PDB_Container* ala = firstResidue(mol.get());
    ala->add(newAtom({" H  ", HYDROGEN}, 30));
    // DEUTERIUM is given by row, since rowOf never returns it.
    ala->add(newAtom({" D  ", DEUTERIUM}, 31));
    // A residue of hydrogens only stays, empty.
    PDB_Container* seg = child(child(child(mol.get(), 0), 0), 0);
    // rowOf reads "1HA " and "2HA " as hydrogens, so this residue holds nothing but hydrogens.
    seg->add(makeResidue("GLY", 9, {"1HA ", "2HA "}));
    ASSERT_EQ(mol->get_num_atoms(), fixture::ATOMS + 4);
    const int fragments = mol->get_num_fragments();

    // The fixture's ligand is the molecule's second child; its first atom, C1, is kept to check
    // its bonds after the deletion.
    SMol* lig = static_cast<SMol*>(mol->getE(1));
    Atom* c1 = static_cast<Atom*>(lig->getE(0));
    ASSERT_EQ(lig->get_numBonds(), 2);
    mol->deleteHYDS();

    // The count falls by five: the four atoms added above and one ligand atom. That atom's bond
    // goes with it, leaving the ligand with the single C1–O1 bond.
    EXPECT_EQ(mol->get_num_atoms(), fixture::ATOMS - 1);
    // The all-hydrogen GLY is emptied but not removed, so the fragment count does not change.
    EXPECT_EQ(mol->get_num_fragments(), fragments);
    EXPECT_EQ(childNames(ala), std::vector<std::string>({" N  ", " CA ", " C  ", " O  ", " CB "}));
    EXPECT_EQ(childNames(lig), std::vector<std::string>({" C1 ", " O1 "}));
    ASSERT_EQ(lig->get_numBonds(), 1);
    EXPECT_EQ(lig->getBond(0)->getFinal()->getName(), std::string(" O1 "));
    EXPECT_EQ(c1->get_numBonds(), 1);
    for (Atom* a : fixture::walk(mol.get())) {
        EXPECT_NE(a->getElement()->symbol, H);
        EXPECT_NE(a->getElement()->symbol, D);
    }
}

SMol* newSmallMolecule(const char* name)
{
    // A one-oxygen small molecule under the given name, used as a water or another hetero group.
    SMol* s = new SMol(name, 3, 0);
    s->add(newAtom({" O  ", OXYGEN}, 1));
    return s;
}

TEST(Delete, WatersByWholeName)
{
    auto mol = fixtureStructure();
    for (const char* name : {"HOH", "WAT", "TIP3", "H2O", "DOD", "TIP"})
        mol->add(newSmallMolecule(name));
    // Only HOH, WAT, DOD and TIP go. TIP3 and H2O stay, so names are matched whole rather than by
    // prefix, and their two oxygens remain in the atom count.
    mol->delete_waters();
    EXPECT_EQ(childNames(mol.get()), std::vector<std::string>({"PRT", "LIG", "TIP3", "H2O"}));
    EXPECT_EQ(mol->get_num_atoms(), fixture::ATOMS + 2);
}

TEST(Delete, HeteroMolecules)
{
    auto mol = fixtureStructure();
    mol->add(newSmallMolecule("HOH"));
    // Every small molecule goes, the fixture's LIG as well as the added HOH, leaving the polymer
    // alone.
    mol->delete_heteros();
    EXPECT_EQ(childNames(mol.get()), std::vector<std::string>({"PRT"}));
    EXPECT_EQ(mol->get_num_atoms(), 19);
}

TEST(Delete, DuplicatesNextToEachOther)
{
    // ALA repeats CA on adjacent atoms; SER repeats CA with CB between. Only the adjacent pair is
    // reduced, and SER keeps all three atoms.
    auto mol = wrap({makeResidue("ALA", 1, {" CA ", " CA ", " CB "}), makeResidue("SER", 2, {" CA ", " CB ", " CA "})});
    SMol* lig = new SMol("LIG", 4, 0);
    for (const char* n : {" C1 ", " C1 ", " O1 "})
        lig->add(newAtom({n, rowOf(n)}, 1));
    mol->add(lig);
    testing::internal::CaptureStderr();
    mol->delete_duplicates();
    const std::string err = testing::internal::GetCapturedStderr();
    PDB_Container* seg = child(child(child(mol.get(), 0), 0), 0);
    EXPECT_EQ(childNames(child(seg, 0)), std::vector<std::string>({" CA ", " CB "}));
    EXPECT_EQ(childNames(child(seg, 1)), std::vector<std::string>({" CA ", " CB ", " CA "}));
    EXPECT_EQ(childNames(lig), std::vector<std::string>({" C1 ", " O1 "}));
    // The standard-error report must name SER 2, the residue whose repeated name is not adjacent.
    EXPECT_NE(err.find("Residue: SER 2\n"), std::string::npos) << err;
}

TEST(FormatResidues, TemplateOrderByDetail)
{
    init_aminoacids(Rosseta, pdb);
    // Each case gives a residue's input atom order, the detail level, the order format_residues
    // must leave, and the exact text expected on standard error.
    const struct {
        const char* resname;
        std::initializer_list<const char*> atoms;
        int detail;
        std::vector<std::string> expected;
        std::string warning;
    } cases[] = {
        {"ALA", {" O  ", " N  ", " C  ", " CA "}, 1, {" N  ", " CA ", " C  ", " O  "}, ""},
        {"ALA", {" CA ", " H  ", " C  ", " O  "}, 1, {" CA ", " C  ", " O  ", " H  "},
         " Warning atom < N  > is not detected in aa ALA, 1\n"},
        {"ALA", {" CB ", " O  ", " C  ", " CA ", " N  "}, 2, {" N  ", " CA ", " C  ", " O  ", " CB "}, ""},
        {"GLY", {" O  ", " C  ", " CA ", " N  "}, 2, {" N  ", " CA ", " C  ", " O  "}, ""},
        {"SER", {" OG ", " CB ", " O  ", " C  ", " CA ", " N  "}, 3,
         {" N  ", " CA ", " C  ", " O  ", " CB ", " OG "}, ""},
    };
    for (const auto& c : cases) {
        // The residue under test stands second in its segment.
        auto mol = wrap({makeResidue("GLY", 1, {" N  ", " CA ", " C  ", " O  "}), makeResidue(c.resname, 2, c.atoms)});
        testing::internal::CaptureStderr();
        mol->format_residues(c.detail);
        // The second ALA case lacks N. The warning names it, and the H not placed by the template
        // ends up after the template atoms.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.resname;
        PDB_Container* seg = child(child(child(mol.get(), 0), 0), 0);
        EXPECT_EQ(childNames(child(seg, 1)), c.expected) << c.resname << " detail " << c.detail;
    }
}

TEST(FormatResidues, ModelFormCountsMissingAtoms)
{
    init_aminoacids(Rosseta, pdb);
    auto mol = wrap({makeResidue("ALA", 7, {" C  ", " CA ", " O  "}), makeResidue("GLY", 8, {" O  ", " C  ", " CA ", " N  "}),
                     makeResidue("SER", 9, {" N  ", " CA ", " C  ", " O  ", " CB "})});
    testing::internal::CaptureStdout();
    // With model 0, the return value is the number of missing atoms. Each is reported on standard
    // output, and atoms present are still put in template order, as ALA's C, CA, O shows.
    EXPECT_EQ(mol->format_residues(false, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning, missing  N   atom from residue ALA     7 in chain A\n");
    PDB_Container* seg = child(child(child(mol.get(), 0), 0), 0);
    EXPECT_EQ(childNames(child(seg, 0)), std::vector<std::string>({" CA ", " C  ", " O  "}));
    EXPECT_EQ(childNames(child(seg, 1)), std::vector<std::string>({" N  ", " CA ", " C  ", " O  "}));

    // Model 1 asks for CB as well (not in GLY); the heavy atoms (model 2) add
    // SER's OG.
    const std::string alaN = "Warning, missing  N   atom from residue ALA     7 in chain A\n";
    const std::string alaCB = "Warning, missing  CB  atom from residue ALA     7 in chain A\n";
    testing::internal::CaptureStdout();
    // Each call returns the full count for its model, not a sum over earlier calls. Model 1 finds
    // 2 and model 2 finds 3.
    EXPECT_EQ(mol->format_residues(false, 1), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), alaN + alaCB);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mol->format_residues(false, 2), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              alaN + alaCB + "Warning, missing  OG  atom from residue SER     9 in chain A\n");
}

TEST(RenameResidues, ByProtonationState)
{
    init_aminoacids(Rosseta, pdb);
    const struct {
        const char* name;
        std::initializer_list<const char*> atoms;
        const char* expected;
    } cases[] = {
        {"CYS", {" N  ", " SG ", " HG "}, "CYS"},  {"CYS", {" N  ", " SG "}, "CYX"},
        {"HIS", {" N  ", " HD1"}, "HID"},          {"HIS", {" N  ", " HE2"}, "HIS"},
        {"HIS", {" HE2", " HD1"}, "HIP"},          {"HIS", {" N  "}, "HIS"},
        {"ASP", {" N  ", " HD2"}, "ASH"},          {"ASP", {" N  ", "1HD "}, "ASH"},
        {"ASP", {" N  ", " HD1"}, "ASP"},          {"GLU", {"2HE ", " N  "}, "GLH"},
        {"GLU", {" N  "}, "GLU"},                  {"LYS", {" N  ", " HZ3"}, "LYS"},
        {"LYS", {" N  ", " HZ1"}, "LYN"},          {"TYR", {" N  ", " HH "}, "TYR"},
        {"TYR", {" N  "}, "TYM"},                  {"ALA", {" N  "}, "ALA"},
    };
    for (const auto& c : cases) {
        auto mol = wrap({makeResidue(c.name, 1, c.atoms)});
        mol->add(newSmallMolecule("CYS"));   // small molecules keep their names
        mol->rename_residues();
        EXPECT_STREQ(firstResidue(mol.get())->getName(), c.expected) << c.name;
        EXPECT_STREQ(mol->getE(1)->getName(), "CYS");
    }
}

TEST(ReducedModel, PseudoAtomsPerResidue)
{
    init_aminoacids(Rosseta, pdb);
    auto mol = wrap({makeResidue("ALA", 1, {" N  ", " CA ", " C  ", " O  ", " CB "}),
                     makeResidue("GLY", 2, {" N  ", " CA ", " C  ", " O  ", " H  "}),
                     makeResidue("SER", 3, {" N  ", " CA ", " C  ", " O  ", " CB ", " OG ", "1HB "}),
                     makeResidue("VAL", 4, {" N  ", " CA ", " C  ", " O  ", " CB ", " CG1", " CG2"})});
    PDB_Container* seg = child(child(child(mol.get(), 0), 0), 0);
    // Positions are read before the call, which rebuilds each residue. OG is SER's sixth input
    // atom; CG1 and CG2 are VAL's sixth and seventh.
    const std::vector<float> og = position(static_cast<Atom*>(child(seg, 2)->getE(5)));
    const std::vector<float> cg1 = position(static_cast<Atom*>(child(seg, 3)->getE(5)));
    const std::vector<float> cg2 = position(static_cast<Atom*>(child(seg, 3)->getE(6)));
    // Returns 4 here and 1 in the next test: one per residue of these inputs.
    EXPECT_EQ(mol->reducedmodel_3BBR2(false, false), 4);

    // Expected children per residue in order, with the values read back through getPdbocc and
    // getPdbfact at the same index. GLY keeps no fourth child, and ALA none after CB.
    const struct {
        std::vector<std::string> names;
        float occ[5], fact[5];
    } expected[] = {
        {{" N  ", " CA ", " C  ", " CB "}, {15.01471f, 13.01897f, 28.0104f, 15.03491f}, {8, 7, 14, 9}},
        {{" N  ", " CA ", " C  "}, {15.01471f, 13.01897f, 28.0104f}, {8, 7, 14}},
        {{" N  ", " CA ", " C  ", " CB ", " O  "}, {15.01471f, 13.01897f, 28.0104f, 14.02694f, 15.9994f},
         {8, 7, 14, 8, 8}},
        {{" N  ", " CA ", " C  ", " CB ", " O  "}, {15.01471f, 13.01897f, 28.0104f, 13.01897f, 2 * 12.011f},
         {8, 7, 14, 7, 12}},
    };
    for (int r = 0; r < 4; ++r) {
        PDB_Container* res = child(seg, r);
        EXPECT_EQ(childNames(res), expected[r].names) << r;
        for (int k = 0; k < res->getLimit(); ++k) {
            Atom* a = static_cast<Atom*>(res->getE(k));
            EXPECT_FLOAT_EQ(a->getPdbocc(), expected[r].occ[k]) << r << " " << k;
            EXPECT_FLOAT_EQ(a->getPdbfact(), expected[r].fact[k]) << r << " " << k;
        }
    }
    // The side-chain pseudo-atom sits on OG (1HB is left out) and between CG1 and CG2.
    const std::vector<float> ser = position(static_cast<Atom*>(child(seg, 2)->getE(4)));
    const std::vector<float> val = position(static_cast<Atom*>(child(seg, 3)->getE(4)));
    for (int i = 0; i < 3; ++i) {
        // A tolerance of 1e-5 allows for rounding in the averaging, since positions are floats.
        EXPECT_NEAR(ser[i], og[i], 1e-5f);
        EXPECT_NEAR(val[i], 0.5f * (cg1[i] + cg2[i]), 1e-5f);
    }
}

TEST(ReducedModel, WithoutMassesOrCharges)
{
    init_aminoacids(Rosseta, pdb);
    auto mol = wrap({makeResidue("LEU", 1, {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD1", " CD2"})});
    // With both flags set, the first four children hold exactly 1 in both fields instead of the
    // values seen in the previous test.
    EXPECT_EQ(mol->reducedmodel_3BBR2(true, true), 1);
    PDB_Container* res = firstResidue(mol.get());
    ASSERT_EQ(res->getLimit(), 5);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(static_cast<Atom*>(res->getE(k))->getPdbocc(), 1.0f);
        EXPECT_EQ(static_cast<Atom*>(res->getE(k))->getPdbfact(), 1.0f);
    }
    // Three side-chain atoms of mass 1 and charge 1 each.
    EXPECT_EQ(static_cast<Atom*>(res->getE(4))->getPdbocc(), 3.0f);
    EXPECT_EQ(static_cast<Atom*>(res->getE(4))->getPdbfact(), 3.0f);
}

// What reducedmodel_3BBR2 prints on standard output before it ends the
// process with status 1.
std::string reducedModelExitMessage(Macromolecule* mol)
{
    // Removed first so that a file left by an earlier run is never read as this run's output.
    const std::string out = testing::TempDir() + "edit_reduced_model_exit.txt";
    std::remove(out.c_str());
    // EXPECT_EXIT runs the block in a child process and needs exit status 1; the empty pattern
    // accepts any standard-error text. If stdout cannot be redirected, the child exits with 9,
    // which fails the status check instead of passing silently.
    EXPECT_EXIT(
        {
            // The message goes to standard output: keep it for the parent.
            if (!std::freopen(out.c_str(), "w", stdout))
                std::exit(9);
            mol->reducedmodel_3BBR2(false, false);
        },
        testing::ExitedWithCode(1), "");
    std::string text;
    // Reads the file back character by character. A missing file leaves text empty, which then
    // fails the caller's comparison.
    if (std::FILE* f = std::fopen(out.c_str(), "r")) {
        for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f))
            text += static_cast<char>(ch);
        std::fclose(f);
    }
    // Removed again so that the next call cannot see this output.
    std::remove(out.c_str());
    return text;
}

// The DeathTest suffix follows the googletest convention for suites whose tests end a child
// process.
TEST(ReducedModelDeathTest, TooFewAtomsEndsTheRun)
{
    init_aminoacids(Rosseta, pdb);
    auto mol = wrap({makeResidue("GLY", 1, {" N  ", " CA ", " C  "}), makeResidue("SER", 2, {" N  ", " CA ", " C  ", " O  "})});
    // The GLY of three atoms passes; the SER of four ends the process.
    EXPECT_EQ(reducedModelExitMessage(mol.get()), " Residue  SER2 only 4 atoms\n");
    // ALA with three atoms ends the run, while the GLY below with the same three passes and
    // returns 1, so the minimum depends on the residue.
    auto ala = wrap({makeResidue("ALA", 1, {" N  ", " CA ", " C  "})});
    EXPECT_EQ(reducedModelExitMessage(ala.get()), " Residue  ALA1 only 3 atoms\n");
    auto gly = wrap({makeResidue("GLY", 1, {" N  ", " CA ", " C  "})});
    EXPECT_EQ(gly->reducedmodel_3BBR2(false, false), 1);
}

TEST(SelectBox, StrictlyInsideAndSharingTheAtoms)
{
    auto mol = wrap({makeResidue("ALA", 1, {" N  ", " CA "}), makeResidue("GLY", 2, {" N  ", " CA "})});
    Chain* b = new Chain("B", 1);
    Segment* bs = new Segment("1", 1);
    bs->add(makeResidue("SER", 3, {" N  "}));
    b->add(bs);
    // Chain B joins chain A under the polymer. Its single SER atom is placed far outside the box
    // below.
    static_cast<PDB_Container*>(mol->getE(0))->add(b);
    SMol* lig = new SMol("LIG", 5, 4);
    lig->add(newAtom({" C1 ", CARBON, 0.5f, 0.5f, 0.5f}, 1));
    lig->add(newAtom({" O1 ", OXYGEN, 3.0f, 0.0f, 0.0f}, 2));
    mol->add(lig);

    const std::vector<Atom*> atoms = fixture::walk(mol.get());
    // In walk order the atoms are ALA N, ALA CA, GLY N, GLY CA, SER N, then the ligand's C1 and
    // O1. So atoms[5] is C1 at (0.5, 0.5, 0.5), and only the first five get new positions.
    const float at[5][3] = {{0, 0, 0}, {1, 1, -1.5f}, {2, 0, 0}, {-1, 1, 1}, {9, 9, 9}};
    for (int k = 0; k < 5; ++k)
        atoms[k]->setPosition(at[k]);

    float centre[3] = {0, 0, 0};
    // With centre 0 and 2, the box runs from -2 to 2 on each axis. (1, 1, -1.5) is inside although
    // it lies 2.06 from the centre, so this is a box and not a sphere.
    std::unique_ptr<Macromolecule> sel(mol->select_Box(centre, 2.0f));
    // x = 2 lies on the face; chain B has nothing inside; O1 lies outside.
    const std::vector<Atom*> inside = fixture::walk(sel.get());
    // The selection holds the source's own atom pointers, not copies.
    EXPECT_EQ(inside, std::vector<Atom*>({atoms[0], atoms[1], atoms[3], atoms[5]}));
    // Chain B, left empty, is dropped, and the containers of the selection are renamed "Selection"
    // except the chain and fragments. The ligand gets position 0 instead of the source's 4.
    EXPECT_EQ(childNames(sel.get()), std::vector<std::string>({"Selection", "LIG"}));
    EXPECT_EQ(static_cast<SMol*>(sel->getE(1))->get_pos(), 0);   // not the source's 4
    PDB_Container* prot = child(sel.get(), 0);
    EXPECT_EQ(childNames(prot), std::vector<std::string>({"A"}));
    PDB_Container* seg = child(child(prot, 0), 0);
    EXPECT_STREQ(seg->getName(), "Selection");
    EXPECT_EQ(childNames(seg), std::vector<std::string>({"ALA", "GLY"}));
    // GLY keeps its id number 2 in the selection even though the GLY N atom is left out.
    EXPECT_EQ(static_cast<Fragment*>(child(seg, 1))->getIdNumber(), 2);
    EXPECT_EQ(childNames(child(seg, 1)), std::vector<std::string>({" CA "}));
    EXPECT_EQ(atoms[0]->getFather(), firstResidue(mol.get()));   // fathers stay in the source

    float lo[3] = {-1, -1, -2}, hi[3] = {1.5f, 1.5f, 1.5f};
    // Corner form: (-1, 1, 1) lies on the lower x face and (2, 0, 0) beyond the upper one, so both
    // are left out. The lower faces exclude just as the upper ones do.
    std::unique_ptr<Macromolecule> box(mol->select_Box(lo, hi));
    EXPECT_EQ(fixture::walk(box.get()), std::vector<Atom*>({atoms[0], atoms[1], atoms[5]}));

    // Deleting both selections first shows that they do not take the shared atoms with them: the
    // source still walks its seven atoms.
    sel.reset();
    box.reset();
    EXPECT_EQ(fixture::walk(mol.get()).size(), size_t(7));   // the source keeps its atoms
}

} // namespace
