// Whole-structure edits: moving and rotating every atom, copying coordinates,
// removing hydrogens, waters, hetero groups and duplicates, template atom
// order, protonation names and the reduced pseudo-atom model.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AtomOperator.h"
#include "Macromolecule.h"
#include "ResIni.h"
#include "pdbIter.h"

namespace {

// ---- template atom order ----

// Puts the atoms of frag named like the first count atoms of template t into
// template order, each at the next free place; calls missing(name) for every
// template atom without a match and returns how many there were.
template <class Missing>
int placeTemplateAtoms(PDB_Container* frag, int t, int count, Missing missing)
{
    const t_aa& tmpl = AA[t];
    if (tmpl.atom == nullptr)   // templates not built
        return 0;
    if (count > tmpl.natoms)
        count = tmpl.natoms;
    int absent = 0;
    for (int j = 0; j < count; ++j) {
        const char* name = tmpl.atom[j].atom_name;
        int found = -1;
        for (int p = 0; p < frag->getLimit() && found < 0; ++p)
            if (std::strncmp(frag->getE(p)->getName(), name, 4) == 0)
                found = p;
        if (found < 0) {
            missing(name);
            ++absent;
        } else if (found != j - absent) {
            frag->exchange(found, j - absent);
        }
    }
    return absent;
}

// Number of template atoms placed by format_residues(DETAIL).
int detailCount(int DETAIL, int t)
{
    switch (DETAIL) {
    case 0: return AA[t].natoms;
    case 1: return 4;
    case 2: return t == GLY ? 4 : 5;
    default: return AA[t].nheavyatoms;
    }
}

// Number of template atoms placed by format_residues(withH, model).
int modelCount(bool withH, int model, int t)
{
    switch (model) {
    case 0: return 3;
    case 1: return t == GLY ? 4 : 5;
    default: return withH ? AA[t].natoms : AA[t].nheavyatoms;
    }
}

// ---- protonation names ----

bool hasAtomNamed(PDB_Container* r, const char* name)
{
    return r->getPosition(name) >= 0;
}

bool hasAnyAtomNamed(PDB_Container* r, const char* const* names, int n)
{
    for (int i = 0; i < n; ++i)
        if (hasAtomNamed(r, names[i]))
            return true;
    return false;
}

// The protonation-state name of residue r, or null when it keeps its name.
const char* protonationName(PDB_Container* r)
{
    static const char* const hd[] = {"1HD ", "2HD ", " HD2"};
    static const char* const he[] = {"1HE ", "2HE ", " HE2"};
    const char* name = r->getName();
    if (std::strcmp(name, "ASP") == 0)
        return hasAnyAtomNamed(r, hd, 3) ? "ASH" : nullptr;
    if (std::strcmp(name, "CYS") == 0)
        return hasAtomNamed(r, " HG ") ? nullptr : "CYX";
    if (std::strcmp(name, "GLU") == 0)
        return hasAnyAtomNamed(r, he, 3) ? "GLH" : nullptr;
    if (std::strcmp(name, "HIS") == 0) {
        if (!hasAtomNamed(r, " HD1"))
            return nullptr;
        return hasAtomNamed(r, " HE2") ? "HIP" : "HID";
    }
    if (std::strcmp(name, "LYS") == 0)
        return hasAtomNamed(r, " HZ3") ? nullptr : "LYN";
    if (std::strcmp(name, "TYR") == 0)
        return hasAtomNamed(r, " HH ") ? nullptr : "TYM";
    return nullptr;
}

// ---- reduced model ----

struct PseudoAtom {
    float mass;
    float charge;   // a count of electrons
};

const PseudoAtom NH_ATOM = {15.01471f, 8.0f};
const PseudoAtom CH_ATOM = {13.01897f, 7.0f};
const PseudoAtom CO_ATOM = {28.0104f, 14.0f};
const PseudoAtom CH2_ATOM = {14.02694f, 8.0f};
const PseudoAtom CH3_ATOM = {15.03491f, 9.0f};

// Mass goes into the occupancy, charge into the temperature factor.
void setPseudo(Atom* a, float mass, float charge)
{
    a->setPdbocc(mass);
    a->setPdbfact(charge);
}

void setPseudo(Atom* a, const PseudoAtom& p, bool nomass, bool nocharge)
{
    setPseudo(a, nomass ? 1.0f : p.mass, nocharge ? 1.0f : p.charge);
}

// Hydrogens of the backbone and CB, left out of the side-chain centroid.
bool isCentroidExcluded(const char* name)
{
    static const char* const excluded[] = {" H  ", " HN ", " HA ", " HB ", "1HB ", "2HB "};
    for (const char* e : excluded)
        if (std::strcmp(name, e) == 0)
            return true;
    return false;
}

// Moves o to the mass-weighted mean of the side-chain atoms (positions 5 and
// up of atoms) and gives it their total mass and charge; with no mass to
// weigh, o keeps its position.
void placeCentroid(Atom* o, const std::vector<Atom*>& atoms, bool nomass, bool nocharge)
{
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float mass = 0.0f, charge = 0.0f;
    for (size_t k = 5; k < atoms.size(); ++k) {
        Atom* a = atoms[k];
        if (isCentroidExcluded(a->getPdbName()))
            continue;
        const float m = nomass ? 1.0f : a->getElement()->weight;
        float p[3];
        a->getPosition(p);
        for (int i = 0; i < 3; ++i)
            sum[i] += m * p[i];
        mass += m;
        charge += nocharge ? 1.0f : a->getElement()->number;
    }
    if (mass > 0.0f) {
        const float centre[3] = {sum[0] / mass, sum[1] / mass, sum[2] / mass};
        o->setPosition(centre);
    }
    setPseudo(o, mass, charge);
}

// Destroys (or, in a selection, unlinks) every atom of r from position from on.
void dropAtomsFrom(PDB_Container* r, int from)
{
    while (r->getLimit() > from)
        r->erase(r->getLimit() - 1);
}

// Turns one residue with atoms in template order into pseudo-atoms.
void reduceResidue(PDB_Container* res, int r, bool nomass, bool nocharge)
{
    std::vector<Atom*> atoms;   // the order before any exchange
    for (int k = 0; k < res->getLimit(); ++k)
        atoms.push_back(static_cast<Atom*>(res->getE(k)));
    const int n = static_cast<int>(atoms.size());
    const int t = resnum_from_resname(res->getName());
    const int needed = t == GLY ? 3 : (t == ALA ? 4 : 5);
    if (n < needed) {
        std::printf(" Residue  %s%d only %d atoms\n", res->getName(), r, n);
        std::exit(1);
    }
    setPseudo(atoms[0], NH_ATOM, nomass, nocharge);
    setPseudo(atoms[1], CH_ATOM, nomass, nocharge);
    setPseudo(atoms[2], CO_ATOM, nomass, nocharge);
    if (t == GLY) {
        dropAtomsFrom(res, 3);
        return;
    }
    res->exchange(3, 4);
    Atom* cb = static_cast<Atom*>(res->getE(3));
    if (t == ALA) {
        setPseudo(cb, CH3_ATOM, nomass, nocharge);
        dropAtomsFrom(res, 4);
        return;
    }
    const bool branched = t == THR || t == VAL || t == ILE;
    setPseudo(cb, branched ? CH_ATOM : CH2_ATOM, nomass, nocharge);
    placeCentroid(atoms[3], atoms, nomass, nocharge);
    dropAtomsFrom(res, 5);
}

} // namespace

