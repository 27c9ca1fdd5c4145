// CCP4 and MRC2014 maps, the extension dispatch and its helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "fmat.h"
#include "test_fwr_support.h"

using namespace fwr_test;

namespace {

// Byte offsets of the header words the tests touch. Each word is 4 bytes, so a triple such as
// oDims spans 0, 4 and 8. Voxel data start at 1024, after any symmetry records.
enum Offset { oDims = 0, oMode = 12, oStart = 16, oGrid = 28, oCell = 40, oAngles = 52, oAxes = 64, oStats = 76,
              oSpaceGroup = 88, oSymBytes = 92, oVersion = 108, oMark = 192, oOrigin = 196, oMap = 208,
              oMachst = 212, oRms = 216, oLabels = 220 };

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A CCP4/MRC file built byte by byte, in native or reversed byte order.
class MapFile {
public:
    // Starts from a zeroed 1024-byte header; every word no setter writes stays 0.
    explicit MapFile(bool swap = false) : bytes(1024, 0), m_swap(swap) {}
    // Setters return *this so header words can be chained. Numbers go through put, while text is
    // copied as given, without byte reversal and without its terminator.
    MapFile& i32(size_t offset, int32_t v) { return put(offset, &v); }
    MapFile& f32(size_t offset, float v) { return put(offset, &v); }
    MapFile& text(size_t offset, const char* s)
    {
        std::memcpy(&bytes[offset], s, std::strlen(s));
        return *this;
    }
    // Appends each value as 4 more bytes after whatever is already there. Values must therefore be
    // added after the header and in file order.
    MapFile& values(const std::vector<float>& data)
    {
        for (float v : data) {
            bytes.resize(bytes.size() + 4);
            put(bytes.size() - 4, &v);
        }
        return *this;
    }
    std::vector<unsigned char> bytes;

private:
    // Copies exactly 4 bytes, so it serves both int32_t and float. With m_swap set, the bytes are
    // reversed to give the byte order opposite to this machine's.
    MapFile& put(size_t offset, const void* v)
    {
        unsigned char b[4];
        std::memcpy(b, v, 4);
        if (m_swap)
            std::reverse(b, b + 4);
        std::memcpy(&bytes[offset], b, 4);
        return *this;
    }
    bool m_swap;
};

// The axis words are 1-based: p[0] names the volume axis (1 x, 2 y, 3 z) that runs along the
// file's columns.
struct Axes {
    int p[3]; // MAPC, MAPR, MAPS
};
const Axes kXYZ = {{1, 2, 3}};

// The file holding vol with the given axis order and start words, cubic voxels of size u.
MapFile mapOf(const vlVolume& vol, const Axes& axes, const int start[3], float u, bool swap = false)
{
    // The header dimensions are written in file order through the axis words, while sampling, cell
    // and angles stay in x, y, z order. The cell is extent * u, so the reader's voxel size comes
    // out as u on every axis. For zxy {3,1,2} on a 4x3x2 volume, n becomes (2, 4, 3).
    const vlDim d = vol.dim();
    const int dim[3] = {d.x(), d.y(), d.z()};
    int n[3];
    MapFile m(swap);
    for (int p = 0; p < 3; ++p) {
        n[p] = dim[axes.p[p] - 1];
        m.i32(oDims + 4 * p, n[p]).i32(oStart + 4 * p, start[p]).i32(oAxes + 4 * p, axes.p[p]);
    }
    for (int a = 0; a < 3; ++a)
        m.i32(oGrid + 4 * a, dim[a]).f32(oCell + 4 * a, float(dim[a]) * u).f32(oAngles + 4 * a, 90.0f);
    // Mode 2 marks 32-bit float voxels, and the MAP word sits at 208.
    m.i32(oMode, 2).text(oMap, "MAP ");
    std::vector<float> data;
    // Voxels are written with columns fastest, then rows, then sections. Each file index (c, r, s)
    // is sent back to x, y, z through the axis words, so every axis order encodes the same volume.
    for (int s = 0; s < n[2]; ++s)
        for (int r = 0; r < n[1]; ++r)
            for (int c = 0; c < n[0]; ++c) {
                const int crs[3] = {c, r, s};
                int xyz[3];
                for (int p = 0; p < 3; ++p)
                    xyz[axes.p[p] - 1] = crs[p];
                data.push_back(voxel(vol, xyz[0], xyz[1], xyz[2]));
            }
    m.values(data);
    return m;
}

// A 3x2x2 map with start words 1, -2, 3, voxel size 1.5 and all ORIGIN words 0. It is used
// wherever a valid header matters more than the content.
MapFile smallMap(bool swap = false)
{
    const int start[3] = {1, -2, 3};
    return mapOf(*makeVolume(3, 2, 2, vlUnit(1, 1, 1), vlPoint3f()), kXYZ, start, 1.5f, swap);
}

// Shared signatures let one test body drive either format. The reader takes a path and a trace
// flag. The writer takes a path, the volume, a byte-swap flag and a trace flag.
typedef vlVolume* (*Reader)(const char*, bool);
typedef bool (*Writer)(const char*, vlVolume*, bool, bool);

struct Format {
    const char* name;
    const char* ext;
    Reader read;
    Writer write;
};
std::ostream& operator<<(std::ostream& os, const Format& f)
{
    return os << f.name;
}

// The read pointers are also compared in expectations to tell the two formats apart.
const Format kCCP4 = {"CCP4", ".ccp4", FOPS::readCCP4, FOPS::writeCCP4};
const Format kMRC = {"MRC", ".mrc", FOPS::readMRC2014, FOPS::writeMRC2014};

} // namespace

// ---------------------------------------------------------------- helpers

TEST(FwrHelpers, CaseInsensitiveCompare)
{
    // Equality also requires equal lengths: a shared prefix of a different length must not compare
    // equal, which keeps .mrc from matching .mrcs.
    EXPECT_EQ(fwr_strcasecmp("MAP", "map"), 0);
    EXPECT_EQ(fwr_strcasecmp(".CcP4", ".ccp4"), 0);
    EXPECT_EQ(fwr_strcasecmp("", ""), 0);
    EXPECT_LT(fwr_strcasecmp("abc", "abd"), 0);
    EXPECT_GT(fwr_strcasecmp("B", "a"), 0);
    EXPECT_NE(fwr_strcasecmp("ZL", "ZLM"), 0);
    EXPECT_NE(fwr_strcasecmp("ZLMX", "ZLM"), 0);
    EXPECT_NE(fwr_strcasecmp(".mrc", ".mrcs"), 0);
}

TEST(FwrHelpers, ChangeEndianReversesFourBytes)
{
    // The fifth byte checks that changeE touches exactly four bytes.
    unsigned char b[5] = {1, 2, 3, 4, 9};
    FOPS::changeE(b);
    const unsigned char want[5] = {4, 3, 2, 1, 9};
    EXPECT_EQ(std::memcmp(b, want, 5), 0);
}

