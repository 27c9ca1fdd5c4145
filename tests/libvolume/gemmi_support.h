// Runs gemmi, an independent reader and writer of the CCP4 and MRC2014 map
// formats (its Python module, as a child process), for the map-file tests.
#ifndef TESTS_LIBVOLUME_GEMMI_SUPPORT_H
#define TESTS_LIBVOLUME_GEMMI_SUPPORT_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_fwr_support.h"

namespace fwr_test {

inline std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// Runs a Python script with gemmi; false when it fails. Its output goes to out.
inline bool runPython(const std::string& python, const TempDir& tmp, const std::string& script,
                      const std::vector<std::string>& args, std::string* out)
{
    const std::string scriptPath = tmp.path("script.py");
    const std::string outPath = tmp.path("script.out");
    writeText(scriptPath, script);
    std::string command = quoted(python) + " " + quoted(scriptPath);
    for (const std::string& a : args)
        command += " " + quoted(a);
    command += " > " + quoted(outPath) + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(outPath);
    *out = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return status == 0;
}

// A Python interpreter that can import gemmi, empty when there is none.
inline std::string pythonWithGemmi(const TempDir& tmp)
{
    std::string out;
    for (const char* python : {"python3", "/usr/bin/python3", "python"})
        if (runPython(python, tmp, "import gemmi\n", {}, &out))
            return python;
    return std::string();
}

const char* const kGemmiAbsent = "gemmi is absent: no Python interpreter here imports the gemmi module "
                                 "(Debian packages gemmi and python3-gemmi)";

} // namespace fwr_test

#endif
