// Hydrogen names of the amino-acid templates: the naming conventions chosen at
// start-up and the renaming passes. Every name is written whole, so each
// operation gives the same result however often it runs.
#include <cstddef>

#include "ResIni.h"
#include "ResIniData.h"

namespace {

// Names of the records of one residue, from its first hydrogen (record
// nheavyatoms) to its last extra record. The tables hold one row per residue,
// ALA to MSE.
using NameRow = const char* [16];

// One targeted rename used by the pass tables. A NameRow position counts from the template's first
// hydrogen, but index here is the record's place in AA[res].atom itself. That is the same
// numbering apply(rows) reaches as nheavyatoms + i.
struct NameWrite {
    // Residue code. apply(rows) uses one k for the table row, residue_templates[k] and AA[k], so a
    // residue's code is also its row in the three name tables.
    std::int16_t res;
    // Record index into AA[res].atom. write_name checks only that the template is built, so every
    // entry must name a record the residue has.
    int index;
    const char* name;
};

// Position i of a row names record nheavyatoms + i of that residue, so the position, not the name,
// decides which atom is renamed. PHE's ring hydrogens run HD1, HE1, HZ, HE2, HD2 before HA because
// that is where they stand among its records. Reordering a row therefore renames records instead
// of moving atoms. Every row ends with " OXT" and two amine hydrogens, and PRO alone has no
// leading " H  ". Names are four characters, with a leading blank when they have three letters or
// fewer.
const NameRow hnames_iupac[] = {
    /* ALA */ {" H  ", " HA ", " HB1", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* CYS */ {" H  ", " HA ", " HB2", " HB3", " HG ", " OXT", " H2 ", " H3 "},
    /* ASP */ {" H  ", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* GLU */ {" H  ", " HA ", " HB2", " HB3", " HG2", " HG3", " OXT", " H2 ", " H3 "},
    /* PHE */ {" H  ", " HD1", " HE1", " HZ ", " HE2", " HD2", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* GLY */ {" H  ", " HA2", " HA3", " OXT", " H2 ", " H3 "},
    /* HIS */ {" H  ", " HE2", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* ILE */ {" H  ", " HA ", " HB ", "HG21", "HG22", "HG23", "HG12", "HG13", "HD11", "HD12", "HD13", " OXT", " H2 ", " H3 "},
    /* LYS */ {" H  ", " HZ1", " HZ2", " HZ3", " HA ", " HB2", " HB3", " HG2", " HG3", " HD2", " HD3", " HE2", " HE3", " OXT", " H2 ", " H3 "},
    /* LEU */ {" H  ", " HA ", " HB2", " HB3", " HG ", "HD11", "HD12", "HD13", "HD21", "HD22", "HD23", " OXT", " H2 ", " H3 "},
    /* MET */ {" H  ", " HA ", " HB2", " HB3", " HG2", " HG3", " HE1", " HE2", " HE3", " OXT", " H2 ", " H3 "},
    /* ASN */ {" H  ", "HD21", "HD22", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* PRO */ {" HD2", " HD3", " HG2", " HG3", " HB2", " HB3", " HA ", " OXT", " H2 ", " H3 "},
    /* GLN */ {" H  ", "HE21", "HE22", " HA ", " HB2", " HB3", " HG2", " HG3", " OXT", " H2 ", " H3 "},
    /* ARG */ {" H  ", "HH11", "HH12", "HH21", "HH22", " HE ", " HA ", " HB2", " HB3", " HG2", " HG3", " HD2", " HD3", " OXT", " H2 ", " H3 "},
    /* SER */ {" H  ", " HG ", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* THR */ {" H  ", " HG1", " HA ", " HB ", "HG21", "HG22", "HG23", " OXT", " H2 ", " H3 "},
    /* VAL */ {" H  ", " HA ", " HB ", "HG11", "HG12", "HG13", "HG21", "HG22", "HG23", " OXT", " H2 ", " H3 "},
    /* TRP */ {" H  ", " HE1", " HD1", " HZ2", " HH2", " HZ3", " HE3", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* TYR */ {" H  ", " HH ", " HD1", " HE1", " HE2", " HD2", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* ASH */ {" H  ", " HA ", " HB2", " HB3", " HD2", " OXT", " H2 ", " H3 "},
    /* CYX */ {" H  ", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* CYM */ {" H  ", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* GLH */ {" H  ", " HA ", " HB2", " HB3", " HG2", " HG1", " HE2", " OXT", " H2 ", " H3 "},
    /* HIP */ {" H  ", " HE2", " HD1", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* HID */ {" H  ", " HD1", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* HIE */ {" H  ", " HE2", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* LYN */ {" H  ", " HZ1", " HZ2", " HA ", " HB2", " HB3", " HG2", " HG3", " HD2", " HD3", " HE2", " HE3", " OXT", " H2 ", " H3 "},
    /* TYM */ {" H  ", " HD1", " HE1", " HE2", " HD2", " HA ", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* MSE */ {" H  ", " HA ", " HB2", " HB3", " HG2", " HG3", " HE1", " HE2", " HE3", " OXT", " H2 ", " H3 "},
};
// Same positions as hnames_iupac, so the two tables compare record by record. Most numbered
// hydrogens carry the digit in front: ALA's " HB1" is "1HB " here and ILE's "HG21" is "1HG2". CYS
// and the other methylene rows pair " HB2" with "1HB ", but SER pairs " HB2" with "2HB " and "
// HB3" with "1HB ". LEU's B pair and THR's methyl keep trailing digits. The amine hydrogens are
// "2H  " and "3H  " instead of " H2 " and " H3 ".
const NameRow hnames_pdb[] = {
    /* ALA */ {" H  ", " HA ", "1HB ", "2HB ", "3HB ", " OXT", "2H  ", "3H  "},
    /* CYS */ {" H  ", " HA ", "1HB ", "2HB ", " HG ", " OXT", "2H  ", "3H  "},
    /* ASP */ {" H  ", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* GLU */ {" H  ", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", " OXT", "2H  ", "3H  "},
    /* PHE */ {" H  ", "1HD ", "1HE ", " HZ ", "2HE ", "2HD ", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* GLY */ {" H  ", "1HA ", "2HA ", " OXT", "2H  ", "3H  "},
    /* HIS */ {" H  ", " HE2", " HA ", "1HB ", "2HB ", " HE1", " HD2", " OXT", "2H  ", "3H  "},
    /* ILE */ {" H  ", " HA ", " HB ", "1HG2", "2HG2", "3HG2", "1HG1", "2HG1", "1HD1", "2HD1", "3HD1", " OXT", "2H  ", "3H  "},
    /* LYS */ {" H  ", "1HZ ", "2HZ ", "3HZ ", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", "1HD ", "2HD ", "1HE ", "2HE ", " OXT", "2H  ", "3H  "},
    /* LEU */ {" H  ", " HA ", " HB2", " HB3", " HG ", "1HD1", "2HD1", "3HD1", "1HD2", "2HD2", "3HD2", " OXT", "2H  ", "3H  "},
    /* MET */ {" H  ", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", "1HE ", "2HE ", "3HE ", " OXT", "2H  ", "3H  "},
    /* ASN */ {" H  ", "1HD2", "2HD2", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* PRO */ {"1HD ", "2HD ", "1HG ", "2HG ", "1HB ", "2HB ", " HA ", " OXT", "2H  ", "3H  "},
    /* GLN */ {" H  ", "1HE2", "2HE2", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", " OXT", "2H  ", "3H  "},
    /* ARG */ {" H  ", "1HH1", "2HH1", "1HH2", "2HH2", " HE ", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", "1HD ", "2HD ", " OXT", "2H  ", "3H  "},
    /* SER */ {" H  ", " HG ", " HA ", "2HB ", "1HB ", " OXT", "2H  ", "3H  "},
    /* THR */ {" H  ", " HG1", " HA ", " HB ", "HG21", "HG22", "HG23", " OXT", "2H  ", "3H  "},
    /* VAL */ {" H  ", " HA ", " HB ", "1HG1", "2HG1", "3HG1", "1HG2", "2HG2", "3HG2", " OXT", "2H  ", "3H  "},
    /* TRP */ {" H  ", " HE1", " HD1", " HZ2", " HH2", " HZ3", " HE3", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* TYR */ {" H  ", " HH ", " HD1", " HE1", " HE2", " HD2", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* ASH */ {" H  ", " HA ", "1HB ", "2HB ", " HD2", " OXT", "2H  ", "3H  "},
    /* CYX */ {" H  ", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* CYM */ {" H  ", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* GLH */ {" H  ", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", "2HE ", " OXT", "2H  ", "3H  "},
    /* HIP */ {" H  ", " HE2", " HD1", " HA ", "1HB ", "2HB ", " HE1", " HD2", " OXT", "2H  ", "3H  "},
    /* HID */ {" H  ", " HD1", " HA ", "1HB ", "2HB ", " HE1", " HD2", " OXT", "2H  ", "3H  "},
    /* HIE */ {" H  ", " HE2", " HA ", "1HB ", "2HB ", " HE1", " HD2", " OXT", "2H  ", "3H  "},
    /* LYN */ {" H  ", "1HZ ", "2HZ ", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", "1HD ", "2HD ", "1HE ", "2HE ", " OXT", "2H  ", "3H  "},
    /* TYM */ {" H  ", " HD1", " HE1", " HE2", " HD2", " HA ", "1HB ", "2HB ", " OXT", "2H  ", "3H  "},
    /* MSE */ {" H  ", " HA ", "1HB ", "2HB ", "1HG ", "2HG ", "1HE ", "2HE ", "3HE ", " OXT", "2H  ", "3H  "},
};
// Same positions as hnames_iupac. Methylene pairs are numbered 2 and 1 instead of 2 and 3 (CYS "
// HB2"/" HB1", GLY " HA2"/" HA1", ILE "HG12"/"HG11"). ALA, THR, VAL, HIS, GLH, HIP, HID and HIE
// have no such change and match their hnames_iupac rows entry for entry.
const NameRow hnames_sybil[] = {
    /* ALA */ {" H  ", " HA ", " HB1", " HB2", " HB3", " OXT", " H2 ", " H3 "},
    /* CYS */ {" H  ", " HA ", " HB2", " HB1", " HG ", " OXT", " H2 ", " H3 "},
    /* ASP */ {" H  ", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* GLU */ {" H  ", " HA ", " HB2", " HB1", " HG2", " HG1", " OXT", " H2 ", " H3 "},
    /* PHE */ {" H  ", " HD1", " HE1", " HZ ", " HE2", " HD2", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* GLY */ {" H  ", " HA2", " HA1", " OXT", " H2 ", " H3 "},
    /* HIS */ {" H  ", " HE2", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* ILE */ {" H  ", " HA ", " HB ", "HG21", "HG22", "HG23", "HG12", "HG11", "HD11", "HD12", "HD13", " OXT", " H2 ", " H3 "},
    /* LYS */ {" H  ", " HZ1", " HZ2", " HZ3", " HA ", " HB2", " HB1", " HG2", " HG1", " HD2", " HD1", " HE2", " HE1", " OXT", " H2 ", " H3 "},
    /* LEU */ {" H  ", " HA ", " HB2", " HB1", " HG ", "HD11", "HD12", "HD13", "HD21", "HD22", "HD23", " OXT", " H2 ", " H3 "},
    /* MET */ {" H  ", " HA ", " HB2", " HB1", " HG2", " HG1", " HE1", " HE2", " HE3", " OXT", " H2 ", " H3 "},
    /* ASN */ {" H  ", "HD21", "HD22", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* PRO */ {" HD2", " HD1", " HG2", " HG1", " HB2", " HB1", " HA ", " OXT", " H2 ", " H3 "},
    /* GLN */ {" H  ", "HE21", "HE22", " HA ", " HB2", " HB1", " HG2", " HG1", " OXT", " H2 ", " H3 "},
    /* ARG */ {" H  ", "HH11", "HH12", "HH21", "HH22", " HE ", " HA ", " HB2", " HB1", " HG2", " HG1", " HD2", " HD1", " OXT", " H2 ", " H3 "},
    /* SER */ {" H  ", " HG ", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* THR */ {" H  ", " HG1", " HA ", " HB ", "HG21", "HG22", "HG23", " OXT", " H2 ", " H3 "},
    /* VAL */ {" H  ", " HA ", " HB ", "HG11", "HG12", "HG13", "HG21", "HG22", "HG23", " OXT", " H2 ", " H3 "},
    /* TRP */ {" H  ", " HE1", " HD1", " HZ2", " HH2", " HZ3", " HE3", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* TYR */ {" H  ", " HH ", " HD1", " HE1", " HE2", " HD2", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* ASH */ {" H  ", " HA ", " HB2", " HB1", " HD2", " OXT", " H2 ", " H3 "},
    /* CYX */ {" H  ", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* CYM */ {" H  ", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* GLH */ {" H  ", " HA ", " HB2", " HB3", " HG2", " HG1", " HE2", " OXT", " H2 ", " H3 "},
    /* HIP */ {" H  ", " HE2", " HD1", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* HID */ {" H  ", " HD1", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* HIE */ {" H  ", " HE2", " HA ", " HB2", " HB3", " HE1", " HD2", " OXT", " H2 ", " H3 "},
    /* LYN */ {" H  ", " HZ1", " HZ2", " HA ", " HB2", " HB1", " HG2", " HG1", " HD2", " HD1", " HE2", " HE1", " OXT", " H2 ", " H3 "},
    /* TYM */ {" H  ", " HD1", " HE1", " HE2", " HD2", " HA ", " HB2", " HB1", " OXT", " H2 ", " H3 "},
    /* MSE */ {" H  ", " HA ", " HB2", " HB1", " HG2", " HG1", " HE1", " HE2", " HE3", " OXT", " H2 ", " H3 "},
};

// The PQR pass also renames the B and G hydrogens of GLH and the extra amine
// hydrogens of TYM, and the return pass record 7 of PRO, like their sister rows.
const NameWrite pass_pqr[] = {
    {ALA, 7, " HB1"}, {ALA, 8, " HB2"}, {ALA, 9, " HB3"}, {ALA, 11, " H2 "}, {ALA, 12, " H3 "},
    {CYS, 8, " HB2"}, {CYS, 9, " HB3"}, {CYS, 12, " H2 "}, {CYS, 13, " H3 "},
    {ASP, 10, " HB2"}, {ASP, 11, " HB3"}, {ASP, 13, " H2 "}, {ASP, 14, " H3 "},
    {GLU, 11, " HB2"}, {GLU, 12, " HB3"}, {GLU, 13, " HG2"}, {GLU, 14, " HG3"}, {GLU, 16, " H2 "}, {GLU, 17, " H3 "},
    {PHE, 18, " HB2"}, {PHE, 19, " HB3"}, {PHE, 21, " H2 "}, {PHE, 22, " H3 "},
    {GLY, 5, " HA2"}, {GLY, 6, " HA3"}, {GLY, 8, " H2 "}, {GLY, 9, " H3 "},
    {HIS, 13, " HB2"}, {HIS, 14, " HB3"}, {HIS, 18, " H2 "}, {HIS, 19, " H3 "},
    {ILE, 11, "HG21"}, {ILE, 12, "HG22"}, {ILE, 13, "HG23"}, {ILE, 14, "HG12"}, {ILE, 15, "HG13"}, {ILE, 16, "HD11"}, {ILE, 17, "HD12"}, {ILE, 18, "HD13"}, {ILE, 20, " H2 "}, {ILE, 21, " H3 "},
    {LYS, 10, " HZ1"}, {LYS, 11, " HZ2"}, {LYS, 12, " HZ3"}, {LYS, 13, " HA "}, {LYS, 14, " HB2"}, {LYS, 15, " HB3"}, {LYS, 16, " HG2"}, {LYS, 17, " HG3"}, {LYS, 18, " HD2"}, {LYS, 19, " HD3"}, {LYS, 20, " HE2"}, {LYS, 21, " HE3"}, {LYS, 23, " H2 "}, {LYS, 24, " H3 "},
    {LEU, 10, " HB2"}, {LEU, 11, " HB3"}, {LEU, 13, "HD11"}, {LEU, 14, "HD12"}, {LEU, 15, "HD13"}, {LEU, 16, "HD21"}, {LEU, 17, "HD22"}, {LEU, 18, "HD23"}, {LEU, 20, " H2 "}, {LEU, 21, " H3 "},
    {MET, 10, " HB2"}, {MET, 11, " HB3"}, {MET, 12, " HG2"}, {MET, 13, " HG3"}, {MET, 14, " HE1"}, {MET, 15, " HE2"}, {MET, 16, " HE3"}, {MET, 18, " H2 "}, {MET, 19, " H3 "},
    {ASN, 9, "HD21"}, {ASN, 10, "HD22"}, {ASN, 12, " HB2"}, {ASN, 13, " HB3"}, {ASN, 15, " H2 "}, {ASN, 16, " H3 "},
    {PRO, 7, " HD2"}, {PRO, 8, " HD3"}, {PRO, 9, " HG2"}, {PRO, 10, " HG3"}, {PRO, 11, " HB2"}, {PRO, 12, " HB3"}, {PRO, 15, " H2 "}, {PRO, 16, " H  "},
    {GLN, 10, "HE21"}, {GLN, 11, "HE22"}, {GLN, 12, " HA "}, {GLN, 13, " HB2"}, {GLN, 14, " HB3"}, {GLN, 15, " HG2"}, {GLN, 16, " HG3"}, {GLN, 18, " H2 "}, {GLN, 19, " H3 "},
    {ARG, 12, "HH11"}, {ARG, 13, "HH12"}, {ARG, 14, "HH21"}, {ARG, 15, "HH22"}, {ARG, 18, " HB2"}, {ARG, 19, " HB3"}, {ARG, 20, " HG2"}, {ARG, 21, " HG3"}, {ARG, 22, " HD2"}, {ARG, 23, " HD3"}, {ARG, 25, " H2 "}, {ARG, 26, " H3 "},
    {SER, 9, " HB2"}, {SER, 10, " HB3"}, {SER, 12, " H2 "}, {SER, 13, " H3 "},
    {THR, 11, "HG21"}, {THR, 12, "HG22"}, {THR, 13, "HG23"}, {THR, 15, " H2 "}, {THR, 16, " H3 "},
    {VAL, 10, "HG11"}, {VAL, 11, "HG12"}, {VAL, 12, "HG13"}, {VAL, 13, "HG21"}, {VAL, 14, "HG22"}, {VAL, 15, "HG23"}, {VAL, 17, " H2 "}, {VAL, 18, " H3 "},
    {TRP, 22, " HB2"}, {TRP, 23, " HB3"}, {TRP, 25, " H2 "}, {TRP, 26, " H3 "},
    {TYR, 19, " HB2"}, {TYR, 20, " HB3"}, {TYR, 22, " H2 "}, {TYR, 23, " H3 "},
    {ASH, 10, " HB2"}, {ASH, 11, " HB3"}, {ASH, 12, " HD2"}, {ASH, 14, " H2 "}, {ASH, 15, " H3 "},
    {CYX, 8, " HB2"}, {CYX, 9, " HB3"}, {CYX, 11, " H2 "}, {CYX, 12, " H3 "},
    {CYM, 8, " HB2"}, {CYM, 9, " HB3"}, {CYM, 11, " H2 "}, {CYM, 12, " H3 "},
    {GLH, 11, " HB2"}, {GLH, 12, " HB3"}, {GLH, 13, " HG2"}, {GLH, 14, " HG3"}, {GLH, 15, " HE2"}, {GLH, 17, " H2 "}, {GLH, 18, " H3 "},
    {HIP, 11, " HE2"}, {HIP, 12, " HD1"}, {HIP, 13, " HA "}, {HIP, 14, " HB2"}, {HIP, 15, " HB3"}, {HIP, 16, " HE1"}, {HIP, 17, " HD2"}, {HIP, 19, " H2 "}, {HIP, 20, " H3 "},
    {HID, 11, " HD1"}, {HID, 13, " HB2"}, {HID, 14, " HB3"}, {HID, 18, " H2 "}, {HID, 19, " H3 "},
    {HIE, 13, " HB2"}, {HIE, 14, " HB3"}, {HIE, 18, " H2 "}, {HIE, 19, " H3 "},
    {LYN, 10, " HZ1"}, {LYN, 11, " HZ2"}, {LYN, 12, " HA "}, {LYN, 13, " HB2"}, {LYN, 14, " HB3"}, {LYN, 15, " HG2"}, {LYN, 16, " HG3"}, {LYN, 17, " HD2"}, {LYN, 18, " HD3"}, {LYN, 19, " HE2"}, {LYN, 20, " HE3"}, {LYN, 22, " H2 "}, {LYN, 23, " H3 "},
    {TYM, 13, " HD1"}, {TYM, 14, " HE1"}, {TYM, 15, " HE2"}, {TYM, 16, " HD2"}, {TYM, 17, " HA "}, {TYM, 18, " HB2"}, {TYM, 19, " HB3"}, {TYM, 21, " H2 "}, {TYM, 22, " H3 "},
};
// Leading-digit names numbered from 1: methylene pairs get "1HB "/"2HB " and the amine names are
// "1H  "/"2H  ", where hnames_pdb and pass_builder use "2H  "/"3H  ". Only the listed records
// change. ALA's two entries write just those amine names, so its other hydrogens keep whatever the
// last call gave them. The names aa_iupac2pdb leaves behind therefore depend on what ran before
// it.
const NameWrite pass_pdb[] = {
    {ALA, 11, "1H  "}, {ALA, 12, "2H  "},
    {CYS, 8, "1HB "}, {CYS, 9, "2HB "}, {CYS, 12, "1H  "}, {CYS, 13, "2H  "},
    {ASP, 10, "1HB "}, {ASP, 11, "2HB "}, {ASP, 13, "1H  "}, {ASP, 14, "2H  "},
    {GLU, 11, "1HB "}, {GLU, 12, "2HB "}, {GLU, 13, "1HG "}, {GLU, 14, "2HG "}, {GLU, 16, "1H  "}, {GLU, 17, "2H  "},
    {PHE, 18, "1HB "}, {PHE, 19, "2HB "}, {PHE, 21, "1H  "}, {PHE, 22, "2H  "},
    {GLY, 5, "1HA "}, {GLY, 6, "2HA "}, {GLY, 8, "1H  "}, {GLY, 9, "2H  "},
    {HIS, 13, "1HB "}, {HIS, 14, "2HB "}, {HIS, 18, "1H  "}, {HIS, 19, "2H  "},
    {ILE, 14, "1HG1"}, {ILE, 15, "2HG1"}, {ILE, 20, "1H  "}, {ILE, 21, "2H  "},
    {LYS, 14, "1HB "}, {LYS, 15, "2HB "}, {LYS, 16, "1HG "}, {LYS, 17, "2HG "}, {LYS, 18, "1HD "}, {LYS, 19, "2HD "}, {LYS, 20, "1HE "}, {LYS, 21, "2HE "}, {LYS, 23, "1H  "}, {LYS, 24, "2H  "},
    {LEU, 10, "1HB "}, {LEU, 11, "2HB "}, {LEU, 20, "1H  "}, {LEU, 21, "2H  "},
    {MET, 10, "1HB "}, {MET, 11, "2HB "}, {MET, 12, "1HG "}, {MET, 13, "2HG "}, {MET, 18, "1H  "}, {MET, 19, "2H  "},
    {ASN, 12, "1HB "}, {ASN, 13, "2HB "}, {ASN, 15, "1H  "}, {ASN, 16, "2H  "},
    {PRO, 7, "1HD "}, {PRO, 8, "2HD "}, {PRO, 9, "1HG "}, {PRO, 10, "2HG "}, {PRO, 11, "1HB "}, {PRO, 12, "2HB "}, {PRO, 15, "1H  "}, {PRO, 16, "2H  "},
    {GLN, 13, "1HB "}, {GLN, 14, "2HB "}, {GLN, 15, "1HG "}, {GLN, 16, "2HG "}, {GLN, 18, "1H  "}, {GLN, 19, "2H  "},
    {ARG, 18, "1HB "}, {ARG, 19, "2HB "}, {ARG, 20, "1HG "}, {ARG, 21, "2HG "}, {ARG, 22, "1HD "}, {ARG, 23, "2HD "}, {ARG, 25, "1H  "}, {ARG, 26, "2H  "},
    {SER, 9, "1HB "}, {SER, 10, "2HB "}, {SER, 12, "1H  "}, {SER, 13, "2H  "},
    {THR, 15, "1H  "}, {THR, 16, "2H  "},
    {VAL, 17, "1H  "}, {VAL, 18, "2H  "},
    {TRP, 22, "1HB "}, {TRP, 23, "2HB "}, {TRP, 25, "1H  "}, {TRP, 26, "2H  "},
    {TYR, 19, "1HB "}, {TYR, 20, "2HB "}, {TYR, 22, "1H  "}, {TYR, 23, "2H  "},
    {ASH, 10, "1HB "}, {ASH, 11, "2HB "}, {ASH, 12, "1HD "}, {ASH, 14, "1H  "}, {ASH, 15, "2H  "},
    {CYX, 8, "1HB "}, {CYX, 9, "2HB "}, {CYX, 11, "1H  "}, {CYX, 12, "2H  "},
    {CYM, 8, "1HB "}, {CYM, 9, "2HB "}, {CYM, 11, "1H  "}, {CYM, 12, "2H  "},
    {GLH, 11, "1HB "}, {GLH, 12, "2HB "}, {GLH, 13, "1HG "}, {GLH, 14, "2HG "}, {GLH, 15, "1HE "}, {GLH, 17, "1H  "}, {GLH, 18, "2H  "},
    {HIP, 11, " HE2"}, {HIP, 12, " HD1"}, {HIP, 14, "1HB "}, {HIP, 15, "2HB "}, {HIP, 16, " HE1"}, {HIP, 17, " HD2"}, {HIP, 19, "1H  "}, {HIP, 20, "2H  "},
    {HID, 11, " HD1"}, {HID, 12, " HA "}, {HID, 13, "1HB "}, {HID, 14, "2HB "}, {HID, 15, " HE1"}, {HID, 16, " HD2"}, {HID, 18, "1H  "}, {HID, 19, "2H  "},
    {HIE, 11, " HE2"}, {HIE, 13, "1HB "}, {HIE, 14, "2HB "}, {HIE, 15, " HE1"}, {HIE, 16, " HD2"}, {HIE, 18, "1H  "}, {HIE, 19, "2H  "},
    {LYN, 10, "1HZ "}, {LYN, 11, "2HZ "}, {LYN, 12, " HA "}, {LYN, 13, "1HB "}, {LYN, 14, "2HB "}, {LYN, 15, "1HG "}, {LYN, 16, "2HG "}, {LYN, 17, "1HD "}, {LYN, 18, "2HD "}, {LYN, 19, "1HE "}, {LYN, 20, "2HE "}, {LYN, 22, "1H  "}, {LYN, 23, "2H  "},
    {TYM, 13, " HD1"}, {TYM, 14, " HE1"}, {TYM, 15, " HE2"}, {TYM, 16, " HD2"}, {TYM, 17, " HA "}, {TYM, 18, "1HB "}, {TYM, 19, "2HB "}, {TYM, 21, "1H  "}, {TYM, 22, "2H  "},
};
// Leading-digit names numbered 2 and 3, such as "2HB "/"3HB " and the amines "2H  "/"3H  ". LYN's
// Z pair is the exception, with "1HZ "/"2HZ ". For PHE, THR, LYN, TYM and the histidines it also
// writes single names such as " HA " and " HD1", so those records end the same whatever convention
// was set before. HIP's entries start one record earlier than in the other two passes, with " H  "
// at record 10.
const NameWrite pass_builder[] = {
    {ALA, 11, "2H  "}, {ALA, 12, "3H  "},
    {CYS, 8, "2HB "}, {CYS, 9, "3HB "}, {CYS, 12, "2H  "}, {CYS, 13, "3H  "},
    {ASP, 10, "2HB "}, {ASP, 11, "3HB "}, {ASP, 13, "2H  "}, {ASP, 14, "3H  "},
    {GLU, 11, "2HB "}, {GLU, 12, "3HB "}, {GLU, 13, "2HG "}, {GLU, 14, "3HG "}, {GLU, 16, "2H  "}, {GLU, 17, "3H  "},
    {PHE, 17, " HA "}, {PHE, 18, "2HB "}, {PHE, 19, "3HB "}, {PHE, 21, "2H  "}, {PHE, 22, "3H  "},
    {GLY, 5, "2HA "}, {GLY, 6, "3HA "}, {GLY, 8, "2H  "}, {GLY, 9, "3H  "},
    {HIS, 13, "2HB "}, {HIS, 14, "3HB "}, {HIS, 18, "2H  "}, {HIS, 19, "3H  "},
    {ILE, 14, "2HG1"}, {ILE, 15, "3HG1"}, {ILE, 20, "2H  "}, {ILE, 21, "3H  "},
    {LYS, 14, "2HB "}, {LYS, 15, "3HB "}, {LYS, 16, "2HG "}, {LYS, 17, "3HG "}, {LYS, 18, "2HD "}, {LYS, 19, "3HD "}, {LYS, 20, "2HE "}, {LYS, 21, "3HE "}, {LYS, 23, "2H  "}, {LYS, 24, "3H  "},
    {LEU, 10, "2HB "}, {LEU, 11, "3HB "}, {LEU, 20, "2H  "}, {LEU, 21, "3H  "},
    {MET, 10, "2HB "}, {MET, 11, "3HB "}, {MET, 12, "2HG "}, {MET, 13, "3HG "}, {MET, 18, "2H  "}, {MET, 19, "3H  "},
    {ASN, 12, "2HB "}, {ASN, 13, "3HB "}, {ASN, 15, "2H  "}, {ASN, 16, "3H  "},
    {PRO, 7, "2HD "}, {PRO, 8, "3HD "}, {PRO, 9, "2HG "}, {PRO, 10, "3HG "}, {PRO, 11, "2HB "}, {PRO, 12, "3HB "}, {PRO, 15, "2H  "}, {PRO, 16, "3H  "},
    {GLN, 13, "2HB "}, {GLN, 14, "3HB "}, {GLN, 15, "2HG "}, {GLN, 16, "3HG "}, {GLN, 18, "2H  "}, {GLN, 19, "3H  "},
    {ARG, 18, "2HB "}, {ARG, 19, "3HB "}, {ARG, 20, "2HG "}, {ARG, 21, "3HG "}, {ARG, 22, "2HD "}, {ARG, 23, "3HD "}, {ARG, 25, "2H  "}, {ARG, 26, "3H  "},
    {SER, 9, "2HB "}, {SER, 10, "3HB "}, {SER, 12, "2H  "}, {SER, 13, "3H  "},
    {THR, 8, "1HG "}, {THR, 9, " HA "}, {THR, 10, " HB "}, {THR, 11, "1HG2"}, {THR, 12, "2HG2"}, {THR, 13, "3HG2"}, {THR, 15, "2H  "}, {THR, 16, "3H  "},
    {VAL, 17, "2H  "}, {VAL, 18, "3H  "},
    {TRP, 22, "2HB "}, {TRP, 23, "3HB "}, {TRP, 25, "2H  "}, {TRP, 26, "3H  "},
    {TYR, 19, "2HB "}, {TYR, 20, "3HB "}, {TYR, 22, "2H  "}, {TYR, 23, "3H  "},
    {ASH, 10, "2HB "}, {ASH, 11, "3HB "}, {ASH, 12, "2HD "}, {ASH, 14, "2H  "}, {ASH, 15, "3H  "},
    {CYX, 8, "2HB "}, {CYX, 9, "3HB "}, {CYX, 11, "2H  "}, {CYX, 12, "3H  "},
    {CYM, 8, "2HB "}, {CYM, 9, "3HB "}, {CYM, 11, "2H  "}, {CYM, 12, "3H  "},
    {GLH, 11, "2HB "}, {GLH, 12, "3HB "}, {GLH, 13, "2HG "}, {GLH, 14, "3HG "}, {GLH, 15, "2HE "}, {GLH, 17, "2H  "}, {GLH, 18, "3H  "},
    {HIP, 10, " H  "}, {HIP, 11, " HE2"}, {HIP, 12, " HD1"}, {HIP, 13, " HA "}, {HIP, 14, "2HB "}, {HIP, 15, "3HB "}, {HIP, 16, " HE1"}, {HIP, 17, " HD2"}, {HIP, 19, "2H  "}, {HIP, 20, "3H  "},
    {HID, 11, " HD1"}, {HID, 12, " HA "}, {HID, 13, "2HB "}, {HID, 14, "3HB "}, {HID, 15, " HE1"}, {HID, 16, " HD2"}, {HID, 18, "2H  "}, {HID, 19, "3H  "},
    {HIE, 11, " HE2"}, {HIE, 13, "2HB "}, {HIE, 14, "3HB "}, {HIE, 15, " HE1"}, {HIE, 16, " HD2"}, {HIE, 18, "2H  "}, {HIE, 19, "3H  "},
    {LYN, 10, "1HZ "}, {LYN, 11, "2HZ "}, {LYN, 12, " HA "}, {LYN, 13, "2HB "}, {LYN, 14, "3HB "}, {LYN, 15, "2HG "}, {LYN, 16, "3HG "}, {LYN, 17, "2HD "}, {LYN, 18, "3HD "}, {LYN, 19, "2HE "}, {LYN, 20, "3HE "}, {LYN, 22, "2H  "}, {LYN, 23, "3H  "},
    {TYM, 13, " HD1"}, {TYM, 14, " HE1"}, {TYM, 15, " HE2"}, {TYM, 16, " HD2"}, {TYM, 17, " HA "}, {TYM, 18, "2HB "}, {TYM, 19, "3HB "}, {TYM, 21, "2H  "}, {TYM, 22, "3H  "},
};

// Templates not built yet are skipped.
void write_name(int res, int index, const char* name)
{
    // Only a null atom array is checked. A pass writes to whichever templates exist when it is
    // called, and a template built afterwards gets nothing from that call.
    if (AA[res].atom != nullptr)
        set_atom_name(AA[res].atom[index].atom_name, name);
}

// The record range comes from the fixed template data: an entry of AA not
// built yet has natoms 0.
void apply(const NameRow (&rows)[MSE + 1])
{
    // Every residue code from 0 to MSE is visited, built or not. Unbuilt ones still compute their
    // counts but cause no write.
    for (int k = 0; k <= MSE; ++k) {
        // The counts come from residue_templates, so every entry from 0 to MSE must be non-null
        // even when AA[k] is not built.
        const ResidueTemplate& t = *residue_templates[k];
        // Hydrogens plus extra records. A template of 10 records, 5 of them heavy, gives 5 +
        // NUM_EXTRA_ATOMS names, written from record 5 onward. The row must list at least that
        // many names, since slots past the listed ones are null. Only LYS and ARG fill all 16
        // slots.
        const int count = t.natoms - t.nheavyatoms + NUM_EXTRA_ATOMS;
        // Records below nheavyatoms are never written by this loop.
        for (int i = 0; i < count; ++i)
            write_name(k, t.nheavyatoms + i, rows[k][i]);
    }
}

// N is deduced from the array, so adding or removing an entry in a pass table needs no count kept
// elsewhere. The NameRow overload takes exactly MSE + 1 rows, so a name table with another row
// count does not compile.
template <std::size_t N>
void apply(const NameWrite (&writes)[N])
{
    // Entries run in table order, so if a record were listed twice the later name would stay.
    for (const NameWrite& w : writes)
        write_name(w.res, w.index, w.name);
}

} // namespace

// Rewrites every hydrogen and extra record of every built template from one table. Afterwards
// those names no longer depend on any earlier pass, which gives the patch-only passes below a
// known starting point. Running it again with the same opt changes nothing.
void change_H_names(ConventionNames opt)
{
    // The switch has no default, so any other opt leaves every name as it was.
    switch (opt) {
    // The three tables share positions, so switching conventions renames the same records and
    // moves no atom.
    case iupac:
        apply(hnames_iupac);
        break;
    case pdb:
        apply(hnames_pdb);
        break;
    case sybil:
        apply(hnames_sybil);
        break;
    }
}

// Writes names without leading digits, in the style of hnames_iupac. None of the three passes
// lists MSE, so MSE's names change only through change_H_names.
void aa_iupac2pqr() { apply(pass_pqr); }
// Running it twice gives the same names as running it once. Records it does not list, such as
// ALA's methyl, keep what the previous change_H_names or pass wrote.
void aa_iupac2pdb() { apply(pass_pdb); }
// After it, the single names it lists for the histidines, THR, LYN and TYM are fixed whatever ran
// earlier. Its unlisted records still carry over.
void aa_pdb2iupac() { apply(pass_builder); }