bool Macromolecule::applyAtoms(AtomOperator* op)
{
    bool ok = true;
    forEachAtom(this, [&](Atom* a) {
        if (!op->apply(a))
            ok = false;
    });
    return ok;
}

bool Macromolecule::applyAtoms(AtomOperator* op, Macromolecule* ref)
{
    bool ok = true;
    ref->initAll();
    Atom* src = ref->getCurrentAtom();
    forEachAtom(this, [&](Atom* a) {
        if (src == nullptr) {   // ref has fewer atoms: the rest stay unchanged
            ok = false;
            return false;
        }
        if (!op->apply(src, a))
            ok = false;
        src = ref->nextAtom() ? ref->getCurrentAtom() : nullptr;
        return true;
    });
    return ok;
}

bool Macromolecule::moveAll(float* offset)
{
    return PDB_Container::moveAll(offset);
}

void Macromolecule::centerBox()
{
    geoBox();
    float* centre = macromoleculeDimension.geometricCenter;
    for (int i = 0; i < 3; ++i)
        centre[i] = -centre[i];
    moveAll(centre);
    geoBox();
}

Dimensions* Macromolecule::getDimension()
{
    return &macromoleculeDimension;
}

bool Macromolecule::copy_coordinates(Macromolecule* ref)
{
    if (get_num_atoms() != ref->get_num_atoms())
        return false;
    ref->initAll();
    forEachAtom(this, [ref](Atom* a) {
        float p[3];
        ref->getCurrentAtom()->getPosition(p);
        a->setPosition(p);
        ref->nextAtom();
    });
    return true;
}