TEST(FwrHelpers, RegistrationTest)
{
    // On-grid means every coordinate is a whole multiple of the width: 3/1.5 = 2, -4.5/1.5 = -3
    // and 15/1.5 = 10 pass. 0.75 is half a step and 6.1 misses by 0.1, so both fail. Width 0 never
    // passes, and 87.1 / 1.742 = 50 must pass despite float rounding.
    struct Case {
        float x, y, z, width;
        bool onGrid;
    } cases[] = {
        {3.0f, 4.5f, 6.0f, 1.5f, true},   {0.0f, 0.0f, 0.0f, 1.5f, true},   {-3.0f, -4.5f, 15.0f, 1.5f, true},
        {0.7f, 0.0f, 0.0f, 1.5f, false},  {0.75f, 0.0f, 0.0f, 1.5f, false}, {3.0f, 4.5f, 6.1f, 1.5f, false},
        {87.1f, -87.1f, 0.0f, 1.742f, true}, {0.0f, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test_registration(c.x, c.y, c.z, c.width), c.onGrid)
            << c.x << " " << c.y << " " << c.z << " width " << c.width;
}

// ---------------------------------------------------------------- dispatch

TEST(FwrDispatch, ReaderChosenByExtensionIgnoringCase)
{
    // The same bytes are read through both readers, and which reader ran shows only in its
    // message. .mrc and .map, in any case, go to the MRC reader, while a bare name or .ccp4 goes
    // to the CCP4 reader.
    TempDir tmp;
    const std::vector<unsigned char> bytes = smallMap().bytes;
    for (const char* name : {"MAP.MRC", "a.map", "b.Mrc"}) {
        writeBytes(tmp.path(name), bytes);
        ReadResult r = readCaptured([&] { return FOPS::readFile(tmp.path(name).c_str(), 1.0f); });
        ASSERT_TRUE(r.vol) << name;
        EXPECT_NE(r.err.find("readMRC>    --> Warning CCP4 style origin"), std::string::npos) << name;
    }
    for (const char* name : {"map", "c.CCP4"}) {
        writeBytes(tmp.path(name), bytes);
        ReadResult r = readCaptured([&] { return FOPS::readFile(tmp.path(name).c_str(), 1.0f); });
        ASSERT_TRUE(r.vol) << name;
        EXPECT_NE(r.err.find("readCCP4>  Using crystallographic (CCP4) style origin"), std::string::npos) << name;
    }
}

// The extension is the file name's: a '.' in a folder on the path does not
// make one, so a map without extension is read as CCP4 wherever it lies.
TEST(FwrDispatch, FileNameWithoutExtensionIsReadAsCcp4InAnyFolder)
{
    TempDir tmp;
    const InDir inTmp(tmp.dir());
    for (const char* folder : {"dir.v1", "maps.d", "run.v2"})
        fs::create_directory(folder);
    const std::vector<unsigned char> bytes = smallMap().bytes;
    writeBytes("emd_1234", bytes);
    // Reading the bare name gives the reference. Every other path to the same bytes must give the
    // same volume and exactly the same messages.
    const ReadResult here = readCaptured([] { return FOPS::readFile("emd_1234", 1.0f); });
    ASSERT_TRUE(here.vol) << here.err;
    for (const char* path : {"./emd_1234", "./dir.v1/name", "maps.d/emd_1234", "maps.d/../run.v2/emd_1234"}) {
        SCOPED_TRACE(path);
        writeBytes(path, bytes);
        ReadResult r = readCaptured([&] { return FOPS::readFile(path, 1.0f); });
        ASSERT_TRUE(r.vol) << r.err;
        expectSameVolume(*r.vol, *here.vol);
        EXPECT_EQ(r.err, here.err);
        // readableMapName must agree that these paths without an extension are maps.
        EXPECT_TRUE(FOPS::readableMapName(path));
    }
}

// A folder is refused as one whatever its name, before the name chooses a
// reader: no extension (CCP4), a map's extension, or one no reader takes.
TEST(FwrDispatch, FolderIsRefusedAsAFolder)
{
    TempDir tmp;
    const InDir inTmp(tmp.dir());
    for (const char* folder : {"maps.v3", "x.mrc", "y.acnt", "maps.old"})
        fs::create_directory(folder);
    const std::string absolute = tmp.path("maps.v3");
    for (const std::string& name : {std::string("maps.v3"), std::string("maps.v3/"), std::string("./maps.v3/"),
                                    std::string("x.mrc"), std::string("x.mrc/"), std::string("y.acnt"),
                                    std::string("maps.old"), std::string("maps.old/"), absolute, absolute + "/"}) {
        SCOPED_TRACE(name);
        ReadResult r = readCaptured([&] { return FOPS::readFile(name.c_str(), 1.0f); });
        EXPECT_FALSE(r.vol);
        // The message echoes the name exactly as given, including a trailing slash or the absolute
        // form.
        EXPECT_EQ(r.err, "readFile> ERROR: " + name + " is a folder, not a map file\n");
    }
}

// readFile exits with status 1, rather than returning null, for an extension no reader takes. The
// message names that extension and the accepted ones.
TEST(FwrDispatchDeathTest, UnknownExtensionEndsTheRun)
{
    TempDir tmp;
    // No file exists at either path, so the extension is judged before anything is opened.
    EXPECT_EXIT(FOPS::readFile("maps.old/target.density", 1.0f), testing::ExitedWithCode(1),
                "Unknown volume datatype \\(\\.density\\)\\. Please use \\.ccp4, \\.sit or \\.acnt extension");
    EXPECT_EXIT(FOPS::readFile(tmp.path("x.pdb").c_str(), 1.0f), testing::ExitedWithCode(1),
                "Unknown volume datatype \\(\\.pdb\\)");
}

TEST(FwrDispatchDeathTest, MissingFileEndsTheRun)
{
    TempDir tmp;
    // A missing file also ends the run with status 1. The message comes from the reader the
    // extension picks, and a bare name goes to the CCP4 reader just like .ccp4.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"no.ccp4", "Can't open .*no\\.ccp4 for reading: No such ccp4 file"},
        {"no", "Can't open .*no for reading: No such ccp4 file"},
        {"no.mrc", "Can't open .*no\\.mrc for reading: No such EM file"},
        {"no.brix", "No such brix file"},
        {"no.sit", "Can't open .*no\\.sit for reading"},
        {"no.situs", "Can't open .*no\\.situs for reading"},
        {"no.acnt", "No such acnt file"},
        {"no.grd", "No such grd file"},
        {"no.mat", "No such mat file"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(FOPS::readFile(tmp.path(c.name).c_str(), 1.0f), testing::ExitedWithCode(1), c.message) << c.name;
}

TEST(FwrDispatch, WriterChosenByExtension)
{
    // .map, .situs and .pdb are refused silently by writeFile and create nothing. A name without
    // an extension is refused with an error on stderr. The five writable extensions match
    // regardless of case.
    TempDir tmp;
    VolumePtr vol = makeVolume(3, 2, 2, vlUnit(1, 1, 1), vlPoint3f());
    for (const char* name : {"out.map", "out.situs", "out.pdb"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FOPS::writeFile(vol.get(), tmp.path(name).c_str(), false)) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_FALSE(fs::exists(tmp.path(name))) << name;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FOPS::writeFile(vol.get(), tmp.path("out").c_str(), false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "writeFile> ERROR. Not recognized File extension " + tmp.path("out") + "\n");
    EXPECT_FALSE(fs::exists(tmp.path("out")));

    for (const char* name : {"OUT.MRC", "o.Ccp4", "o.BRIX", "o.sit", "o.mat"}) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(FOPS::writeFile(vol.get(), tmp.path(name).c_str(), false)) << name;
        // Output of a successful write is discarded; only the file's existence is checked.
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fs::exists(tmp.path(name))) << name;
    }
}

// ---------------------------------------------------------------- round trips

struct RoundTrip {
    // label names the instance; unit is the voxel size and pos the volume origin.
    const char* label;
    vlUnit unit;
    vlPoint3f pos;
};

std::ostream& operator<<(std::ostream& os, const RoundTrip& rt)
{
    return os << rt.label;
}

class CcpRoundTrip : public testing::TestWithParam<std::tuple<Format, RoundTrip, bool>> {};

// On-grid, off-grid, half-voxel origins and non-cubic voxels come back, in
// native and in reversed byte order.
TEST_P(CcpRoundTrip, VolumeComesBack)
{
    const Format fmt = std::get<0>(GetParam());
    const RoundTrip rt = std::get<1>(GetParam());
    const bool swap = std::get<2>(GetParam());
    TempDir tmp;
    const std::string path = tmp.path(std::string("map") + fmt.ext);
    VolumePtr vol = makeVolume(5, 4, 3, rt.unit, rt.pos);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fmt.write(path.c_str(), vol.get(), swap, false));
    VolumePtr back(fmt.read(path.c_str(), false));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataType(), Float);
    // Values and units must match exactly. The last tolerance grows with the size of the
    // coordinates: 2e-6 * (1 + 87.1 + 1000.3 + 250) is about 2.7e-3 for farAway, since the origin
    // is rebuilt through float arithmetic.
    expectSameVolume(*back, *vol, 0.0f, 0.0f, 2e-6f * (1.0f + std::fabs(rt.pos.x()) + std::fabs(rt.pos.y()) +
                                                    std::fabs(rt.pos.z())));
    // The file holds 1024 header bytes plus 5*4*3 = 60 floats, so neither writer adds symmetry
    // records or padding.
    EXPECT_EQ(fs::file_size(path), 1024u + 4u * 60u);
}

