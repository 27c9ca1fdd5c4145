/*
 * Builds the residue templates in AA from the static template data for one force-field convention.
 * init_aminoacids runs once: it picks the convention's atom-type table, then builds every template
 * with build_residue. build_residue clears that template's arena and fills its names, atom
 * records, hydrogen and acceptor lists (non-terminal templates only) and chi data. After that come
 * the nucleotides, the electron counts and the hydrogen renaming. The remaining functions map
 * residue names to template indices and back and report record counts.
 */
#include "ResIni.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "Elements.h"
#include "ResIniData.h"

// The table is indexed by the template enumeration. Being global, an entry that was never built
// has a null atom pointer, which template_records checks.
t_aa AA[NUM_TEMPLATES];
// The flag is set before any building, so a later call with another convention leaves the first
// templates in place.
bool aminoacids_is_init = false;

namespace {

// There is one arena per template. Clearing it in reset_template invalidates every pointer an
// earlier build stored in that AA entry.
TemplateArrays template_memory[NUM_TEMPLATES];

// Terminal templates ignore the convention except for EEF1. A non-terminal template without EEF1
// data gets charge 0 under EEF1.
float charge_for(const ResidueTemplate& r, const TemplateAtom& a, Convention opt)
{
    if (r.terminal)
        return opt == EEF1 ? a.charge_eef1 : a.charge_rosseta;
    switch (opt) {
    case Rosseta:
    case Sybil:
        return a.charge_rosseta;
    case ICM:
        return a.charge_icm;
    case EEF1:
        return r.has_eef1 ? a.charge_eef1 : 0.0f;
    }
    return 0.0f;   // a value outside the four sets no charge
}

// The EEF1 type is used only where the template has EEF1 data; otherwise Sybil takes its own type
// and every other convention takes the Rosseta type.
int type_for(const ResidueTemplate& r, const TemplateAtom& a, Convention opt)
{
    if (opt == EEF1 && r.has_eef1)
        return a.type_eef1;
    if (opt == Sybil)
        return a.type_sybil;
    return a.type_rosseta;
}

void fill_identity(t_aa& aa, const ResidueTemplate& r)
{
    fill_header(aa, r.name3, r.name1, r.natoms, r.nheavyatoms, r.nchi);
    aa.is_protein = true;
    aa.aa_is_polar = r.polar;
    aa.aa_is_nonpolar = r.nonpolar;
    aa.aa_is_aromatic = r.aromatic;
    aa.aa_is_charged = r.charged;
    aa.mass = r.mass;
    aa.natoms_EEF1 = r.natoms_EEF1;
    aa.HNpos = r.HNpos;
    aa.HApos = r.HApos;
}

// Non-terminal templates carry NUM_EXTRA_ATOMS records after their own atoms, so r.atoms must hold
// natoms + NUM_EXTRA_ATOMS entries for them.
void fill_atoms(t_aa& aa, const ResidueTemplate& r, Convention opt, TemplateArrays& mem)
{
    const int nrecords = r.natoms + (r.terminal ? 0 : NUM_EXTRA_ATOMS);
    aa.atom = mem.alloc<t_aa_atom_p>(nrecords);
    for (int i = 0; i < nrecords; ++i) {
        const TemplateAtom& a = r.atoms[i];
        fill_record(aa.atom[i], a.name, charge_for(r, a, opt), type_for(r, a, opt), a.geometry);
    }
}

// Copies the list into the template's arena and reports its length through count; an empty list
// gives a count of 0.
int* copy_list(TemplateArrays& mem, const std::vector<int>& list, int& count)
{
    count = static_cast<int>(list.size());
    int* out = mem.alloc<int>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        out[i] = list[i];
    return out;
}

// Each heavy atom lists its bonded hydrogens.
void fill_atom_hydrogens(t_aa& aa, TemplateArrays& mem)
{
    // Heavy atoms are indices below nheavyatoms and hydrogens run from nheavyatoms to natoms − 1.
    // A neighbour at natoms or beyond is an extra record and is not listed.
    for (int i = 0; i < aa.nheavyatoms; ++i) {
        t_aa_atom_p& rec = aa.atom[i];
        std::vector<int> hydrogens;
        for (int b = 0; b < rec.nbonded_neighbors; ++b) {
            const int partner = rec.bonded_neighbor[b];
            if (partner >= aa.nheavyatoms && partner < aa.natoms)
                hydrogens.push_back(partner);
        }
        rec.hydrogens_atm = copy_list(mem, hydrogens, rec.numHydrogens_atm);
    }
}

// Hydrogens are sorted by their Rosseta type, whatever the convention; a
// hydrogen added by protonation is typed aliphatic yet counts as polar.
void fill_hydrogen_lists(t_aa& aa, const ResidueTemplate& r, TemplateArrays& mem)
{
    // These are Rosseta type codes.
    const int HPOL = 22, HAPO = 23, HARO = 24, HNBB = 25;
    std::vector<int> polar, aromatic, apolar;
    for (int h = r.nheavyatoms; h < r.natoms; ++h) {
        const int type = r.atoms[h].type_rosseta;
        if (type == HPOL || type == HNBB || h == r.protonation_h)
            polar.push_back(h);
        else if (type == HARO)
            aromatic.push_back(h);
        else if (type == HAPO)
            apolar.push_back(h);
    }
    aa.Hpos_polar_complete = copy_list(mem, polar, aa.nH_polar_complete);
    aa.Hpos_aromatic_complete = copy_list(mem, aromatic, aa.nH_aromatic_complete);
    aa.Hpos_apolar_complete = copy_list(mem, apolar, aa.nH_apolar_complete);

    // Each Hbase pair holds a hydrogen and its first bonded neighbour. With 5 heavy atoms, k = 0
    // gives hydrogen 5 paired with atom[5].bonded_neighbor[0]; this needs fill_atoms to have run
    // first.
    aa.nH_hydrogen_connexions = r.natoms - r.nheavyatoms;
    aa.Hbase = mem.alloc<Tpair>(aa.nH_hydrogen_connexions);
    for (int k = 0; k < aa.nH_hydrogen_connexions; ++k) {
        const int h = r.nheavyatoms + k;
        aa.Hbase[k][0] = h;
        aa.Hbase[k][1] = aa.atom[h].bonded_neighbor[0];
    }
}

// aBase copies the template's acceptor pairs; accpt_pos[k] pairs the list index k with the
// acceptor atom.
void fill_acceptors(t_aa& aa, const ResidueTemplate& r, TemplateArrays& mem)
{
    aa.nacceptors = r.nacceptors;
    aa.aBase = mem.alloc<Tpair>(r.nacceptors);
    aa.accpt_pos = mem.alloc<Tpair>(r.nacceptors);
    for (int k = 0; k < r.nacceptors; ++k) {
        aa.aBase[k][0] = r.acceptors[k][0];
        aa.aBase[k][1] = r.acceptors[k][1];
        aa.accpt_pos[k][0] = k;
        aa.accpt_pos[k][1] = r.acceptors[k][0];
    }
}

// Flags the atoms reached from c through bonds without passing b: the atoms a
// turn about the bond b-c moves.
void flag_moving_atoms(const t_aa& aa, int b, int c, bool* moves)
{
    // Both b and c are marked seen first, so the search never crosses back over the bond, and
    // neither of them is flagged. For a chain b−c−d−e, the search from c flags d and e.
    std::vector<bool> seen(aa.natoms, false);
    seen[b] = seen[c] = true;
    std::vector<int> todo{c};
    while (!todo.empty()) {
        const t_aa_atom_p& rec = aa.atom[todo.back()];
        todo.pop_back();
        for (int k = 0; k < rec.nbonded_neighbors; ++k) {
            const int next = rec.bonded_neighbor[k];
            if (next < aa.natoms && !seen[next]) {
                seen[next] = moves[next] = true;
                todo.push_back(next);
            }
        }
    }
}

// chi_required has four rows of natoms flags, so a template may have at most four chi angles; only
// rows below nchi are written.
void fill_chis(t_aa& aa, const ResidueTemplate& r, TemplateArrays& mem)
{
    if (r.nchi == 0)
        return;
    aa.chi_atoms = mem.alloc<entero4>(r.nchi);
    // Terminal templates get no chi_types. The entry was reset to t_aa{}, so the pointer stays
    // null and the check below skips it.
    if (!r.terminal)
        aa.chi_types = mem.alloc<int>(r.nchi);
    aa.chi_required = mem.alloc<bool*>(4);
    bool* flags = mem.alloc<bool>(4 * static_cast<std::size_t>(r.natoms));
    for (int k = 0; k < 4; ++k)
        aa.chi_required[k] = flags + k * r.natoms;
    for (int k = 0; k < r.nchi; ++k) {
        for (int j = 0; j < 4; ++j)
            aa.chi_atoms[k][j] = static_cast<signed char>(r.chi[k][j]);
        if (aa.chi_types)
            aa.chi_types[k] = r.chi_types[k];
        // Ring templates give a fixed range of atoms for each chi; the others find the moving
        // atoms by walking the bond graph.
        if (r.ring_chi) {
            for (int i = r.ring_chi[k].first; i <= r.ring_chi[k].last; ++i)
                aa.chi_required[k][i] = true;
        } else {
            flag_moving_atoms(aa, r.chi[k][1], r.chi[k][2], aa.chi_required[k]);
        }
    }
}

// The order matters: the reset comes first, and the atom records must exist before the hydrogen,
// acceptor and chi steps read their bond lists.
void build_residue(int index, Convention opt)
{
    const ResidueTemplate& r = *residue_templates[index];
    TemplateArrays& mem = reset_template(index);
    t_aa& aa = AA[index];
    fill_identity(aa, r);
    fill_atoms(aa, r, opt, mem);
    if (!r.terminal) {
        fill_atom_hydrogens(aa, mem);
        fill_hydrogen_lists(aa, r, mem);
        fill_acceptors(aa, r, mem);
    }
    fill_chis(aa, r, mem);
}

struct TypeTable {
    const Atom_type* rows;
    std::size_t count;
};

// Indexed by Convention.
const TypeTable type_tables[] = {
    {atom_types_Rosseta, std::size(atom_types_Rosseta)},
    {atom_types_ICM, std::size(atom_types_ICM)},
    {atom_types_EEF1, std::size(atom_types_EEF1)},
    {atom_types_Sybil, std::size(atom_types_Sybil)},
};
// The check only ties the row count to Sybil + 1; it relies on the conventions being numbered 0 to
// Sybil.
static_assert(std::size(type_tables) == Sybil + 1, "one atom-type table per convention");

// opt is one of the four: init_aminoacids passes it through int2cff first.
void select_atom_types(Convention opt)
{
    // These globals are read by electrons_of here and by the pair-table builders.
    atom_types = type_tables[opt].rows;
    num_atom_type = static_cast<int>(type_tables[opt].count);
}

// Atomic number behind a type code. The EEF1 and Sybil builders write codes
// that are not 1-based rows of their table, and some rows have no element:
// those count 0 instead of reading outside the tables.
float electrons_of(int code)
{
    // Type codes are 1-based, so code 1 reads row 0.
    const int row = code - 1;
    if (row < 0 || row >= num_atom_type)
        return 0.0f;
    const int element = atom_types[row].at;
    if (element < 0 || element >= Table_Elements::size)
        return 0.0f;
    return Table_Elements::table_Elements[element].number;
}

void count_electrons()
{
    // Only heavy atoms count, so nelec is the sum of the atomic numbers of rows 0 to nheavyatoms −
    // 1.
    for (t_aa& aa : AA) {
        aa.nelec = 0.0f;
        for (int i = 0; i < aa.nheavyatoms; ++i)
            aa.nelec += electrons_of(aa.atom[i].fullatom_type);
    }
}

} // namespace

