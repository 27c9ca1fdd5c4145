// BRIX, Situs, ACNT, grid and MAT-file maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fmat.h"
#include "test_fwr_support.h"

using namespace fwr_test;

namespace {

// Raw file contents as unsigned bytes, so the byte values written into test files (0 to 255) are
// never sign-extended when compared or converted.
typedef std::vector<unsigned char> Bytes;

// Appends the four bytes of v in the host's byte order; the MAT-file builders below use it for
// every tag and header word they emit.
void append32(Bytes& b, int32_t v)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
    b.insert(b.end(), p, p + 4);
}

// Runs a reader on a file holding bytes; the result and its messages.
ReadResult readFrom(const TempDir& tmp, const std::string& name, const Bytes& bytes,
                    vlVolume* (*read)(const char*))
{
    // Writes the bytes to a file of the given name in tmp and runs the reader on it; the returned
    // ReadResult carries the volume (null when refused) and the text the reader printed, which the
    // tests search for messages.
    const std::string path = tmp.path(name);
    writeBytes(path, bytes);
    return readCaptured([&] { return read(path.c_str()); });
}

// The characters of the text alone, with no terminating NUL, so a text map ends exactly where the
// string does.
Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// One malformed file for expectRefused: a label for the failure trace, the file's bytes and a
// piece of text the refusal must contain.
struct BadFile {
    const char* label;
    Bytes bytes;
    std::string message;
};

// Each file must be refused with a message containing its text.
void expectRefused(const TempDir& tmp, const char* name, const std::vector<BadFile>& files,
                   vlVolume* (*read)(const char*))
{
    // Every case is written to the same file name, overwriting the one before, so each read sees
    // only its own bytes.
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.label);
        ReadResult r = readFrom(tmp, name, f.bytes, read);
        EXPECT_FALSE(r.vol);
        EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    }
}

// ---------------------------------------------------------------- BRIX

vlVolume* readBrixQuiet(const char* name)
{
    // Adapts readBrix to the one-argument reader type readFrom and expectRefused take; false keeps
    // the trace lines off, while true makes it print lines such as "readBrix> Extent: 1 1 1".
    return FOPS::readBrix(name, false);
}

// A BRIX file: the header text padded to 512 bytes, then zeroed bricks.
Bytes brixFile(const std::string& header, int bricks)
{
    // One 512-byte header block plus one 512-byte block per brick; the bricks stay zero and the
    // header area is filled with blanks, then the text is copied over its start, cut to 512 bytes
    // if longer.
    Bytes b(512 * (1 + bricks), 0);
    std::fill(b.begin(), b.begin() + 512, ' ');
    std::copy(header.begin(), header.begin() + std::min<size_t>(header.size(), 512), b.begin());
    return b;
}

// Builds the keyword header with the ":-)" mark the reader checks first; rest defaults to Prod 1,
// Plus 0, Sigma 1, so bytes read back as their own values.
std::string brixHeader(const std::string& origin, const std::string& extent, const std::string& grid,
                       const std::string& cell, const std::string& rest = "prod 1 plus 0 sigma 1")
{
    return ":-) origin " + origin + " extent " + extent + " grid " + grid + " cell " + cell + " " + rest;
}

// A BRIX file as other programs write it: whole origin and Plus, bytes
// round(density * Prod + Plus) in bricks of 8x8x8, x brick fastest.
struct ForeignBrix {
    // Origin is in grid units, extent in voxels, grid the intervals per cell edge and cell the
    // cell edges; prod and plus set the byte of each density, and the angles default to right
    // angles.
    int origin[3], extent[3], grid[3];
    float cell[3];
    float prod;
    int plus;
    float angles[3] = {90.0f, 90.0f, 90.0f};
};

// For extent 10 x 9 x 3 the bricks are 2 x 2 x 1; voxel (9, 8, 2) lies in brick 1 + 2 * (1 + 2 *
// 0) = 3 at place 1 + 8 * (0 + 8 * 2) = 129, byte 512 * 4 + 129 of the file.
Bytes foreignBrix(const ForeignBrix& m, const Formula& density)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  ":-) origin %5d %5d %5d extent %5d %5d %5d grid %5d %5d %5d cell %10.3f %10.3f %10.3f %10.3f %10.3f "
                  "%10.3f prod %12.5f plus %8d sigma %12.5f",
                  m.origin[0], m.origin[1], m.origin[2], m.extent[0], m.extent[1], m.extent[2], m.grid[0], m.grid[1],
                  m.grid[2], m.cell[0], m.cell[1], m.cell[2], m.angles[0], m.angles[1], m.angles[2], m.prod, m.plus,
                  1.0);
    int bricks[3];
    for (int a = 0; a < 3; ++a)
        bricks[a] = (m.extent[a] + 7) / 8;
    Bytes b(512 * (1 + bricks[0] * bricks[1] * bricks[2]), 0);
    std::fill(b.begin(), b.begin() + 512, ' ');
    std::copy(text, text + std::strlen(text), b.begin());
    for (int z = 0; z < m.extent[2]; ++z)
        for (int y = 0; y < m.extent[1]; ++y)
            for (int x = 0; x < m.extent[0]; ++x) {
                const int brick = x / 8 + bricks[0] * (y / 8 + bricks[1] * (z / 8));
                const int inside = x % 8 + 8 * (y % 8 + 8 * (z % 8));
                // The density must map into 0..255, since only the low byte is stored; every
                // density used with this builder does.
                const long byte = std::lround(density(x, y, z) * m.prod + float(m.plus));
                b[512 * (1 + brick) + inside] = static_cast<unsigned char>(byte);
            }
    return b;
}

} // namespace

// Plus is the byte of density 0: negative densities lie below it.
TEST(FwrBrix, ForeignMapReadsBack)
{
    // Voxel size is cell over grid (25 / 20 = 1.25, 36 / 18 = 2, 12 / 6 = 2) and position is
    // origin times voxel size (-3 * 1.25 = -3.75, 4 * 2 = 8, 2 * 2 = 4).
    TempDir tmp;
    const ForeignBrix m = {{-3, 4, 2}, {10, 9, 3}, {20, 18, 6}, {25.0f, 36.0f, 12.0f}, 20.0f, 40};
    const Formula density = [](int x, int y, int z) { return 0.25f * float(x + 3 * y + 7 * z) - 1.9f; };
    ReadResult r = readFrom(tmp, "o.brix", foreignBrix(m, density), readBrixQuiet);
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_EQ(r.vol->units(), vlUnit(1.25f, 2.0f, 2.0f));
    EXPECT_EQ(r.vol->position, vlPoint3f(-3.75f, 8.0f, 4.0f));
    expectSameVolume(*r.vol, *makeVolume(10, 9, 3, vlUnit(1.25f, 2.0f, 2.0f), vlPoint3f(-3.75f, 8.0f, 4.0f), density),
                     1.0f / m.prod);
    // Density -1.9 is stored as round(-1.9 * 20 + 40) = 2 and read as (2 - 40) / 20, so the lowest
    // voxel comes back exactly; voxel (9, 8, 2) is 11.75 - 1.9 = 9.85, byte 237.
    EXPECT_EQ(voxel(*r.vol, 0, 0, 0), -1.9f);
    EXPECT_EQ(voxel(*r.vol, 9, 8, 2), 0.25f * 47.0f - 1.9f);
}

// The writer's Plus is the byte of density 0, as other programs read it; a map
// of any minimum comes back within one byte step.
TEST(FwrBrix, PlusIsTheByteOfZero)
{
    // Prod is 255 over the value range and Plus is -lo * Prod: -4 to 21.5 gives 255 / 25.5 = 10
    // and Plus 40; -0.75 to 0.5 gives 255 / 1.25 = 204 and Plus 0.75 * 204 = 153; a map ending at
    // 0 gets Plus 255.
    const struct {
        float lo, hi;
        const char* plus;
    } cases[] = {
        {-4.0f, 21.5f, "Prod     10.00000 Plus     40.00000 Sigma"},
        {2.0f, 27.5f, "Prod     10.00000 Plus    -20.00000 Sigma"},
        {-25.5f, 0.0f, "Prod     10.00000 Plus    255.00000 Sigma"},
        {-0.75f, 0.5f, "Prod    204.00000 Plus    153.00000 Sigma"},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lo);
        const std::string path = tmp.path("p.brix");
        VolumePtr vol = makeVolume(9, 3, 2, vlUnit(1, 1, 1), vlPoint3f(), [&](int x, int y, int z) {
            return c.lo + (c.hi - c.lo) * float((x + 4 * y + 5 * z) % 10) / 9.0f; // both ends reached
        });
        ASSERT_TRUE(FOPS::writeBRIX(path.c_str(), vol.get(), false));
        const Bytes b = readBytes(path);
        const std::string header(b.begin(), b.begin() + 512);
        EXPECT_NE(header.find(c.plus), std::string::npos) << header;
        ReadResult r = readCaptured([&] { return FOPS::readBrix(path.c_str(), false); });
        ASSERT_TRUE(r.vol) << r.err;
        // Values come back within one byte step, the range over 255, which is 1 / Prod; 25.5 / 255
        // = 0.1 for the first three cases.
        expectSameVolume(*r.vol, *vol, (c.hi - c.lo) / 255.0f); // one byte step, 1 / Prod
    }
}