// Crosses the two formats with seven placements and both byte orders, 28 cases in all, with names
// such as MRC_halfVoxel_swapped.
INSTANTIATE_TEST_SUITE_P(
    Maps, CcpRoundTrip,
    testing::Combine(testing::Values(kCCP4, kMRC),
                     testing::Values(RoundTrip{"zero", vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(0.0f, 0.0f, 0.0f)},
                                     RoundTrip{"onGrid", vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(3.0f, -4.5f, 6.0f)},
                                     RoundTrip{"offGrid", vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(0.7f, -0.35f, 2.2f)},
                                     RoundTrip{"halfVoxel", vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(0.75f, -0.75f, 3.75f)},
                                     RoundTrip{"nonCubic", vlUnit(1.5f, 2.0f, 0.8f), vlPoint3f(0.7f, -3.3f, 10.1f)},
                                     RoundTrip{"nonCubicOnGrid", vlUnit(1.5f, 2.0f, 0.8f),
                                               vlPoint3f(-3.0f, 4.0f, 1.6f)},
                                     RoundTrip{"farAway", vlUnit(1.742f, 1.742f, 1.742f),
                                               vlPoint3f(-87.1f, 1000.3f, -250.0f)}),
                     testing::Bool()),
    [](const testing::TestParamInfo<CcpRoundTrip::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).label +
               (std::get<2>(info.param) ? "_swapped" : "_native");
    });

// ---------------------------------------------------------------- written header

TEST(FwrCcp4Writer, HeaderFields)
{
    TempDir tmp;
    // Each cell length is extent times voxel size: 5*1.5, 4*2 and 3*0.5. The header statistics
    // must equal the library's own min, max, mean and sigma exactly.
    VolumePtr vol = makeVolume(5, 4, 3, vlUnit(1.5f, 2.0f, 0.5f), vlPoint3f(3.0f, 4.5f, 6.0f));
    for (const Format& fmt : {kCCP4, kMRC}) {
        SCOPED_TRACE(fmt.name);
        const std::string path = tmp.path(std::string("h") + fmt.ext);
        ASSERT_TRUE(fmt.write(path.c_str(), vol.get(), false, false));
        const std::vector<unsigned char> b = readBytes(path);
        ASSERT_EQ(b.size(), 1024u + 4u * 60u);
        const int32_t dims[3] = {5, 4, 3};
        const float cell[3] = {7.5f, 8.0f, 1.5f};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(at<int32_t>(b, oDims + 4 * a), dims[a]);
            EXPECT_EQ(at<int32_t>(b, oGrid + 4 * a), dims[a]);
            EXPECT_EQ(at<float>(b, oCell + 4 * a), cell[a]);
            EXPECT_EQ(at<float>(b, oAngles + 4 * a), 90.0f);
            EXPECT_EQ(at<int32_t>(b, oAxes + 4 * a), a + 1);
        }
        EXPECT_EQ(at<int32_t>(b, oMode), 2);
        EXPECT_EQ(at<float>(b, oStats), FOPS::min_mass(vol.get()));
        EXPECT_EQ(at<float>(b, oStats + 4), FOPS::max_mass(vol.get()));
        EXPECT_EQ(at<float>(b, oStats + 8), FOPS::calc_average(vol.get()));
        EXPECT_EQ(at<float>(b, oRms), FOPS::sigma(vol.get()));
        // MRC2014 marks one volume by space group 1 and its version; CCP4 keeps 0.
        const bool mrc = fmt.read == FOPS::readMRC2014;
        EXPECT_EQ(at<int32_t>(b, oSpaceGroup), mrc ? 1 : 0);
        EXPECT_EQ(at<int32_t>(b, oVersion), mrc ? 20140 : 0);
        EXPECT_EQ(at<int32_t>(b, oSymBytes), 0);
        EXPECT_EQ(std::string(b.begin() + oMap, b.begin() + oMap + 4), "MAP ");
        const std::string mark(b.begin() + oMark, b.begin() + oMark + 4);
        const std::string machst(b.begin() + oMachst, b.begin() + oMachst + 4);
        // Only the CCP4 writer puts the ZLM mark at 192. The machine stamp at 212 is compared byte
        // for byte for native order.
        EXPECT_EQ(mark, mrc ? std::string(4, '\0') : std::string("ZLM\0", 4));
        EXPECT_EQ(machst, std::string("DA\0\0", 4));
        // Every label byte stays zero, and the data follow in the volume's own linear order.
        EXPECT_TRUE(std::all_of(b.begin() + oLabels, b.begin() + 1024, [](unsigned char c) { return c == 0; }));
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(at<float>(b, 1024 + 4 * i), vol->getVoxelSpecial(i)) << i;
    }
}

