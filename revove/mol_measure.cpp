// Measures of a structure and its per-atom arrays.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Macromolecule.h"
#include "ResIni.h"
#include "pdbIter.h"

namespace {

float norm(const float* p)
{
    return std::sqrt((p[0] * p[0] + p[1] * p[1]) + p[2] * p[2]);
}

// Twice the largest distance from the origin of the atoms that counts(atom) accepts; 0 without any.
template <class Counts>
float diameterAboutOrigin(Macromolecule* m, Counts counts)
{
    // The radius is measured from the coordinate origin, not from the structure's centre: atoms at
    // (10,0,0) and (12,0,0) give 2·12 = 24, not 2. Starting at 0 makes the result 0 when no atom
    // is accepted.
    float longest = 0.0f;
    forEachAtom(m, [&](Atom* a) {
        if (!counts(a))
            return;
        float p[3];
        a->getPosition(p);
        const float r = norm(p);
        if (r > longest)
            longest = r;
    });
    return 2.0f * longest;
}

// A new array of width floats per atom in atom order, filled by
// f(atom, its entries); null when there are no atoms or no memory. The
// caller frees it with free().
template <class F>
float* perAtomArray(Macromolecule* m, int width, F f)
{
    pdbIter it(m, true, true, true, false);
    if (it.num_atom() == 0)
        return nullptr;
    // Each atom owns width consecutive floats. With width 3, the atom at pos_atom 2 fills entries
    // 6 to 8.
    float* array = static_cast<float*>(std::malloc(sizeof(float) * width * it.num_atom()));
    if (array == nullptr)
        return nullptr;
    // pos_atom is reset so that the walk always starts at the first atom, whatever state the
    // iterator was left in.
    for (it.pos_atom = 0; !it.gend_atom(); it.next_atom())
        f(it.get_atom(), array + width * it.pos_atom);
    return array;
}

// Density weight of the template atom at position j of template t. Only the
// 30 protein templates and their first 14 positions (where every heavy atom
// sits) carry values; everything else weighs 0.
class TemplateWeights {
public:
    TemplateWeights();
    // Any index out of range weighs 0. This includes a t of -1, which fragmentWeights passes for
    // fragments that are not residues.
    float at(int t, int j) const { return t >= 0 && t < ROWS && j >= 0 && j < COLUMNS ? cell[t][j] : 0.0f; }

private:
    static const int ROWS = MSE + 1;
    static const int COLUMNS = 14;
    static float sideChain(int t);