bool Macromolecule::copy_coordinates(double* coords)
{
    pdbIter iter(this, true, true, true, false);
    int k = 0;
    for (iter.pos_atom = 0; !iter.gend_atom(); iter.next_atom(), ++k) {
        const float p[3] = {float(coords[3 * k]), float(coords[3 * k + 1]), float(coords[3 * k + 2])};
        iter.get_atom()->setPosition(p);
    }
    return true;
}

void Macromolecule::deleteHYDS()
{
    for (int k = 0; k < getLimit(); ++k)
        if (getE(k)->getMolType() == tmol_smol)
            static_cast<SMol*>(getE(k))->deleteHydrogenBonds();
    delete_hydrogens();
}

void Macromolecule::delete_waters()
{
    delete_water();
}

void Macromolecule::delete_heteros()
{
    delete_hetero();
}

void Macromolecule::delete_duplicates()
{
    pdbIter iter(this, true, true, true, false);
    for (iter.pos_fragment = 0; !iter.gend_fragment(); iter.next_fragment())
        iter.get_fragment()->delete_duplicates();
}

void Macromolecule::format_residues(int DETAIL)
{
    forEachSegmentFragment(this, true, true, [DETAIL](Segment*, int pos, PDB_Container* frag) {
        const int t = resnum_from_resname(frag->getName());
        placeTemplateAtoms(frag, t, detailCount(DETAIL, t), [&](const char* name) {
            std::fprintf(stderr, " Warning atom <%s> is not detected in aa %s, %d\n", name, frag->getName(), pos);
        });
    });
}

int Macromolecule::format_residues(bool withH, int model)
{
    int missing = 0;
    forEachSegmentFragment(this, true, true, [&](Segment* seg, int, PDB_Container* frag) {
        const int t = static_cast<Fragment*>(frag)->get_fragid();
        PDB_Container* chain = seg->getFather();
        missing += placeTemplateAtoms(frag, t, modelCount(withH, model, t), [&](const char* name) {
            std::printf("Warning, missing %s atom from residue %s %5d in chain %s\n", name, frag->getName(),
                        frag->getIdNumber(), chain != nullptr ? chain->getName() : "");
        });
    });
    return missing;
}

void check_resnames(Fragment* r)
{
    if (const char* name = protonationName(r))
        r->modifyName(name);
}

void Macromolecule::rename_residues()
{
    pdbIter iter(this, true, true, true, false);
    for (iter.pos_fragment = 0; !iter.gend_fragment(); iter.next_fragment()) {
        PDB_Container* frag = iter.get_fragment();
        if (frag->getMolType() != tmol_smol)
            check_resnames(static_cast<Fragment*>(frag));
    }
}

int Macromolecule::reducedmodel_3BBR2(bool nomass, bool nocharge)
{
    int r = 0;
    forEachSegmentFragment(this, false, true,
                           [&](Segment*, int, PDB_Container* res) { reduceResidue(res, ++r, nomass, nocharge); });
    return r;
}
