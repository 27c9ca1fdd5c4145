// MAT-files as another program writes them: scipy's savemat, an independent
// MAT-file writer (its Python module, run as a child process), which like
// MATLAB stores names and data of 4 bytes or fewer in the compact tag form.

#include <gtest/gtest.h>

#include <string>

#include "test_fwr_python.h"

using namespace fwr_test;

namespace {

// Saves one 3-D array (rows y, columns x, pages z) holding x + 10 y + 100 z,
// plus 0.25 in the floating types, under the given name; "compressed" saves it
// as MATLAB's default save does. A second variable follows the first.
const char* kSave = R"(import sys, numpy, scipy.io
path, name, dtype, nx, ny, nz, mode = sys.argv[1:8]
nx, ny, nz = int(nx), int(ny), int(nz)
y, x, z = numpy.mgrid[0:ny, 0:nx, 0:nz]
a = x + 10 * y + 100 * z + (0.25 if dtype.startswith('float') else 0)
scipy.io.savemat(path, {name: a.astype(dtype), 'zzz': numpy.ones((2, 2))}, do_compression=(mode == 'compressed'))
)";

class ScipyMatFiles : public PythonModuleTest {
protected:
    ScipyMatFiles() : PythonModuleTest("scipy.io", "Debian package python3-scipy") {}

    ReadResult save(const std::string& name, const std::string& dtype, int nx, int ny, int nz,
                    const std::string& mode = "plain")
    {
        const std::string path = tmp.path("saved.mat");
        std::string out;
        EXPECT_TRUE(run(kSave, {path, name, dtype, std::to_string(nx), std::to_string(ny), std::to_string(nz), mode},
                        &out))
            << out;
        return readCaptured([&] { return FOPS::readFile(path.c_str(), 1.0f); });
    }
};

} // namespace

// Names of 4 bytes or fewer ("map", "vol", "data") and 4 bytes of data come in
// the compact form; longer ones in the long form.
TEST_F(ScipyMatFiles, SavedArraysReadHere)
{
    const struct {
        const char* name;
        const char* dtype;
        int n[3];
    } cases[] = {
        {"map", "float32", {5, 4, 3}},      {"vol", "float64", {3, 2, 4}},  {"data", "float32", {4, 4, 2}},
        {"density_map", "float32", {2, 3, 2}}, {"v", "int16", {3, 3, 3}}, {"m", "int8", {2, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.dtype);
        ReadResult r = save(c.name, c.dtype, c.n[0], c.n[1], c.n[2]);
        ASSERT_TRUE(r.vol) << r.err;
        const float frac = std::string(c.dtype).compare(0, 5, "float") == 0 ? 0.25f : 0.0f;
        expectSameVolume(*r.vol, *makeVolume(c.n[0], c.n[1], c.n[2], vlUnit(1, 1, 1), vlPoint3f(),
                                             [frac](int x, int y, int z) { return x + 10.0f * y + 100.0f * z + frac; }));
        EXPECT_NE(r.err.find("holds no voxel size and no origin"), std::string::npos) << r.err;
    }
}

TEST_F(ScipyMatFiles, CompressedFileIsRefusedWithTheRemedy)
{
    ReadResult r = save("map", "float32", 3, 3, 3, "compressed");
    EXPECT_FALSE(r.vol);
    EXPECT_NE(r.err.find("is compressed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("save -v6"), std::string::npos) << r.err;
}
