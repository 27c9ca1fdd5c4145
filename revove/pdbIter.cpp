/*
 * Flattens a container tree into one list per level (macromolecules, molecules, chains, segments,
 * fragments, atoms), keeping only children whose molecule type is requested. The constructor fills
 * the lists of its own level, builds a sub-iterator for each child that does not hold atoms and
 * merges that sub-iterator's lists into its own with add. The result is the tree in walk order. A
 * small molecule iterated in special mode is wrapped in a temporary segment; the iterator owns it
 * and deletes it in clean_virtual, which the destructor calls.
 */
#include "pdbIter.h"

#include <algorithm>
#include <cstdio>

namespace {

// Node types other than protein, nucleic acid and small molecule are never included.
bool included(PDB_Contained* node, bool include_smol, bool include_nacid, bool include_protein)
{
    switch (node->getMolType()) {
    case tmol_protein:
        return include_protein;
    case tmol_nacid:
        return include_nacid;
    case tmol_smol:
        return include_smol;
    default:
        return false;
    }
}

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Moves a position to the end of its list when the list is not empty.
void toEnd(int& pos, int count)
{
    if (count > 0)
        pos = count;
}

} // namespace

pdbIter::pdbIter(PDB_Container* c, bool include_smol, bool include_nacid, bool include_protein, bool in_special_iter)
{
    // An empty container leaves every list empty.
    if (c->getLimit() == 0)
        return;
    c->initAll();
    // Only the position of the level directly below c is set to 0.
    const TElement level = c->getClass();
    switch (level) {
    case pdb_world:
        pos_macro = 0;
        break;
    case pdb_macro:
        pos_molecule = 0;
        break;
    case pdb_protein:
    case pdb_nacid:
        pos_chain = 0;
        break;
    case pdb_chain:
        pos_segment = 0;
        break;
    case pdb_segment:
        pos_fragment = 0;
        break;
    case pdb_smol:
        if (in_special_iter) {
            Segment* temp = new Segment("V", 0);
            temp->add(c);   // c keeps its father
            temporaries.push_back(temp);
            // The wrapper stands in the segment list so that segment walks also reach the small
            // molecule.
            L_segment.push_back(temp);
        }
        try {
            // The small molecule is itself its only fragment; an allocation failure is reported
            // and the iterator carries on without it.
            L_fragment.push_back(c);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "L_fragment NOT allocated by realloc (end_fragment) %d)\n", num_fragment());
        }
        pos_atom = 0;
        break;
    default:
        pos_atom = 0;
        break;
    }
    const bool holdsAtoms = c->holdsAtoms();
    for (int i = 0; i < c->getLimit(); ++i) {
        PDB_Contained* child = c->getE(i);
        if (!included(child, include_smol, include_nacid, include_protein))
            continue;
        switch (level) {
        case pdb_world:
            L_macro.push_back(static_cast<Macromolecule*>(child));
            break;
        case pdb_macro:
            L_molecule.push_back(static_cast<Molecule*>(child));
            break;
        case pdb_protein:
        case pdb_nacid:
            L_chain.push_back(static_cast<Chain*>(child));
            break;
        case pdb_chain:
            L_segment.push_back(static_cast<Segment*>(child));
            break;
        case pdb_segment:
            // A small molecule in a segment lists itself as a fragment below.
            if (child->getClass() != pdb_smol)
                L_fragment.push_back(static_cast<PDB_Container*>(child));
            break;
        default:
            L_atom.push_back(static_cast<Atom*>(child));
            break;
        }
        if (!holdsAtoms) {
            pdbIter sub(static_cast<PDB_Container*>(child), include_smol, include_nacid, include_protein,
                        in_special_iter);
            // add takes over sub's temporaries, so sub's destructor at the end of this block
            // cannot delete segments still listed here.
            add(&sub);
        }
    }
    c->initAll();
}

pdbIter::pdbIter(pdbIter* i2)
    : L_macro(i2->L_macro), L_chain(i2->L_chain), L_molecule(i2->L_molecule), L_segment(i2->L_segment),
      L_fragment(i2->L_fragment), L_atom(i2->L_atom)
{
    // The copy restarts each level at 0 when the source had that level, else -1. It takes no
    // temporaries, so it deletes none.
    pos_macro = i2->pos_macro >= 0 ? 0 : -1;
    pos_chain = i2->pos_chain >= 0 ? 0 : -1;
    pos_molecule = i2->pos_molecule >= 0 ? 0 : -1;
    pos_segment = i2->pos_segment >= 0 ? 0 : -1;
    pos_fragment = i2->pos_fragment >= 0 ? 0 : -1;
    pos_atom = i2->pos_atom >= 0 ? 0 : -1;
}

pdbIter::~pdbIter()
{
    clean_virtual();
}

void pdbIter::clean_virtual()
{
    for (Segment* temp : temporaries) {
        // The wrapper is emptied and dropped from L_segment before deletion, so no list keeps a
        // pointer to it.
        temp->removeAll();
        L_segment.erase(std::remove(L_segment.begin(), L_segment.end(), temp), L_segment.end());
        delete temp;
    }
    temporaries.clear();
}

void pdbIter::add(pdbIter* other)
{
    append(L_macro, other->L_macro);
    append(L_molecule, other->L_molecule);
    append(L_chain, other->L_chain);
    append(L_segment, other->L_segment);
    append(L_fragment, other->L_fragment);
    append(L_atom, other->L_atom);
    append(temporaries, other->temporaries);
    other->temporaries.clear();
    toEnd(other->pos_macro, other->num_macro());
    toEnd(other->pos_molecule, other->num_molecule());
    toEnd(other->pos_chain, other->num_chain());
    toEnd(other->pos_segment, other->num_segment());
    toEnd(other->pos_fragment, other->num_fragment());
    toEnd(other->pos_atom, other->num_atom());
}

bool pdbIter::step(int& pos, int count)
{
    // pos may reach count, one past the last entry: with count 3, pos 2 becomes 3 and true is
    // returned; at 3 it stays and false is returned.
    if (pos >= count)
        return false;
    ++pos;
    return true;
}

bool pdbIter::stepBack(int& pos)
{
    // Mirrors step: pos may go down to -1, and below that nothing changes.
    if (pos < 0)
        return false;
    --pos;
    return true;
}
