/*
 * Keeps a tree of PDB containers (molecule, chain, segment, residue or nucleotide, atom) in which
 * each container holds its children in a vector and walks them with the cursor currentE. Detaching
 * (remove, removeAll, clearList) drops pointers only, while erasing goes through destroyChild,
 * which deletes child containers always and atoms only when owns_atoms is set. Small molecules
 * also keep a bond list whose bonds must be freed before their atoms. Copy constructors rebuild a
 * subtree level by level from a factory that maps each old child to a new one or null. Residues
 * are built from the AA templates.
 */
#include "container.h"

#include <algorithm>
#include <cstring>

#include "ResIni.h"

namespace {

// The class test comes first, so the cast to Atom is only applied to atoms.
bool isHydrogenAtom(PDB_Contained* node)
{
    return node->getClass() == pdb_atom && isHydrogen(static_cast<Atom*>(node));
}

// Matching is exact: a padded name such as "HOH " is not a water.
bool isWaterName(const char* name)
{
    static const char* const waters[] = {"HOH", "DOD", "WAT", "TIP"};
    for (const char* w : waters)
        if (std::strcmp(name, w) == 0)
            return true;
    return false;
}

} // namespace

// ---- PDB_Container ----

PDB_Container::PDB_Container(const char* name, int in_nid) : nid(in_nid)
{
    // The name is cut to fit id, so a long name is stored shortened.
    copyName(id, name, sizeof id);
}

PDB_Container::~PDB_Container()
{
    // The base destroyChild runs here; a small molecule has freed its bonds already.
    for (PDB_Contained* child : elements)
        destroyChild(child);
}

// Child containers are always deleted; atoms only when this container owns them, so atoms shared
// with another tree survive.
void PDB_Container::destroyChild(PDB_Contained* child)
{
    if (child->getClass() == pdb_atom && !owns_atoms)
        return;
    delete child;
}

