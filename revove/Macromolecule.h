#ifndef ZLM_MACROMOLECULE_H
#define ZLM_MACROMOLECULE_H

#include "container.h"

// Bounding box of a structure's atoms and its centre, in Å.
struct Dimensions {
    float Xmax = -1e6f, Ymax = -1e6f, Zmax = -1e6f;
    float Xmin = 1e6f, Ymin = 1e6f, Zmin = 1e6f;
    float geometricCenter[3] = {0.0f, 0.0f, 0.0f};

    Dimensions() = default;
    explicit Dimensions(const Dimensions* other) : Dimensions(*other) {}
};

// Root of one atomic structure: its children are Protein, NAcid and SMol.
// An empty structure is valid: num_atoms() is 0 and getCurrentAtom() null.
class Macromolecule : public PDB_Container {
public:
    Macromolecule();
    Macromolecule(const char* name, int in_nid);
    // Deep copy: shares nothing with old; only the box centre is taken over.
    explicit Macromolecule(Macromolecule* old);
    // Copies of the molecules of list[0 .. num_m - 1], in order, named like list[0].
    Macromolecule(Macromolecule** list, int num_m);
    ~Macromolecule() override = default;

    TElement getClass() override { return pdb_macro; }
    TMOL getMolType() override { return tmol_null; }

    // Depth-first walk over the atoms on the tree's own cursors; start it with
    // initAll(). Empty containers are skipped; getCurrentAtom() is null only
    // when the structure holds no atom, and a failed nextAtom() stays on the
    // last atom.
    Atom* getCurrentAtom();
    bool nextAtom();

private:
    // Appends deep copies of the molecules of list[0 .. num_m - 1], in order.
    void copyMolecules(Macromolecule** list, int num_m);

    Dimensions macromoleculeDimension;
};

#endif
