#ifndef ZLM_MAP_FILE_TEST_UTIL_H
#define ZLM_MAP_FILE_TEST_UTIL_H

// Map files written by the structure maps, read back with the project's own
// reader and with gemmi (tests/libvolume/test_fwr_python.h), and compared with
// the map they were made from.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../libvolume/test_fwr_python.h"
#include "../libvolume/test_fwr_support.h"
#include "Macromolecule.h"
#include "mol_file_test_util.h"
#include "fwr.h"

namespace mapfile_test {

using fwr_test::TempDir;

// Dimensions, voxel size and origin of a CCP4 or MRC2014 file as gemmi reads
// them (MRC2014 keeps the origin in ORIGIN, CCP4 in the start indices plus the
// remainder at offset 196), then every value, x fastest.
const char* const kGemmiDump = R"(import sys, gemmi
path = sys.argv[1]
m = gemmi.read_ccp4_map(path)
h, f, cell, g = m.header_i32, m.header_float, m.grid.unit_cell, m.grid
u = [cell.a / h(8), cell.b / h(9), cell.c / h(10)]
start, words = [h(5), h(6), h(7)], [f(50), f(51), f(52)]
mrc = path.lower().endswith('.mrc')
origin = [words[a] if mrc else start[a] * u[a] + words[a] for a in range(3)]
print(h(1), h(2), h(3), *[repr(x) for x in u + origin])
for z in range(h(3)):
    for y in range(h(2)):
        print(' '.join(repr(g.get_value(x, y, z)) for x in range(h(1))))
)";

// The project's reader finds want in the file: dimensions and values
// exactly, voxel size and origin to float precision.
inline void expectReadBack(const std::string& path, const vlVolume& want)
{
    SCOPED_TRACE(path);
    fwr_test::ReadResult r = fwr_test::readCaptured([&] { return FOPS::readFile(path.c_str(), 1.0f); });
    ASSERT_TRUE(r.vol) << r.err;
    fwr_test::expectSameVolume(*r.vol, want, 0.0f, 1e-6f, 1e-4f);
}

// gemmi (run with python) finds want in the file in the same way.
inline void expectGemmiReads(const std::string& python, const TempDir& tmp, const std::string& path,
                             const vlVolume& want)
{
    SCOPED_TRACE(path);
    std::string out;
    ASSERT_TRUE(fwr_test::runPython(python, tmp, kGemmiDump, {path}, &out)) << out;
    std::istringstream in(out);
    int n[3];
    double u[3], origin[3];
    in >> n[0] >> n[1] >> n[2] >> u[0] >> u[1] >> u[2] >> origin[0] >> origin[1] >> origin[2];
    ASSERT_TRUE(in) << out.substr(0, 300);
    const vlDim d = want.dim();
    ASSERT_EQ(n[0], d.x());
    ASSERT_EQ(n[1], d.y());
    ASSERT_EQ(n[2], d.z());
    const float wantU[3] = {want.units().x(), want.units().y(), want.units().z()};
    const float wantO[3] = {want.position.x(), want.position.y(), want.position.z()};
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(u[a], wantU[a], 1e-6) << "voxel size, axis " << a;
        EXPECT_NEAR(origin[a], wantO[a], 1e-4) << "origin, axis " << a;
    }
    int mismatches = 0;
    for (int z = 0; z < d.z(); ++z)
        for (int y = 0; y < d.y(); ++y)
            for (int x = 0; x < d.x(); ++x) {
                double value = 0.0;
                in >> value;
                const float expected = fwr_test::voxel(want, x, y, z);
                if (!(in && float(value) == expected) && ++mismatches <= 3)
                    ADD_FAILURE() << "voxel " << x << "," << y << "," << z << ": " << value << " != " << expected;
            }
    EXPECT_EQ(mismatches, 0);
}

typedef std::unique_ptr<vlVolume> VolumePtr;

// A map writer of the structure model, and the map its file must hold.
struct Writer {
    const char* who;
    std::function<bool(Macromolecule*, const char*, float)> write;
    std::function<VolumePtr(Macromolecule*, float)> make;
};

// The files the writers make of BPTI at 3 Å, ".mrc" and ".ccp4" in turn,
// read back here and by gemmi. Skips without BPTI.
class BptiMapFiles : public testing::Test {
protected:
    void SetUp() override
    {
        mol = molfile_test::read_test_structure("bpti.pdb");
        if (!mol)
            GTEST_SKIP() << molfile_test::missing_structure("bpti.pdb");
    }

    void readBackHere(const std::vector<Writer>& writers)
    {
        forEachWritten(writers, [](const std::string& path, const vlVolume& want) { expectReadBack(path, want); });
    }
    void readByGemmi(const std::vector<Writer>& writers)
    {
        const std::string python = fwr_test::pythonWith(tmp, "gemmi");
        if (python.empty())
            GTEST_SKIP() << fwr_test::moduleAbsent("gemmi", fwr_test::kGemmiPackages);
        forEachWritten(writers, [&](const std::string& path, const vlVolume& want) {
            expectGemmiReads(python, tmp, path, want);
        });
    }

    TempDir tmp;
    std::unique_ptr<Macromolecule> mol;

private:
    template <class Check>
    void forEachWritten(const std::vector<Writer>& writers, Check check)
    {
        const char* extensions[] = {".mrc", ".ccp4"};
        for (std::size_t i = 0; i < writers.size(); ++i) {
            const Writer& w = writers[i];
            const std::string path = tmp.path(w.who + std::to_string(i) + extensions[i % 2]);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const bool written = w.write(mol.get(), path.c_str(), 3.0f);
            VolumePtr want = w.make(mol.get(), 3.0f);
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(written) << w.who;
            ASSERT_TRUE(want) << w.who;
            check(path, *want);
        }
    }
};

} // namespace mapfile_test

#endif
