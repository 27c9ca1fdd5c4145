#ifndef ZLM_MOL_IO_H
#define ZLM_MOL_IO_H

// Helpers shared by the structure file readers and writers (not installed for
// other units).
#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Text from the last '.' of the name's last path component to the end
// (".pdb"); empty when that component holds no '.', so a dot in a directory
// name never counts.
std::string structure_extension(const char* name);

#endif