TEST(FwrCcp4Writer, ReversedByteOrder)
{
    TempDir tmp;
    VolumePtr vol = makeVolume(2, 2, 2, vlUnit(1, 1, 1), vlPoint3f());
    for (const Format& fmt : {kCCP4, kMRC}) {
        const std::string path = tmp.path(std::string("s") + fmt.ext);
        ASSERT_TRUE(fmt.write(path.c_str(), vol.get(), true, false));
        const std::vector<unsigned char> b = readBytes(path);
        // With swap set, every numeric word is byte-reversed, so mode 2 reads natively as
        // 0x02000000. The MAP text is unchanged and the machine stamp differs from the native one.
        EXPECT_EQ(at<int32_t>(b, oMode), 0x02000000) << fmt.name;
        EXPECT_EQ(std::string(b.begin() + oMap, b.begin() + oMap + 4), "MAP ");
        const std::string machst(b.begin() + oMachst, b.begin() + oMachst + 4);
        EXPECT_EQ(machst, std::string("\x11\x11\0\0", 4));
        float first = vol->getVoxelSpecial(1);
        // Reversing the expected float in place gives the bytes the file should hold.
        FOPS::changeE(&first);
        EXPECT_EQ(at<float>(b, 1024 + 4), first);
    }
}

// Expected start words and ORIGIN words for one volume position written by one format.
struct Placement {
    const Format* fmt;
    vlPoint3f pos;
    int32_t start[3];
    float words[3]; // offset 196
};

TEST(FwrCcp4Writer, StartIndicesAndOriginWords)
{
    // The MRC writer puts the whole position into ORIGIN. Its start words are position / 1.5 when
    // that is whole, so (3, 4.5, 6) becomes (2, 3, 4), and 0 for 0.7. The CCP4 writer takes the
    // start as the nearest index and keeps the remainder as ORIGIN words. For example, 4.05 / 1.5
    // = 2.7 gives 3 and leaves -0.45, and 1.0 gives 1 and leaves -0.5. The exact halves 2.5 and
    // -2.5 go to 2 and -2, leaving 0.75 and -0.75.
    const Placement cases[] = {
        {&kMRC, vlPoint3f(3.0f, 4.5f, 6.0f), {2, 3, 4}, {3.0f, 4.5f, 6.0f}},
        {&kMRC, vlPoint3f(0.7f, 0.0f, 0.0f), {0, 0, 0}, {0.7f, 0.0f, 0.0f}},
        {&kMRC, vlPoint3f(-3.0f, -1.5f, 0.0f), {-2, -1, 0}, {-3.0f, -1.5f, 0.0f}},
        {&kCCP4, vlPoint3f(0.7f, 0.0f, 0.0f), {0, 0, 0}, {0.7f, 0.0f, 0.0f}},
        {&kCCP4, vlPoint3f(1.0f, 0.0f, 0.0f), {1, 0, 0}, {-0.5f, 0.0f, 0.0f}},
        {&kCCP4, vlPoint3f(3.75f, -3.75f, 4.05f), {2, -2, 3}, {0.75f, -0.75f, -0.45f}},
        {&kCCP4, vlPoint3f(-4.05f, 3.0f, -4.5f), {-3, 2, -3}, {0.45f, 0.0f, 0.0f}},
    };
    TempDir tmp;
    for (const Placement& c : cases) {
        SCOPED_TRACE(std::string(c.fmt->name) + " at " + std::to_string(c.pos.x()) + " " +
                     std::to_string(c.pos.y()) + " " + std::to_string(c.pos.z()));
        VolumePtr vol = makeVolume(2, 2, 2, vlUnit(1.5f, 1.5f, 1.5f), c.pos);
        const std::string path = tmp.path(std::string("p") + c.fmt->ext);
        ASSERT_TRUE(c.fmt->write(path.c_str(), vol.get(), false, false));
        const std::vector<unsigned char> b = readBytes(path);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(at<int32_t>(b, oStart + 4 * a), c.start[a]) << "axis " << a;
            EXPECT_NEAR(at<float>(b, oOrigin + 4 * a), c.words[a], 1e-6f) << "axis " << a;
        }
        testing::internal::CaptureStderr();
        VolumePtr back(c.fmt->read(path.c_str(), false));
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(back);
        // Both readers must rebuild the exact position from these words, to within 1e-6.
        EXPECT_NEAR(back->position.x(), c.pos.x(), 1e-6f);
        EXPECT_NEAR(back->position.y(), c.pos.y(), 1e-6f);
        EXPECT_NEAR(back->position.z(), c.pos.z(), 1e-6f);
    }
}

