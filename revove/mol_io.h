#ifndef ZLM_MOL_IO_H
#define ZLM_MOL_IO_H

// Helpers shared by the structure file readers and writers (not installed for
// other units).
#include <string>

#include "fwr_io.h"

using FilePtr = fwr::InFile;

// Text from the last '.' of the name's last path component to the end
// (".pdb"); empty when that component holds no '.', so a dot in a directory
// name never counts.
std::string structure_extension(const char* name);

// The text without leading and trailing blanks and tabs.
std::string trimmed(const std::string& text);

#endif
