// Interoperability of the CCP4 and MRC2014 maps with mrcfile, an independent
// reader, writer and validator of the MRC2014 format (its Python module, run as
// a child process).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_fwr_python.h"

using namespace fwr_test;

namespace {

// Per file one line: the validator's verdict, whether mrcfile sees one volume,
// dimensions, voxel size, ORIGIN, then every value in file order; the
// validator's report follows on lines of its own.
const char* kDescribe = R"(import io, sys, mrcfile
for path in sys.argv[1:]:
    report = io.StringIO()
    valid = mrcfile.validate(path, print_file=report)
    with mrcfile.open(path, permissive=True) as m:
        h, v = m.header, m.voxel_size
        print(valid, m.is_volume(), h.nx, h.ny, h.nz, repr(float(v.x)), repr(float(v.y)), repr(float(v.z)),
              repr(float(h.origin.x)), repr(float(h.origin.y)), repr(float(h.origin.z)),
              ' '.join(repr(float(x)) for x in m.data.flatten()))
    print(report.getvalue().replace('\n', ' | '))
)";

// A 5 x 4 x 3 map of 1.5 x 2.0 x 2.5 A voxels, value x + 10 y + 100 z + 0.25 at
// voxel (x, y, z). Mode "start" places it by the start indices (2, -1, 3);
// mode "origin" by ORIGIN (-7.5, 3.25, 101); "both" sets both. Cell angles
// (cellb), when given, follow the path.
const char* kWrite = R"(import sys, numpy, mrcfile
mode, path = sys.argv[1], sys.argv[2]
z, y, x = numpy.mgrid[0:3, 0:4, 0:5]
with mrcfile.new(path, overwrite=True) as m:
    m.set_data((x + 10 * y + 100 * z + 0.25).astype(numpy.float32))
    m.voxel_size = (1.5, 2.0, 2.5)
    if mode in ('start', 'both'):
        m.header.nxstart, m.header.nystart, m.header.nzstart = 2, -1, 3
    if mode in ('origin', 'both'):
        m.header.origin = (-7.5, 3.25, 101.0)
    if len(sys.argv) > 3:
        m.header.cellb = tuple(float(a) for a in sys.argv[3:6])
)";

class MrcfileInterop : public PythonModuleTest {
protected:
    MrcfileInterop() : PythonModuleTest("mrcfile", "Debian package python3-mrcfile") {}
};

float valueAt(int x, int y, int z)
{
    return float(x) + 10.0f * float(y) + 100.0f * float(z) + 0.25f;
}

} // namespace

TEST_F(MrcfileInterop, MapsWrittenByMrcfileReadHere)
{
    expectPlacedMapsRead(kWrite, vlPoint3f(3.0f, -2.0f, 7.5f), vlPoint3f(-7.5f, 3.25f, 101.0f), [](const std::string&) {
        return makeVolume(5, 4, 3, vlUnit(1.5f, 2.0f, 2.5f), vlPoint3f(), valueAt);
    });
}

// Angles left unset (all 0) read as right angles; a map on any other cell than
// an orthogonal one is refused.
TEST_F(MrcfileInterop, CellAngles)
{
    const VolumePtr want = makeVolume(5, 4, 3, vlUnit(1.5f, 2.0f, 2.5f), vlPoint3f(3.0f, -2.0f, 7.5f), valueAt);
    const struct {
        std::vector<std::string> angles;
        const char* refused; // the angles as the message gives them; null: read
    } cases[] = {
        {{"0", "0", "0"}, nullptr},
        {{"90", "90", "120"}, "90 90 120"},
        {{"80", "95", "100"}, "80 95 100"},
    };
    const std::string path = tmp.path("cell.mrc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angles[0] + " " + c.angles[1] + " " + c.angles[2]);
        std::vector<std::string> args = {"start", path};
        args.insert(args.end(), c.angles.begin(), c.angles.end());
        std::string out;
        ASSERT_TRUE(run(kWrite, args, &out)) << out;
        ReadResult r = readCaptured([&] { return FOPS::readMRC2014(path.c_str(), false); });
        if (c.refused == nullptr) {
            ASSERT_TRUE(r.vol) << r.err;
            expectSameVolume(*r.vol, *want);
            continue;
        }
        EXPECT_FALSE(r.vol);
        EXPECT_NE(r.err.find("readMRC> ERROR: " + path + " has cell angles " + c.refused +
                             ", not 90 90 90: its axes are not orthogonal"),
                  std::string::npos)
            << r.err;
    }
}

// mrcfile accepts a written MRC2014 map as one valid volume and finds in it
// the voxel size, position and values written; this program reads it back unchanged.
TEST_F(MrcfileInterop, WrittenMapsAreValidVolumes)
{
    const vlUnit unit(1.5f, 2.0f, 0.5f);
    const vlPoint3f positions[] = {vlPoint3f(3.0f, 4.5f, -6.0f), vlPoint3f(0.7f, -3.3f, 10.1f), vlPoint3f()};
    for (const vlPoint3f& pos : positions) {
        SCOPED_TRACE(std::to_string(pos.x()) + " " + std::to_string(pos.y()) + " " + std::to_string(pos.z()));
        const VolumePtr vol = makeVolume(5, 4, 3, unit, pos);
        const std::string path = tmp.path("w.mrc");
        ASSERT_TRUE(FOPS::writeMRC2014(path.c_str(), vol.get(), false, false));
        std::string out;
        ASSERT_TRUE(run(kDescribe, {path}, &out)) << out;
        std::istringstream line(out);
        std::string valid, volume;
        int n[3];
        double u[3], origin[3];
        line >> valid >> volume >> n[0] >> n[1] >> n[2] >> u[0] >> u[1] >> u[2] >> origin[0] >> origin[1] >> origin[2];
        ASSERT_TRUE(line) << out;
        EXPECT_EQ(valid, "True") << out;
        EXPECT_EQ(volume, "True") << out;
        EXPECT_EQ(n[0], 5);
        EXPECT_EQ(n[1], 4);
        EXPECT_EQ(n[2], 3);
        const float wantUnit[3] = {unit.x(), unit.y(), unit.z()}, wantPos[3] = {pos.x(), pos.y(), pos.z()};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(float(u[a]), wantUnit[a]) << "voxel size, axis " << a;
            EXPECT_EQ(float(origin[a]), wantPos[a]) << "origin, axis " << a;
        }
        for (int i = 0; i < 60; ++i) {
            double value = 0.0;
            line >> value;
            EXPECT_EQ(float(value), vol->getVoxelSpecial(i)) << "value " << i;
        }
        ASSERT_TRUE(line) << out;

        ReadResult r = readCaptured([&] { return FOPS::readMRC2014(path.c_str(), false); });
        ASSERT_TRUE(r.vol) << r.err;
        expectSameVolume(*r.vol, *vol);
    }
}
