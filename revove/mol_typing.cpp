// Atom typings of residue- and atom-based statistical potentials, and the
// typed flat arrays made from a structure.
#include "mol_typing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ResIni.h"
#include "pdbIter.h"

int Soap[SOAP_TEMPLATES][SOAP_POSITIONS];

namespace {

// One typing rule: the atom name, the residue names it holds for (blank
// separated, "*" for every residue) and the type. The first rule of an atom
// name whose residues match decides.
struct TypeRule {
    const char* atom;
    const char* residues;
    int type;
};

const char* const HISTIDINES = "HIS HID HIE HIP";
const int OTHER_TYPE = 18;

const TypeRule type_rules[] = {
    {" N  ", "*", 0},
    {" CA ", "GLY", 4}, {" CA ", "*", 1},
    {" C  ", "*", 2},
    {" O  ", "*", 3}, {" OXT", "*", 3},
    {" CB ", "SER", 12}, {" CB ", "*", 5},
    {" CE ", "LYS", 6}, {" CE ", "MET", 16},
    {" NZ ", "LYS", 6},
    {" CD ", "LYS", 7}, {" CD ", "PRO", 5}, {" CD ", "GLU GLH", 8}, {" CD ", "GLN", 10}, {" CD ", "ARG", 11},
    {" CD ", "ILE", 16},
    {" CG ", "PRO", 5}, {" CG ", "ASP ASH", 8}, {" CG ", "ASN", 10}, {" CG ", HISTIDINES, 13},
    {" CG ", "ARG GLN GLU GLH LEU LYS MET PHE TRP TYR", 15},
    {" OD1", "ASP ASH", 8}, {" OD1", "ASN", 10},
    {" OD2", "ASP ASH", 8},
    {" OE1", "GLU GLH", 8}, {" OE1", "GLN", 10},
    {" OE2", "GLU GLH", 8},
    {" CZ ", "ARG", 9}, {" CZ ", "TYR", 14}, {" CZ ", "PHE", 15},
    {" NH1", "ARG", 9}, {" NH2", "ARG", 9},
    {" ND2", "ASN", 10},
    {" NE ", "ARG", 11},
    {" OG ", "SER", 12}, {" OG1", "THR", 12}, {" OH ", "TYR", 12},
    {" ND1", HISTIDINES, 13},
    {" CD1", "PHE TRP TYR", 15}, {" CD1", "ILE LEU", 16},
    {" CD2", HISTIDINES, 13}, {" CD2", "PHE TRP TYR", 15}, {" CD2", "LEU", 16},
    {" NE2", HISTIDINES, 13}, {" NE2", "GLN", 10},
    {" NE1", "TRP", 13},
    {" CE1", HISTIDINES, 13}, {" CE1", "TYR", 14}, {" CE1", "PHE", 15},
    {" CE2", "TYR", 14}, {" CE2", "PHE TRP", 15},
    {" CE3", "TRP", 15}, {" CZ2", "TRP", 15}, {" CZ3", "TRP", 15}, {" CH2", "TRP", 15},
    {" CG1", "ILE", 15}, {" CG1", "VAL", 16},
    {" SD ", "MET", 15},
    {" CG2", "THR", 15}, {" CG2", "ILE VAL", 16},
    {" SG ", "CYS CYX CYM", 17},
};

// Whether the 3-character name resn is one of the blank-separated names of list.
bool listed(const char* list, const char* resn)
{
    if (std::strcmp(list, "*") == 0)
        return true;
    if (std::strlen(resn) != 3)
        return false;
    for (const char* p = list; *p != '\0'; p += p[3] == ' ' ? 4 : 3)
        if (std::strncmp(p, resn, 3) == 0)
            return true;
    return false;
}

// The Soap codes of one template: consecutive codes from first, one per digit
// of groups, each given to as many consecutive positions as the digit says
// (chemically equivalent atoms share a code).
struct SoapRow {
    std::int16_t res;
    int first;
    const char* groups;
};

const SoapRow soap_rows[] = {
    {ALA, 0, "11111"},          {ARG, 5, "1111111112"},    {ASN, 15, "11111111"},
    {ASP, 23, "1111112"},       {CYS, 30, "111111"},       {CYX, 30, "111111"},
    {GLN, 36, "111111111"},     {GLU, 45, "11111112"},     {GLY, 53, "1111"},
    {HIS, 57, "1111111111"},    {HID, 57, "1111111111"},   {HIE, 57, "1111111111"},
    {ILE, 67, "11111111"},      {LEU, 75, "1111112"},      {LYS, 82, "111111111"},
    {MET, 91, "11111111"},      {PHE, 99, "111111221"},    {PRO, 108, "1111111"},
    {SER, 115, "111111"},       {THR, 121, "1111111"},     {TRP, 128, "11111111111111"},
    {TYR, 142, "1111112211"},   {VAL, 152, "111112"},
};

const int OXT_SOAP_CODE = 29;   // the carboxylate oxygen code of ASP
const int OXT_TYPE = 3;

// Soap code of position k of template m; -1 outside the table (templates
// without a row, positions of the larger templates' hydrogens).
int soapCode(int m, int k)
{
    return m >= 0 && m < SOAP_TEMPLATES && k >= 0 && k < SOAP_POSITIONS ? Soap[m][k] : -1;
}

// Position of the atom called name among the natoms atoms of template m, or -1.
int templatePosition(int m, const char* name)
{
    const t_aa& t = AA[m];
    for (int k = 0; t.atom != nullptr && k < t.natoms; ++k)
        if (std::strcmp(t.atom[k].atom_name, name) == 0)
            return k;
    return -1;
}

// Zeroed arrays handed to the caller, who frees them with free(); at least one
// element, so that an empty structure is not mistaken for a failed allocation.
template <class T>
T* zeroedArray(int count)
{
    return static_cast<T*>(std::calloc(count > 0 ? static_cast<std::size_t>(count) : 1u, sizeof(T)));
}

// True when every pointer is set; otherwise frees them all, nulls them and
// says so on standard error.
template <class... T>
bool allocated(const char* who, T**... arrays)
{
    if (((*arrays != nullptr) && ...))
        return true;
    (std::free(*arrays), ...);
    ((*arrays = nullptr), ...);
    std::fprintf(stderr, "%s> ERROR: not enough memory for the typed arrays\n", who);
    return false;
}

Atom* atomOf(PDB_Container* frag, int k)
{
    return static_cast<Atom*>(frag->getE(k));
}

void storePosition(Atom* a, float* out)
{
    a->getPosition(out);
}

} // namespace

