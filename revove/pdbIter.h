#ifndef ZLM_PDBITER_H
#define ZLM_PDBITER_H

#include <vector>

#include "Macromolecule.h"

// A snapshot of a subtree as one list per level, each in depth-first order.
// Positions are public: -1 is before the first entry, the count past the last.
// The iterator owns its lists, never the nodes; building one resets every
// cursor of the subtree.
class pdbIter {
public:
    int pos_macro = -1, pos_chain = -1, pos_molecule = -1, pos_segment = -1, pos_fragment = -1, pos_atom = -1;

    pdbIter() = default;
    pdbIter(PDB_Container* c, bool include_smol, bool include_nacid, bool include_protein, bool in_special_iter);
    // Copies i2's lists; a level's position is 0 where i2's is at least 0,
    // else -1. The copy never owns temporary segments.
    explicit pdbIter(pdbIter* i2);
    pdbIter(const pdbIter&) = delete;
    pdbIter& operator=(const pdbIter&) = delete;
    // Also releases any temporary segment still listed (see clean_virtual).
    ~pdbIter();

    // Unlinks the small molecule of every temporary segment ("V") and destroys
    // the segment; drops them from the segment list.
    void clean_virtual();
    // Appends other's lists level by level; other's positions of non-empty
    // levels end at their counts. Other's temporary segments pass to this one.
    void add(pdbIter* other);

    int num_macro() const { return static_cast<int>(L_macro.size()); }
    int num_chain() const { return static_cast<int>(L_chain.size()); }
    int num_molecule() const { return static_cast<int>(L_molecule.size()); }
    int num_segment() const { return static_cast<int>(L_segment.size()); }
    int num_fragment() const { return static_cast<int>(L_fragment.size()); }
    int num_atom() const { return static_cast<int>(L_atom.size()); }

    Macromolecule* get_macro() const { return entry(L_macro, pos_macro); }
    Chain* get_chain() const { return entry(L_chain, pos_chain); }
    Molecule* get_molecule() const { return entry(L_molecule, pos_molecule); }
    Segment* get_segment() const { return entry(L_segment, pos_segment); }
    // A Residue, Nucleotide or SMol: tell them apart with getClass().
    PDB_Container* get_fragment() const { return entry(L_fragment, pos_fragment); }
    Atom* get_atom() const { return entry(L_atom, pos_atom); }

    bool next_macro() { return step(pos_macro, num_macro()); }
    bool next_chain() { return step(pos_chain, num_chain()); }
    bool next_molecule() { return step(pos_molecule, num_molecule()); }
    bool next_segment() { return step(pos_segment, num_segment()); }
    bool next_fragment() { return step(pos_fragment, num_fragment()); }
    bool next_atom() { return step(pos_atom, num_atom()); }

    bool back_macro() { return stepBack(pos_macro); }
    bool back_chain() { return stepBack(pos_chain); }
    bool back_molecule() { return stepBack(pos_molecule); }
    bool back_segment() { return stepBack(pos_segment); }
    bool back_fragment() { return stepBack(pos_fragment); }
    bool back_atom() { return stepBack(pos_atom); }

    bool gend_macro() const { return pos_macro >= num_macro(); }
    bool gend_chain() const { return pos_chain >= num_chain(); }
    bool gend_molecule() const { return pos_molecule >= num_molecule(); }
    bool gend_segment() const { return pos_segment >= num_segment(); }
    bool gend_fragment() const { return pos_fragment >= num_fragment(); }
    bool gend_atom() const { return pos_atom >= num_atom(); }

    bool ginit_macro() const { return pos_macro < 0; }
    bool ginit_chain() const { return pos_chain < 0; }
    bool ginit_molecule() const { return pos_molecule < 0; }
    bool ginit_segment() const { return pos_segment < 0; }
    bool ginit_fragment() const { return pos_fragment < 0; }
    bool ginit_atom() const { return pos_atom < 0; }

    bool operator++(int) { return next_atom(); }
    bool operator--(int) { return back_atom(); }

private:
    template <class T>
    static T* entry(const std::vector<T*>& list, int pos)
    {
        return pos >= 0 && pos < static_cast<int>(list.size()) ? list[pos] : nullptr;
    }
    static bool step(int& pos, int count);
    static bool stepBack(int& pos);

    std::vector<Macromolecule*> L_macro;
    std::vector<Chain*> L_chain;
    std::vector<Molecule*> L_molecule;
    std::vector<Segment*> L_segment;
    std::vector<PDB_Container*> L_fragment;
    std::vector<Atom*> L_atom;
    // Temporary segments this iterator made for small molecules and destroys.
    std::vector<Segment*> temporaries;
};

// Calls visit(segment, position in segment, fragment) for every fragment of
// every segment of m's nucleic acids and proteins, as the flags admit.
template <class Visit>
void forEachSegmentFragment(PDB_Container* m, bool include_nacid, bool include_protein, Visit visit)
{
    pdbIter iter(m, true, include_nacid, include_protein, false);
    for (iter.pos_segment = 0; !iter.gend_segment(); iter.next_segment()) {
        Segment* seg = iter.get_segment();
        for (int f = 0; f < seg->getLimit(); ++f)
            visit(seg, f, static_cast<PDB_Container*>(seg->getE(f)));
    }
}

// Calls visit(running atom index, fragment, atom position in fragment) for
// every atom of every fragment it lists; it.pos_fragment names the fragment.
template <class Visit>
void forEachFragmentAtom(pdbIter& it, Visit visit)
{
    int i = 0;
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment()) {
        PDB_Container* f = it.get_fragment();
        for (int k = 0; k < f->getLimit(); ++k, ++i)
            visit(i, f, k);
    }
}

#endif