// The values span 0 to 25.5, so Prod is 10 and Plus 0, and each voxel's byte is ten times its
// value: 1 gives 10, 12 gives 120, 25.5 gives 255.
TEST(FwrBrix, ScaleAndBytes)
{
    TempDir tmp;
    const std::string path = tmp.path("s.brix");
    VolumePtr vol = makeVolume(2, 2, 2, vlUnit(1, 1, 1), vlPoint3f(), [](int x, int y, int z) {
        return x + y + z == 0 ? 0.0f : (x == 1 && y == 0 && z == 0 ? 1.0f : (x + y + z == 3 ? 25.5f : 12.0f));
    });
    ASSERT_TRUE(FOPS::writeBRIX(path.c_str(), vol.get(), false));
    const Bytes b = readBytes(path);
    ASSERT_EQ(b.size(), 1024u);
    const std::string header(b.begin(), b.begin() + 512);
    EXPECT_NE(header.find("Prod     10.00000 Plus      0.00000 Sigma"), std::string::npos) << header;
    // The writer sets Grid to the extent and Cell to extent times voxel size, so 2 voxels of 1
    // give a cell edge of 2.000.
    EXPECT_NE(header.find("Extent    2    2    2 Grid    2    2    2 Cell      2.000     2.000     2.000    90.000"),
              std::string::npos);
    // The header text ends with a NUL byte; everything after it up to byte 512 must be blanks.
    const size_t end = header.find('\0');
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::all_of(b.begin() + end + 1, b.begin() + 512, [](unsigned char c) { return c == ' '; }));
    // Within a brick x runs fastest, then y, then z: voxel (1, 1, 1) is at 1 + 8 * (1 + 8 * 1) =
    // 73 = 64 + 8 + 1.
    EXPECT_EQ(b[512 + 1], 10);             // voxel (1, 0, 0)
    EXPECT_EQ(b[512 + 64 + 8 + 1], 255);   // voxel (1, 1, 1), the maximum
    EXPECT_EQ(b[512 + 8], 120);            // 12.0
    // Place 2 of the brick is x = 2, beyond the 2 voxels of the map, and is left 0.
    EXPECT_EQ(b[512 + 2], 0);              // outside the volume
    ReadResult r = readCaptured([&] { return FOPS::readBrix(path.c_str(), false); });
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_EQ(voxel(*r.vol, 1, 0, 0), 1.0f);
    EXPECT_EQ(voxel(*r.vol, 1, 1, 1), 25.5f);
    EXPECT_EQ(voxel(*r.vol, 0, 1, 1), 12.0f);
}

// Nine voxels along x need two bricks, and 8 along y and z need one, so the file is a header plus
// 2 bricks, 1536 bytes.
TEST(FwrBrix, BricksOfEightAlongEachAxis)
{
    TempDir tmp;
    const std::string path = tmp.path("b.brix");
    VolumePtr vol = makeVolume(9, 8, 8, vlUnit(1, 1, 1), vlPoint3f(), [](int x, int, int) { return float(x); });
    ASSERT_TRUE(FOPS::writeBRIX(path.c_str(), vol.get(), false));
    const Bytes b = readBytes(path);
    ASSERT_EQ(b.size(), 512u * 3u);
    for (int k = 0; k < 512; ++k) {
        const int x = k % 8;
        // Values 0 to 8 give Prod 255 / 8; the expected byte is int() of x * 255 / 8, so x = 1
        // gives 31, and x = 8 in the second brick gives 255.
        EXPECT_EQ(b[512 + k], int(float(x) * (255.0f / 8.0f))) << k;
        // The second brick holds only x = 8 at its place x % 8 == 0; the places for x = 9 to 15
        // lie outside the map and stay 0.
        EXPECT_EQ(b[1024 + k], x == 0 ? 255 : 0) << k;
    }
}

