// Interoperability of the CCP4 and MRC2014 maps with gemmi, an independent
// reader and writer of the format (its Python module, run as a child process).

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_fwr_python.h"

using namespace fwr_test;

namespace {

// Per file: NC NR NS, voxel size (cell / sampling), start words, the words at
// offset 196, and the value gemmi finds at column 1, row 2, section 1.
const char* kDescribe = R"(import sys, gemmi
for path in sys.argv[1:]:
    m = gemmi.read_ccp4_map(path)
    h, f, cell = m.header_i32, m.header_float, m.grid.unit_cell
    print(h(1), h(2), h(3), repr(cell.a / h(8)), repr(cell.b / h(9)), repr(cell.c / h(10)),
          h(5), h(6), h(7), repr(f(50)), repr(f(51)), repr(f(52)), repr(m.grid.get_value(1, 2, 1)))
)";

// An 8 x 6 x 4 cell of 1.5 x 2.0 x 2.5 A voxels, value x + 10 y + 100 z + 0.5
// at grid point (x, y, z). Mode "start" keeps the 4 x 4 x 2 block starting at
// grid point (2, 1, 1), which the start indices place; mode "origin" keeps the
// whole cell and puts (-7.5, 3.25, 101) in the ORIGIN words; "both" does both.
const char* kWrite = R"(import sys, gemmi
mode = sys.argv[1]
g = gemmi.FloatGrid(8, 6, 4)
g.set_unit_cell(gemmi.UnitCell(12.0, 12.0, 10.0, 90, 90, 90))
for z in range(4):
    for y in range(6):
        for x in range(8):
            g.set_value(x, y, z, x + 10 * y + 100 * z + 0.5)
m = gemmi.Ccp4Map()
m.grid = g
m.update_ccp4_header(2, True)
if mode in ('start', 'both'):
    box = gemmi.FractionalBox()
    box.extend(gemmi.Fractional(2 / 8, 1 / 6, 1 / 4))
    box.extend(gemmi.Fractional(5 / 8, 4 / 6, 2 / 4))
    m.set_extent(box)
if mode in ('origin', 'both'):
    for word, value in zip((50, 51, 52), (-7.5, 3.25, 101.0)):
        m.set_header_float(word, value)
for path in sys.argv[2:]:
    m.write_ccp4_map(path)
)";

// A 6 x 6 x 4 map on a hexagonal cell (angles 90, 90, 120), as gemmi writes it
// from a grid of that cell.
const char* kWriteHexagonal = R"(import sys, gemmi
g = gemmi.FloatGrid(6, 6, 4)
g.set_unit_cell(gemmi.UnitCell(9.0, 9.0, 6.0, 90, 90, 120))
g.fill(1.0)
m = gemmi.Ccp4Map()
m.grid = g
m.update_ccp4_header(2, True)
for path in sys.argv[1:]:
    m.write_ccp4_map(path)
)";

class GemmiInterop : public PythonModuleTest {
protected:
    GemmiInterop() : PythonModuleTest("gemmi", kGemmiPackages) {}
};

} // namespace

TEST_F(GemmiInterop, GemmiReadsMapsWrittenHere)
{
    const vlUnit unit(1.5f, 2.0f, 0.5f);
    const vlPoint3f positions[] = {vlPoint3f(3.0f, -4.0f, 6.0f), vlPoint3f(0.7f, -3.3f, 10.1f),
                                   vlPoint3f(0.75f, -1.0f, 0.25f)};
    for (const vlPoint3f& pos : positions) {
        VolumePtr vol = makeVolume(5, 4, 3, unit, pos);
        const std::string ccp4 = tmp.path("z.ccp4"), mrc = tmp.path("z.mrc");
        ASSERT_TRUE(FOPS::writeFile(vol.get(), ccp4.c_str(), false));
        ASSERT_TRUE(FOPS::writeFile(vol.get(), mrc.c_str(), false));
        std::string out;
        ASSERT_TRUE(run(kDescribe, {ccp4, mrc}, &out)) << out;
        std::istringstream lines(out);
        for (const char* format : {"CCP4", "MRC"}) {
            SCOPED_TRACE(std::string(format) + " at " + std::to_string(pos.x()) + " " + std::to_string(pos.y()) +
                         " " + std::to_string(pos.z()));
            int n[3], start[3];
            double u[3], words[3], value;
            lines >> n[0] >> n[1] >> n[2] >> u[0] >> u[1] >> u[2] >> start[0] >> start[1] >> start[2] >> words[0] >>
                words[1] >> words[2] >> value;
            ASSERT_TRUE(lines) << out;
            EXPECT_EQ(n[0], 5);
            EXPECT_EQ(n[1], 4);
            EXPECT_EQ(n[2], 3);
            const float want[3] = {unit.x(), unit.y(), unit.z()};
            const float place[3] = {pos.x(), pos.y(), pos.z()};
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(u[a], want[a], 1e-6) << "voxel size, axis " << a;
                // MRC2014 carries the origin in ORIGIN; the marked CCP4 file in
                // the start indices plus the remainder stored at offset 196.
                const double origin = format[0] == 'M' ? words[a] : start[a] * u[a] + words[a];
                EXPECT_NEAR(origin, place[a], 1e-5) << "origin, axis " << a;
            }
            EXPECT_EQ(float(value), voxel(*vol, 1, 2, 1));
        }
    }
}

TEST_F(GemmiInterop, MapsWrittenByGemmiReadHere)
{
    expectPlacedMapsRead(kWrite, vlPoint3f(3.0f, 2.0f, 2.5f), vlPoint3f(-7.5f, 3.25f, 101.0f),
                         [](const std::string& mode) {
                             const bool block = mode != "origin";
                             const int first[3] = {block ? 2 : 0, block ? 1 : 0, block ? 1 : 0};
                             return makeVolume(block ? 4 : 8, block ? 4 : 6, block ? 2 : 4, vlUnit(1.5f, 2.0f, 2.5f),
                                               vlPoint3f(), [&](int x, int y, int z) {
                                                   return (x + first[0]) + 10.0f * (y + first[1]) +
                                                          100.0f * (z + first[2]) + 0.5f;
                                               });
                         });
}

// The axes are taken as orthogonal; a map on any other cell is refused, not
// placed as if its axes were.
TEST_F(GemmiInterop, HexagonalCellIsRefused)
{
    const std::string ccp4 = tmp.path("hex.ccp4"), mrc = tmp.path("hex.mrc");
    std::string out;
    ASSERT_TRUE(run(kWriteHexagonal, {ccp4, mrc}, &out)) << out;
    const struct {
        std::string path;
        const char* who;
    } files[] = {{ccp4, "readCCP4"}, {mrc, "readMRC"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        ReadResult r = readCaptured([&] { return FOPS::readFile(f.path.c_str(), 1.0f); });
        EXPECT_FALSE(r.vol);
        EXPECT_NE(r.err.find(std::string(f.who) + "> ERROR: " + f.path +
                             " has cell angles 90 90 120, not 90 90 90: its axes are not orthogonal"),
                  std::string::npos)
            << r.err;
    }
}