    // Zero-initialised, so template positions past natoms, and every glycine position from 4 on,
    // keep weight 0.
    float cell[ROWS][COLUMNS] = {};
};

float TemplateWeights::sideChain(int t)
{
    // The weight given to side-chain positions 5 and up. Templates not listed here, and CYX's
    // neighbours outside the cases, get the default 0.4.
    switch (t) {
    case CYS: case ASN: case GLN: case SER: case THR: case CYX:
        return 0.3f;
    case ASP: case GLU: case LYS: case MET: case ARG:
        return 0.2f;
    default:
        return 0.4f;
    }
}

TemplateWeights::TemplateWeights()
{
    // Positions 0 to 2 weigh 1.2 and position 3 weighs 0.3 in every template. GLY stops there, and
    // the others add 0.5 at position 4 and the side-chain weight from 5 up to natoms, capped at 14
    // columns.
    for (int t = 0; t < ROWS; ++t) {
        cell[t][0] = cell[t][1] = cell[t][2] = 1.2f;
        cell[t][3] = 0.3f;
        if (t == GLY)
            continue;
        cell[t][4] = 0.5f;
        for (int j = 5; j < AA[t].natoms && j < COLUMNS; ++j)
            cell[t][j] = sideChain(t);
    }
    // Side-chain oxygens.
    cell[ASP][6] = cell[ASP][7] = 0.02f;
    // These overrides must follow the loop, or the loop's side-chain weights would replace them.
    cell[GLU][7] = cell[GLU][8] = 0.02f;
    cell[ASN][6] = 0.02f;
    cell[GLN][7] = 0.02f;
    cell[SER][5] = 0.02f;
    cell[THR][5] = 0.02f;
    cell[TYR][11] = 0.02f;
}

// Position of the atom name in template t; -1 when it holds no such atom.
// Names written from column 13 ("CA  " for " CA ") are found with their
// blanks ignored, but only after the exact name was looked for: no exact
// name ever changes its weight.
int templatePosition(int t, const char* name)
{
    // A template with no atom array is searched as if empty, so every name gives -1.
    const t_aa& tmpl = AA[t];
    const int n = tmpl.atom != nullptr ? tmpl.natoms : 0;
    for (int j = 0; j < n; ++j)
        if (std::strcmp(tmpl.atom[j].atom_name, name) == 0)
            return j;
    // The second pass runs only when no exact match exists. A name like "CA  " then matches the
    // template's " CA ".
    const std::string bare = nameWithoutBlanks(name);
    for (int j = 0; j < n; ++j)
        if (nameWithoutBlanks(tmpl.atom[j].atom_name) == bare)
            return j;
    return -1;
}

float residueAtomWeight(const TemplateWeights& weights, int t, const char* name)
{
    const int j = templatePosition(t, name);
    if (j >= 0)
        return weights.at(t, j);
    // Atoms missing from the template weigh 0, except a terminal OXT: its blanks are removed
    // first, so " OXT" and "OXT " both get 0.02.
    return nameWithoutBlanks(name) == "OXT" ? 0.02f : 0.0f;
}

float nucleotideAtomWeight(int z)
{
    // Nucleotide atoms are weighed by atomic number alone. Oxygen gives 0.3, phosphorus 2.0,
    // carbon and nitrogen 1.4, and anything else, hydrogen included, 0.
    switch (z) {
    case 8: return 0.3f;
    case 15: return 2.0f;
    case 7: case 6: return 1.4f;
    default: return 0.0f;
    }
}

float smallMoleculeAtomWeight(int z)
{
    // Small-molecule atoms are weighed by atomic number. Listed elements have fixed weights, and
    // any unlisted element, hydrogen included, gets 0.35.
    switch (z) {
    case 8: return 0.1f;
    case 15: case 16: return 2.0f;
    case 7: case 6: return 1.2f;
    case 20: case 26: case 12: case 25: case 11: case 30: case 28: case 29: case 19: return 0.1f;
    default: return 0.35f;
    }
}

// Writes the weights of frag's atoms to out; gives the number written.
int fragmentWeights(const TemplateWeights& weights, PDB_Container* frag, float* out)
{
    const TElement kind = frag->getClass();
    // The template index is looked up once per fragment, and only for residues.
    const int t = kind == pdb_residue ? resnum_from_resname(frag->getName()) : -1;
    for (int k = 0; k < frag->getLimit(); ++k) {
        Atom* a = static_cast<Atom*>(frag->getE(k));
        // Atomic numbers in the element table are whole numbers.
        const int z = static_cast<int>(a->getElement()->number);
        if (kind == pdb_residue)
            out[k] = residueAtomWeight(weights, t, a->getPdbName());
        else if (kind == pdb_nucleotide)
            out[k] = nucleotideAtomWeight(z);
        else
            out[k] = smallMoleculeAtomWeight(z);
    }
    // Returning the atom count lets the caller advance its output offset to the next fragment's
    // first atom.
    return frag->getLimit();
}

} // namespace

bool atomCentroid(Macromolecule* m, float* position, bool withHydrogens)
{
    // The position is zeroed first, so on a false return it holds (0, 0, 0).
    position[0] = position[1] = position[2] = 0.0f;
    int count = 0;
    forEachAtom(m, [&](Atom* a) {
        if (!withHydrogens && isHydrogen(a))
            return;
        float p[3];
        a->getPosition(p);
        for (int k = 0; k < 3; ++k)
            position[k] += p[k];
        ++count;
    });
    // Returns false when no atom was counted, for example an empty structure or one made only of
    // skipped hydrogens, so the division never sees zero.
    if (count == 0)
        return false;
    for (int k = 0; k < 3; ++k)
        position[k] /= static_cast<float>(count);
    return true;
}

bool Macromolecule::geoCenter(float* position)
{
    return atomCentroid(this, position, true);
}