// The entry is value-initialised, so its pointers are null and its counts 0 until the builders
// refill them.
TemplateArrays& reset_template(int index)
{
    template_memory[index].clear();
    AA[index] = t_aa{};
    return template_memory[index];
}

// At most four characters are copied and the field is always terminated, so it needs five bytes; a
// shorter name is padded with zeros.
void set_atom_name(char* field, const char* name)
{
    std::strncpy(field, name, 4);
    field[4] = '\0';
}

void fill_header(t_aa& aa, const char* name3, char name1, int natoms, int nheavyatoms, int nchi)
{
    // At most size − 1 characters are copied; the last byte keeps the zero it got from
    // reset_template.
    std::strncpy(aa.aa_name3, name3, sizeof aa.aa_name3 - 1);
    aa.aa_name1 = name1;
    aa.natoms = natoms;
    aa.nheavyatoms = nheavyatoms;
    aa.nchi = nchi;
}

void fill_record(t_aa_atom_p& rec, const char* name, float charge, int type, const RecordGeometry& geometry)
{
    set_atom_name(rec.atom_name, name);
    rec.charge = charge;
    rec.fullatom_type = type;
    rec.nbonded_neighbors = geometry.nbonds;
    for (int k = 0; k < 4; ++k)
        rec.bonded_neighbor[k] = geometry.bonds[k];
    rec.hastemplate = geometry.hastemplate;
    for (int k = 0; k < 3; ++k) {
        rec.ta[k] = geometry.ta[k];
        rec.icoor[k] = geometry.icoor[k];
    }
}