// Upper-case keywords are matched, but only as whole words, as the malformed cases "Origins" and
// "origin0" show; voxel size is 3 / 2 = 1.5 along x and 1.5 / 1 along y and z.
TEST(FwrBrix, KeywordsComparedWholeIgnoringCase)
{
    TempDir tmp;
    Bytes upper = brixFile(":-) ORIGIN 1 2 3 EXTENT 2 1 1 GRID 2 1 1 CELL 3 1.5 1.5 90 90 90 PROD 10 PLUS 10 SIGMA 1", 1);
    upper[512] = 20;
    upper[513] = 5;
    ReadResult r = readFrom(tmp, "u.brix", upper, readBrixQuiet);
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_EQ(r.vol->units(), vlUnit(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(r.vol->position, vlPoint3f(1.5f, 3.0f, 4.5f));
    // Bytes 20 and 5 with Prod 10 and Plus 10 read as (20 - 10) / 10 = 1 and (5 - 10) / 10 = -0.5.
    EXPECT_EQ(voxel(*r.vol, 0, 0, 0), 1.0f);
    EXPECT_EQ(voxel(*r.vol, 1, 0, 0), -0.5f);

    r = readFrom(tmp, "o.brix", brixFile(brixHeader("0 0 0", "1 1 1", "1 1 1", "1 1 1 90 90 90"), 1), readBrixQuiet);
    ASSERT_TRUE(r.vol) << r.err;
    // Reads the same lower-case file again with tracing on, catching what it writes to stderr to
    // find the Extent trace line.
    testing::internal::CaptureStderr();
    VolumePtr traced(FOPS::readBrix(tmp.path("o.brix").c_str(), true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("readBrix> Extent: 1 1 1\n"), std::string::npos);
}

// The axes are taken as orthogonal: angles left unset (all 0) or within 0.01
// of 90 are read as right angles, any other cell is refused after the trace,
// which gives the angles in radians.
TEST(FwrBrix, CellAngles)
{
    // A foreign map with right angles is read first; every accepted case must match it voxel for
    // voxel, so the angles change nothing else.
    const ForeignBrix right = {{-3, 4, 2}, {10, 9, 3}, {20, 18, 6}, {25.0f, 36.0f, 12.0f}, 20.0f, 40};
    const Formula density = [](int x, int y, int z) { return 0.25f * float(x + 3 * y + 7 * z) - 1.9f; };
    const struct {
        float angles[3];
        const char* trace;
        // Each trace gives the angles in radians: 90.005 degrees is 1.570884, 120 degrees is
        // 2.094395.
        const char* refused; // the angles as the message gives them; null: read
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, "cell_alpha: 0.000000 cell_beta: 0.000000 cell_gamma: 0.000000\n", nullptr},
        {{90.005f, 89.99f, 90.0f}, "cell_alpha: 1.570884 cell_beta: 1.570622 cell_gamma: 1.570796\n", nullptr},
        {{80.0f, 95.0f, 100.0f}, "cell_alpha: 1.396263 cell_beta: 1.658063 cell_gamma: 1.745329\n", "80 95 100"},
        {{90.0f, 90.0f, 120.0f}, "cell_alpha: 1.570796 cell_beta: 1.570796 cell_gamma: 2.094395\n", "90 90 120"},
    };
    TempDir tmp;
    const ReadResult twin = readFrom(tmp, "right.brix", foreignBrix(right, density), readBrixQuiet);
    ASSERT_TRUE(twin.vol) << twin.err;
    const std::string path = tmp.path("cell.brix");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        ForeignBrix m = right;
        std::copy(c.angles, c.angles + 3, m.angles);
        writeBytes(path, foreignBrix(m, density));
        // Tracing is on, so the angles trace line appears in the output whether the map is then
        // read or refused.
        ReadResult r = readCaptured([&] { return FOPS::readBrix(path.c_str(), true); });
        EXPECT_NE(r.err.find(std::string("readBrix> ") + c.trace), std::string::npos) << r.err;
        if (c.refused == nullptr) {
            ASSERT_TRUE(r.vol) << r.err;
            expectSameVolume(*r.vol, *twin.vol);
            continue;
        }
        EXPECT_FALSE(r.vol);
        // The refusal directly follows the angles trace, and gives the angles in degrees as
        // written in the header.
        const std::string message = std::string(c.trace) + "readBrix> ERROR: " + path + " has cell angles " +
                                    c.refused +
                                    ", not 90 90 90: its axes are not orthogonal; resample the map onto an "
                                    "orthogonal grid first\n";
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

// Cases run from a missing ":-)" mark through each missing keyword to values out of range, and to
// headers promising more bricks than the file holds.
TEST(FwrBrix, MalformedFilesAreRefused)
{
    TempDir tmp;
    const std::string cell = "2 2 2 90 90 90";
    expectRefused(tmp, "bad.brix",
                  {
                      {"no smiley", brixFile("8-) origin 0 0 0", 1), "Improperly formatted header.\n"},
                      {"empty", Bytes(), "Improperly formatted header.\n"},
                      {"Origins", brixFile(":-) Origins 0 0 0 extent 1 1 1", 1), "Error reading origin.\n"},
                      {"glued number", brixFile(":-) origin0 0 0", 1), "Error reading origin.\n"},
                      {"cut origin", textBytes(":-) origin 1 2"), "Error reading origin.\n"},
                      {"long word", brixFile(":-) " + std::string(300, 'o') + " 0 0 0", 1),
                       "Error reading origin.\n"},
                      {"no extent", brixFile(":-) origin 0 0 0 grid 2 2 2", 1), "Error reading extent.\n"},
                      {"no prod value", brixFile(brixHeader("0 0 0", "2 2 2", "2 2 2", cell, "prod plus 0 sigma 1"), 1),
                       "Error reading prod.\n"},
                      {"no sigma", brixFile(brixHeader("0 0 0", "2 2 2", "2 2 2", cell, "prod 1 plus 0"), 1),
                       "Error reading sigma.\n"},
                      {"zero extent", brixFile(brixHeader("0 0 0", "0 2 2", "2 2 2", cell), 1), "out of range"},
                      {"negative extent", brixFile(brixHeader("0 0 0", "2 -2 2", "2 2 2", cell), 1), "out of range"},
                      {"extent above 16 bits", brixFile(brixHeader("0 0 0", "2 2 70000", "2 2 2", cell), 1),
                       "out of range"},
                      {"zero grid", brixFile(brixHeader("0 0 0", "2 2 2", "2 0 2", cell), 1), "voxel size"},
                      {"negative cell", brixFile(brixHeader("0 0 0", "2 2 2", "2 2 2", "2 2 -2 90 90 90"), 1),
                       "voxel size"},
                      {"zero prod", brixFile(brixHeader("0 0 0", "2 2 2", "2 2 2", cell, "prod 0 plus 0 sigma 1"), 1),
                       "not usable"},
                      {"infinite origin", brixFile(brixHeader("1e39 0 0", "2 2 2", "2 2 2", cell), 1), "not finite"},
                      {"missing brick", brixFile(brixHeader("0 0 0", "9 2 2", "9 2 2", cell), 1),
                       "the header promises 1536 bytes, the file holds 1024"},
                      {"huge extent", brixFile(brixHeader("0 0 0", "65535 65535 65535", "1 1 1", cell), 1),
                       "the header promises"},
                  },
                  readBrixQuiet);
}

// Extents of 10000 or more fill the %5d field and cells of 1e6 or more the
// %10.3f field; they are parted from the keyword and from each other.
TEST(FwrBrix, WideMapReadsBack)
{
    // Cell edges are extent times voxel size: 10000 * 150 = 1500000.000 and 2 * 2 = 4.000, while 1
    // * 0.001 keeps only three decimals.
    TempDir tmp;
    const std::string path = tmp.path("wide.brix");
    VolumePtr vol = makeVolume(10000, 1, 2, vlUnit(150.0f, 0.001f, 2.0f), vlPoint3f(),
                               [](int x, int, int z) { return x == 9999 && z == 1 ? 255.0f : 0.0f; });
    ASSERT_TRUE(FOPS::writeBRIX(path.c_str(), vol.get(), false));
    const Bytes b = readBytes(path);
    EXPECT_NE(std::string(b.begin(), b.begin() + 512)
                  .find("Extent 10000    1    2 Grid 10000    1    2 Cell 1500000.000     0.001     4.000    90.000"),
              std::string::npos)
        << std::string(b.begin(), b.begin() + 200);
    ReadResult r = readCaptured([&] { return FOPS::readBrix(path.c_str(), false); });
    ASSERT_TRUE(r.vol) << r.err;
    expectSameVolume(*r.vol, *vol);
}

// A map with a single value has a value range of 0, so no Prod of 255 over the range exists; the
// value must still come back.
TEST(FwrBrix, FlatMapKeepsItsValue)
{
    TempDir tmp;
    const std::string path = tmp.path("flat.brix");
    VolumePtr vol = makeVolume(3, 2, 2, vlUnit(2, 2, 2), vlPoint3f(), [](int, int, int) { return 2.5f; });
    ASSERT_TRUE(FOPS::writeBRIX(path.c_str(), vol.get(), false));
    ReadResult r = readCaptured([&] { return FOPS::readBrix(path.c_str(), false); });
    ASSERT_TRUE(r.vol) << r.err;
    expectSameVolume(*r.vol, *vol);
}

// Values, voxel sizes and positions far from the ordinary come back: to the
// 8-bit step of the value range, and to float rounding for the placement.
TEST(FwrBrix, ExtremeValuesRoundTrip)
{
    // Each case pushes one thing: a huge range, a tiny range near 1e-8, a range near the float
    // limit, tiny voxels, or huge voxels far from the origin.
    const struct {
        const char* label;
        vlUnit unit;
        vlPoint3f pos;
        float lo, hi;
    } cases[] = {
        {"range of 1e9", vlUnit(1, 1, 1), vlPoint3f(0.7f, -0.35f, 2.2f), 0.0f, 1e9f},
        {"values near 1e-8", vlUnit(1, 1, 1), vlPoint3f(), 1e-8f, 3e-8f},
        {"range near the float limit", vlUnit(1, 1, 1), vlPoint3f(), -1e38f, 2e38f},
        {"tiny voxels", vlUnit(3e-7f, 1e-6f, 2e-7f), vlPoint3f(1e3f, -2.5e-5f, 7e-8f), -1.0f, 1.0f},
        {"huge voxels far out", vlUnit(1e7f, 1e7f, 1e7f), vlPoint3f(-3e12f, 5e20f, 1e7f), 0.0f, 1.0f},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = tmp.path("x.brix");
        VolumePtr vol = makeVolume(9, 4, 3, c.unit, c.pos, [&](int x, int y, int z) {
            const float f = float((x + 2 * y + 3 * z) % 17) / 16.0f; // 0 to 1, both reached
            return c.lo + (c.hi - c.lo) * f;
        });
        ASSERT_TRUE(FOPS::writeBRIX(path.c_str(), vol.get(), false));
        ReadResult r = readCaptured([&] { return FOPS::readBrix(path.c_str(), false); });
        ASSERT_TRUE(r.vol) << r.err;
        // One byte step is the range over 255, computed in double before the result is rounded to
        // float.
        const float step = float((double(c.hi) - double(c.lo)) / 255.0);
        const float got[6] = {r.vol->units().x(), r.vol->units().y(), r.vol->units().z(),
                              r.vol->position.x(), r.vol->position.y(), r.vol->position.z()};
        const float want[6] = {c.unit.x(), c.unit.y(), c.unit.z(), c.pos.x(), c.pos.y(), c.pos.z()};
        // The tolerance is relative, one part in a million of each wanted value, so the same check
        // holds for 3e-7 and 5e20.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], want[i], std::fabs(want[i]) * 1e-6f) << (i < 3 ? "voxel size " : "position ") << i % 3;
        // Values are checked to one byte step, with a little margin; voxel size and position are
        // skipped here with infinite tolerance because the loop above checks them relatively.
        expectSameVolume(*r.vol, *vol, step * 1.0001f, INFINITY, INFINITY);
        // The lowest value of each map comes back exactly, not only within a byte step.
        EXPECT_EQ(voxel(*r.vol, 0, 0, 0), c.lo);
    }
}

// ---------------------------------------------------------------- round trips of the writable formats

struct Writable {
    // The tolerances on values, voxel sizes and positions for one writable format, and whether its
    // files hold a position at all.
    const char* ext;
    float valueTol; // of a value range of 1 (BRIX keeps 8 bits)
    float unitTol;
    float posTol;
    bool keepsPosition;
};

// The first three placements have cubic voxels, which every writable format holds; the fourth is
// used only for BRIX, whose voxel size may differ along each axis.
const struct {
    vlUnit unit;
    vlPoint3f pos;
} kPlacements[] = {
    {vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(3.0f, -4.5f, 6.0f)},    // on the grid
    {vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(0.7f, -0.35f, 2.2f)},   // off the grid
    {vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(0.75f, -0.75f, 3.75f)}, // half a voxel
    {vlUnit(1.25f, 2.0f, 0.75f), vlPoint3f(-1.25f, 0.5f, 7.0f)}, // non-cubic, BRIX only
};

// Parameterised on a format and an index into kPlacements.
class FormatRoundTrip : public testing::TestWithParam<std::tuple<Writable, int>> {};

TEST_P(FormatRoundTrip, VolumeComesBack)
{
    const Writable w = std::get<0>(GetParam());
    const auto& p = kPlacements[std::get<1>(GetParam())];
    TempDir tmp;
    const std::string path = tmp.path(std::string("rt") + w.ext);
    // Formats that hold no position get a map at the origin, so the comparison needs no position
    // tolerance.
    VolumePtr vol = makeVolume(9, 4, 3, p.unit, w.keepsPosition ? p.pos : vlPoint3f(), [](int x, int y, int z) {
        return std::sin(0.7f * float(x) + 1.3f * float(y) - 0.4f * float(z)) * 0.5f; // range about 1
    });
    testing::internal::CaptureStderr();
    ASSERT_TRUE(FOPS::writeFile(vol.get(), path.c_str(), false));
    // The second argument is the voxel size given to the reader; it matches the placement's, so a
    // format that holds none, such as a MAT-file, comes back with the right size.
    VolumePtr back(FOPS::readFile(path.c_str(), p.unit.x()));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(back);
    expectSameVolume(*back, *vol, w.valueTol, w.unitTol, w.posTol);
}

std::string roundTripName(const testing::TestParamInfo<FormatRoundTrip::ParamType>& info)
{
    // Skips the extension's leading dot, so the names read like "brix_0" or "mat_2".
    return std::string(std::get<0>(info.param).ext + 1) + "_" + std::to_string(std::get<1>(info.param));
}

// BRIX keeps 8 bits per value, so values of a range near 1 come back within 1 / 255 plus a small
// margin.
INSTANTIATE_TEST_SUITE_P(Brix, FormatRoundTrip,
                         testing::Combine(testing::Values(Writable{".brix", 1.0f / 255.0f + 1e-5f, 5e-4f, 1e-3f, true}),
                                          testing::Range(0, 4)),
                         roundTripName);

// Situs and MAT-files hold one voxel size; MAT-files no position.
INSTANTIATE_TEST_SUITE_P(Cubic, FormatRoundTrip,
                         testing::Combine(testing::Values(Writable{".sit", 1e-6f, 1e-6f, 1e-6f, true},
                                                          Writable{".mat", 0.0f, 0.0f, 0.0f, false}),
                                          testing::Range(0, 3)),
                         roundTripName);

// Every writable format reports a failure and leaves no file behind.
const char* const kWritableExtensions[] = {".ccp4", ".mrc", ".brix", ".sit", ".mat"};

TEST(FwrWriters, OpenFailureIsReportedAndWritesNothing)
{
    TempDir tmp;
    VolumePtr vol = makeVolume(3, 2, 2, vlUnit(1, 1, 1), vlPoint3f());
    const char* messages[] = {"writeCCP4> ERROR: Can't open ", "writeMRC2014> ERROR: Can't open ",
                              "writeBrix ERROR: ", "Error: Can't open file\n", "writeMAT5 ERROR: "};
    for (int i = 0; i < 5; ++i) {
        // The directory "no/dir" does not exist inside tmp, so opening the file fails for every
        // format.
        const std::string path = tmp.path(std::string("no/dir") + kWritableExtensions[i]);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FOPS::writeFile(vol.get(), path.c_str(), false)) << path;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(messages[i]), std::string::npos) << path;
        EXPECT_FALSE(fs::exists(path));
    }
}

// Writers refuse any volume whose data type is not Float, here a 32-bit integer volume and one of
// unknown type, and create no file.
TEST(FwrWriters, OnlyFloatVolumesAreWritten)
{
    TempDir tmp;
    vlVolume ints(vlDim(2, 2, 2), SignedInt32, vlUnit(1, 1, 1));
    vlVolume none(vlDim(2, 2, 2), UnknownDataType, vlUnit(1, 1, 1));
    for (const char* ext : kWritableExtensions) {
        for (vlVolume* vol : {&ints, &none}) {
            const std::string path = tmp.path(std::string("bad") + ext);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(FOPS::writeFile(vol, path.c_str(), false)) << ext;
            EXPECT_NE(testing::internal::GetCapturedStderr().find("no Float volume"), std::string::npos) << ext;
            EXPECT_FALSE(fs::exists(path)) << ext;
        }
    }
}

// What a header field cannot hold is refused before the file is opened.
TEST(FwrWriters, ValuesTheHeaderCannotHoldAreRefused)
{
    // Each case either cannot be scaled into bytes or does not fit the header's fields, and the
    // writer must refuse it before creating a file.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* label;
        const char* ext;
        vlUnit unit;
        vlPoint3f pos;
        float lo, hi; // voxel (0, 0, 0) holds lo, the others hi
        const char* message;
    } cases[] = {
        {"minus infinity", ".brix", vlUnit(1, 1, 1), vlPoint3f(), -inf, 1.0f, "cannot scale values"},
        {"infinity", ".brix", vlUnit(1, 1, 1), vlPoint3f(), 0.0f, inf, "cannot scale values"},
        {"range beyond float", ".brix", vlUnit(1, 1, 1), vlPoint3f(), -3e38f, 3e38f, "cannot scale values"},
        {"range below Prod", ".brix", vlUnit(1, 1, 1), vlPoint3f(), 0.0f, 1e-38f, "cannot scale values"},
        {"origin beyond float in voxels", ".brix", vlUnit(1e-30f, 1, 1), vlPoint3f(1e10f, 0, 0), 0.0f, 1.0f,
         "cannot hold voxel size"},
        {"cell beyond float", ".brix", vlUnit(1, 1, 3e38f), vlPoint3f(), 0.0f, 1.0f, "cannot hold voxel size"},
        {"infinite origin", ".brix", vlUnit(1, 1, 1), vlPoint3f(0, inf, 0), 0.0f, 1.0f, "cannot hold voxel size"},
        {"situs infinite origin", ".sit", vlUnit(1, 1, 1), vlPoint3f(0, 0, -inf), 0.0f, 1.0f, "cannot hold voxel size"},
        {"situs zero voxel", ".sit", vlUnit(0, 0, 0), vlPoint3f(), 0.0f, 1.0f, "cannot hold voxel size"},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = tmp.path(std::string(c.label) + c.ext);
        // Voxel (0, 0, 0) holds lo and all others hi, so the range is exactly lo to hi.
        VolumePtr vol = makeVolume(9, 2, 2, c.unit, c.pos, [&](int x, int y, int z) { return x + y + z ? c.hi : c.lo; });
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FOPS::writeFile(vol.get(), path.c_str(), false));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
        EXPECT_FALSE(fs::exists(path));
    }
}

