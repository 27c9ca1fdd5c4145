#ifndef ZLM_RESINI_TEST_UTIL_H
#define ZLM_RESINI_TEST_UTIL_H

// Shared expectations and helpers of the residue-template tests.

#include <string>
#include <vector>

#include "ResIni.h"

namespace resini_test {

struct Summary {
    const char* name3;
    char name1;
    int natoms;
    int nheavyatoms;
};

// Names, codes and atom counts of the 40 templates, in residue-constant order.
const Summary SUMMARY[NUM_TEMPLATES] = {
    {"ALA", 'A', 10, 5},  {"CYS", 'C', 11, 6},  {"ASP", 'D', 12, 8},  {"GLU", 'E', 15, 9},  {"PHE", 'F', 20, 11},
    {"GLY", 'G', 7, 4},   {"HIS", 'H', 17, 10}, {"ILE", 'I', 19, 8},  {"LYS", 'K', 22, 9},  {"LEU", 'L', 19, 8},
    {"MET", 'M', 17, 8},  {"ASN", 'N', 14, 8},  {"PRO", 'P', 14, 7},  {"GLN", 'Q', 17, 9},  {"ARG", 'R', 24, 11},
    {"SER", 'S', 11, 6},  {"THR", 'T', 14, 7},  {"VAL", 'V', 16, 7},  {"TRP", 'W', 24, 14}, {"TYR", 'Y', 21, 12},
    {"ASH", 'D', 13, 8},  {"CYX", 'C', 10, 6},  {"CYM", 'C', 10, 6},  {"GLH", 'E', 16, 9},  {"HIP", 'H', 18, 10},
    {"HID", 'H', 17, 10}, {"HIE", 'H', 17, 10}, {"LYN", 'K', 21, 9},  {"TYM", 'Y', 20, 12}, {"MSE", 'M', 17, 8},
    {"NtE", 'N', 17, 9},  {"CtE", 'C', 16, 10}, {" DG", 'G', 33, 22}, {" DA", 'A', 32, 21}, {" DC", 'C', 30, 19},
    {" DT", 'T', 32, 20}, {"  G", 'g', 34, 23}, {"  A", 'a', 33, 22}, {"  C", 'c', 31, 20}, {"  U", 'u', 30, 20},
};

inline bool has_extra_atoms(int k) { return k < NtE; }
inline int records(int k) { return AA[k].natoms + (has_extra_atoms(k) ? NUM_EXTRA_ATOMS : 0); }

// Runs every builder under one convention, as init_aminoacids would but
// without its once-only guard, renaming or electron counts.
inline void build_all(Convention opt)
{
    void (*const builders[])(Convention) = {
        init_ALA, init_CYS, init_ASP, init_GLU, init_PHE, init_GLY, init_HIS, init_ILE, init_LYS, init_LEU, init_MET,
        init_ASN, init_PRO, init_GLN, init_ARG, init_SER, init_THR, init_VAL, init_TRP, init_TYR, init_ASH, init_CYX,
        init_CYM, init_GLH, init_HIP, init_HID, init_HIE, init_LYN, init_TYM, init_MSE, init_NtE, init_CtE};
    for (auto build : builders)
        build(opt);
    nucleotids(opt);
}

// Every atom name of every record, template by template.
inline std::vector<std::vector<std::string>> all_names()
{
    std::vector<std::vector<std::string>> names(NUM_TEMPLATES);
    for (int k = 0; k < NUM_TEMPLATES; ++k) {
        for (int i = 0; i < records(k); ++i)
            names[k].push_back(AA[k].atom[i].atom_name);
    }
    return names;
}

inline std::string name_of(int k, int i) { return AA[k].atom[i].atom_name; }

struct NameCase {
    int k, i;
    const char* name;
};

// Checks the names of chosen records; the caller's gtest reports each mismatch.
inline std::vector<std::string> mismatches(const std::vector<NameCase>& cases)
{
    std::vector<std::string> out;
    for (const NameCase& c : cases) {
        if (name_of(c.k, c.i) != c.name)
            out.push_back(std::string(SUMMARY[c.k].name3) + ":" + std::to_string(c.i) + " is '" + name_of(c.k, c.i) +
                          "', not '" + c.name + "'");
    }
    return out;
}

} // namespace resini_test

#endif