// A value outside Rosseta to Sybil becomes Rosseta after a message on standard output.
Convention int2cff(int ff_convention)
{
    if (ff_convention >= Rosseta && ff_convention <= Sybil)
        return static_cast<Convention>(ff_convention);
    std::printf("Invalid convention set to CHARMM\n");
    return Rosseta;
}

// A value outside iupac to sybil becomes pdb after a message on standard output.
ConventionNames int2cName(int name_convention)
{
    if (name_convention >= iupac && name_convention <= sybil)
        return static_cast<ConventionNames>(name_convention);
    std::printf("Invalid H name convention set to PDB 3.0\n");
    return pdb;
}

// Each builder writes only its own AA index, so the order of the table in init_aminoacids does not
// change the result.
void init_ALA(Convention opt) { build_residue(ALA, opt); }
void init_CYS(Convention opt) { build_residue(CYS, opt); }
void init_ASP(Convention opt) { build_residue(ASP, opt); }
void init_GLU(Convention opt) { build_residue(GLU, opt); }
void init_PHE(Convention opt) { build_residue(PHE, opt); }
void init_GLY(Convention opt) { build_residue(GLY, opt); }
void init_HIS(Convention opt) { build_residue(HIS, opt); }
void init_ILE(Convention opt) { build_residue(ILE, opt); }
void init_LYS(Convention opt) { build_residue(LYS, opt); }
void init_LEU(Convention opt) { build_residue(LEU, opt); }
void init_MET(Convention opt) { build_residue(MET, opt); }
void init_ASN(Convention opt) { build_residue(ASN, opt); }
void init_PRO(Convention opt) { build_residue(PRO, opt); }
void init_GLN(Convention opt) { build_residue(GLN, opt); }
void init_ARG(Convention opt) { build_residue(ARG, opt); }
void init_SER(Convention opt) { build_residue(SER, opt); }
void init_THR(Convention opt) { build_residue(THR, opt); }
void init_VAL(Convention opt) { build_residue(VAL, opt); }
void init_TRP(Convention opt) { build_residue(TRP, opt); }
void init_TYR(Convention opt) { build_residue(TYR, opt); }
void init_ASH(Convention opt) { build_residue(ASH, opt); }
void init_CYX(Convention opt) { build_residue(CYX, opt); }
void init_CYM(Convention opt) { build_residue(CYM, opt); }
void init_GLH(Convention opt) { build_residue(GLH, opt); }
void init_HIP(Convention opt) { build_residue(HIP, opt); }
void init_HID(Convention opt) { build_residue(HID, opt); }
void init_HIE(Convention opt) { build_residue(HIE, opt); }
void init_LYN(Convention opt) { build_residue(LYN, opt); }
void init_TYM(Convention opt) { build_residue(TYM, opt); }
void init_MSE(Convention opt) { build_residue(MSE, opt); }
void init_NtE(Convention opt) { build_residue(NtE, opt); }
void init_CtE(Convention opt) { build_residue(CtE, opt); }