// A device that refuses every write stands in for a full disk.
TEST(FwrWriters, FullDiskRemovesTheFile)
{
    // Every write to /dev/full fails with "no space left on device", which lets the test make each
    // writer fail partway.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    TempDir tmp;
    VolumePtr vol = makeVolume(64, 64, 32, vlUnit(1, 1, 1), vlPoint3f());
    for (const char* ext : kWritableExtensions) {
        const std::string link = tmp.path(std::string("full") + ext);
        // The writer opens the symbolic link and so writes to the device; the test then checks the
        // link is removed while /dev/full itself stays.
        fs::create_symlink("/dev/full", link);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(FOPS::writeFile(vol.get(), link.c_str(), false)) << ext;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("could not write " + link), std::string::npos) << ext;
        // symlink_status tests the link itself, so a dangling link would also count as left
        // behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << ext;
    }
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// ---------------------------------------------------------------- Situs

TEST(FwrSitus, TextLayout)
{
    // The header is voxel size, origin x y z and the voxel counts on one line, then a blank line,
    // then the values x fastest.
    TempDir tmp;
    const std::string path = tmp.path("t.sit");
    VolumePtr vol = makeVolume(2, 1, 1, vlUnit(1.5f, 1.5f, 1.5f), vlPoint3f(1.0f, 2.0f, 3.0f),
                               [](int x, int, int) { return x == 0 ? 0.5f : 0.25f; });
    ASSERT_TRUE(FOPS::write(vol.get(), path.c_str()));
    const Bytes b = readBytes(path);
    EXPECT_EQ(std::string(b.begin(), b.end()),
              " 1.500000 1.000000 2.000000 3.000000 2 1 1\n\n   0.500000    0.250000 ");
}

// Seven numbers make a header; fewer, or words, give "no readable header", and a short value list
// reports how many of the promised values it found.
TEST(FwrSitus, MalformedFilesAreRefused)
{
    TempDir tmp;
    expectRefused(tmp, "bad.sit",
                  {
                      {"empty", Bytes(), "no readable header"},
                      {"words", textBytes("situs map\n"), "no readable header"},
                      {"six numbers", textBytes("1 0 0 0 2 2\n"), "no readable header"},
                      {"zero dimension", textBytes("1 0 0 0 2 0 2\n\n 1 2 3 4"), "out of range"},
                      {"negative dimension", textBytes("1 0 0 0 -2 2 2\n\n 1 2 3 4"), "out of range"},
                      {"zero voxel", textBytes("0 0 0 0 1 1 1\n\n 1"), "voxel size"},
                      {"nan voxel", textBytes("nan 0 0 0 1 1 1\n\n 1"), "voxel size"},
                      {"infinite origin", textBytes("1 inf 0 0 1 1 1\n\n 1"), "not finite"},
                      {"short data", textBytes("1 0 0 0 2 2 1\n\n 1 2 3"), "holds 3 of 4 values"},
                      {"text in data", textBytes("1 0 0 0 2 1 1\n\n 1 x"), "holds 1 of 2 values"},
                      {"huge map", textBytes("1 0 0 0 65535 65535 65535\n\n 1 2 3"), "the header promises"},
                  },
                  FOPS::readVol);
}

// Every value a float holds comes back exactly, in the ten-character field
// where it fits; voxel sizes and positions of any size too.
TEST(FwrSitus, ExtremeValuesRoundTrip)
{
    // Values include the smallest denormal, the smallest normal float, both extremes and numbers
    // needing all nine significant digits, each of which must survive the text form exactly.
    const float values[] = {0.0f, 0.5f, -0.25f, 0.123456789f, 1e-7f, -1.2345678e-20f, 3.3333333f, 65504.123f,
                            1e30f, -7.1e-39f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 123456789.0f};
    const int n = int(sizeof values / sizeof values[0]);
    const struct {
        float unit;
        vlPoint3f pos;
    } places[] = {
        {3e-7f, vlPoint3f(1e-9f, -3e38f, 12345.678f)},
        {1e9f, vlPoint3f(0.1f, 4.2e-45f, -1e20f)},
    };
    TempDir tmp;
    for (const auto& p : places) {
        SCOPED_TRACE(p.unit);
        const std::string path = tmp.path("x.sit");
        VolumePtr vol = makeVolume(n, 1, 1, vlUnit(p.unit, p.unit, p.unit), p.pos,
                                   [&](int x, int, int) { return values[x]; });
        ASSERT_TRUE(FOPS::write(vol.get(), path.c_str()));
        ReadResult r = readCaptured([&] { return FOPS::readVol(path.c_str()); });
        ASSERT_TRUE(r.vol) << r.err;
        expectSameVolume(*r.vol, *vol);
        const Bytes b = readBytes(path);
        const std::string text(b.begin(), b.end());
        // The expected text pins each value's field and form: short values in ten characters after
        // a blank, 0.123456789 as 0.12345679, and longer exact forms such as -1.2345678e-20
        // widened beyond it.
        EXPECT_NE(text.find("\n\n   0.000000    0.500000   -0.250000  0.12345679       1e-07  -1.2345678e-20 "),
                  std::string::npos)
            << text;
    }
}

// ---------------------------------------------------------------- ACNT

TEST(FwrAcnt, PerAxisPlacement)
{
    // A comment line, then origin, voxel size and voxel count for x, y and z, one line each, then
    // a skipped line, then the values with x fastest, here 3 x 2 x 1.
    TempDir tmp;
    ReadResult r = readFrom(tmp, "a.acnt",
                            textBytes("comment line of the map\n"
                                      "-3.0 1.5 3\n"
                                      "2.5 2.0 2\n"
                                      "0.0 0.5 1\n"
                                      "ignored line\n"
                                      "1\n2\n3\n4.5\n5\n-6\n"),
                            FOPS::readACNT);
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_EQ(r.vol->dim(), vlDim(3, 2, 1));
    EXPECT_EQ(r.vol->units(), vlUnit(1.5f, 2.0f, 0.5f));
    EXPECT_EQ(r.vol->position, vlPoint3f(-3.0f, 2.5f, 0.0f));
    // The values run x fastest, so the fourth value, 4.5, is voxel (0, 1, 0) and the sixth, -6, is
    // voxel (2, 1, 0).
    EXPECT_EQ(voxel(*r.vol, 0, 0, 0), 1.0f);
    EXPECT_EQ(voxel(*r.vol, 0, 1, 0), 4.5f);
    EXPECT_EQ(voxel(*r.vol, 2, 1, 0), -6.0f);
}

// The comment line and the line after the axis lines are skipped whole,
// whether empty or longer than any buffer; blanks may follow the numbers of
// the last axis line, and values start on the line after the skipped one.
TEST(FwrAcnt, HeaderLinesOfAnyLength)
{
    const std::string axes = "-3.0 1.5 3\n2.5 2.0 2\n0.0 0.5 1";
    const std::string values = "1\n2\n3\n4.5\n5\n-6\n";
    // A line of 1500 characters is longer than any fixed line buffer the reader might use, so
    // lines must be skipped to their end whatever their length.
    const std::string longLine(1500, 'x');
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty fifth line", "comment\n" + axes + "\n\n" + values},
        {"fifth line of blanks", "comment\n" + axes + "\n   \n" + values},
        {"long fifth line", "comment\n" + axes + "\n" + longLine + "\n" + values},
        {"long comment", longLine + "\n" + axes + "\nignored\n" + values},
        {"empty comment and fifth line", "\n" + axes + "\n\n" + values},
        {"blanks after the last axis line", "comment\n" + axes + " \t \n\n" + values},
        {"CR LF line ends", "comment\r\n-3.0 1.5 3\r\n2.5 2.0 2\r\n0.0 0.5 1\r\n\r\n1\r\n2\r\n3\r\n4.5\r\n5\r\n-6\r\n"},
    };
    const float want[] = {1.0f, 2.0f, 3.0f, 4.5f, 5.0f, -6.0f};
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ReadResult r = readFrom(tmp, "a.acnt", textBytes(c.text), FOPS::readACNT);
        ASSERT_TRUE(r.vol) << r.err;
        // Every layout must give the same 3 x 2 x 1 map as the plain file of
        // FwrAcnt.PerAxisPlacement.
        expectSameVolume(*r.vol, *makeVolume(3, 2, 1, vlUnit(1.5f, 2.0f, 0.5f), vlPoint3f(-3.0f, 2.5f, 0.0f),
                                             [&](int x, int y, int) { return want[x + 3 * y]; }));
    }
}