TEST(FwrCcp4Writer, TraceLines)
{
    TempDir tmp;
    // With trace on, each writer reports on stderr and prints a success line on stdout. CCP4 warns
    // that 0.7 was moved into the shift and reports origin 0 0 0. MRC prints its ORIGIN line twice
    // and no mark line.
    VolumePtr vol = makeVolume(3, 2, 2, vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(0.7f, 0.0f, 0.0f));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(FOPS::writeCCP4(tmp.path("t.ccp4").c_str(), vol.get(), false, true));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: volume moved -0.700000 units on X-axis \n"), std::string::npos) << err;
    EXPECT_NE(err.find("writeCCP4> Volume dimensions: 3 2 2\n"), std::string::npos);
    EXPECT_NE(err.find("writeCCP4> Volume origin: 0 0 0\n"), std::string::npos);
    EXPECT_NE(err.find("writeCCP4> Volume stadistical data:"), std::string::npos);
    EXPECT_NE(err.find("writeCCP4> ZLM mark\n"), std::string::npos);
    EXPECT_NE(err.find("writeCCP4> Volume data\n"), std::string::npos);
    EXPECT_EQ(out, "writeCCP4> CCP4 file created Successfully \n");

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(FOPS::writeMRC2014(tmp.path("t.mrc").c_str(), vol.get(), false, true));
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("writeCCP4> Start indices: 0 0 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("writeCCP4> Volume statistical data:"), std::string::npos);
    EXPECT_EQ(err.find("ZLM mark"), std::string::npos);
    EXPECT_EQ(out, "writeCCP4> Volume ORIGIN 0.700000 0.000000 0.000000\n"
                   "writeCCP4> Volume ORIGIN 0.700000 0.000000 0.000000\n"
                   "writeCCP4> CCP4 file created Successfully \n");

    // Reading the CCP4 file back with trace reports the extent, mode 2 and the 0.7 shift taken
    // from the ORIGIN words.
    ReadResult r = readCaptured([&] { return FOPS::readCCP4(tmp.path("t.ccp4").c_str(), true); });
    ASSERT_TRUE(r.vol);
    EXPECT_NE(r.err.find("readCCP4> read extent: 3 2 2\nreadCCP4> read mode: 2\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("readCCP4> read shift origin: 0.700000 0.000000 0.000000\n"), std::string::npos);
}

// ---------------------------------------------------------------- reading

TEST(FwrCcp4Reader, ByteSwappedTwinAndAxisOrderReadToTheSameVolume)
{
    // One volume is written four ways: native, byte-swapped, columns along z, and a swapped yzx
    // order. Each must read back to the same volume in both readers. The start words are permuted
    // with the axes, so {1, 2, -3} in x, y, z becomes {-3, 1, 2} for zxy.
    TempDir tmp;
    VolumePtr vol = makeVolume(4, 3, 2, vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(1.5f, 3.0f, -4.5f));
    const int startXYZ[3] = {1, 2, -3};
    const Axes zxy = {{3, 1, 2}}; // columns along Z, rows along X, sections along Y
    const int startZXY[3] = {-3, 1, 2};
    const Axes yzx = {{2, 3, 1}};
    const int startYZX[3] = {2, -3, 1};
    const std::vector<std::pair<std::string, MapFile>> files = {
        {"native", mapOf(*vol, kXYZ, startXYZ, 1.5f)},
        {"swapped", mapOf(*vol, kXYZ, startXYZ, 1.5f, true)},
        {"zxy", mapOf(*vol, zxy, startZXY, 1.5f)},
        {"yzx swapped", mapOf(*vol, yzx, startYZX, 1.5f, true)},
    };
    for (const auto& file : files) {
        for (const Format& fmt : {kCCP4, kMRC}) {
            SCOPED_TRACE(file.first + " " + fmt.name);
            const std::string path = tmp.path(std::string("twin") + fmt.ext);
            writeBytes(path, file.second.bytes);
            ReadResult r = readCaptured([&] { return fmt.read(path.c_str(), false); });
            ASSERT_TRUE(r.vol) << r.err;
            expectSameVolume(*r.vol, *vol);
            const bool swapped = file.first.find("swapped") != std::string::npos;
            // Only the MRC reader reports the swap in its messages; the CCP4 reader reads the same
            // file silently.
            EXPECT_EQ(r.err.find("swap done") != std::string::npos, swapped && fmt.read == FOPS::readMRC2014);
        }
    }
    // Dimensions come from (NR, NS, NC) for the order 3, 1, 2.
    EXPECT_EQ(at<int32_t>(files[2].second.bytes, oDims), 2);
    EXPECT_EQ(at<int32_t>(files[2].second.bytes, oDims + 4), 4);
}

// Space groups 401 to 630 mark a stack of volumes, the section axis's
// sampling interval counting the sections of one: a stack is refused, not
// read as one tall map; a single volume with such a space group is read.
TEST(FwrCcp4Reader, VolumeStacksAreRefused)
{
    TempDir tmp;
    VolumePtr vol = makeVolume(4, 3, 4, vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(3.0f, 4.5f, -1.5f));
    const int start[3] = {2, 3, -1};
    const int startZXY[3] = {-1, 2, 3};
    const Axes zxy = {{3, 1, 2}}; // sections along Y
    struct Case {
        const char* name;
        MapFile file;
        int32_t spaceGroup;
        size_t sectionGrid; // offset of the section axis's sampling interval
        int32_t perVolume;  // sections of one volume
        const char* message; // null: read
    };
    // With space group 401 on a 4-section map, section sampling 4 means one volume and is read,
    // while 2 means two volumes and is refused. For zxy the sections run along y (3 of them), so
    // the y sampling word at oGrid + 4 is the one that counts.
    const Case cases[] = {
        {"one volume", mapOf(*vol, kXYZ, start, 1.5f), 401, oGrid + 8, 4, nullptr},
        {"two volumes", mapOf(*vol, kXYZ, start, 1.5f), 401, oGrid + 8, 2,
         "is a stack of volumes (space group 401: 4 sections, 2 to a volume); only a single volume is read"},
        {"three volumes, sections along y", mapOf(*vol, zxy, startZXY, 1.5f), 630, oGrid + 4, 1,
         "is a stack of volumes (space group 630: 3 sections, 1 to a volume)"},
        // Other space groups leave the sampling intervals to the voxel size.
        {"crystal space group", mapOf(*vol, kXYZ, start, 1.5f), 1, oGrid + 8, 4, nullptr},
    };
    for (const Case& c : cases) {
        MapFile file = c.file;
        // The space group and the chosen sampling word overwrite what mapOf wrote.
        file.i32(oSpaceGroup, c.spaceGroup).i32(c.sectionGrid, c.perVolume);
        for (const Format& fmt : {kCCP4, kMRC}) {
            SCOPED_TRACE(std::string(c.name) + " " + fmt.name);
            const std::string path = tmp.path(std::string("stack") + fmt.ext);
            writeBytes(path, file.bytes);
            ReadResult r = readCaptured([&] { return fmt.read(path.c_str(), false); });
            if (c.message == nullptr) {
                ASSERT_TRUE(r.vol) << r.err;
                expectSameVolume(*r.vol, *vol);
            } else {
                EXPECT_FALSE(r.vol);
                // The message starts with readCCP4 or readMRC, depending on the reader, followed
                // by the file's path.
                EXPECT_NE(r.err.find(std::string(fmt.name == std::string("CCP4") ? "readCCP4" : "readMRC") +
                                     "> ERROR: " + path + " " + c.message),
                          std::string::npos)
                    << r.err;
            }
        }
    }
}

// The axes are taken as orthogonal: cell angles within 0.01 of 90, or all 0
// where the writer left them unset, read as the 90 degree twin with the same
// messages; any other cell is refused after the trace, before the data.
TEST(FwrCcp4Reader, CellAngles)
{
    TempDir tmp;
    VolumePtr vol = makeVolume(4, 3, 2, vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(3.0f, 4.5f, -1.5f));
    const int start[3] = {2, 3, -1};
    // The limits here: 90.01 and 89.99 are still accepted, but 90.02 is not. All three angles 0
    // count as unset, but a partial zero does not. NaN is refused and printed as nan, and the
    // angles are printed without trailing zeros.
    const struct {
        float angles[3];
        const char* refused; // the angles as the message gives them; null: read
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, nullptr},
        {{90.005f, 89.995f, 90.0f}, nullptr},
        {{90.01f, 89.99f, 90.0f}, nullptr},
        {{90.0f, 90.0f, 120.0f}, "90 90 120"},
        {{80.0f, 95.0f, 100.0f}, "80 95 100"},
        {{90.0f, 90.02f, 90.0f}, "90 90.02 90"},
        {{0.0f, 0.0f, 90.0f}, "0 0 90"},
        {{90.0f, kNaN, 90.0f}, "90 nan 90"},
    };
    for (bool swap : {false, true}) {
        for (const Format& fmt : {kCCP4, kMRC}) {
            const std::string path = tmp.path(std::string("cell") + fmt.ext);
            writeBytes(path, mapOf(*vol, kXYZ, start, 1.5f, swap).bytes);
            // The unchanged file is the twin: every accepted angle variant must produce exactly
            // its messages.
            const ReadResult twin = readCaptured([&] { return fmt.read(path.c_str(), false); });
            ASSERT_TRUE(twin.vol) << twin.err;
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(fmt.name) + (swap ? " swapped " : " native ") + std::to_string(c.angles[0]) +
                             " " + std::to_string(c.angles[1]) + " " + std::to_string(c.angles[2]));
                MapFile m = mapOf(*vol, kXYZ, start, 1.5f, swap);
                for (int a = 0; a < 3; ++a)
                    m.f32(oAngles + 4 * a, c.angles[a]);
                writeBytes(path, m.bytes);
                if (c.refused == nullptr) {
                    ReadResult r = readCaptured([&] { return fmt.read(path.c_str(), false); });
                    ASSERT_TRUE(r.vol) << r.err;
                    expectSameVolume(*r.vol, *vol);
                    EXPECT_EQ(r.err, twin.err);
                    continue;
                }
                const std::string message = std::string(fmt.read == FOPS::readCCP4 ? "readCCP4" : "readMRC") +
                                            "> ERROR: " + path + " has cell angles " + c.refused +
                                            ", not 90 90 90: its axes are not orthogonal; resample the map onto "
                                            "an orthogonal grid first\n";
                ReadResult r = readCaptured([&] { return fmt.read(path.c_str(), false); });
                EXPECT_FALSE(r.vol);
                EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
                // With trace on, the angle trace line must appear earlier in the output than the
                // refusal.
                r = readCaptured([&] { return fmt.read(path.c_str(), true); });
                EXPECT_FALSE(r.vol);
                const size_t traced = r.err.find("read cellAngels: ");
                EXPECT_NE(traced, std::string::npos) << r.err;
                EXPECT_LT(traced, r.err.find(message)) << r.err;
            }
        }
    }
}