// Nucleotides are always built with the Rosseta convention. Electrons are counted only after every
// template exists and the type table is chosen; the hydrogen renaming runs last.
void init_aminoacids(Convention opt, ConventionNames opt2)
{
    if (aminoacids_is_init)
        return;
    aminoacids_is_init = true;
    // An unknown value would leave no active table behind the electron counts.
    opt = int2cff(opt);
    select_atom_types(opt);
    void (*const builders[])(Convention) = {
        init_ALA, init_CYS, init_ASP, init_PHE, init_GLY, init_HIS, init_ILE, init_GLU, init_LYS, init_LEU, init_MET,
        init_ASN, init_PRO, init_GLN, init_ARG, init_SER, init_THR, init_VAL, init_TRP, init_TYR, init_ASH, init_CYX,
        init_CYM, init_GLH, init_HIP, init_HID, init_HIE, init_LYN, init_TYM, init_MSE, init_NtE, init_CtE};
    for (auto build : builders)
        build(opt);
    nucleotids(Rosseta);
    count_electrons();
    change_H_names(opt2);
}

// This is a linear, case-sensitive exact match on aa_name3; a null name gives −1.
int template_index(const char* resname)
{
    for (int k = 0; resname != nullptr && k < NUM_TEMPLATES; ++k) {
        if (std::strcmp(AA[k].aa_name3, resname) == 0)
            return k;
    }
    return -1;
}