// Layouts of other writers: fixed columns, values several to a line in
// exponent form, a signed count, tabs, and white space of any kind after the
// last value.
TEST(FwrAcnt, LayoutsOfOtherWriters)
{
    // Builds the file one fixed-width writer would produce: axis lines in 12- and 8-character
    // columns, values in %13.5E five to a line.
    const int nx = 4, ny = 3, nz = 2;
    char text[64];
    std::string columns = "density from a fitting run\n";
    const float origin[3] = {-12.5f, 0.0f, 7.25f}, unit[3] = {2.5f, 1.0f, 0.75f};
    const int n[3] = {nx, ny, nz};
    for (int a = 0; a < 3; ++a) {
        std::snprintf(text, sizeof text, "%12.4f%12.4f%8d\n", origin[a], unit[a], n[a]);
        columns += text;
    }
    columns += "\n";
    for (int i = 0; i < nx * ny * nz; ++i) {
        // The index i runs x fastest: x = i % nx, y = i / nx % ny, z = i / (nx * ny); after every
        // fifth value a newline follows, so the last four share a line with no newline after them.
        std::snprintf(text, sizeof text, "%13.5E%s", mixed(i % nx, i / nx % ny, i / (nx * ny)),
                      i % 5 == 4 ? "\n" : "");
        columns += text;
    }
    std::string values;
    for (int i = 0; i < nx * ny * nz; ++i)
        values += std::to_string(mixed(i % nx, i / nx % ny, i / (nx * ny))) + " ";
    const std::string axes = "-12.5 2.5 4\n0 1 3\n7.25 0.75 2\n";
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"fixed columns, five values to a line", columns},
        {"blank lines after the values", "c\n" + axes + "\n" + values + "\n\n \t \r\n"},
        {"no newline after the last value", "c\n" + axes + "\n" + values.substr(0, values.size() - 1)},
        {"tabs and signed numbers", "c\n-12.5\t+2.5\t+4\n\t0  1 3 \n+7.25 0.75\t2\n\n" + values},
    };
    const VolumePtr want = makeVolume(nx, ny, nz, vlUnit(2.5f, 1.0f, 0.75f), vlPoint3f(-12.5f, 0.0f, 7.25f));
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ReadResult r = readFrom(tmp, "a.acnt", textBytes(c.text), FOPS::readACNT);
        ASSERT_TRUE(r.vol) << r.err;
        expectSameVolume(*r.vol, *want);
        // None of these layouts may draw a warning; the reader prints nothing.
        EXPECT_EQ(r.err, "");
    }
}

TEST(FwrAcnt, MalformedFilesAreRefused)
{
    TempDir tmp;
    // The exact error lines begin with the reader's name and the file path.
    const std::string error = "readACNT> ERROR: " + tmp.path("bad.acnt");
    const std::string threeFields = " must hold 3 fields (origin, voxel size and voxel count), not ";
    // Axis lines for a 2 x 2 x 1 map, and its values.
    const std::string axes = "0 1 2\n0 1 2\n0 1 1\n";
    // Read number by number across lines, "22" of "22.0" would be taken as
    // the count and ".0" as the next origin, and a map of other dimensions
    // read from the 22 x 22 x 22 values.
    const std::string realCounts = "c\n10.0 3.0 22.0\n10.0 3.0 22.0\n10.0 3.0 22.0\nx\n";
    // 22 * 22 * 22 = 10648 values, as many as the counts 22.0 would promise if read as whole
    // numbers.
    std::string realValues;
    for (int i = 0; i < 22 * 22 * 22; ++i)
        realValues += "1.5\n";
    Bytes nulInFifthLine = textBytes("c\n" + axes + "ignored\n1 2 3 4\n");
    nulInFifthLine[2 + axes.size() + 3] = 0;
    expectRefused(tmp, "bad.acnt",
                  {
                      {"empty", Bytes(), "no readable header"},
                      {"two axes", textBytes("c\n0 1 2\n0 1 2\n"), "no readable header"},
                      {"no ignored line", textBytes("c\n0 1 2\n0 1 2\n0 1 2\n"), "no readable header"},
                      {"zero voxels", textBytes("c\n0 1 2\n0 1 0\n0 1 2\nx\n1\n"), "out of range"},
                      {"negative voxel size", textBytes("c\n0 1 2\n0 -1 2\n0 1 2\nx\n1\n"), "voxel size"},
                      {"short data", textBytes("c\n0 1 2\n0 1 1\n0 1 1\nx\n1\n"), "holds 1 of 2 values"},
                      {"huge map", textBytes("c\n0 1 65535\n0 1 65535\n0 1 65535\nx\n1\n"), "the header promises"},
                      {"real-number counts", textBytes(realCounts + realValues),
                       error + " line 2 (x axis) has the voxel count \"22.0\", which is not a whole number\n"},
                      {"fractional z count", textBytes("c\n0 1 2\n0 1 2\n0 1 1.5\nx\n1 2 3 4\n"),
                       error + " line 4 (z axis) has the voxel count \"1.5\", which is not a whole number\n"},
                      {"count in exponent form", textBytes("c\n0 1 2\n0 1 2e0\n0 1 1\nx\n1 2 3 4\n"),
                       error + " line 3 (y axis) has the voxel count \"2e0\", which is not a whole number\n"},
                      {"four fields", textBytes("c\n0 1 2\n0 1 2 7\n0 1 1\nx\n1 2 3 4\n"),
                       error + " line 3 (y axis)" + threeFields + "4\n"},
                      {"count on the next line", textBytes("c\n0 1\n2\n0 1 2\n0 1 1\nx\n1 2 3 4\n"),
                       error + " line 2 (x axis)" + threeFields + "2\n"},
                      {"empty axis line", textBytes("c\n\n" + axes + "x\n1 2 3 4\n"),
                       error + " line 2 (x axis)" + threeFields + "0\n"},
                      {"origin in words", textBytes("c\nzero 1 2\n0 1 2\n0 1 1\nx\n1 2 3 4\n"),
                       error + " line 2 (x axis) has the origin \"zero\", which is not a number\n"},
                      {"decimal comma", textBytes("c\n0 1 2\n0 1 2\n0 1,5 1\nx\n1 2 3 4\n"),
                       error + " line 4 (z axis) has the voxel size \"1,5\", which is not a number\n"},
                      {"NUL in the comment", Bytes{'c', 0, 'c', '\n'},
                       error + " line 1 holds a NUL byte: the file is no text map\n"},
                      {"NUL in the fifth line", nulInFifthLine,
                       error + " line 5 holds a NUL byte: the file is no text map\n"},
                      {"a value too many", textBytes("c\n" + axes + "x\n1 2 3 4\n5\n"),
                       error + " holds more than the 4 values of its header\n"},
                      {"text after the values", textBytes("c\n" + axes + "x\n1 2 3 4 end\n"),
                       error + " holds more than the 4 values of its header\n"},
                  },
                  FOPS::readACNT);
}

// A binary file ends the header at its first NUL byte, however long it is;
// a device that never ends, /dev/zero, is refused at once.
TEST(FwrAcnt, BinaryFilesAreRefusedAtTheFirstNulByte)
{
    TempDir tmp;
    // Four MiB of 0xff bytes with no newline anywhere; the NUL at offset 100 must end the first
    // line there instead of after the whole file.
    Bytes binary(4 << 20, 0xff); // no newline anywhere
    binary[100] = 0;
    ReadResult r = readFrom(tmp, "b.acnt", binary, FOPS::readACNT);
    EXPECT_FALSE(r.vol);
    EXPECT_EQ(r.err, "readACNT> ERROR: " + tmp.path("b.acnt") + " line 1 holds a NUL byte: the file is no text map\n");

    if (!fs::exists("/dev/zero"))
        GTEST_SKIP() << "no /dev/zero on this system";
    // /dev/zero starts with a NUL byte and never ends, so the reader must stop at that first byte.
    const std::string link = tmp.path("zero.acnt");
    fs::create_symlink("/dev/zero", link);
    r = readCaptured([&] { return FOPS::readACNT(link.c_str()); });
    EXPECT_FALSE(r.vol);
    EXPECT_EQ(r.err, "readACNT> ERROR: " + link + " line 1 holds a NUL byte: the file is no text map\n");
}

// ---------------------------------------------------------------- grid

namespace {

// A 4-byte word in the given byte order, whatever the host's.
void appendWord(Bytes& b, const void* v, bool little)
{
    // Copies the four bytes of a 32-bit int or float into an integer and emits them low byte first
    // (little) or high byte first, so the file's byte order does not depend on the host.
    uint32_t u;
    std::memcpy(&u, v, 4);
    for (int k = 0; k < 4; ++k)
        b.push_back(static_cast<unsigned char>(u >> (little ? 8 * k : 24 - 8 * k)));
}

// Overwrites one 4-byte word at offset in the given byte order, failing the test if the word would
// run past the file.
void putWord(Bytes& b, size_t offset, int32_t v, bool little)
{
    Bytes word;
    appendWord(word, &v, little);
    ASSERT_LE(offset + 4, b.size());
    std::copy(word.begin(), word.end(), b.begin() + offset);
}

// What a grid file holds: the placement (extents, the start and end of x, y
// and z as fractions of the extent, the interval counts, voxels - 1), the other
// header words as an ordinary grid holds them, and the byte order of the
// machine that wrote it.
struct GridSpec {
    // ext are the cell edges, lim the start and end of x, y and z as fractions of the edge
    // (xstart, xend, ystart, ...), intervals the voxel counts minus one; ivary, nbyte and intdat
    // default to x fastest and 4-byte real values.
    float ext[3];
    float lim[6];
    int32_t intervals[3];
    int32_t ivary = 0, nbyte = 4, intdat = 0;
    float angles[3] = {90.0f, 90.0f, 90.0f};
    bool little = false;
};

// 64 x 3 x 2 voxels of 1 A from (3, -3, 2).
const GridSpec kOneAngstrom = {{2.0f, 4.0f, 4.0f}, {1.5f, 33.0f, -0.75f, -0.25f, 0.5f, 0.75f}, {63, 2, 1}};

// kOneAngstrom with the three values of one field replaced.
template <class T>
GridSpec withTriple(T (GridSpec::*field)[3], T a, T b, T c)
{
    // Copies kOneAngstrom and sets the three entries of the chosen array member through the member
    // pointer.
    GridSpec g = kOneAngstrom;
    T* v = g.*field;
    v[0] = a;
    v[1] = b;
    v[2] = c;
    return g;
}

GridSpec withIntervals(int32_t x, int32_t y, int32_t z)
{
    return withTriple(&GridSpec::intervals, x, y, z);
}

GridSpec withAngles(float a1, float a2, float a3)
{
    return withTriple(&GridSpec::angles, a1, a2, a3);
}

// A grid file of Fortran records, as a Fortran program writes it on a machine
// of its byte order, holding value(x, y, z): a title record of titleBytes, the
// header record, then the first rows (all when rows is negative), one record each.
Bytes gridFile(const GridSpec& g, int titleBytes = 132, const Formula& value = mixed, int rows = -1)
{
    // Each record is a length word, the body and the same length word again, as Fortran
    // unformatted files frame records.
    Bytes b;
    const auto word = [&g](Bytes& to, const void* v) { appendWord(to, v, g.little); };
    const auto record = [&b, &word](const Bytes& body) {
        const int32_t n = int32_t(body.size());
        word(b, &n);
        b.insert(b.end(), body.begin(), body.end());
        word(b, &n);
    };
    std::string title = "test grid title";
    title.resize(size_t(titleBytes), ' ');
    record(Bytes(title.begin(), title.end()));
    Bytes header;
    // The header record is 18 words, 72 bytes: the three integers, three edges, three angles, six
    // fractions and three interval counts, in that order.
    for (int32_t v : {g.ivary, g.nbyte, g.intdat})
        word(header, &v);
    for (float v : g.ext)
        word(header, &v);
    for (float v : g.angles)
        word(header, &v);
    for (float v : g.lim)
        word(header, &v);
    for (int32_t v : g.intervals)
        word(header, &v);
    record(header);
    // Counts are computed in 64 bits, so intervals of 2147483647 plus one do not overflow; the
    // rows loop exits early then because those cases pass rows = 0.
    const int64_t nx = int64_t(g.intervals[0]) + 1, ny = int64_t(g.intervals[1]) + 1, nz = int64_t(g.intervals[2]) + 1;
    int written = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            // Stops after rows records when rows is not negative, leaving a file whose header
            // promises more rows than it holds.
            if (rows >= 0 && written++ == rows)
                return b;
            Bytes row;
            for (int x = 0; x < nx; ++x) {
                const float v = value(x, y, z);
                word(row, &v);
            }
            record(row);
        }
    return b;
}