int tobi_atom(const char* at_name, const char* resn)
{
    if (at_name == nullptr || resn == nullptr)
        return OTHER_TYPE;
    for (const TypeRule& rule : type_rules)
        if (std::strcmp(rule.atom, at_name) == 0 && listed(rule.residues, resn))
            return rule.type;
    return OTHER_TYPE;
}

void init_soap()
{
    for (const SoapRow& row : soap_rows) {
        int k = 0, code = row.first;
        for (const char* g = row.groups; *g != '\0'; ++g, ++code)
            for (int n = 0; n < *g - '0'; ++n)
                Soap[row.res][k++] = code;
    }
}

int Macromolecule::pdbmatrices(float** coord, int** nres, int** pfirst, int** cas, int** tpatom)
{
    pdbIter it(this, true, true, true, false);
    const int n = it.num_atom();
    *coord = zeroedArray<float>(3 * n);
    *tpatom = zeroedArray<int>(n);
    *nres = *pfirst = *cas = nullptr;
    if (!allocated("pdbmatrices", coord, tpatom))
        return -1;

    // Coordinates of the residue and nucleotide atoms, in order; small-molecule
    // atoms are counted in n but keep zero coordinates after them.
    const char* last = "";   // no fragment read yet
    int fragments = 0, a = 0;
    for (it.pos_segment = 0; !it.gend_segment(); it.next_segment()) {
        Segment* seg = it.get_segment();
        std::fprintf(stderr, "Processing aa %s resn= %d  %d\n", last, 0, seg->getLimit() > 0 ? 0 : -1);
        for (int r = 0; r < seg->getLimit(); ++r, ++fragments) {
            PDB_Container* frag = static_cast<PDB_Container*>(seg->getE(r));
            for (int k = 0; k < frag->getLimit(); ++k)
                storePosition(atomOf(frag, k), *coord + 3 * a++);
            last = frag->getName();
        }
    }
    for (int i = a; i < n; ++i)
        (*tpatom)[i] = OTHER_TYPE;

    *nres = zeroedArray<int>(fragments);
    *pfirst = zeroedArray<int>(fragments);
    *cas = zeroedArray<int>(fragments);
    if (!allocated("pdbmatrices", coord, tpatom, nres, pfirst, cas))
        return -1;

    int r = 0;
    a = 0;
    forEachSegmentFragment(this, true, true, [&](Segment*, int, PDB_Container* frag) {
        (*pfirst)[r] = 3 * a;
        (*cas)[r] = -1;   // no " CA " in the fragment
        for (int k = 0; k < frag->getLimit(); ++k, ++a) {
            char* name = atomOf(frag, k)->getPdbName();
            const int type = tobi_atom(name, frag->getName());
            (*tpatom)[a] = type;
            if (type == OTHER_TYPE)
                std::fprintf(stderr, " RES %s atomo %s typ %d    %d\n", frag->getName(), name, type, a);
            if (std::strcmp(name, " CA ") == 0)
                (*cas)[r] = 3 * a;
        }
        (*nres)[r++] = frag->getLimit();
    });
    return r - 1;
}