TEST(FwrCcp4Reader, OriginRules)
{
    TempDir tmp;
    const std::string path = tmp.path("o.map");
    VolumePtr vol = makeVolume(3, 2, 2, vlUnit(1, 1, 1), vlPoint3f());
    const char* ccp4Note =
        "readCCP4>  Using crystallographic (CCP4) style origin defined by unit cell start indices.\n";
    // An unmarked CCP4 file is placed by its start indices times the voxel size, (1, -2, 3) * 1.5
    // = (1.5, -3, 4.5). It ignores ORIGIN unless all three start indices are 0. A marked file adds
    // ORIGIN as a shift, so 1.5 + 0.5 = 2.0. The MRC reader takes ORIGIN when it is nonzero.
    // Otherwise it falls back to the start indices with a warning, and 0.00009 counts as zero
    // there.
    struct Case {
        const char* label;
        bool marked;
        int start[3];
        float words[3];
        Reader read;
        vlPoint3f want;
        const char* note;
    } cases[] = {
        {"unmarked ccp4 follows its start indices", false, {1, -2, 3}, {0.5f, 0.25f, -1.0f}, FOPS::readCCP4,
         vlPoint3f(1.5f, -3.0f, 4.5f), nullptr},
        {"unmarked ccp4 is not checked as a shift", false, {1, -2, 3}, {20.0f, 0.5f, 31.0f}, FOPS::readCCP4,
         vlPoint3f(1.5f, -3.0f, 4.5f), nullptr},
        {"unmarked ccp4 with zero start indices takes ORIGIN", false, {0, 0, 0}, {20.0f, -0.25f, 31.5f},
         FOPS::readCCP4, vlPoint3f(20.0f, -0.25f, 31.5f), nullptr},
        {"one start index is enough to ignore ORIGIN", false, {0, 0, 2}, {20.0f, -0.25f, 31.5f}, FOPS::readCCP4,
         vlPoint3f(0.0f, 0.0f, 3.0f), nullptr},
        {"unmarked ccp4 at zero", false, {0, 0, 0}, {0.0f, 0.0f, 0.0f}, FOPS::readCCP4, vlPoint3f(0, 0, 0), ccp4Note},
        {"marked ccp4 adds the shift", true, {1, -2, 3}, {0.5f, 0.25f, -1.0f}, FOPS::readCCP4,
         vlPoint3f(2.0f, -2.75f, 3.5f), nullptr},
        {"marked ccp4 with zero start indices adds the shift", true, {0, 0, 0}, {0.5f, 0.25f, -1.0f},
         FOPS::readCCP4, vlPoint3f(0.5f, 0.25f, -1.0f), nullptr},
        {"ccp4 without shift", true, {1, -2, 3}, {0.0f, 0.0f, 0.0f}, FOPS::readCCP4, vlPoint3f(1.5f, -3.0f, 4.5f),
         ccp4Note},
        {"mrc origin wins", false, {1, -2, 3}, {0.5f, 0.25f, -1.0f}, FOPS::readMRC2014,
         vlPoint3f(0.5f, 0.25f, -1.0f), nullptr},
        {"mrc without origin", false, {1, -2, 3}, {0.0f, 0.0f, 0.00009f}, FOPS::readMRC2014,
         vlPoint3f(1.5f, -3.0f, 4.5f),
         "readMRC>\nreadMRC>    --> Warning CCP4 style origin defined by unit cell start indices\nreadMRC>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MapFile m = mapOf(*vol, kXYZ, c.start, 1.5f);
        // Any mark other than ZLM leaves the file unmarked; abc is just three other bytes.
        m.text(oMark, c.marked ? "ZLM" : "abc");
        for (int a = 0; a < 3; ++a)
            m.f32(oOrigin + 4 * a, c.words[a]);
        writeBytes(path, m.bytes);
        ReadResult r = readCaptured([&] { return c.read(path.c_str(), false); });
        ASSERT_TRUE(r.vol) << r.err;
        EXPECT_EQ(r.vol->position, c.want);
        // Cases without a note must read with no message at all.
        if (c.note)
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
}

// Only a marked file holds a shift, which the writer keeps within a voxel.
TEST(FwrCcp4Reader, ShiftBeyondOneVoxelIsRejected)
{
    TempDir tmp;
    const std::string path = tmp.path("shift.ccp4");
    // The x shift of 2.0 exceeds smallMap's 1.5 voxel, so the read fails, and the message lists
    // all three shift values.
    writeBytes(path, smallMap().text(oMark, "ZLM").f32(oOrigin, 2.0f).f32(oOrigin + 4, 0.5f).f32(oOrigin + 8, 0.25f)
                         .bytes);
    ReadResult r = readCaptured([&] { return FOPS::readCCP4(path.c_str(), false); });
    EXPECT_FALSE(r.vol);
    EXPECT_EQ(r.err, "Incorrect origin shift: 2.000000 0.500000 0.250000\n");
}

TEST(FwrCcp4Reader, SymmetryRecords)
{
    TempDir tmp;
    const std::string path = tmp.path("sym.ccp4");
    VolumePtr vol = makeVolume(3, 2, 2, vlUnit(1, 1, 1), vlPoint3f());
    const int start[3] = {0, 0, 0};
    MapFile plain = mapOf(*vol, kXYZ, start, 1.0f);

    // NSYMBT without the records: the data start right after the header.
    MapFile bogus = plain;
    // The header announces 160 bytes of records that are absent. The reader must warn on stdout
    // and still read the data correctly.
    bogus.i32(oSymBytes, 160);
    writeBytes(path, bogus.bytes);
    testing::internal::CaptureStdout();
    ReadResult r = readCaptured([&] { return FOPS::readCCP4(path.c_str(), false); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: file contains bogus symmetry record.\n");
    ASSERT_TRUE(r.vol);
    expectSameVolume(*r.vol, *vol);

    // Two records before the data.
    std::vector<unsigned char> bytes = plain.bytes;
    // Each record is an 80-character line padded with spaces: 9 + 71 and 15 + 65.
    std::string records = std::string("X,  Y,  Z") + std::string(71, ' ') + "-X,  Y+1/2,  -Z" + std::string(65, ' ');
    bytes.insert(bytes.begin() + 1024, records.begin(), records.end());
    // Only the first byte is set: 160 fits in it, and the rest of the word is already 0, which
    // reads as 160 when the host stores the low byte first.
    bytes[oSymBytes] = 160;
    writeBytes(path, bytes);
    testing::internal::CaptureStdout();
    // Read through the MRC reader, the records are echoed on stdout one per line, under the
    // readCCP4 prefix.
    r = readCaptured([&] { return FOPS::readMRC2014(path.c_str(), false); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "readCCP4> Symmetry records found:\n"
                                                      "readCCP4> X,  Y,  Z" + std::string(71, ' ') + "\n"
                                                      "readCCP4> -X,  Y+1/2,  -Z" + std::string(65, ' ') + "\n");
    ASSERT_TRUE(r.vol);
    expectSameVolume(*r.vol, *vol);
}

// ---------------------------------------------------------------- malformed files

struct Malformed {
    // spoil edits the bytes of smallMap; ccp4 and mrc are fragments that each reader's message
    // must contain.
    const char* label;
    void (*spoil)(std::vector<unsigned char>&);
    const char* ccp4;
    const char* mrc;
};

// put32 and putF write in native byte order, matching smallMap's unswapped bytes.
void put32(std::vector<unsigned char>& b, size_t offset, int32_t v)
{
    std::memcpy(&b[offset], &v, 4);
}

void putF(std::vector<unsigned char>& b, size_t offset, float v)
{
    std::memcpy(&b[offset], &v, 4);
}

std::ostream& operator<<(std::ostream& os, const Malformed& m)
{
    return os << m.label;
}

class CcpMalformed : public testing::TestWithParam<Malformed> {};

// Each spoiled file is read by both readers, with and without trace, and every read must fail.
TEST_P(CcpMalformed, RefusedWithAMessage)
{
    TempDir tmp;
    const std::string path = tmp.path("bad.map");
    std::vector<unsigned char> bytes = smallMap().bytes;
    GetParam().spoil(bytes);
    writeBytes(path, bytes);
    for (bool trace : {false, true}) {
        ReadResult r = readCaptured([&] { return FOPS::readCCP4(path.c_str(), trace); });
        EXPECT_FALSE(r.vol);
        EXPECT_NE(r.err.find(GetParam().ccp4), std::string::npos) << r.err;
        r = readCaptured([&] { return FOPS::readMRC2014(path.c_str(), trace); });
        EXPECT_FALSE(r.vol);
        EXPECT_NE(r.err.find(GetParam().mrc), std::string::npos) << r.err;
    }
}

// The truncated headers are cut at 0, 50, 90, 150, 210 and 600 bytes, and each cut fails with its
// own message. This fixes the order in which the reader consumes the header. For mode 4 the MRC
// reader prints the mode both as read and byte-reversed (67108864 = 4 * 2^24) before refusing.
const Malformed kMalformed[] = {
    {"empty", [](std::vector<unsigned char>& b) { b.clear(); }, "Improperly formatted line.\n",
     "Improperly formatted line.\n"},
    {"header50", [](std::vector<unsigned char>& b) { b.resize(50); }, "Improperly formatted line.\n",
     "Improperly formatted line.\n"},
    {"header90", [](std::vector<unsigned char>& b) { b.resize(90); }, "Problem reading the file.\n",
     "Problem reading the file.\n"},
    {"header150", [](std::vector<unsigned char>& b) { b.resize(150); }, "Problem reading offset.\n",
     "Problem reading offset.\n"},
    {"header210", [](std::vector<unsigned char>& b) { b.resize(210); }, "File not in CCP4 format.\n",
     "File not in MRC format.\n"},
    {"header600", [](std::vector<unsigned char>& b) { b.resize(600); }, "File size does not match header.\n",
     "File size does not match header.\n"},
    {"noMapWord", [](std::vector<unsigned char>& b) { b[oMap] = 'X'; }, "File not in CCP4 format.\n",
     "File not in MRC format.\n"},
    {"negativeDim", [](std::vector<unsigned char>& b) { put32(b, oDims, -3); }, "out of range", "out of range"},
    {"zeroDim", [](std::vector<unsigned char>& b) { put32(b, oDims + 4, 0); }, "out of range", "out of range"},
    {"dimAbove16Bits", [](std::vector<unsigned char>& b) { put32(b, oDims + 8, 65536); }, "out of range",
     "out of range"},
    {"hugeDims",
     [](std::vector<unsigned char>& b) {
         // Three dimensions of 65535 are each in range, so the refusal has to come from the size
         // check.
         for (int a = 0; a < 3; ++a)
             put32(b, oDims + 4 * a, 65535);
     },
     "File size does not match header.\n", "File size does not match header.\n"},
    {"wrappingProduct",
     [](std::vector<unsigned char>& b) {
         // In 32 bits the 1024 * 1024 * 1025 floats promised wrap to the 4 MiB the file holds.
         put32(b, oDims, 1024);
         put32(b, oDims + 4, 1024);
         put32(b, oDims + 8, 1025);
         // The file holds 1024 header bytes plus 2^22 bytes. 1024*1024*1025*4 = 4299161600, which
         // is 2^22 more than 2^32. Only a product wider than 32 bits sees the mismatch.
         b.resize(1024 + (size_t(1) << 22));
     },
     "File size does not match header.\n", "File size does not match header.\n"},
    {"zeroCell", [](std::vector<unsigned char>& b) { putF(b, oCell, 0.0f); }, "voxel size", "voxel size"},
    {"negativeCell", [](std::vector<unsigned char>& b) { putF(b, oCell + 4, -3.0f); }, "voxel size", "voxel size"},
    {"nanCell", [](std::vector<unsigned char>& b) { putF(b, oCell + 8, kNaN); }, "voxel size", "voxel size"},
    {"infiniteCell", [](std::vector<unsigned char>& b) { putF(b, oCell, INFINITY); }, "voxel size", "voxel size"},
    {"zeroSampling", [](std::vector<unsigned char>& b) { put32(b, oGrid, 0); }, "voxel size", "voxel size"},
    {"negativeSymBytes", [](std::vector<unsigned char>& b) { put32(b, oSymBytes, -80); },
     "negative symmetry record length", "negative symmetry record length"},
    {"hugeSymBytes",
     [](std::vector<unsigned char>& b) {
         // INT_MAX symmetry bytes with only 80 present must be refused by the size check.
         put32(b, oSymBytes, 2147483647);
         b.insert(b.begin() + 1024, 80, ' ');
     },
     "File size does not match header.\n", "File size does not match header.\n"},
    {"mode0", [](std::vector<unsigned char>& b) { put32(b, oMode, 0); },
     "Non-real data types are currently not supported.\n", "Non-real data types are currently not supported.\n"},
    {"complexMode", [](std::vector<unsigned char>& b) { put32(b, oMode, 4); },
     "Non-real data types are currently not supported.\n", "mode=4\nmode=67108864\nNon-real data types"},
    {"oneVoxelShort", [](std::vector<unsigned char>& b) { b.erase(b.end() - 4, b.end()); },
     "File size does not match header.\n", "File size does not match header.\n"},
    {"extraBytes", [](std::vector<unsigned char>& b) { b.resize(b.size() + 3); },
     "File size does not match header.\n", "File size does not match header.\n"},
    {"repeatedAxis", [](std::vector<unsigned char>& b) { put32(b, oAxes + 4, 1); }, "readCCP4>   Error Axis Assignment",
     "readMRC>   Error Axis Assignment"},
    {"axisZero", [](std::vector<unsigned char>& b) { put32(b, oAxes, 0); }, "Error Axis Assignment",
     "Error Axis Assignment"},
    {"axisFour", [](std::vector<unsigned char>& b) { put32(b, oAxes + 8, 4); }, "Error Axis Assignment",
     "Error Axis Assignment"},
    {"nanOrigin",
     [](std::vector<unsigned char>& b) {
         // A NaN shift is read only in a marked file, so the mark is written as well.
         std::memcpy(&b[oMark], "ZLM", 3);
         putF(b, oOrigin, kNaN);
     },
     "not finite", "not finite"},
    {"originOverflows",
     [](std::vector<unsigned char>& b) {
         // Start 2147483647 times a voxel of 3e38 (cell 3e38 over 1 sample) overflows float to
         // infinity, so the computed origin is not finite.
         put32(b, oStart, 2147483647);
         putF(b, oCell, 3e38f);
         put32(b, oGrid, 1);
     },
     "not finite", "not finite"},
};

// Instances are named by their labels, so a failure names the spoiled case.
INSTANTIATE_TEST_SUITE_P(Files, CcpMalformed, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- real maps

TEST(FwrRealMaps, ExperimentalActinMap)
{
    const std::string path = std::string(ZLM_SHARED_DATA) + "/em/actin-emd5168/emd_5168.map";
    // These tests are skipped when the shared data file is absent.
    if (!fs::exists(path))
        GTEST_SKIP() << "shared EM data not present: " << path;
    const std::vector<unsigned char> header = readBytes(path);
    ReadResult r = readCaptured([&] { return FOPS::readFile(path.c_str(), 1.0f); });
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_EQ(r.vol->dim(), vlDim(100, 100, 100));
    // The voxel size is the cell length over the extent, 174.2 / 100.
    const float unit = 174.2f / 100.0f;
    EXPECT_EQ(r.vol->units(), vlUnit(unit, unit, unit));
    // No ORIGIN words: the start indices (-50) place the map.
    EXPECT_EQ(at<int32_t>(header, oStart), -50);
    // -50 * 1.742 = -87.1 on each axis.
    EXPECT_EQ(r.vol->position, vlPoint3f(-50.0f * unit, -50.0f * unit, -50.0f * unit));
    EXPECT_NE(r.err.find("Warning CCP4 style origin"), std::string::npos);
    // The header's statistics describe the voxels that were read.
    EXPECT_NEAR(FOPS::min_mass(r.vol.get()), at<float>(header, oStats), 1e-4f);
    EXPECT_NEAR(FOPS::max_mass(r.vol.get()), at<float>(header, oStats + 4), 1e-4f);
    EXPECT_NEAR(FOPS::calc_average(r.vol.get()), at<float>(header, oStats + 8), 1e-3f);
}

TEST(FwrRealMaps, SimulatedMapWithOriginWords)
{
    const std::string path = std::string(ZLM_SHARED_DATA) + "/em/adk-sim10/1akeA_10A.mrc";
    if (!fs::exists(path))
        GTEST_SKIP() << "shared EM data not present: " << path;
    const std::vector<unsigned char> bytes = readBytes(path);
    ReadResult r = readCaptured([&] { return FOPS::readFile(path.c_str(), 1.0f); });
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_EQ(r.vol->dim(), vlDim(22, 22, 22));
    // The origin comes straight from the ORIGIN words. Voxel (x, y, z) sits at 1024 + 4 * (x + 22y
    // + 484z), so x runs fastest in the file.
    EXPECT_EQ(r.vol->units().x(), at<float>(bytes, oCell) / 22.0f);
    EXPECT_EQ(r.vol->position,
              vlPoint3f(at<float>(bytes, oOrigin), at<float>(bytes, oOrigin + 4), at<float>(bytes, oOrigin + 8)));
    EXPECT_EQ(voxel(*r.vol, 21, 0, 0), at<float>(bytes, 1024 + 21 * 4));
    EXPECT_EQ(voxel(*r.vol, 5, 7, 11), at<float>(bytes, 1024 + 4 * (5 + 22 * 7 + 22 * 22 * 11)));
}
