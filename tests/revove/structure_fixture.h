#ifndef ZLM_STRUCTURE_FIXTURE_H
#define ZLM_STRUCTURE_FIXTURE_H

// A small structure built in code for the structure-model tests:
//
//   Macromolecule "FIX" (nid 7)
//     Protein "PRT" (nid 1)
//       Chain "A": Segment "1": ALA 1 (N CA C O CB), GLY 2 (N CA C O)
//       Chain "B": Segment "1": SER 3 (N CA C O CB)
//                  Segment "2": LEU 5 (N CA C O CB)
//     SMol "LIG" (nid 2, npos 10): C1, O1, H1; bonds C1-O1 (link 2), C1-H1 (link 1)
//
// 22 atoms. Atom k (0-based, in depth-first order) has serial k + 1, charge
// 0.1 * k and position fixture::position(k). The caller owns the result.
// Also: walk() lists a structure's atoms in walk order; carbonAt() makes an
// atom; polymerOf() wraps fragments in a molecule of one chain and segment;
// moleculeOf() makes a structure of one small molecule from atom specs.

#include <initializer_list>
#include <memory>
#include <vector>

#include "Macromolecule.h"
#include "ResIni.h"

namespace fixture {

const int ATOMS = 22;

// Depth-first order of the atom names.
const char* const ATOM_NAMES[ATOMS] = {
    " N  ", " CA ", " C  ", " O  ", " CB ",   // ALA 1
    " N  ", " CA ", " C  ", " O  ",           // GLY 2
    " N  ", " CA ", " C  ", " O  ", " CB ",   // SER 3
    " N  ", " CA ", " C  ", " O  ", " CB ",   // LEU 5
    " C1 ", " O1 ", " H1 ",                   // LIG
};

// Distinct, irregular positions.
inline void position(int k, float* p)
{
    p[0] = 1.5f * k - 3.0f;
    p[1] = 0.25f * static_cast<float>(k * k % 7) + 1.0f;
    p[2] = -0.75f * static_cast<float>(k % 5) + 0.5f * k;
}

// Element row from the PDB name: the first letter after the blanks.
inline int elementRow(const char* name)
{
    switch (name[1]) {
    case 'N':
        return 2;
    case 'O':
        return 3;
    case 'H':
        return 1;
    default:
        return 0;
    }
}

inline Atom* makeAtom(int k)
{
    float p[3];
    position(k, p);
    const char* name = ATOM_NAMES[k];
    return new Atom(Table_Elements::getElement(elementRow(name)), p, 0.1f * k, name, k + 1, 1.0f, 10.0f + k);
}

// A residue holding the next n atoms of the order.
inline Residue* makeResidue(const char* name, int number, int n, int& k)
{
    Residue* r = new Residue(name, number, number, ' ');
    for (int i = 0; i < n; ++i)
        r->add(makeAtom(k++));
    return r;
}

inline Macromolecule* makeStructure()
{
    init_aminoacids(Rosseta, pdb);   // residue names resolve to their templates
    int k = 0;
    Macromolecule* mol = new Macromolecule("FIX", 7);
    Protein* prot = new Protein("PRT", 1);

    Chain* a = new Chain("A", 0);
    Segment* a1 = new Segment("1", 1);
    a1->add(makeResidue("ALA", 1, 5, k));
    a1->add(makeResidue("GLY", 2, 4, k));
    a->add(a1);
    prot->add(a);

    Chain* b = new Chain("B", 1);
    Segment* b1 = new Segment("1", 1);
    b1->add(makeResidue("SER", 3, 5, k));
    b->add(b1);
    Segment* b2 = new Segment("2", 2);
    b2->add(makeResidue("LEU", 5, 5, k));
    b->add(b2);
    prot->add(b);
    mol->add(prot);

    SMol* lig = new SMol("LIG", 2, 10);
    Atom* c1 = makeAtom(k++);
    Atom* o1 = makeAtom(k++);
    Atom* h1 = makeAtom(k++);
    lig->add(c1);
    lig->add(o1);
    lig->add(h1);
    const struct {
        Atom* from;
        Atom* to;
        int link;
    } bonds[] = {{c1, o1, 2}, {c1, h1, 1}};
    for (const auto& b : bonds) {
        Bond* bond = new Bond(b.from, b.to, b.link);
        b.from->insertBond(bond);
        b.to->insertBond(bond);
        lig->insertBond(bond);
    }
    mol->add(lig);
    return mol;
}

// The atoms of m in cursor-walk order (restarts the walk).
inline std::vector<Atom*> walk(Macromolecule* m)
{
    std::vector<Atom*> atoms;
    forEachAtom(m, [&](Atom* a) { atoms.push_back(a); });
    return atoms;
}

// A new carbon " C  " at (x, 0, 0).
inline Atom* carbonAt(float x)
{
    const float p[3] = {x, 0.0f, 0.0f};
    return new Atom(Table_Elements::getElement(0), p, 0.0f, " C  ", 0, 1.0f, 1.0f);
}

// Names and id numbers of the levels polymerOf builds; a null name keeps the
// level's default name.
struct PolymerNames {
    const char* molecule = nullptr;
    int moleculeId = 0;
    const char* chain = nullptr;
    int chainId = 0;
    const char* segment = nullptr;
    int segmentId = 0;
};

template <class T>
T* namedLevel(const char* name, int id)
{
    return name ? new T(name, id) : new T();
}

// Mol > one chain > one segment > the given fragments, named as given. The
// caller owns the result.
template <class Mol = Protein>
Mol* polymerOf(const std::vector<PDB_Contained*>& fragments, const PolymerNames& names = {})
{
    Mol* m = namedLevel<Mol>(names.molecule, names.moleculeId);
    Chain* c = namedLevel<Chain>(names.chain, names.chainId);
    Segment* s = namedLevel<Segment>(names.segment, names.segmentId);
    for (PDB_Contained* f : fragments)
        s->add(f);
    c->add(s);
    m->add(c);
    return m;
}

// One atom by element table row, position, occupancy, temperature factor
// and name.
struct AtomSpec {
    int row;
    float x, y, z;
    float occ = 1.0f;
    float fact = 0.0f;
    const char* name = " X  ";
};

inline Atom* atomOf(const AtomSpec& a, int serial)
{
    const float p[3] = {a.x, a.y, a.z};
    return new Atom(Table_Elements::getElement(a.row), p, 0.0f, a.name, serial, a.occ, a.fact);
}

// Structure "TEST" of one small molecule "LIG" holding the atoms in order,
// serials from 1.
inline std::unique_ptr<Macromolecule> moleculeOf(std::initializer_list<AtomSpec> atoms)
{
    auto mol = std::make_unique<Macromolecule>("TEST", 0);
    SMol* lig = new SMol("LIG", 1, 1);
    int serial = 1;
    for (const AtomSpec& a : atoms)
        lig->add(atomOf(a, serial++));
    mol->add(lig);
    return mol;
}

} // namespace fixture

#endif