// An unknown or null name gives GLY after a warning on standard error.
int resnum_from_resname(const char* resname)
{
    const int k = template_index(resname);
    if (k >= 0)
        return k;
    std::fprintf(stderr, "  Warning \"%s\" residue not identified set to GLY\n", resname != nullptr ? resname : "");
    return GLY;
}

// Templates before NtE count their extra records, matching fill_atoms for non-terminal templates.
// An index out of range or a template that was never built gives 0.
int template_records(int k)
{
    if (k < 0 || k >= NUM_TEMPLATES || AA[k].atom == nullptr)
        return 0;
    return AA[k].natoms + (k < NtE ? NUM_EXTRA_ATOMS : 0);
}

// The name is copied only when it fits with its terminator; "DGUA" needs a size of at least 5.
// Otherwise resname is left unchanged.
void resname_from_resnum(int num_aa, char* resname, std::size_t size)
{
    static const char* const names[NUM_TEMPLATES] = {
        "ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU", "MET", "ASN", "PRO", "GLN",
        "ARG", "SER", "THR", "VAL", "TRP", "TYR", "ASH", "CYX", "CYM", "GLH", "HIP", "HID", "HIE", "LYN",
        "TYM", "MSE", "NtE", "CtE", "DGUA", "DADE", "DCYT", "DTHY", "GUA", "ADE", "CYT", "URA"};
    if (num_aa < 0 || num_aa >= NUM_TEMPLATES || resname == nullptr)
        return;
    const std::size_t length = std::strlen(names[num_aa]) + 1;
    if (length <= size)
        std::memcpy(resname, names[num_aa], length);
}
