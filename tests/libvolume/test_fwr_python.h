// Python modules that read and write maps independently of this program, run
// as child processes; a test skips cleanly where the module is absent.
#ifndef TESTS_LIBVOLUME_TEST_FWR_PYTHON_H
#define TESTS_LIBVOLUME_TEST_FWR_PYTHON_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "test_fwr_support.h"

namespace fwr_test {

inline std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// Runs a Python script; false when it fails. Its output goes to out.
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

// A Python interpreter that can import the module, empty when there is none.
inline std::string pythonWith(const TempDir& tmp, const std::string& module)
{
    std::string out;
    for (const char* python : {"python3", "/usr/bin/python3", "python"})
        if (runPython(python, tmp, "import " + module + "\n", {}, &out))
            return python;
    return std::string();
}

// Debian packages of the gemmi module.
const char* const kGemmiPackages = "Debian packages gemmi and python3-gemmi";

// Why a test that needs module skips.
inline std::string moduleAbsent(const std::string& module, const std::string& packages)
{
    return module + " is absent: no Python interpreter here imports the " + module + " module (" + packages + ")";
}

// A test that runs scripts with one Python module, skipped where it is absent.
class PythonModuleTest : public testing::Test {
protected:
    PythonModuleTest(const char* module, const char* packages) : m_module(module), m_packages(packages) {}
    void SetUp() override
    {
        python = pythonWith(tmp, m_module);
        if (python.empty())
            GTEST_SKIP() << moduleAbsent(m_module, m_packages);
    }
    bool run(const std::string& script, const std::vector<std::string>& args, std::string* out) const
    {
        return runPython(python, tmp, script, args, out);
    }
    // Writes a map with script (arguments: mode, path) named .ccp4 and .mrc, in
    // each mode of placing it: "start" (start indices), "origin" (ORIGIN words,
    // start indices 0) and "both". Each must read here as want(mode), at start
    // or origin: in "both" a CCP4 map follows its start indices, an MRC2014 map
    // its ORIGIN.
    void expectPlacedMapsRead(const char* script, const vlPoint3f& start, const vlPoint3f& origin,
                              const std::function<VolumePtr(const std::string&)>& want) const
    {
        const struct {
            const char* mode;
            const char* ext;
            vlPoint3f pos;
        } cases[] = {
            {"start", ".ccp4", start},  {"start", ".mrc", start}, {"origin", ".ccp4", origin},
            {"origin", ".mrc", origin}, {"both", ".ccp4", start}, {"both", ".mrc", origin},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.mode) + " " + c.ext);
            const std::string path = tmp.path(std::string("placed") + c.ext);
            std::string out;
            ASSERT_TRUE(run(script, {c.mode, path}, &out)) << out;
            VolumePtr expected = want(c.mode);
            expected->position = c.pos;
            ReadResult r = readCaptured([&] { return FOPS::readFile(path.c_str(), 1.0f); });
            ASSERT_TRUE(r.vol) << r.err;
            expectSameVolume(*r.vol, *expected);
        }
    }
    TempDir tmp;
    std::string python;

private:
    std::string m_module;
    std::string m_packages;
};

} // namespace fwr_test

#endif
