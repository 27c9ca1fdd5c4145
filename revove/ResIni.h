#ifndef ZLM_RESINI_H
#define ZLM_RESINI_H

#include <cstddef>
#include <cstdint>

#include "AtomTypes.h"

// Atom-type table and the charge/type set the template builders write.
enum Convention : std::int32_t { Rosseta = 0, ICM = 1, EEF1 = 2, Sybil = 3 };
// Hydrogen naming of the amino-acid templates.
enum ConventionNames : std::int32_t { iupac = 0, pdb = 1, sybil = 2 };

// 0-3 give that enumerator; anything else prints a notice and gives Rosseta.
Convention int2cff(int ff_convention);
// 0-2 give that enumerator; anything else prints a notice and gives pdb.
ConventionNames int2cName(int name_convention);

// Residue constants: the index of each template in AA.
const std::int16_t ALA = 0, CYS = 1, ASP = 2, GLU = 3, PHE = 4, GLY = 5, HIS = 6, ILE = 7, LYS = 8, LEU = 9;
const std::int16_t MET = 10, ASN = 11, PRO = 12, GLN = 13, ARG = 14, SER = 15, THR = 16, VAL = 17, TRP = 18, TYR = 19;
const std::int16_t ASH = 20, CYX = 21, CYM = 22, GLH = 23, HIP = 24, HID = 25, HIE = 26, LYN = 27, TYM = 28, MSE = 29;
const std::int16_t NtE = 30, CtE = 31, DGUA = 32, DADE = 33, DCYT = 34, DTHY = 35, GUA = 36, ADE = 37, CYT = 38, URA = 39;
const int NUM_TEMPLATES = 40;
// Templates 0-29 carry three records after their natoms atoms: " OXT" and the
// two extra hydrogens of a charged N terminus.
const int NUM_EXTRA_ATOMS = 3;

// The four atom indices of one dihedral, as small signed integers.
typedef signed char entero4[4];
// Two atom indices, or an ordinal and an atom index.
typedef std::int32_t Tpair[2];

// One atom of a residue template.
struct t_aa_atom_p {
    char atom_name[5];        // exact 4-character PDB atom name and NUL
    float charge;
    int fullatom_type;        // convention-dependent type code
    int nbonded_neighbors;
    int bonded_neighbor[4];
    bool hastemplate;         // can be placed from the three atoms of ta
    int ta[3];
    float icoor[3];           // ideal coordinates (Å) in the template's own frame
    int numHydrogens_atm;
    int* hydrogens_atm;
};

// One residue template. Arrays live until the process ends.
// Readers must test chi_required and chi_types for null even when nchi is not
// 0: the RNA templates have neither, NtE and CtE have no chi_types.
struct t_aa {
    char aa_name3[4];
    char aa_name1;
    bool is_protein, is_RNA, is_DNA;
    bool aa_is_polar, aa_is_nonpolar, aa_is_aromatic, aa_is_charged;
    int natoms;
    int nheavyatoms;
    int nchi;
    float mass;
    float nelec;
    t_aa_atom_p* atom;
    entero4* chi_atoms;
    bool** chi_required;      // four rows of natoms flags: the atoms each dihedral moves
    int* chi_types;
    int HNpos;
    int HApos;
    int nH_polar_complete;
    int* Hpos_polar_complete;
    int nH_aromatic_complete;
    int* Hpos_aromatic_complete;
    int nH_apolar_complete;
    int* Hpos_apolar_complete;
    int nacceptors;
    Tpair* aBase;             // (acceptor atom, base atom)
    Tpair* accpt_pos;         // (acceptor ordinal, acceptor atom)
    int nH_hydrogen_connexions;
    Tpair* Hbase;             // (hydrogen, atom it is bonded to)
    int natoms_EEF1;
};

extern t_aa AA[NUM_TEMPLATES];
extern bool aminoacids_is_init;

// Builds every template once per process and selects the active atom-type
// table; later calls change nothing, whatever they pass.
void init_aminoacids(Convention opt, ConventionNames opt2);

// Amino-acid and terminal template builders: each fills its own entry of AA.
void init_ALA(Convention opt);
void init_CYS(Convention opt);
void init_ASP(Convention opt);
void init_GLU(Convention opt);
void init_PHE(Convention opt);
void init_GLY(Convention opt);
void init_HIS(Convention opt);
void init_ILE(Convention opt);
void init_LYS(Convention opt);
void init_LEU(Convention opt);
void init_MET(Convention opt);
void init_ASN(Convention opt);
void init_PRO(Convention opt);
void init_GLN(Convention opt);
void init_ARG(Convention opt);
void init_SER(Convention opt);
void init_THR(Convention opt);
void init_VAL(Convention opt);
void init_TRP(Convention opt);
void init_TYR(Convention opt);
void init_ASH(Convention opt);
void init_CYX(Convention opt);
void init_CYM(Convention opt);
void init_GLH(Convention opt);
void init_HIP(Convention opt);
void init_HID(Convention opt);
void init_HIE(Convention opt);
void init_LYN(Convention opt);
void init_TYM(Convention opt);
void init_MSE(Convention opt);
void init_NtE(Convention opt);
void init_CtE(Convention opt);

// Fills the eight nucleotide templates, entries DGUA to URA.
void nucleotids(Convention opt);

// Renames the hydrogens and extra records of templates 0-29; other values change nothing.
void change_H_names(ConventionNames opt);

// Index of the first template whose aa_name3 equals resname exactly; warns and
// gives GLY when there is none.
int resnum_from_resname(const char* resname);
// The same without the warning: -1 when no template is named resname.
int template_index(const char* resname);
// Records of template k that hold atom data: natoms plus the three extras for
// templates 0-29; 0 for an index outside AA or a template not built yet.
int template_records(int k);
// Writes the name of residue num_aa ("ALA", "DGUA" ...) with its NUL when it
// fits in size bytes; leaves the buffer untouched otherwise or for other values.
void resname_from_resnum(int num_aa, char* resname, std::size_t size);

// Renaming passes over the templates' hydrogens (run after init_aminoacids):
// to the PQR naming (" HB2"), to the PDB naming ("1HB ") and back to the
// builders' naming ("2HB ").
void aa_iupac2pqr();
void aa_iupac2pdb();
void aa_pdb2iupac();

// Charges for models without hydrogens: hydrogens 0, group charges on heavy atoms.
void change_charges_withoutH();

// Pair-energy tables on 0.1 Å distance bins, indexed by atom-type row.
const int PAIR_BINS = 300;
extern float VDW_C[54][PAIR_BINS];
extern float VDW_H[54][PAIR_BINS];
extern float ELE[PAIR_BINS];

void init_vdw_c(float probeRad, float probeEmax, float r, float f1, float f2);
void init_vdw_h();
void init_ele();

#endif
