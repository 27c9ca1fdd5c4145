#include "Macromolecule.h"

#include <cstdio>

Macromolecule::Macromolecule() : PDB_Container("Macromolecule", 0) {}

Macromolecule::Macromolecule(const char* name, int in_nid) : PDB_Container(name, in_nid) {}

Macromolecule::Macromolecule(Macromolecule* old) : PDB_Container(old->getName(), old->getIdNumber())
{
    copyMolecules(&old, 1);
    for (int a = 0; a < 3; ++a)
        macromoleculeDimension.geometricCenter[a] = old->macromoleculeDimension.geometricCenter[a];
}

Macromolecule::Macromolecule(Macromolecule** list, int num_m)
    : PDB_Container(num_m >= 1 ? list[0]->getName() : "Macromolecule", num_m >= 1 ? list[0]->getIdNumber() : 0)
{
    copyMolecules(list, num_m);
    geoBox();
}

namespace {

// A deep copy of one molecule by its class, or null (with a message) for any other node.
PDB_Contained* copyMolecule(PDB_Contained* m)
{
    switch (m->getClass()) {
    case pdb_nacid:
        return new NAcid(static_cast<NAcid*>(m), true);
    case pdb_smol:
        return new SMol(static_cast<SMol*>(m), true);
    case pdb_protein:
        return new Protein(static_cast<Protein*>(m), true);
    default:
        std::fputs("Error molecule type not found\n", stdout);
        return nullptr;
    }
}

} // namespace

void Macromolecule::copyMolecules(Macromolecule** list, int num_m)
{
    // Molecule k of the joined list, counting through the structures in order.
    int total = 0;
    for (int s = 0; s < num_m; ++s)
        total += list[s]->getLimit();
    fillChildren(
        total,
        [list](int k) -> PDB_Contained* {
            int s = 0;
            while (k >= list[s]->getLimit())
                k -= list[s++]->getLimit();
            return copyMolecule(list[s]->getE(k));
        },
        stdout, "Error in memory allocation\n");
}

// ---- cursor walk ----
//
// The walk's position is the chain of current children from the root down.
// stepCursor advances the innermost cursor that can advance and changes
// nothing when none can.

namespace {

Atom* leafAt(PDB_Container* c)
{
    PDB_Contained* node = c->getCurrent();
    while (node != nullptr && node->getClass() != pdb_atom)
        node = static_cast<PDB_Container*>(node)->getCurrent();
    return static_cast<Atom*>(node);
}

bool stepCursor(PDB_Container* c)
{
    PDB_Contained* child = c->getCurrent();
    if (child != nullptr && child->getClass() != pdb_atom && stepCursor(static_cast<PDB_Container*>(child)))
        return true;
    return c->next();
}

// Deepest level a structure has: root, molecule, chain, segment, fragment.
const int MAX_WALK_DEPTH = 5;

// The current child of each container on the walk's path, to undo a step
// that finds no further atom.
struct WalkPath {
    PDB_Container* holder[MAX_WALK_DEPTH];
    PDB_Contained* current[MAX_WALK_DEPTH];
    int depth = 0;

    explicit WalkPath(PDB_Container* root)
    {
        PDB_Container* c = root;
        while (c != nullptr && depth < MAX_WALK_DEPTH) {
            PDB_Contained* child = c->getCurrent();
            holder[depth] = c;
            current[depth++] = child;
            c = child != nullptr && child->getClass() != pdb_atom ? static_cast<PDB_Container*>(child) : nullptr;
        }
    }

    void restore() const
    {
        for (int d = 0; d < depth; ++d) {
            PDB_Container* c = holder[d];
            c->init();
            while (c->getCurrent() != current[d] && c->next()) {
            }
        }
    }
};

} // namespace

Atom* Macromolecule::getCurrentAtom()
{
    Atom* a = leafAt(this);
    while (a == nullptr && stepCursor(this))
        a = leafAt(this);
    return a;
}

bool Macromolecule::nextAtom()
{
    if (getCurrentAtom() == nullptr)
        return false;
    const WalkPath last(this);
    while (stepCursor(this))
        if (leafAt(this) != nullptr)
            return true;
    last.restore();
    return false;
}
