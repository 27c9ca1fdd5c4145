#ifndef ZLM_HYBRID36_H
#define ZLM_HYBRID36_H

// Hybrid-36 numbers of the fixed PDB columns. Large complexes number atoms
// past 99999 and residues past 9999; such numbers are written in the same
// columns in base 36, upper case first ("A0000" follows 99999 in the 5 serial
// columns, "A000" follows 9999 in the 4 residue-number columns) up to
// "ZZZZZ", then lower case from "a0000" to "zzzzz". Numbers that fit stay
// right-aligned decimals.
#include <string>

// The number a hybrid-36 field stands for: exactly width characters, a
// letter first, digits and letters of that letter's case after it. False for
// anything else, decimal numbers included: those are read as decimals.
bool hybrid36_decode(const std::string& field, int width, int& value);

// The width columns for value: the decimal right-aligned when it fits
// (-999 .. 9999 in 4 columns), else hybrid-36. False when neither can hold it.
bool hybrid36_encode(int value, int width, std::string& field);

#endif