void Macromolecule::geoBox()
{
    Dimensions& d = macromoleculeDimension;
    // These sentinels are overwritten by the first atom. With no atoms the centre works out as
    // (-1e6 - 1e6)·0.5 + 1e6 = 0.
    d.Xmax = d.Ymax = d.Zmax = -1000000.0f;
    d.Xmin = d.Ymin = d.Zmin = 1000000.0f;
    float* maxima[3] = {&d.Xmax, &d.Ymax, &d.Zmax};
    float* minima[3] = {&d.Xmin, &d.Ymin, &d.Zmin};
    forEachAtom(this, [&](Atom* a) {
        float p[3];
        a->getPosition(p);
        for (int k = 0; k < 3; ++k) {
            if (p[k] > *maxima[k])
                *maxima[k] = p[k];
            if (p[k] < *minima[k])
                *minima[k] = p[k];
        }
    });
    for (int k = 0; k < 3; ++k)
        d.geometricCenter[k] = (*maxima[k] - *minima[k]) * 0.5f + *minima[k];
}

float Macromolecule::maxLength()
{
    return diameterAboutOrigin(this, [](Atom*) { return true; });
}

float Macromolecule::maxLength_backbone()
{
    return diameterAboutOrigin(this, [](Atom* a) {
        // The four names are matched exactly, blanks included. A name such as "CA" without column
        // padding is not counted.
        for (const char* name : {" C  ", " CA ", " N  ", " O  "})
            if (std::strcmp(a->getPdbName(), name) == 0)
                return true;
        return false;
    });
}

float Macromolecule::maxDist()
{
    pdbIter it(this, true, true, true, false);
    float longest = 0.0f;
    // Each unordered pair is visited once, because the inner walk starts after i. With fewer than
    // two atoms the result is 0.
    for (int i = 0; i < it.num_atom(); ++i) {
        // The inner loop leaves pos_atom at the end, so it is set back to i before reading the
        // outer atom.
        it.pos_atom = i;
        float p[3];
        it.get_atom()->getPosition(p);
        for (it.pos_atom = i + 1; !it.gend_atom(); it.next_atom()) {
            float q[3];
            it.get_atom()->getPosition(q);
            const float d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
            const float r = norm(d);
            if (r > longest)
                longest = r;
        }
    }
    return longest;
}

bool Macromolecule::geoProperty(float* position, char propierty)
{
    position[0] = position[1] = position[2] = 0.0f;
    // Only 'A' (the element's atomic field) and 'W' (its weight) are accepted. Any other code
    // fails with the position zeroed.
    if (propierty != 'A' && propierty != 'W') {
        std::printf("Error_geoPropierty: Incorrect propierty identifier\n");
        return false;
    }
    float total = 0.0f;
    forEachAtom(this, [&](Atom* a) {
        const float value = propierty == 'A' ? a->getElement()->atomic : a->getElement()->weight;
        float p[3];
        a->getPosition(p);
        for (int k = 0; k < 3; ++k)
            position[k] += value * p[k];
        total += value;
    });
    // A total that is zero, negative or not a number fails here without dividing.
    if (!(total > 0.0f)) {
        std::printf("Error_geoPropierty: Division by zero\n");
        return false;
    }
    for (int k = 0; k < 3; ++k)
        position[k] /= total;
    return true;
}

float Macromolecule::eDensity()
{
    float sum = 0.0f;
    // Adds up the atomic numbers of all atoms. Like geoProperty, it reads the element of every
    // atom.
    forEachAtom(this, [&](Atom* a) { sum += a->getElement()->number; });
    return sum;
}

int Macromolecule::get_num_atoms()
{
    return num_atoms();
}

int Macromolecule::get_num_fragments()
{
    // Uses the same iterator arguments as perAtomArray, so this count matches the fragments
    // getPtrAtomPropertyBFS walks.
    return pdbIter(this, true, true, true, false).num_fragment();
}

void Macromolecule::coordMatrix(float** coord)
{
    *coord = perAtomArray(this, 3, [](Atom* a, float* out) { a->getPosition(out); });
}

void Macromolecule::getPtrAtomProperty(float** coord)
{
    *coord = perAtomArray(this, 1, [](Atom* a, float* out) { *out = a->getElement()->number; });
}

