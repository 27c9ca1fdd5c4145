// Atom selections: new trees over the atoms of a structure, by rules, by
// fragment name or by a box.
#include <cstring>

#include "Conditions.h"
#include "Macromolecule.h"

namespace {

// Where an atom stands in the walk of the source. posP, posCh, posS and posA
// count across the whole structure; posR is the fragment's residue number.
// A small molecule's atoms stand at -1 for segment, chain and residue.
struct AtomSite {
    int posP = -1, posS = -1, posCh = -1, posR = -1, posA = -1;
    PDB_Container* holder = nullptr;   // the fragment or small molecule
    Atom* atom = nullptr;
};

// Where a selected small molecule's npos comes from.
enum class SmolPos { source, zero };

PDB_Container* newMoleculeLike(PDB_Container* src, SmolPos smolPos)
{
    switch (src->getClass()) {
    case pdb_protein: return new Protein("Selection", 0);
    case pdb_nacid: return new NAcid("Selection", 0);
    default:
        return new SMol(src->getName(), src->getIdNumber(),
                        smolPos == SmolPos::source ? static_cast<SMol*>(src)->get_pos() : 0);
    }
}

PDB_Container* newFragmentLike(PDB_Container* src)
{
    Fragment* f = static_cast<Fragment*>(src);
    if (src->getClass() == pdb_nucleotide)
        return new Nucleotide(f->getName(), f->getIdNumber(), f->get_pos(), f->get_letter());
    return new Residue(f->getName(), f->getIdNumber(), f->get_pos(), f->get_letter());
}

// Appends child to parent when it holds anything; destroys it otherwise.
void keepIfFilled(PDB_Container* parent, PDB_Container* child)
{
    if (child->getLimit() == 0 || !parent->add(child))
        delete child;
}

// Builds the selection tree: new containers mirroring the source's, holding
// the atoms for which take(site) is true, either the source's own objects
// (which the new tree then does not own) or copies. Levels left without
// atoms are dropped.
template <class Take>
class SelectionBuilder {
public:
    SelectionBuilder(Take take, bool copyAtoms, SmolPos smolPos) : take(take), copyAtoms(copyAtoms), smolPos(smolPos)
    {
    }

    Macromolecule* build(Macromolecule* src, const char* name)
    {
        Macromolecule* result = new Macromolecule(name, 0);
        src->initAll();
        for (int m = 0; m < src->getLimit(); ++m) {
            PDB_Container* mol = static_cast<PDB_Container*>(src->getE(m));
            ++site.posP;
            PDB_Container* out = newMoleculeLike(mol, smolPos);
            if (mol->getClass() == pdb_smol) {
                site.posS = site.posCh = site.posR = -1;
                takeAtoms(mol, out);
            } else {
                selectChains(mol, out);
            }
            keepIfFilled(result, out);
        }
        if (!copyAtoms)
            result->setOwnsAtoms(false);
        return result;
    }

private:
    void selectChains(PDB_Container* mol, PDB_Container* out)
    {
        for (int c = 0; c < mol->getLimit(); ++c) {
            PDB_Container* chain = static_cast<PDB_Container*>(mol->getE(c));
            site.posCh = ++chains;
            Chain* newChain = new Chain(chain->getName(), 0);
            for (int s = 0; s < chain->getLimit(); ++s) {
                PDB_Container* seg = static_cast<PDB_Container*>(chain->getE(s));
                site.posS = ++segments;
                Segment* newSeg = new Segment("Selection", 0);
                for (int f = 0; f < seg->getLimit(); ++f) {
                    PDB_Container* frag = static_cast<PDB_Container*>(seg->getE(f));
                    site.posR = frag->getIdNumber();
                    PDB_Container* newFrag = newFragmentLike(frag);
                    takeAtoms(frag, newFrag);
                    keepIfFilled(newSeg, newFrag);
                }
                keepIfFilled(newChain, newSeg);
            }
            keepIfFilled(out, newChain);
        }
    }

    void takeAtoms(PDB_Container* holder, PDB_Container* out)
    {
        // Mark before the first add, so that a failure on the way never frees a shared atom.
        out->setOwnsAtoms(copyAtoms);
        site.holder = holder;
        for (int k = 0; k < holder->getLimit(); ++k) {
            site.atom = static_cast<Atom*>(holder->getE(k));
            ++site.posA;
            if (!take(site))
                continue;
            Atom* a = copyAtoms ? new Atom(site.atom) : site.atom;
            if (!out->add(a) && copyAtoms)
                delete a;
        }
    }

    Take take;
    bool copyAtoms;
    SmolPos smolPos;
    AtomSite site;
    // Chains and segments seen so far; small molecules in between do not restart them.
    int chains = -1, segments = -1;
};

template <class Take>
Macromolecule* buildSelection(Macromolecule* src, const char* name, bool copyAtoms, Take take,
                              SmolPos smolPos = SmolPos::source)
{
    return SelectionBuilder<Take>(take, copyAtoms, smolPos).build(src, name);
}

// The first rule that fits decides: taken when positive. When none fits the
// atom is taken only by a negative selection.
bool decide(const Conditions* cond, bool positive, const AtomSite& s)
{
    for (int i = 0; i < cond->getLimit(); ++i) {
        const Condition* rule = cond->getCondition(i);
        if (rule && rule->fitCondition(s.posP, s.posS, s.posCh, s.posR, s.posA, s.atom->getPdbName()))
            return positive;
    }
    return !positive;
}

bool isSmallMolecule(const AtomSite& s)
{
    return s.holder->getClass() == pdb_smol;
}

// Whether the first three characters of name equal those of an entry of the
// null-terminated list.
bool nameListed(const char* name, char** list)
{
    for (; list && *list; ++list)
        if (std::strncmp(name, *list, 3) == 0)
            return true;
    return false;
}

// Strictly between lo and hi on all three axes.
bool insideBox(Atom* a, const float* lo, const float* hi)
{
    float p[3];
    a->getPosition(p);
    for (int i = 0; i < 3; ++i)
        if (!(lo[i] < p[i] && p[i] < hi[i]))
            return false;
    return true;
}

// New structure sharing the atoms of m strictly inside the box lo-hi.
Macromolecule* selectBox(Macromolecule* m, const float* lo, const float* hi)
{
    Macromolecule* sel = buildSelection(
        m, "selection", false, [=](const AtomSite& s) { return insideBox(s.atom, lo, hi); }, SmolPos::zero);
    sel->initAll();
    return sel;
}

} // namespace

Macromolecule* Macromolecule::select(Conditions* cond, bool positive, bool include_hetero)
{
    return buildSelection(this, "selection", false, [=](const AtomSite& s) {
        return (include_hetero && isSmallMolecule(s)) || decide(cond, positive, s);
    });
}

Macromolecule* Macromolecule::select_cpy(Conditions* cond, bool positive)
{
    return buildSelection(this, "selection", true, [=](const AtomSite& s) { return decide(cond, positive, s); });
}

Macromolecule* Macromolecule::select_aaName(char** aaName)
{
    return buildSelection(this, "Selection", false,
                          [=](const AtomSite& s) { return nameListed(s.holder->getName(), aaName); });
}

Macromolecule* Macromolecule::select_Box(float* C, float xdim)
{
    const float lo[3] = {C[0] - xdim, C[1] - xdim, C[2] - xdim};
    const float hi[3] = {C[0] + xdim, C[1] + xdim, C[2] + xdim};
    return selectBox(this, lo, hi);
}

Macromolecule* Macromolecule::select_Box(float* min, float* max)
{
    return selectBox(this, min, max);
}
