#ifndef ZLM_ATOMTYPES_H
#define ZLM_ATOMTYPES_H

// Values of Atom_type::hyb and Atom_type::polar.
const int H_HYBRID = 0;
const int SP2_HYBRID = 1;
const int SP3_HYBRID = 2;
const int RING_HYBRID = 3;
const int APOLAR = 0;
const int POLAR = 1;

// Row index of the element table meaning "no element".
const int NO_ELEMENT = 99;

// One row of an atom-type parameter table.
struct Atom_type {
    int at;        // row of Table_Elements::table_Elements, or NO_ELEMENT
    char name[5];
    int hyb;
    int polar;
    float chrge;
    float vdw;
    float vdws;
    float vdwd;
    bool acp;      // hydrogen-bond acceptor
    bool dor;      // hydrogen-bond donor
    float Avol;
    float Asolpar;
};

extern const Atom_type atom_types_Rosseta[54];
extern const Atom_type atom_types_ICM[54];
extern const Atom_type atom_types_EEF1[31];
extern const Atom_type atom_types_Sybil[45];

// The table chosen by init_aminoacids. A template atom's fullatom_type is a
// 1-based row: its parameters are atom_types[fullatom_type - 1]. Null and 0
// until the templates are built.
extern const Atom_type* atom_types;
extern int num_atom_type;

#endif