int Macromolecule::ppimatrices(float** cxyz, int** tpatom, int** spatom, int** pfirst, int** cas, int** nres)
{
    init_soap();
    int fragments = 0, atoms = 0;
    forEachSegmentFragment(this, true, true, [&](Segment*, int, PDB_Container* frag) {
        ++fragments;
        atoms += frag->getLimit();
    });
    // Zeroed, so that the entries past the typed atoms and residues hold 0.
    *nres = zeroedArray<int>(fragments);
    *pfirst = zeroedArray<int>(fragments);
    *cas = zeroedArray<int>(fragments);
    *tpatom = zeroedArray<int>(atoms);
    *spatom = zeroedArray<int>(atoms);
    *cxyz = zeroedArray<float>(3 * atoms);
    if (!allocated("ppimatrices", nres, pfirst, cas, tpatom, spatom, cxyz))
        return -1;

    int c = 0, i = 0;
    forEachSegmentFragment(this, true, true, [&](Segment*, int, PDB_Container* frag) {
        const int m = template_index(frag->getName());
        if (m < 0)
            return;
        bool first = true;
        for (int k = 0; k < frag->getLimit(); ++k) {
            Atom* atom = atomOf(frag, k);
            char* name = atom->getPdbName();
            const int position = templatePosition(m, name);
            if (position >= 0) {
                (*spatom)[c] = soapCode(m, position);
                (*tpatom)[c] = tobi_atom(name, frag->getName());
                if (first) {
                    (*pfirst)[i] = c;
                    (*nres)[i] = frag->getLimit();
                    (*cas)[i] = c;
                    ++i;
                    first = false;
                }
                if (std::strcmp(name, " CA ") == 0)
                    (*cas)[i - 1] = c;
            } else if (std::strcmp(name, " OXT") == 0) {
                (*spatom)[c] = OXT_SOAP_CODE;
                (*tpatom)[c] = OXT_TYPE;
            } else {
                std::printf("vaskel_opt> Atom Receptor %s not recognized \n", name);
                continue;
            }
            storePosition(atom, *cxyz + 3 * c++);
        }
    });
    return i;
}