// Byte offsets of the length words in a file of gridFile.
size_t titleEnd(int titleBytes)
{
    // Offsets for gridFile's layout: titleEnd is the title's closing length word, headerStart the
    // header's opening word, headerEnd its closing word after 72 bytes, and rowStart the opening
    // word of a row, each row taking 4 * nx + 8 bytes.
    return 4 + size_t(titleBytes);
}

size_t headerStart(int titleBytes)
{
    return titleEnd(titleBytes) + 4;
}

size_t headerEnd(int titleBytes)
{
    return headerStart(titleBytes) + 4 + 72;
}

size_t rowStart(int titleBytes, int nx, int row)
{
    return headerEnd(titleBytes) + 4 + size_t(row) * (4 * size_t(nx) + 8);
}

} // namespace

TEST(FwrGrid, BigEndianRecords)
{
    // gridFile writes big-endian unless the spec says otherwise; the reader's printed header
    // lines, such as title= and the voxel counts i1=64 i2=3 i3=2, are checked as well as the
    // voxels.
    TempDir tmp;
    ReadResult r = readFrom(tmp, "g.grd", gridFile(kOneAngstrom), FOPS::readGRD);
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_EQ(r.vol->dim(), vlDim(64, 3, 2));
    EXPECT_EQ(r.vol->units(), vlUnit(1, 1, 1));
    EXPECT_EQ(r.vol->position, vlPoint3f(2.0f * 1.5f, 4.0f * -0.75f, 4.0f * 0.5f));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x : {0, 1, 62, 63})
                EXPECT_EQ(voxel(*r.vol, x, y, z), mixed(x, y, z)) << x << " " << y << " " << z;
    EXPECT_NE(r.err.find("title=(test grid title"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("iii=0 nbyte=4 intdat=0\nxext=2.000000 yext=4.000000 zext=4.000000\n"), std::string::npos);
    EXPECT_NE(r.err.find("i1=64 i2=3 i3=2\n"), std::string::npos);
}

// The title record may be of any length; the voxel size along each axis is
// extent * (end - start) / intervals and the first voxel lies at extent * start.
// A Fortran program on a little-endian machine writes every length word,
// header word and value little-endian; such a file reads as its big-endian twin.
TEST(FwrGrid, SpacingAndTitleFromTheRecordsInEitherByteOrder)
{
    // For nonCubic, x is 10 * 0.5 / 4 = 1.25, y 16 * 0.375 / 3 = 2, z 2 * 0.5 / 2 = 0.5, with the
    // first voxel at 0, 16 * -0.5 = -8, 2 * 0.25 = 0.5.
    const GridSpec nonCubic = {{10.0f, 16.0f, 2.0f}, {0.0f, 0.5f, -0.5f, -0.125f, 0.25f, 0.75f}, {4, 3, 2}};
    // Over 65536 bytes: the length word 256 read big-endian (65536) frames a
    // record that fits the file, but not the same word after it.
    const GridSpec wide = {{256.0f, 64.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}, {256, 64, 1}};
    const struct {
        const char* label;
        int titleBytes;
        GridSpec spec;
        vlUnit unit;
        vlPoint3f pos;
    } cases[] = {
        {"60-byte title", 60, kOneAngstrom, vlUnit(1, 1, 1), vlPoint3f(3.0f, -3.0f, 2.0f)},
        {"80-byte title", 80, kOneAngstrom, vlUnit(1, 1, 1), vlPoint3f(3.0f, -3.0f, 2.0f)},
        {"132-byte title", 132, kOneAngstrom, vlUnit(1, 1, 1), vlPoint3f(3.0f, -3.0f, 2.0f)},
        {"3 A", 60, {{24.0f, 9.0f, 6.0f}, {0.25f, 0.75f, -0.5f, 0.5f, -0.5f, 0.5f}, {4, 3, 2}}, vlUnit(3, 3, 3),
         vlPoint3f(6.0f, -4.5f, -3.0f)},
        {"non-cubic", 80, nonCubic, vlUnit(1.25f, 2.0f, 0.5f), vlPoint3f(0.0f, -8.0f, 0.5f)},
        {"7-byte title, non-cubic", 7, nonCubic, vlUnit(1.25f, 2.0f, 0.5f), vlPoint3f(0.0f, -8.0f, 0.5f)},
        {"256-byte title, 257 x 65 x 2", 256, wide, vlUnit(1, 1, 1), vlPoint3f(0, 0, 0)},
        // Length words that read alike in both byte orders frame the title
        // both ways: the header record's word tells the order.
        {"empty title", 0, kOneAngstrom, vlUnit(1, 1, 1), vlPoint3f(3.0f, -3.0f, 2.0f)},
        {"empty title, non-cubic", 0, nonCubic, vlUnit(1.25f, 2.0f, 0.5f), vlPoint3f(0.0f, -8.0f, 0.5f)},
        {"65792-byte title (bytes 0 1 1 0)", 0x00010100, kOneAngstrom, vlUnit(1, 1, 1), vlPoint3f(3.0f, -3.0f, 2.0f)},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int* n = c.spec.intervals;
        const VolumePtr want = makeVolume(n[0] + 1, n[1] + 1, n[2] + 1, c.unit, c.pos);
        std::string title = "test grid title";
        title.resize(size_t(c.titleBytes), ' ');
        ReadResult big = readFrom(tmp, "big.grd", gridFile(c.spec, c.titleBytes), FOPS::readGRD);
        ASSERT_TRUE(big.vol) << big.err;
        expectSameVolume(*big.vol, *want);
        EXPECT_NE(big.err.find("title=(" + title + ")\n"), std::string::npos) << big.err;

        // The same spec written little-endian must read to the same volume and print exactly the
        // same header lines.
        GridSpec little = c.spec;
        little.little = true;
        const Bytes littleBytes = gridFile(little, c.titleBytes);
        // A little-endian length word stores its low byte first, so byte 0 of the file is the
        // title length modulo 256.
        ASSERT_EQ(littleBytes[0], c.titleBytes % 256); // the low byte first
        ReadResult l = readFrom(tmp, "little.grd", littleBytes, FOPS::readGRD);
        ASSERT_TRUE(l.vol) << l.err;
        expectSameVolume(*l.vol, *want);
        EXPECT_EQ(l.err, big.err); // the same header lines
    }
}

// Angles of 0 were left unset by the writer; those within 0.01 of 90 are right angles.
TEST(FwrGrid, OrthogonalCellsAreRead)
{
    // Both cases must read as the right-angled map, voxel for voxel, and the trace must print the
    // angles as read, in degrees.
    const struct {
        GridSpec spec;
        const char* line;
    } cases[] = {
        {withAngles(0.0f, 0.0f, 0.0f), "a1=0.000000 a2=0.000000 a3=0.000000\n"},
        {withAngles(90.005f, 89.995f, 90.01f), "a1=90.004997 a2=89.995003 a3=90.010002\n"},
    };
    TempDir tmp;
    const ReadResult right = readFrom(tmp, "right.grd", gridFile(kOneAngstrom), FOPS::readGRD);
    ASSERT_TRUE(right.vol) << right.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReadResult r = readFrom(tmp, "g.grd", gridFile(c.spec), FOPS::readGRD);
        ASSERT_TRUE(r.vol) << r.err;
        expectSameVolume(*r.vol, *right.vol);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
}