void Macromolecule::getPtrAtomPropertyBFS(float** coord)
{
    // Allocated in atom order first, then filled fragment by fragment: every
    // atom lies in exactly one fragment (a small molecule is one), in the same order.
    float* weights = perAtomArray(this, 1, [](Atom*, float* out) { *out = 0.0f; });
    *coord = weights;
    if (weights == nullptr)
        return;
    // The weight table is rebuilt on each call and is discarded on return.
    const TemplateWeights table;
    pdbIter it(this, true, true, true, false);
    int i = 0;
    for (it.pos_fragment = 0; !it.gend_fragment(); it.next_fragment())
        i += fragmentWeights(table, it.get_fragment(), weights + i);
}

void Macromolecule::info(FILE* file)
{
    std::fputs("molinf>\n", file);
    std::fputs("molinf> Mol Chains   Segments    Atoms\n", file);
    std::fputs("molinf> --- ------ -----------  -------\n", file);
    const char* blank = "molinf>          ";
    int molecules = 0, chains = 0, segments = 0, groups = 0, atoms = 0, heteroMols = 0, heteroAtoms = 0;
    // initAll is called before the nested child walks that follow.
    initAll();
    forEachChild<PDB_Container>(this, [&](PDB_Container* mol) {
        ++molecules;
        // Small molecules are counted only in the hetero totals. They add nothing to the chain,
        // segment, group or atom counts and print no row.
        if (mol->getClass() == pdb_smol) {
            ++heteroMols;
            heteroAtoms += mol->getLimit();
            return;
        }
        const char* kind = mol->getClass() == pdb_nacid ? "na" : "aa";
        char label[32];
        std::snprintf(label, sizeof label, "molinf>%3d", molecules);
        int c = 0;
        forEachChild<PDB_Container>(mol, [&](PDB_Container* chain) {
            ++c;
            ++chains;
            char chainText[96];
            std::snprintf(chainText, sizeof chainText, "%s %3d->%c %d", c == 1 ? label : blank, c,
                          chain->getName()[0], chain->getLimit());
            int s = 0;
            forEachChild<PDB_Container>(chain, [&](PDB_Container* seg) {
                ++s;
                ++segments;
                groups += seg->getLimit();
                const int a = seg->num_atoms();
                atoms += a;
                // The first segment line is preceded by its chain's line, so every chain prints
                // only once it has a segment.
                if (s == 1)
                    std::fprintf(file, "%s\n%s %3d %5d %s %6d\n", chainText, blank, 1, seg->getLimit(), kind, a);
                else
                    std::fprintf(file, "%s %3d %5d %s %6d\n", blank, s, seg->getLimit(), kind, a);
            });
        });
    });
    std::fputs("molinf>\n", file);
    std::fputs("molinf> --- ------ -----------  -------\n", file);
    std::fputs("molinf> SUMMARY:\n", file);
    std::fprintf(file, "molinf> Number of Molecules ..... %d\n", molecules);
    std::fprintf(file, "molinf> Number of Chain ......... %d\n", chains);
    std::fprintf(file, "molinf> Number of Segments ...... %d\n", segments);
    std::fprintf(file, "molinf> Number of Groups ........ %d\n", groups);
    std::fprintf(file, "molinf> Number of Atoms ......... %d\n", atoms);
    std::fprintf(file, "molinf> Number of Hetero Mol .... %d\n", heteroMols);
    std::fprintf(file, "molinf> Number of Hetero Atoms... %d\n", heteroAtoms);
    std::fputs("molinf>\n", file);
}

void Macromolecule::exchange_Pdbfact(double* table, bool fragment)
{
    int i = 0;
    // With fragment set, each fragment's atoms all take one table entry. Fragments of 3 and 5
    // atoms read table[0] and table[1]; without fragment they read table[0] to table[7].
    forEachSegmentFragment(this, true, true, [&](Segment*, int, PDB_Container* frag) {
        for (int k = 0; k < frag->getLimit(); ++k) {
            static_cast<Atom*>(frag->getE(k))->setPdbfact(static_cast<float>(table[i]));
            if (!fragment)
                ++i;
        }
        if (fragment)
            ++i;
    });
}

void Macromolecule::get_Pdbfact(double* table)
{
    int i = 0;
    // The table must hold one entry per atom. Entries follow the order in which forEachAtom visits
    // the atoms.
    forEachAtom(this, [&](Atom* a) { table[i++] = a->getPdbfact(); });
}
