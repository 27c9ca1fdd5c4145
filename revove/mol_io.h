#ifndef ZLM_MOL_IO_H
#define ZLM_MOL_IO_H

// Helpers shared by the structure file readers and writers (not installed for
// other units).
#include <string>

#include "filename.h"
#include "fwr_io.h"

using FilePtr = fwr::InFile;

// The text without leading and trailing blanks and tabs.
std::string trimmed(const std::string& text);

#endif