// Every refusal holds in both byte orders.
TEST(FwrGrid, MalformedFilesAreRefused)
{
    // Each refusal is checked with files of both byte orders; file builds the spec in the loop's
    // order.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TempDir tmp;
    const std::string error = "readGRD> ERROR: " + tmp.path("bad.grd");
    const std::string neitherOrder =
        error + " is no grid file: its first length word frames the title record in neither byte order\n";
    // The last header line, then the refusal: the header is printed first.
    const std::string afterHeader = "i1=64 i2=3 i3=2\n" + error;
    const std::string notOrthogonal = ", not 90 90 90: its axes are not orthogonal; resample the map onto an "
                                      "orthogonal grid first\n";
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        const auto file = [little](GridSpec g, int titleBytes = 132, int rows = -1) {
            g.little = little;
            return gridFile(g, titleBytes, mixed, rows);
        };
        // A file of 60-byte title and 4 x 4 x 4 voxels, one length word changed.
        const auto mark = [&](size_t offset, int32_t v) {
            // The marked file has a 60-byte title and 4 x 4 x 4 voxels: 16 row records of 16 bytes
            // each.
            Bytes b = file(withIntervals(3, 3, 3), 60);
            putWord(b, offset, v, little);
            return b;
        };
        const auto axes = [](int a, float ext, float start, float end) {
            GridSpec g = kOneAngstrom;
            g.ext[a] = ext;
            g.lim[2 * a] = start;
            g.lim[2 * a + 1] = end;
            return g;
        };
        const auto kind = [](int32_t ivary, int32_t nbyte, int32_t intdat) {
            GridSpec g = kOneAngstrom;
            g.ivary = ivary;
            g.nbyte = nbyte;
            g.intdat = intdat;
            return g;
        };
        // Cut at 200 bytes, the file ends inside the header record, which runs to byte 64 + 4 + 72
        // + 4 = 144 only with a 60-byte title; with the default 132-byte title it runs past 200.
        Bytes shortHeader = file(withIntervals(3, 3, 3));
        shortHeader.resize(200);
        // Both the header's opening word and the word 68 bytes later read 68, so the record frames
        // cleanly but holds only 17 words.
        Bytes shortRecord = mark(headerStart(60), 68); // 17 words, framed by the last as its end word
        putWord(shortRecord, headerStart(60) + 4 + 68, 68, little);
        expectRefused(
            tmp, "bad.grd",
            {
                {"empty", Bytes(), "shorter than its header"},
                {"three bytes", Bytes(3, 0), "shorter than its header"},
                {"short header", shortHeader, "shorter than its header"},
                {"title beyond the file", mark(0, 2000000000), neitherOrder},
                {"title length of -1", mark(0, -1), neitherOrder},
                {"title end mark", mark(titleEnd(60), 64), neitherOrder},
                {"title longer than written", mark(0, 80), neitherOrder},
                {"header end mark", mark(headerEnd(60), 76), "(header: 72 bytes before, 76 after)"},
                {"header start mark", mark(headerStart(60), 8), "(header: 8 bytes before, 0 after)"},
                {"header of 17 words", shortRecord, "holds 68 bytes, not the 18 words of a header"},
                {"row end mark", mark(rowStart(60, 4, 5) + 4 + 16, 12),
                 "(row 6 of 16, 16 bytes long: 16 bytes before, 12 after)"},
                {"row start mark", mark(rowStart(60, 4, 15), 20),
                 "(row 16 of 16, 16 bytes long: 20 bytes before, 16 after)"},
                {"integer values", file(kind(0, 4, 1)),
                 afterHeader + " holds intdat 1: only 32-bit real values (intdat 0, nbyte 4) are read\n"},
                {"2-byte values", file(kind(0, 2, 0)),
                 afterHeader + " holds nbyte 2: only 32-bit real values (intdat 0, nbyte 4) are read\n"},
                {"y fastest", file(kind(1, 4, 0)),
                 afterHeader + " holds ivary 1: only grids with x varying fastest (ivary 0) are read\n"},
                {"hexagonal cell", file(withAngles(90.0f, 90.0f, 120.0f)),
                 afterHeader + " has cell angles 90 90 120" + notOrthogonal},
                {"oblique cell", file(withAngles(80.0f, 95.0f, 100.0f)),
                 afterHeader + " has cell angles 80 95 100" + notOrthogonal},
                {"one angle unset", file(withAngles(90.0f, 0.0f, 90.0f)), "has cell angles 90 0 90, not 90 90 90"},
                {"angle beyond 0.01 of 90", file(withAngles(90.0f, 90.0f, 89.98f)),
                 "has cell angles 90 90 89.98, not 90 90 90"},
                {"NaN angle", file(withAngles(nan, 90.0f, 90.0f)), "not 90 90 90: its axes are not orthogonal"},
                {"zero spacing", file(axes(0, 0.0f, 0.5f, 1.0f)), "voxel size"},
                {"negative spacing", file(axes(1, 4.0f, 0.5f, -0.5f)), "voxel size"},
                {"NaN spacing", file(axes(2, nan, 0.5f, 0.75f)), "voxel size"},
                {"negative count", file(withIntervals(-5, 1, 1)), "out of range"},
                {"largest int", file(withIntervals(2147483647, 1, 1), 132, 0), "out of range"},
                {"missing row", file(withIntervals(3, 3, 3), 132, 15), "the header promises"},
                {"huge map", file(withIntervals(65534, 65534, 65534), 132, 0), "the header promises"},
            },
            FOPS::readGRD);
    }
}

// ---------------------------------------------------------------- MAT-file

