#ifndef ZLM_MOL_FILE_TEST_UTIL_H
#define ZLM_MOL_FILE_TEST_UTIL_H

// Helpers of the structure file tests: a private temporary folder, files
// written and read back, PDB lines built by their columns, the atom walk.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Macromolecule.h"

namespace molfile_test {

// A new folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::random_device rd;
        root = std::filesystem::temp_directory_path() /
               ("zlm_files_" + std::string(info->name()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(root);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string path(const std::string& leaf) const { return (root / leaf).string(); }

private:
    std::filesystem::path root;
};

inline void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// One ATOM/HETATM line by its columns; name is the 4-character field of
// columns 13-16; element, when given, goes right-aligned into columns 77-78.
inline std::string pdb_line(const char* rec, const char* serial, const char* name, char alt, const char* res,
                            char chain, int resno, char icode, float x, float y, float z, float occ = 1.0f,
                            float fact = 10.0f, const char* element = "")
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-6s%5s %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f", rec, serial, name, alt, res,
                  chain, resno, icode, x, y, z, occ, fact);
    std::string line = buf;
    if (*element) {
        char el[3];
        std::snprintf(el, sizeof el, "%2s", element);
        line.resize(76, ' ');
        line += el;
    }
    return line + "\n";
}

// Atoms in walk order.
inline std::vector<Atom*> walk_atoms(Macromolecule& m)
{
    std::vector<Atom*> out;
    m.initAll();
    for (Atom* a = m.getCurrentAtom(); a; a = m.nextAtom() ? m.getCurrentAtom() : nullptr)
        out.push_back(a);
    return out;
}

inline PDB_Container* child(PDB_Container* c, int i)
{
    return static_cast<PDB_Container*>(c->getE(i));
}

// Reads a file into a new structure; the reader's standard error into *err.
inline std::unique_ptr<Macromolecule> read_structure(const std::string& path, std::string* err = nullptr,
                                                     bool* result = nullptr)
{
    auto m = std::make_unique<Macromolecule>();
    ::testing::internal::CaptureStderr();
    const bool ok = m->readPDB(path.c_str());
    const std::string text = ::testing::internal::GetCapturedStderr();
    if (err)
        *err = text;
    if (result)
        *result = ok;
    return m;
}

} // namespace molfile_test

#endif