// If the push fails, the child is not adopted and keeps its father. A child that already has a
// father keeps it, so adding it to a second container leaves its first parent unchanged.
bool PDB_Container::add(PDB_Contained* c)
{
    try {
        elements.push_back(c);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (c->getFather() == nullptr)
        c->setFather(this);
    return true;
}

// Gives null outside the list, including the cursor value -1, so getCurrent on an empty or reset
// list gives null.
PDB_Contained* PDB_Container::getE(int pos) const
{
    return pos >= 0 && pos < getLimit() ? elements[pos] : nullptr;
}

// Gives the first child whose name matches exactly, or -1. remove and erase by name then return
// false.
int PDB_Container::getPosition(const char* name)
{
    for (int i = 0; i < getLimit(); ++i)
        if (std::strcmp(elements[i]->getName(), name) == 0)
            return i;
    return -1;
}

PDB_Contained* PDB_Container::getCurrent() const
{
    return getE(currentE);
}

// On an empty list the cursor becomes -1 and the result is false.
bool PDB_Container::init()
{
    currentE = elements.empty() ? -1 : 0;
    return currentE == 0;
}

// Gives -1 on an empty list.
int PDB_Container::end()
{
    currentE = getLimit() - 1;
    return currentE;
}

// From the cursor -1 on a non-empty list this moves to child 0. On an empty list it returns false.
bool PDB_Container::next()
{
    if (currentE >= getLimit() - 1)
        return false;
    ++currentE;
    return true;
}

// Returns false at child 0 and at -1.
bool PDB_Container::previous()
{
    if (currentE <= 0)
        return false;
    --currentE;
    return true;
}

// Detaches without deleting. A cursor past pos moves back so it stays on the same child. Example:
// with three children and the cursor on 2, remove(2) leaves the cursor at 2, which is now out of
// range, so it becomes -1.
bool PDB_Container::remove(int pos)
{
    if (pos < 0 || pos >= getLimit())
        return false;
    elements.erase(elements.begin() + pos);
    if (currentE > pos)
        --currentE;
    if (currentE >= getLimit())
        currentE = -1;
    return true;
}

bool PDB_Container::remove(const char* name)
{
    return remove(getPosition(name));
}

// Frees the vector's capacity as well, but never the children.
void PDB_Container::clearList()
{
    elements.clear();
    elements.shrink_to_fit();
    currentE = -1;
}

bool PDB_Container::removeAll()
{
    clearList();
    return true;
}

// The child is destroyed before its slot is erased; SMol's destroyChild also frees the atom's
// bonds here.
bool PDB_Container::erase(int pos)
{
    if (pos < 0 || pos >= getLimit())
        return false;
    destroyChild(elements[pos]);
    return remove(pos);
}

bool PDB_Container::erase(const char* name)
{
    return erase(getPosition(name));
}

bool PDB_Container::eraseAll()
{
    for (PDB_Contained* child : elements)
        destroyChild(child);
    clearList();
    return true;
}

// Children of class level are unhooked from this tree but not deleted. Every other child is
// emptied recursively and then destroyed. Because the recursion clears each child's list first,
// deleting that child cannot delete the unhooked nodes under it.
bool PDB_Container::erase_level(TElement level)
{
    if (getClass() == level) {
        std::fputs("Error: erase_level function. Level specified is the same as the object.\n ", stderr);
        return false;
    }
    for (PDB_Contained* child : elements) {
        if (child->getClass() == level) {
            child->setFather(nullptr);
            continue;
        }
        if (child->getClass() == pdb_atom)
            std::fputs("Alert: erase_level function. Atom level reached and erased, are you sure you introduced a "
                       "correct level?.\n ",
                       stderr);
        else
            static_cast<PDB_Container*>(child)->erase_level(level);
        destroyChild(child);
    }
    clearList();
    return true;
}

void PDB_Container::modifyName(const char* name)
{
    copyName(id, name, sizeof id);
}

// Swaps only when both positions are in range; otherwise nothing changes.
void PDB_Container::exchange(int i, int j)
{
    if (getE(i) != nullptr && getE(j) != nullptr)
        std::swap(elements[i], elements[j]);
}

// Treats every non-atom child as a container and counts its atoms recursively.
int PDB_Container::num_atoms()
{
    int n = 0;
    for (PDB_Contained* child : elements)
        n += child->getClass() == pdb_atom ? 1 : static_cast<PDB_Container*>(child)->num_atoms();
    return n;
}

// These are the levels whose children are atoms.
bool PDB_Container::holdsAtoms()
{
    const TElement c = getClass();
    return c == pdb_residue || c == pdb_nucleotide || c == pdb_smol;
}

// Walks backwards so erasing a child does not shift the children not yet visited. marked needs at
// least getLimit() entries.
void PDB_Container::eraseMarked(const std::vector<bool>& marked)
{
    for (int i = getLimit() - 1; i >= 0; --i)
        if (marked[i])
            erase(i);
}

// Higher levels only recurse until they reach a level that holds atoms.
void PDB_Container::delete_hydrogens()
{
    if (!holdsAtoms()) {
        for (PDB_Contained* child : elements)
            static_cast<PDB_Container*>(child)->delete_hydrogens();
        return;
    }
    eraseWhere(isHydrogenAtom);
}

// Looks one level down only, at the direct children of this container.
void PDB_Container::delete_hetero()
{
    eraseWhere([](PDB_Contained* c) { return c->getClass() == pdb_smol; });
}

void PDB_Container::delete_water()
{
    eraseWhere([](PDB_Contained* c) { return isWaterName(c->getName()); });
}

// Prints one warning per equal pair found. Example: names A, A, B give marks false, true, false,
// and only the second A is erased.
void PDB_Container::delete_duplicates()
{
    // Each comparison overwrites the inner child's mark, so only a child equal
    // to the one just before it stays marked.
    std::vector<bool> marked(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        for (std::size_t k = i + 1; k < elements.size(); ++k) {
            marked[k] = std::strcmp(elements[i]->getName(), elements[k]->getName()) == 0;
            if (marked[k])
                std::fprintf(stderr, "Warning duplicate atoms within the same residue found! Residue: %s %d\n", id,
                             nid);
        }
    eraseMarked(marked);
}

namespace {

// The molecule a fragment sits in (fragment -> segment -> chain -> molecule).
PDB_Container* moleculeOf(PDB_Container* fragment)
{
    // Gives null when the tree has fewer than three levels above the fragment.
    PDB_Container* node = fragment;
    for (int up = 0; up < 3 && node != nullptr; ++up)
        node = node->getFather();
    return node;
}

// A fragment of class own must sit in a molecule of class molClass and type molType.
bool fragmentPlaced(PDB_Container* fragment, TElement molClass, TMOL molType, const char* kind, const char* inside)
{
    PDB_Container* mol = moleculeOf(fragment);
    if (mol != nullptr && mol->getClass() == molClass && mol->getMolType() == molType)
        return true;
    // With no molecule above, the reported type is the value of tmol_null.
    std::fprintf(stderr, "Consistency Error: %s %s with id %d is not in a %s but in a Molecule of type %d\n", kind,
                 fragment->getName(), fragment->getIdNumber(), inside,
                 mol != nullptr ? static_cast<int>(mol->getMolType()) : static_cast<int>(tmol_null));
    return false;
}

} // namespace

bool PDB_Container::check_consistency()
{
    // The legend is printed on every call, including each recursive one.
    std::fputs("MOLECULE TYPE NUMBERS:\n", stdout);
    std::fputs("tmol_null:\t0\n", stdout);
    std::fputs("tmol_protein:\t1\n", stdout);
    std::fputs("tmol_nacid:\t2\n", stdout);
    std::fputs("tmol_smol:\t3\n", stdout);
    std::fputs("\n", stdout);
    if (getClass() == pdb_residue && !fragmentPlaced(this, pdb_protein, tmol_protein, "Residue", "Protein"))
        return false;
    if (getClass() == pdb_nucleotide && !fragmentPlaced(this, pdb_nacid, tmol_nacid, "Nucleotide", "Nucleacid"))
        return false;
    for (int i = 0; i < getLimit(); ++i) {
        PDB_Contained* child = elements[i];
        // The macro level is exempt, so its children may differ in type. Below it, every child
        // must report its parent's type. The check stops at the first mismatch.
        if (getClass() != pdb_macro && child->getMolType() != getMolType()) {
            std::fprintf(stderr,
                         "Consistency Error: Element %s with identifier %d of object type %d is in Molecule of type "
                         "%d while its son number %d of object type %d is in a Molecule of type %d\n",
                         id, nid, static_cast<int>(getClass()), static_cast<int>(getMolType()), i,
                         static_cast<int>(child->getClass()), static_cast<int>(child->getMolType()));
            return false;
        }
        if (!holdsAtoms() && !static_cast<PDB_Container*>(child)->check_consistency())
            return false;
    }
    return true;
}

// Sets the flag at every level down to the atom holders, so destroyChild acts the same way
// throughout the subtree.
void PDB_Container::setOwnsAtoms(bool own)
{
    owns_atoms = own;
    for (PDB_Contained* child : elements)
        if (child->getClass() != pdb_atom)
            static_cast<PDB_Container*>(child)->setOwnsAtoms(own);
}

// Stops at the first child that fails; children moved before it stay moved.
bool PDB_Container::moveAll(float* offset)
{
    for (PDB_Contained* child : elements)
        if (!child->moveAll(offset))
            return false;
    return true;
}

bool PDB_Container::moveAlln(float* offset)
{
    for (PDB_Contained* child : elements)
        if (!child->moveAlln(offset))
            return false;
    return true;
}

// Children reset their cursors first, then this container resets its own; the result is this
// container's only.
bool PDB_Container::initAll()
{
    for (PDB_Contained* child : elements)
        child->initAll();
    return init();
}

// ---- Molecules ----

Molecule::Molecule(Molecule* old, bool with_elements) : PDB_Container(old->getName(), old->getIdNumber())
{
    // Proteins and nucleic acids copy their chains; other molecules copy their atoms. Any other
    // child maps to null.
    const bool polymer = old->getClass() == pdb_protein || old->getClass() == pdb_nacid;
    copyChildren(
        old, with_elements,
        [polymer](PDB_Contained* child) -> PDB_Contained* {
            if (polymer)
                return child->getClass() == pdb_chain ? new Chain(static_cast<Chain*>(child), true) : nullptr;
            return child->getClass() == pdb_atom ? new Atom(static_cast<Atom*>(child)) : nullptr;
        },
        stderr, "Error de asignacion de memoria\n");
}

Protein::Protein() : Molecule("Protein", 0) {}

NAcid::NAcid() : Molecule("NucleAcid", 0) {}

SMol::SMol() : Molecule("SMolecule", 0) {}

SMol::SMol(const char* name, int i_nid, int i_pos) : Molecule(name, i_nid), npos(i_pos) {}

SMol::SMol(SMol* old, bool with_elements) : Molecule(old, with_elements), npos(old->npos)
{
    if (!with_elements)
        return;
    // Each bond end is looked up by its position in old and mapped to the atom at that position in
    // this copy.
    for (Bond* b : old->bonds) {
        Atom* a = static_cast<Atom*>(getE(return_pos_aux_smol(old, b->getInit())));
        Atom* z = static_cast<Atom*>(getE(return_pos_aux_smol(old, b->getFinal())));
        if (a == nullptr || z == nullptr)
            continue;   // a bond to an atom outside the molecule is not copied
        // One new bond is registered on both atoms and in the molecule's list.
        Bond* copy = new Bond(a, z, b->getLink());
        a->insertBond(copy);
        z->insertBond(copy);
        insertBond(copy);
    }
}

SMol::~SMol()
{
    // This body runs before the base destructor, so owned bonds are freed while their atoms still
    // exist.
    if (owns_atoms)
        for (Bond* b : bonds)
            delete b;
}

void SMol::destroyChild(PDB_Contained* child)
{
    // Walks backwards because deleteBond erases from bonds.
    if (owns_atoms && child->getClass() == pdb_atom)
        for (int i = get_numBonds() - 1; i >= 0; --i) {
            Bond* b = bonds[i];
            if (b->getInit() == child || b->getFinal() == child)
                deleteBond(b);
        }
    PDB_Container::destroyChild(child);
}

void SMol::insertBond(Bond* b)
{
    bonds.push_back(b);
}

Bond* SMol::getBond(int i) const
{
    return i >= 0 && i < get_numBonds() ? bonds[i] : nullptr;
}

// Bonds are matched by pointer; returns false when b is not listed here.
bool SMol::deleteBond(Bond* b)
{
    auto it = std::find(bonds.begin(), bonds.end(), b);
    if (it == bonds.end())
        return false;
    bonds.erase(it);
    if (!owns_atoms)
        return true;   // the bond and its atoms belong to another tree
    b->getInit()->removeBond(b);
    b->getFinal()->removeBond(b);
    delete b;
    return true;
}

void SMol::deleteHydrogenBonds()
{
    // Walks backwards for the same reason; only the bonds go, the hydrogen atoms stay.
    for (int i = get_numBonds() - 1; i >= 0; --i) {
        Bond* b = bonds[i];
        if (isHydrogen(b->getInit()) || isHydrogen(b->getFinal()))
            deleteBond(b);
    }
}

int return_pos_aux_smol(SMol* smol, Atom* at)
{
    // Matches by pointer identity; -1 when at is not a direct child.
    for (int i = 0; i < smol->getLimit(); ++i)
        if (smol->getE(i) == at)
            return i;
    return -1;
}

// ---- Chain and Segment ----

namespace {

// Molecule type of a segment from its first fragment alone.
TMOL firstFragmentType(PDB_Container* segment)
{
    PDB_Contained* first = segment->getE(0);
    return first != nullptr ? first->getMolType() : tmol_null;
}

} // namespace

Chain::Chain() : PDB_Container("Chain", 0) {}

Chain::Chain(Chain* old, bool with_elements) : PDB_Container(old->getName(), old->getIdNumber())
{
    copyChildren(
        old, with_elements,
        [](PDB_Contained* child) -> PDB_Contained* {
            return child->getClass() == pdb_segment ? new Segment(static_cast<Segment*>(child), true) : nullptr;
        },
        stdout, "Error in memory allocation\n");
}

TMOL Chain::getMolType()
{
    // Under a molecule, the molecule's type always wins.
    if (getFather() != nullptr)
        return getFather()->getMolType();
    // Not the segment's own getMolType: an empty segment would ask this chain back.
    PDB_Contained* first = getE(0);
    return first != nullptr ? firstFragmentType(static_cast<PDB_Container*>(first)) : tmol_null;
}

Segment::Segment() : PDB_Container("Segment", 0) {}

Segment::Segment(Segment* old, bool with_elements) : PDB_Container(old->getName(), old->getIdNumber())
{
    copyChildren(
        old, with_elements,
        [](PDB_Contained* child) -> PDB_Contained* {
            if (child->getClass() == pdb_residue)
                return new Residue(static_cast<Fragment*>(child), true);
            if (child->getClass() == pdb_nucleotide)
                return new Nucleotide(static_cast<Fragment*>(child), true);
            return nullptr;
        },
        stdout, "Memory allocation error\n");
}

TMOL Segment::getMolType()
{
    // A non-empty segment takes its type from its first fragment. An empty one asks its chain,
    // which then asks its molecule or gives tmol_null.
    if (getLimit() > 0)
        return firstFragmentType(this);
    return getFather() != nullptr ? getFather()->getMolType() : tmol_null;
}

// ---- Fragments ----

Fragment::Fragment() : PDB_Container("Fragment", 0), fragid(static_cast<unsigned char>(GLY)) {}

// fragid is looked up from the stored, possibly shortened name. Per the header, an unknown name
// gives GLY with a warning.
Fragment::Fragment(const char* name, int i_nid, int i_npos, char i_letter)
    : PDB_Container(name, i_nid), npos(i_npos), letter(i_letter),
      fragid(static_cast<unsigned char>(resnum_from_resname(id)))
{
}

// Delegates so fragid is looked up again from the copied name rather than taken from old.
Fragment::Fragment(Fragment* old, bool with_elements)
    : Fragment(old->getName(), old->getIdNumber(), old->npos, old->letter)
{
    copyChildren(
        old, with_elements,
        [](PDB_Contained* child) -> PDB_Contained* {
            return child->getClass() == pdb_atom ? new Atom(static_cast<Atom*>(child)) : nullptr;
        },
        stdout, "Error in memory allocation\n");
}

namespace {

const char* templateName(int aa)
{
    // An index outside AA gives the empty name, which resolves to GLY.
    return aa >= 0 && aa < NUM_TEMPLATES ? AA[aa].aa_name3 : "";
}

// A template atom as a structure atom. A type code outside the active table
// (codes of other conventions, tables not built) keeps the record's charge and
// takes its element from the atom name.
Atom* templateAtom(const t_aa_atom_p& rec, int serial)
{
    const int code = rec.fullatom_type;
    // Type codes are 1-based: code 1 selects atom_types[0].
    if (atom_types != nullptr && code >= 1 && code <= num_atom_type)
        return new Atom(atom_types[code - 1], rec.atom_name, rec.icoor, serial);
    Atom_type untyped{};
    untyped.at = NO_ELEMENT;
    untyped.chrge = rec.charge;
    return new Atom(untyped, rec.atom_name, rec.icoor, serial);
}

} // namespace

Residue::Residue(int aa, int in_nid, int in_npos, char in_letter, TMOL)
    : Fragment(templateName(aa), in_nid, in_npos, in_letter)
{
    // Only the natoms template atoms are placed; the three extra records are left out. A template
    // that is not built yet gives an empty residue. Each atom's serial is its record index,
    // counted from 0.
    const int natoms = aa >= 0 && aa < NUM_TEMPLATES && AA[aa].atom != nullptr ? AA[aa].natoms : 0;
    fillChildren(
        natoms, [aa](int k) -> PDB_Contained* { return templateAtom(AA[aa].atom[k], k); }, stdout,
        "Memory allocation error\n");
}