namespace {

// Reads a MAT-file with a voxel size of 2, since MAT-files hold none.
vlVolume* readMatUnit2(const char* name)
{
    return FOPS::readMAT5(name, 2.0f, 0);
}

// Marks a length field to be taken from the data itself; any other value is written as given, so
// malformed lengths can be planted.
const int32_t kOwn = INT32_MIN; // a length word taken from the bytes themselves

struct MatSpec {
    // element is the array tag's type, followed by the flags and dimension subelements' types and
    // sizes; the defaults are the MAT-file codes for an array, uint32 flags, int32 dimensions, an
    // int8 name and single-precision data.
    int32_t element = 14, flagsType = 6, flagsSize = 8, dimsType = 5, dimsSize = 12;
    int32_t dims[3] = {2, 3, 1};
    int32_t nameType = 1;
    std::string name = "vol";
    int32_t nameLength = kOwn;
    int32_t dataType = 7;
    int32_t dataBytes = kOwn;
    Bytes data;
    // The compact form MATLAB gives elements of 4 bytes or fewer.
    bool compactName = false, compactData = false;
};

// A data element: its tag, long or compact, and its bytes, the long form's
// padded to 8 when pad is set.
Bytes dataElement(int32_t type, int32_t length, const Bytes& data, bool compact, bool pad)
{
    // A compact tag packs the byte count into the upper 16 bits and the type into the lower 16 of
    // one word, with data in the next 4 bytes; a long tag is a type word and a length word before
    // the data.
    Bytes b;
    if (compact) {
        append32(b, int32_t(uint32_t(length) << 16 | uint32_t(type)));
        b.insert(b.end(), data.begin(), data.end());
        b.resize(8, 0);
        return b;
    }
    append32(b, type);
    append32(b, length);
    b.insert(b.end(), data.begin(), data.end());
    if (pad)
        b.resize((b.size() + 7) / 8 * 8, 0);
    return b;
}

Bytes matFile(const MatSpec& s)
{
    // A 128-byte header: descriptive text, blanks, and at bytes 124 to 127 the version 0x0100 and
    // the "IM" endian mark, as a little-endian writer stores them.
    Bytes b(128, ' ');
    const char text[] = "MATLAB 5.0 MAT-file from Situs";
    std::copy(text, text + sizeof text, b.begin());
    const unsigned char mark[4] = {0x00, 0x01, 'I', 'M'};
    std::copy(mark, mark + 4, b.begin() + 124);
    const Bytes name = dataElement(s.nameType, s.nameLength != kOwn ? s.nameLength : int32_t(s.name.size()),
                                   Bytes(s.name.begin(), s.name.end()), s.compactName, true);
    const Bytes data = dataElement(s.dataType, s.dataBytes != kOwn ? s.dataBytes : int32_t(s.data.size()), s.data,
                                   s.compactData, false);
    // The array length counts 16 bytes of flags subelement and 24 of dimensions subelement (tag,
    // three dimensions, padding) before the name and data elements.
    for (int32_t v : {s.element, int32_t(40 + name.size() + data.size()), s.flagsType, s.flagsSize, 7, 0, s.dimsType,
                      s.dimsSize, s.dims[0], s.dims[1], s.dims[2], 0})
        append32(b, v);
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

template <class T>
Bytes elements(const std::vector<T>& values)
{
    // The raw bytes of the values in host order, for planting as data of a given element type.
    Bytes b(values.size() * sizeof(T));
    std::memcpy(b.data(), values.data(), b.size());
    return b;
}

} // namespace

TEST(FwrMat, MatlabOrder)
{
    // The written array is 3 x 2 x 1, rows along y, so MATLAB's column-major order gives element k
    // the voxel y = k % 3, x = k / 3.
    TempDir tmp;
    const std::string path = tmp.path("m.mat");
    VolumePtr vol = makeVolume(2, 3, 1, vlUnit(1, 1, 1), vlPoint3f(), [](int x, int y, int) { return x + 10.0f * y; });
    ASSERT_TRUE(FOPS::writeMAT5(path.c_str(), vol.get(), "vol", 0));
    const Bytes b = readBytes(path);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 31), std::string("MATLAB 5.0 MAT-file from Situs\0", 31));
    EXPECT_EQ(b[124], 0x00);
    EXPECT_EQ(b[125], 0x01);
    EXPECT_EQ(b[126], 'I');
    EXPECT_EQ(b[127], 'M');
    // 40 bytes of flags and dimensions plus a 16-byte name element make 56; then the data tag of 8
    // and 6 floats of 24 bytes, 88 in all.
    EXPECT_EQ(at<int32_t>(b, 132), 56 + 8 + 24);
    EXPECT_EQ(at<int32_t>(b, 160), 3);
    EXPECT_EQ(at<int32_t>(b, 164), 2);
    EXPECT_EQ(at<int32_t>(b, 168), 1);
    EXPECT_EQ(at<int32_t>(b, 180), 3);
    // The name "vol" is padded with NULs to 8 bytes, so the data tag begins at byte 192 and the
    // data at 200; the file ends at 200 + 24 = 224.
    EXPECT_EQ(std::string(b.begin() + 184, b.begin() + 192), std::string("vol\0\0\0\0\0", 8));
    EXPECT_EQ(at<int32_t>(b, 192), 7);
    EXPECT_EQ(at<int32_t>(b, 196), 24);
    EXPECT_EQ(at<float>(b, 200 + 4), 10.0f); // element 1 is voxel (0, 1, 0)
    EXPECT_EQ(at<float>(b, 200 + 12), 1.0f); // element 3 is voxel (1, 0, 0)
    EXPECT_EQ(b.size(), 224u);

    // With no voxel size or origin in the file, the reader uses the voxel size it is given and
    // puts the first voxel at the origin, and says so.
    ReadResult r = readCaptured([&] { return FOPS::readMAT5(path.c_str(), 2.0f, 0); });
    ASSERT_TRUE(r.vol) << r.err;
    EXPECT_NE(r.err.find("holds no voxel size and no origin: " + path + " is read with 2 A voxels, its first voxel at "
                         "(0, 0, 0)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.vol->units(), vlUnit(2, 2, 2));
    EXPECT_EQ(r.vol->position, vlPoint3f(0, 0, 0));
    expectSameVolume(*r.vol, *makeVolume(2, 3, 1, vlUnit(2, 2, 2), vlPoint3f(),
                                         [](int x, int y, int) { return x + 10.0f * y; }));
}

// MATLAB writes a name, or data, of 4 bytes or fewer in the compact form.
TEST(FwrMat, CompactElementsAreRead)
{
    // The reader's x is the array's second dimension and its y the first, so dims 2, 3, 1 read as
    // 3 x 2 x 1; each case stores -7 first and n - 1 last, checked at the last voxel.
    TempDir tmp;
    const struct {
        const char* name;
        bool compactData;
        int32_t type;
        int32_t dims[3];
        Bytes data;
    } cases[] = {
        {"map", false, 7, {2, 3, 1}, elements<float>({-7, 1, 2, 3, 4, 5})},
        {"data", false, 9, {2, 3, 1}, elements<double>({-7, 1, 2, 3, 4, 5})},
        {"v", true, 1, {2, 1, 2}, elements<int8_t>({-7, 1, 2, 3})},
        {"vol", true, 3, {1, 1, 2}, elements<int16_t>({-7, 1})},
        {"long_name", true, 7, {1, 1, 1}, elements<float>({-7})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatSpec s;
        s.name = c.name;
        // Names of 4 bytes or fewer use the compact form, as MATLAB writes them; "long_name" tests
        // compact data behind a long name.
        s.compactName = s.name.size() <= 4;
        s.compactData = c.compactData;
        s.dataType = c.type;
        std::copy(c.dims, c.dims + 3, s.dims);
        s.data = c.data;
        ReadResult r = readFrom(tmp, "c.mat", matFile(s), readMatUnit2);
        ASSERT_TRUE(r.vol) << r.err;
        EXPECT_EQ(r.vol->dim(), vlDim(c.dims[1], c.dims[0], c.dims[2]));
        EXPECT_EQ(voxel(*r.vol, 0, 0, 0), -7.0f);
        if (c.dims[0] * c.dims[1] * c.dims[2] > 1) {
            EXPECT_EQ(voxel(*r.vol, c.dims[1] - 1, c.dims[0] - 1, c.dims[2] - 1),
                      float(c.dims[0] * c.dims[1] * c.dims[2] - 1));
        }
    }
}

// writeMAT5 with last argument 1 writes the mark swapped ("MI"), and the reader refuses such a
// file without printing anything.
TEST(FwrMat, BigEndianMarkIsRefusedSilently)
{
    TempDir tmp;
    const std::string path = tmp.path("big.mat");
    VolumePtr vol = makeVolume(2, 3, 1, vlUnit(1, 1, 1), vlPoint3f());
    ASSERT_TRUE(FOPS::writeMAT5(path.c_str(), vol.get(), "vol", 1));
    const Bytes b = readBytes(path);
    EXPECT_EQ(std::string(b.begin() + 124, b.begin() + 128), std::string("\x01\x00MI", 4));
    ReadResult r = readCaptured([&] { return FOPS::readMAT5(path.c_str(), 1.0f, 0); });
    EXPECT_FALSE(r.vol);
    EXPECT_EQ(r.err, "");
}

// Each element type becomes float; index 0 is voxel (0, 0, 0), index 1 is (0, 1, 0), index 2 is
// (1, 0, 0) and index 5 is (2, 1, 0), because the first MATLAB dimension is y.
TEST(FwrMat, ElementTypesConvertToFloat)
{
    TempDir tmp;
    const struct {
        int32_t type;
        Bytes data;
        float first, last;
    } cases[] = {
        {1, elements<int8_t>({-128, 1, 2, 3, 4, 127}), -128.0f, 127.0f},
        {3, elements<int16_t>({-32768, 1, 2, 3, 4, 32767}), -32768.0f, 32767.0f},
        {4, elements<uint16_t>({65535, 1, 2, 3, 4, 0}), 65535.0f, 0.0f},
        {5, elements<int32_t>({-100000, 1, 2, 3, 4, 100000}), -100000.0f, 100000.0f},
        {6, elements<uint32_t>({4000000000u, 1, 2, 3, 4, 5}), 4e9f, 5.0f},
        {7, elements<float>({0.25f, 1, 2, 3, 4, -0.5f}), 0.25f, -0.5f},
        {9, elements<double>({0.1, 1, 2, 3, 4, -1e10}), 0.1f, -1e10f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        MatSpec s;
        s.dataType = c.type;
        s.data = c.data;
        ReadResult r = readFrom(tmp, "t.mat", matFile(s), readMatUnit2);
        ASSERT_TRUE(r.vol) << r.err;
        EXPECT_EQ(r.vol->dim(), vlDim(3, 2, 1));
        EXPECT_EQ(voxel(*r.vol, 0, 0, 0), c.first);
        EXPECT_EQ(voxel(*r.vol, 0, 1, 0), 1.0f);
        EXPECT_EQ(voxel(*r.vol, 1, 0, 0), 2.0f);
        EXPECT_EQ(voxel(*r.vol, 2, 1, 0), c.last);
    }
}

// Each case changes one field of an otherwise valid 2 x 3 x 1 float file and expects the reader's
// matching error line.
TEST(FwrMat, MalformedFilesAreRefused)
{
    TempDir tmp;
    const Bytes six = elements<float>({1, 2, 3, 4, 5, 6});
    const auto spec = [&six](void (*change)(MatSpec&)) {
        MatSpec s;
        s.data = six;
        change(s);
        return matFile(s);
    };
    // Cut at 128 bytes, the file holds the header only and ends before the array tag.
    Bytes truncated = spec([](MatSpec&) {});
    truncated.resize(128);
    // Cut at 190 bytes, the file ends inside the name, whose bytes run from 184 to 192.
    Bytes cutName = spec([](MatSpec&) {});
    cutName.resize(190);
    expectRefused(tmp, "bad.mat",
                  {
                      {"header only", truncated, "Unexpected end of file"},
                      {"element type", spec([](MatSpec& s) { s.element = 16; }), "readMAT5 ERROR: Bad element type\n"},
                      {"compressed", spec([](MatSpec& s) { s.element = 15; }), "is compressed (MATLAB saves so"},
                      {"flags type", spec([](MatSpec& s) { s.flagsType = 5; }), "readMAT5 ERROR: Bad Array Flags\n"},
                      {"flags size", spec([](MatSpec& s) { s.flagsSize = 16; }),
                       "readMAT5 ERROR: Bad Array Flags size\n"},
                      {"dims type", spec([](MatSpec& s) { s.dimsType = 6; }), "readMAT5 ERROR: Bad Dimension Array\n"},
                      {"two dims", spec([](MatSpec& s) { s.dimsSize = 8; }),
                       "readMAT5 ERROR: Bad Dimension Array size\n"},
                      {"zero dim", spec([](MatSpec& s) { s.dims[1] = 0; }), "out of range"},
                      {"negative dim", spec([](MatSpec& s) { s.dims[2] = -1; }), "out of range"},
                      {"name type", spec([](MatSpec& s) { s.nameType = 2; }), "readMAT5 ERROR: Bad Array name\n"},
                      {"negative name length", spec([](MatSpec& s) { s.nameLength = -8; }),
                       "readMAT5 ERROR: Bad Array name\n"},
                      {"name beyond the file", spec([](MatSpec& s) { s.nameLength = 2000000000; }),
                       "readMAT5 ERROR: Bad Array name\n"},
                      {"file ends in the name", cutName, "readMAT5 ERROR: Bad Array name\n"},
                      {"compact name of 5 bytes", spec([](MatSpec& s) { s.compactName = true; s.nameLength = 5; }),
                       "readMAT5 ERROR: Bad Array name\n"},
                      {"compact name of another type", spec([](MatSpec& s) { s.compactName = true; s.nameType = 2; }),
                       "readMAT5 ERROR: Bad Array name\n"},
                      {"compact data short of the array", spec([](MatSpec& s) {
                           s.dataType = 1;
                           s.data = elements<int8_t>({1, 2, 3, 4});
                           s.compactData = true;
                       }),
                       "readMAT5 ERROR: Bad number of Data\n"},
                      {"uint8 data", spec([](MatSpec& s) { s.dataType = 2; }), "readMAT5 ERROR: Bad Data Array\n"},
                      {"unknown data type", spec([](MatSpec& s) { s.dataType = 12; }),
                       "readMAT5 ERROR: Bad Data Array\n"},
                      {"count mismatch", spec([](MatSpec& s) { s.dataBytes = 20; }),
                       "readMAT5 ERROR: Bad number of Data\n"},
                      {"short data", spec([](MatSpec& s) { s.data.resize(20); s.dataBytes = 24; }),
                       "readMAT5 ERROR: not enough Data\n"},
                      {"huge array", spec([](MatSpec& s) {
                           s.dims[0] = s.dims[1] = s.dims[2] = 1000;
                           s.dataType = 1;
                           s.dataBytes = 1000000000;
                       }),
                       "readMAT5 ERROR: not enough Data\n"},
                  },
                  readMatUnit2);
}

// The variable name is the file name up to its first '.', a leading digit made 'N'.
TEST(FwrMat, VariableNameFromFileName)
{
    // The file names are relative, including "sub.d/..." paths; the variable name drops any
    // directory part, split at '/' or '\\', and ends at the first '.', so "sub.d/x.mat" gives "x"
    // and "Map.v2.MAT" gives "Map".
    TempDir tmp;
    VolumePtr vol = makeVolume(2, 2, 1, vlUnit(1, 1, 1), vlPoint3f());
    const InDir inTmp(tmp.dir());
    fs::create_directory("sub.d");
    const struct {
        const char* file;
        std::string name;
    } cases[] = {{"1abc.mat", "Nabc"},  {"./m.mat", "m"},   {"sub.d/x.mat", "x"},     {"Map.v2.MAT", "Map"},
                 {"sub.d/1v.mat", "Nv"}, {"sub.d\\w.mat", "w"}, {"./sub.d/../y.mat", "y"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(FOPS::writeFile(vol.get(), c.file, false)) << c.file;
        const Bytes b = readBytes(c.file);
        ASSERT_GE(b.size(), 184u + c.name.size());
        EXPECT_EQ(at<int32_t>(b, 180), int32_t(c.name.size())) << c.file;
        EXPECT_EQ(std::string(b.begin() + 184, b.begin() + 184 + c.name.size()), c.name) << c.file;
    }
}
