/*
 * Tests of the structure contact queries: collision, clash counting, minimum distance, the packed
 * distance matrix, residue closeness and identity codes, interface blocks and residue matching
 * between two structures. Small structures are built in code from single atoms or two-atom
 * residues, wrapped in one small molecule or one chain. Results are checked against numbers traced
 * by hand or against brute-force loops over the walk order. Buffers returned by the library are
 * released with std::free. The last test reads a shared EM file and skips itself when the file is
 * absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"
#include "mol_file_test_util.h"
#include "pdbIter.h"
#include "structure_fixture.h"

namespace {

// Makes an atom from an element-table row; rows 0, 1, 4 and 28 are the carbon, hydrogen,
// phosphorus and deuterium rows.
Atom* atomAt(int row, const char* name, float x, float y, float z, float occ = 1.0f, int serial = 0)
{
    const float p[3] = {x, y, z};
    return new Atom(Table_Elements::getElement(row), p, 0.0f, name, serial, occ, 1.0f);
}

// A structure of one small molecule holding the given atoms.
std::unique_ptr<Macromolecule> atomsStructure(std::vector<Atom*> atoms)
{
    auto m = std::make_unique<Macromolecule>();
    SMol* s = new SMol("LIG", 1, 0);
    for (Atom* a : atoms)
        s->add(a);
    m->add(s);
    return m;
}

// A residue with a " CA " at p (or, with ca false, a " CB ") and a " C  " 1 Å along x.
Residue* residueAt(const char* name, int number, float x, float y, float z, bool ca = true)
{
    Residue* r = new Residue(name, number, number, ' ');
    r->add(atomAt(0, ca ? " CA " : " CB ", x, y, z));
    r->add(atomAt(0, " C  ", x + 1, y, z));
    return r;
}

// A one-chain protein of the given residues.
std::unique_ptr<Macromolecule> chainOf(std::vector<PDB_Contained*> residues)
{
    auto m = std::make_unique<Macromolecule>();
    // The chain is built by fixture::polymerOf: one Protein with one chain and one segment holding
    // the residues in order.
    m->add(fixture::polymerOf(residues));
    return m;
}

struct FreeDeleter {
    // Buffers the library returns are released with std::free.
    void operator()(void* p) const { std::free(p); }
};

float squared(const float* p, const float* q)
{
    const float d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The atoms of m in walk order.
std::vector<Atom*> atomsOf(Macromolecule* m)
{
    return fixture::walk(m);
}

// Pairs of non-hydrogen atoms, one of each list, closer than limit.
int clashesByBruteForce(const std::vector<Atom*>& here, const std::vector<Atom*>& there, float limit)
{
    // Counts ordered pairs, so with the same list on both sides each close pair counts twice and
    // each heavy atom counts once against itself. Only the H symbol is skipped, so deuterium still
    // counts.
    int count = 0;
    for (Atom* a : here)
        for (Atom* b : there) {
            float p[3], q[3];
            a->getPosition(p);
            b->getPosition(q);
            if (a->getElement()->symbol != H && b->getElement()->symbol != H && squared(p, q) < limit * limit)
                ++count;
        }
    return count;
}

// New structure holding copies of m's chains named name.
std::unique_ptr<Macromolecule> chainCopy(Macromolecule* m, const char* name)
{
    auto out = std::make_unique<Macromolecule>();
    Protein* p = new Protein();
    pdbIter it(m, false, false, true, false);
    // Copies each chain whose name equals name exactly into one new Protein.
    for (it.pos_chain = 0; !it.gend_chain(); it.next_chain())
        if (std::strcmp(it.get_chain()->getName(), name) == 0)
            p->add(new Chain(it.get_chain(), true));
    out->add(p);
    return out;
}

} // namespace

TEST(Contacts, CollisionHonoursOccupancyOnBothSides)
{
    const struct {
        float occ1, occ2, limit, acc;
        bool want;
    } cases[] = {
        {1.0f, 1.0f, 3.0f, 0.5f, true},  {0.5f, 1.0f, 3.0f, 0.5f, false}, {1.0f, 0.5f, 3.0f, 0.5f, false},
        {0.6f, 0.6f, 3.0f, 0.5f, true},  {1.0f, 1.0f, 2.0f, 0.5f, false}, {0.0f, 0.0f, 3.0f, -1.0f, true},
    };
    // The atoms are 2 Å apart. From the cases, a collision needs the distance strictly below the
    // limit (2.0 gives false) and each occupancy strictly above acc (0.5 against 0.5 gives false,
    // 0.6 gives true, 0 against -1 gives true).
    for (const auto& c : cases) {
        auto a = atomsStructure({atomAt(0, " C  ", 0, 0, 0, c.occ1)});
        auto b = atomsStructure({atomAt(0, " C  ", 0, 2, 0, c.occ2)});
        EXPECT_EQ(a->collision(b.get(), c.limit, c.acc), c.want)
            << c.occ1 << " " << c.occ2 << " limit " << c.limit << " acc " << c.acc;
    }
}

TEST(Contacts, ClashesLeaveOutHydrogenButNotDeuterium)
{
    // C, H and D within 1 Å of each other; another C far away.
    auto m = atomsStructure({atomAt(0, " C1 ", 0, 0, 0), atomAt(1, " H1 ", 0.5f, 0, 0), atomAt(28, " D1 ", 0, 0.5f, 0),
                             atomAt(0, " C2 ", 10, 0, 0)});
    // With itself: C1, D1, C2 each against itself, and C1-D1 both ways.
    EXPECT_EQ(m->count_clashes(m.get(), 1.0f), 5);
    // The fixture against itself, counted by brute force.
    std::unique_ptr<Macromolecule> fix(fixture::makeStructure());
    const std::vector<Atom*> atoms = atomsOf(fix.get());
    // The library count must equal the ordered, self-including brute-force count at each limit.
    for (float limit : {0.5f, 2.0f, 4.0f}) {
        const int want = clashesByBruteForce(atoms, atoms, limit);
        EXPECT_EQ(fix->count_clashes(fix.get(), limit), want) << limit;
    }
}

TEST(Contacts, MinDistanceAndSerials)
{
    auto a = atomsStructure({atomAt(0, " C  ", 0, 0, 0, 1, 11), atomAt(0, " C  ", 0, 0, 9, 1, 12)});
    auto b = atomsStructure({atomAt(0, " C  ", 4, 0, 0, 1, 21), atomAt(0, " C  ", 0, 4, 0, 1, 22)});
    int i1 = -1, i2 = -1;
    // Both atoms of b lie 4 Å from a's first atom. a's second atom is farther from both.
    EXPECT_FLOAT_EQ(a->minDistance(b.get(), &i1, &i2), 4.0f);
    // The first of two equal pairs wins.
    EXPECT_EQ(i1, 11);
    EXPECT_EQ(i2, 21);

    auto far = atomsStructure({atomAt(0, " C  ", 5000, 0, 0, 1, 31)});
    i1 = i2 = -7;
    // At 5000 Å no pair beats the starting bound, so the result is sqrt(1e7) and the serial
    // outputs are left as they were. An empty structure gives the same bound.
    EXPECT_FLOAT_EQ(a->minDistance(far.get(), &i1, &i2), std::sqrt(1e7f));
    EXPECT_EQ(i1, -7);
    EXPECT_EQ(i2, -7);
    Macromolecule empty;
    EXPECT_FLOAT_EQ(empty.minDistance(a.get(), &i1, &i2), std::sqrt(1e7f));
}

TEST(Contacts, DistanceMatrixTriangle)
{
    auto three = atomsStructure({atomAt(0, " C  ", 0, 0, 0), atomAt(0, " C  ", 3, 4, 0), atomAt(0, " C  ", 0, 0, 2)});
    double* raw = nullptr;
    three->distanceMatrix(&raw);
    std::unique_ptr<double, FreeDeleter> m(raw);
    ASSERT_NE(m, nullptr);
    // The upper triangle is packed row by row without the diagonal: pairs (0,1), (0,2), (1,2) give
    // 5, 2 and sqrt(9 + 16 + 4).
    EXPECT_DOUBLE_EQ(m.get()[0], 5.0);
    EXPECT_DOUBLE_EQ(m.get()[1], 2.0);
    EXPECT_DOUBLE_EQ(m.get()[2], std::sqrt(29.0));

    // Every pair of the fixture at its index, in double.
    std::unique_ptr<Macromolecule> fix(fixture::makeStructure());
    fix->distanceMatrix(&raw);
    m.reset(raw);
    ASSERT_NE(m, nullptr);
    const long n = fixture::ATOMS;
    for (long i = 0; i < n; ++i)
        for (long j = i + 1; j < n; ++j) {
            float p[3], q[3];
            fixture::position(static_cast<int>(i), p);
            fixture::position(static_cast<int>(j), q);
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += static_cast<double>(p[k] - q[k]) * (p[k] - q[k]);
            // Index of pair i < j in the packed triangle. For n = 3, (0,1) gives 1 - 0 - 1 = 0 and
            // (1,2) gives 2 + 3 - 2 - 1 = 2. Equality is exact, so the library must compute in
            // double from the float differences.
            EXPECT_EQ(m.get()[j + n * i - i * (i + 3) / 2 - 1], std::sqrt(s)) << i << " " << j;
        }

    // Fewer than two atoms: no matrix.
    for (int atoms : {0, 1}) {
        auto small = atomsStructure({});
        if (atoms == 1)
            static_cast<PDB_Container*>(small->getE(0))->add(atomAt(0, " C  ", 1, 1, 1));
        // raw is preset to a non-null address so the test proves distanceMatrix writes nullptr
        // itself.
        raw = reinterpret_cast<double*>(&atoms);
        small->distanceMatrix(&raw);
        EXPECT_EQ(raw, nullptr) << atoms;
    }
}

TEST(Contacts, CloseResidues)
{
    std::unique_ptr<Residue> a(residueAt("ALA", 1, 0, 0, 0)), b(residueAt("GLY", 2, 0, 3, 0));
    // The CA atoms are 3 Å apart. 9.01 accepts and 9.0 rejects, so the third argument bounds the
    // squared distance strictly.
    EXPECT_TRUE(closeResidues(a.get(), b.get(), 9.01f, 100.0f));
    EXPECT_FALSE(closeResidues(a.get(), b.get(), 9.0f, 100.0f));
    // First atoms farther apart than the limit: rejected, although the last atoms touch.
    std::unique_ptr<Residue> c(new Residue("SER", 3, 3, ' '));
    c->add(atomAt(0, " CA ", 0, 20, 0));
    c->add(atomAt(0, " C  ", 1, 0.5f, 0));
    // The last atoms are 0.5 Å apart (squared 0.25), but the first atoms are 20 Å apart (squared
    // 400). A fourth argument of 100 rejects the pair and 400 accepts it.
    EXPECT_FALSE(closeResidues(a.get(), c.get(), 1.0f, 100.0f));
    EXPECT_TRUE(closeResidues(a.get(), c.get(), 1.0f, 400.0f));
    // An empty fragment is never close.
    Residue empty("GLY", 4, 4, ' ');
    EXPECT_FALSE(closeResidues(&empty, a.get(), 1e9f, 1e9f));
    EXPECT_FALSE(closeResidues(a.get(), &empty, 1e9f, 1e9f));
}

TEST(Contacts, SameResiduesCodes)
{
    init_aminoacids(Rosseta, pdb);
    std::unique_ptr<Residue> ala(residueAt("ALA", 1, 0, 0, 0)), ala2(residueAt("ALA", 2, 0, 2, 0)),
        gly(residueAt("GLY", 3, 0, 1, 0)), noCA(residueAt("ALA", 4, 0, 0, 0, false));
    std::unique_ptr<Nucleotide> n1(new Nucleotide(" DA", 1, 1, ' ')), n2(new Nucleotide(" DA", 2, 2, ' '));
    n1->add(atomAt(4, " P  ", 0, 0, 0));
    n2->add(atomAt(4, " P  ", 0, 0, 1));
    SMol s1("LIG", 1, 0), s2("LIG", 2, 0);
    s1.add(atomAt(0, " CA ", 0, 0, 0));
    s2.add(atomAt(0, " CA ", 0, 0, 0));
    Residue empty("ALA", 5, 5, ' ');
    const struct {
        const char* what;
        PDB_Container *r1, *r2;
        float limit;
        bool name;
        bool want;
        float code;
    } cases[] = {
        {"same name, close", ala.get(), ala2.get(), 5.0f, true, true, 4.0f},
        {"same name, far", ala.get(), ala2.get(), 4.0f, true, false, 0.0f},
        {"other name", ala.get(), gly.get(), 5.0f, true, false, 0.0f},
        {"other name, not compared", ala.get(), gly.get(), 5.0f, false, true, 1.0f},
        {"first lacks CA", noCA.get(), ala.get(), 5.0f, true, false, -1.0f},
        {"second lacks CA", ala.get(), noCA.get(), 5.0f, true, false, 0.0f},
        {"empty first", &empty, ala.get(), 5.0f, true, false, -1.0f},
        {"empty second", ala.get(), &empty, 5.0f, true, false, 0.0f},
        {"nucleotides by P", n1.get(), n2.get(), 2.0f, true, true, 1.0f},
        {"small molecules", &s1, &s2, 5.0f, true, false, 0.0f},
        {"different classes", ala.get(), n1.get(), 5.0f, false, false, 123.0f},
    };
    for (const auto& c : cases) {
        // code starts at 123 so untouched output shows. The matched cases report the squared CA or
        // P distance: CAs 2 Å apart give 4, and limit 4 fails because 4 is not below 4. A missing
        // CA in the first residue gives -1, other failures give 0, and residues of different
        // classes leave code unchanged.
        float code = 123.0f;
        EXPECT_EQ(sameResidues(c.r1, c.r2, c.limit, &code, c.name), c.want) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

TEST(Contacts, InterfaceOfSmallStructures)
{
    init_aminoacids(Rosseta, pdb);
    auto a = chainOf({residueAt("ALA", 1, 0, 0, 0), residueAt("GLY", 2, 10, 0, 0), residueAt("SER", 3, 20, 0, 0)});
    auto b = chainOf({residueAt("LEU", 1, 10, 3, 0), residueAt("VAL", 2, 20, 3.5f, 0)});
    SMol* lig = new SMol("LIG", 9, 0);
    lig->add(atomAt(0, " C1 ", 0, 2, 0));
    b->add(lig);
    int n = -1;
    // Returns two index rows: row 0 holds fragments of a, row 1 the matching fragments of b.
    // Without hetero groups only GLY 2 of a and LEU 1 of b, 3 Å apart, fall within 3.2 Å; VAL at
    // 3.5 Å does not.
    std::unique_ptr<int*, FreeDeleter> block(a->getInterface(b.get(), 3.2f, &n, false));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(block.get()[0][0], 1);
    EXPECT_EQ(block.get()[1][0], 0);
    std::free(block.get()[0]);
    std::free(block.get()[1]);

    // With hetero groups the small molecule (fragment 2 of b) meets ALA 1.
    block.reset(a->getInterface(b.get(), 3.2f, &n, true));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(block.get()[0][0], 0);
    EXPECT_EQ(block.get()[1][0], 2);
    EXPECT_EQ(block.get()[0][1], 1);
    EXPECT_EQ(block.get()[1][1], 0);
    std::free(block.get()[0]);
    std::free(block.get()[1]);

    // Structures without fragments, and with an empty residue.
    Macromolecule empty;
    auto hollow = chainOf({new Residue("GLY", 1, 1, ' ')});
    for (Macromolecule* other : {&empty, hollow.get()}) {
        // An empty structure and a chain with an atomless residue still return a block, with a
        // count of 0, on either side of the call.
        block.reset(a->getInterface(other, 5.0f, &n, true));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(n, 0);
        block.reset(other->getInterface(a.get(), 5.0f, &n, true));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(n, 0);
    }
}

TEST(Contacts, RelativeMatchesByNameThenByNeighbours)
{
    init_aminoacids(Rosseta, pdb);
    // mol2 has SER 3 mutated to THR and shifted; ASP 5 lacks its CA here.
    auto a = chainOf({residueAt("ALA", 1, 0, 0, 0), residueAt("GLY", 2, 3.8f, 0, 0), residueAt("SER", 3, 7.6f, 0, 0),
                      residueAt("LEU", 4, 11.4f, 0, 0), residueAt("ASP", 5, 15.2f, 0, 0, false)});
    auto b = chainOf({residueAt("ALA", 1, 0, 0.5f, 0), residueAt("GLY", 2, 3.8f, 0.5f, 0),
                      residueAt("THR", 3, 7.6f, 4.0f, 0), residueAt("LEU", 4, 11.4f, 0.5f, 0),
                      residueAt("ASP", 5, 15.2f, 0.5f, 0)});
    const int list[] = {0, 1, 2, 3, 4, 5, -1};
    // The list is seven entries long and its last entry is -1. Entries 0 to 3 map to the same
    // index. SER 3 maps to THR 3 despite the 4 Å shift. Entry 4 (ASP without a CA in a) gives -2,
    // and the out-of-range 5 and the -1 give -1.
    std::unique_ptr<int, FreeDeleter> rel(a->relative(b.get(), list, 1.0f, 7));
    ASSERT_NE(rel, nullptr);
    const int want[] = {0, 1, 2, 3, -2, -1, -1};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(rel.get()[k], want[k]) << "entry " << k;

    // The closer of two same-name candidates wins.
    auto c = chainOf({residueAt("ALA", 1, 0, 0.9f, 0), residueAt("ALA", 2, 0, 0.4f, 0)});
    const int first[] = {0};
    rel.reset(a->relative(c.get(), first, 1.0f, 1));
    // Both ALA residues of c are within 1 Å of a's ALA 1; the one 0.4 Å away wins.
    EXPECT_EQ(rel.get()[0], 1);

    // A neighbour of another name rejects the renamed candidate.
    auto d = chainOf({residueAt("ALA", 1, 0, 0.5f, 0), residueAt("PRO", 2, 3.8f, 0.5f, 0),
                      residueAt("THR", 3, 7.6f, 4.0f, 0), residueAt("LEU", 4, 11.4f, 0.5f, 0)});
    const int third[] = {2};
    rel.reset(a->relative(d.get(), third, 1.0f, 1));
    // With PRO beside THR instead of GLY, the shifted THR 3 is not accepted for SER 3.
    EXPECT_EQ(rel.get()[0], -1);
}

TEST(Contacts, InterfaceAndClashesBetweenActinSubunits)
{
    const std::string path = std::string(ZLM_SHARED_DATA) + "/em/actin-emd5168/3MFP_emd5168_4subunits_ref.pdb";
    // Skips rather than fails when the shared data file is missing.
    if (!std::filesystem::is_regular_file(path))
        GTEST_SKIP() << "shared EM data not present: " << path;
    init_aminoacids(Rosseta, pdb);
    auto filament = molfile_test::read_structure(path);
    auto b = chainCopy(filament.get(), "B");
    auto c = chainCopy(filament.get(), "C");
    pdbIter ib(b.get(), false, true, true, false), ic(c.get(), false, true, true, false);
    ASSERT_GT(ib.num_fragment(), 300);
    ASSERT_GT(ic.num_fragment(), 300);

    // Brute force: some atom pair closer than the distance, and first atoms
    // not beyond 30 Å minus the distance.
    const float distance = 4.0f;
    std::vector<std::pair<int, int>> want;
    for (int i = 0; i < ib.num_fragment(); ++i)
        for (int j = 0; j < ic.num_fragment(); ++j) {
            // Setting pos_fragment selects a fragment directly for get_fragment.
            ib.pos_fragment = i;
            ic.pos_fragment = j;
            PDB_Container* f = ib.get_fragment();
            PDB_Container* g = ic.get_fragment();
            float p[3], q[3];
            static_cast<Atom*>(f->getE(0))->getPosition(p);
            static_cast<Atom*>(g->getE(0))->getPosition(q);
            // Pairs whose first atoms lie farther than 30 minus the distance, here 26 Å, are left
            // out before any atom pair is checked.
            if (squared(p, q) > (30.0f - distance) * (30.0f - distance))
                continue;
            bool close = false;
            for (int x = 0; x < f->getLimit() && !close; ++x)
                for (int y = 0; y < g->getLimit() && !close; ++y) {
                    static_cast<Atom*>(f->getE(x))->getPosition(p);
                    static_cast<Atom*>(g->getE(y))->getPosition(q);
                    close = squared(p, q) < distance * distance;
                }
            if (close)
                want.emplace_back(i, j);
        }
    ASSERT_FALSE(want.empty()) << "subunits B and C should touch";
    int n = 0;
    std::unique_ptr<int*, FreeDeleter> block(b->getInterface(c.get(), distance, &n, false));
    ASSERT_NE(block, nullptr);
    // The library must list the same pairs in the same order as the loop, by B's fragment first
    // and then C's.
    ASSERT_EQ(n, static_cast<int>(want.size()));
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(block.get()[0][k], want[k].first) << k;
        EXPECT_EQ(block.get()[1][k], want[k].second) << k;
    }
    std::free(block.get()[0]);
    std::free(block.get()[1]);

    // Heavy-atom pairs closer than 3.5 Å, by brute force.
    const int clashes = clashesByBruteForce(atomsOf(b.get()), atomsOf(c.get()), 3.5f);
    EXPECT_GT(clashes, 0);
    // Across two different chains there are no self-pairs, so the library count must equal the
    // brute-force count of heavy-atom pairs under 3.5 Å.
    EXPECT_EQ(b->count_clashes(c.get(), 3.5f), clashes);
}
