#ifndef ZLM_MOL_TYPING_H
#define ZLM_MOL_TYPING_H

// Atom typings of residue- and atom-based statistical potentials. The
// Macromolecule members that turn a structure into typed arrays
// (pdbmatrices, ppimatrices) are declared with the class.
#include "Macromolecule.h"

// One of 19 atom types (0-18) from a 4-character atom name and a 3-character
// residue name, both compared whole; 18 for every atom the rules do not name.
int tobi_atom(const char* at_name, const char* resn);

// Codes 0-157 of the heavy atoms of the amino-acid templates by template
// (ALA 0 to HIE 26) and position in the template; 0 until init_soap fills it.
const int SOAP_TEMPLATES = 27;
const int SOAP_POSITIONS = 14;
extern int Soap[SOAP_TEMPLATES][SOAP_POSITIONS];

// Fills the listed entries of Soap; calling it again changes nothing.
void init_soap();

#endif
