// CCP4 and MRC2014 maps: a 1024-byte header of 256 words, optional symmetry
// records, then NC*NR*NS 32-bit floats, columns fastest.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fmat.h"
#include "fwr.h"
#include "fwr_io.h"
#include "vlvoliter_linear_const.h"

namespace {

// Each read takes exactly this many bytes before anything is decoded. findData expects the data to
// start at this offset plus the symmetry bytes.
const int kHeaderBytes = 1024;
// readSymmetry reads the symmetry bytes in chunks of this size and prints only the chunks that are
// this long.
const int kSymmetryRecord = 80;

// Byte offsets of the header fields.
enum Offset {
    // Each offset is four times a word index. The dims, start, grid, cell, angles, axes and origin
    // fields are three words each, starting at their offset; fillHeader stores min, max and mean
    // in the three words at oStats.
    oDims = 0, oMode = 12, oStart = 16, oGrid = 28, oCell = 40, oAngles = 52, oAxes = 64,
    oStats = 76, oSpaceGroup = 88, oSymBytes = 92, oSkew = 100, oVersion = 108, oMark = 192, oOrigin = 196, oMap = 208,
    oMachst = 212, oRms = 216, oLabels = 220
};

// The format selects the messages, how the origin words at oOrigin are interpreted, and which
// identifying words are written.
enum class Format { CCP4, MRC };

// The header's text fields are read as a line of at most 3 characters.
bool textIs(const unsigned char* p, const char* expected)
{
    // Exactly three bytes are taken. If a newline falls inside them, the text is cut just after
    // it, so the newline itself is compared. c_str() also ends the compared text at any NUL among
    // the three bytes.
    std::string text(reinterpret_cast<const char*>(p), 3);
    const size_t newline = text.find('\n');
    if (newline != std::string::npos)
        text.resize(newline + 1);
    return fwr_strcasecmp(text.c_str(), expected) == 0;
}

// ---------------------------------------------------------------- reading

struct Reader {
    // The format sets the origin rules and wording. who prefixes messages, and flag turns on the
    // header trace.
    Format format;
    const char* who;
    const char* filename;
    bool flag;
};

struct Header {
    // Every field is decoded in the byte order chosen by byteOrder. axis holds the file's axis
    // numbers, one per column, row and section position.
    int32_t n[3], mode, start[3], grid[3], axis[3], spaceGroup, symBytes;
    float cell[3], angle[3], origin[3];
    // True when the bytes at oMark read "ZLM". In that case the origin words are a sub-voxel
    // shift.
    bool marked;
};

// Reads the fixed header; which part is missing decides the message.
bool readHeaderBytes(std::FILE* f, const Reader& r, unsigned char* h)
{
    // A short read is not an error by itself. got is checked against offsets that grow in steps,
    // and the message names the first group of fields that is incomplete.
    const size_t got = std::fread(h, 1, kHeaderBytes, f);
    const char* problem = nullptr;
    // Example: a 100-byte file passes the first two checks (got of at least 96) but fails at oMap,
    // giving "Problem reading offset."
    if (got < size_t(oStats))
        problem = "Improperly formatted line.\n";
    else if (got < size_t(oSymBytes + 4))
        problem = "Problem reading the file.\n";
    else if (got < size_t(oMap))
        problem = "Problem reading offset.\n";
    else if (got < size_t(oMap + 3) || !textIs(h + oMap, "MAP"))
        problem = r.format == Format::CCP4 ? "File not in CCP4 format.\n" : "File not in MRC format.\n";
    if (problem)
        std::fprintf(stderr, "%s", problem);
    // Printing happens here once, so each failure reports exactly one line.
    return problem == nullptr;
}

// MODE 2 is native 32-bit reals; byte-reversed 2 means a file of the other byte
// order. Any other mode is refused rather than read as floats.
bool byteOrder(const unsigned char* h, const Reader& r, bool* swap)
{
    // MODE is read in host order first; a value of 2 means the file matches the host.
    const int32_t mode = fwr::getInt(h + oMode, false);
    *swap = false;
    if (mode == 2)
        return true;
    // A mode-2 file from a machine of the other byte order reads as 33554432 in host order, and as
    // 2 once reversed.
    const int32_t reversed = fwr::getInt(h + oMode, true);
    const bool mrc = r.format == Format::MRC;
    if (mrc)
        std::fprintf(stderr, "mode=%d\nmode=%d\n", mode, reversed);
    if (reversed == 2) {
        *swap = true;
        if (mrc)
            std::fprintf(stderr, "swap done\n");
        return true;
    }
    std::fprintf(stderr, "Non-real data types are currently not supported.\n");
    return false;
}

// Origin words are decoded for both formats; originGivesPosition decides later what they mean.
Header decode(const unsigned char* h, bool swap)
{
    Header d;
    for (int i = 0; i < 3; ++i) {
        d.n[i] = fwr::getInt(h + oDims + 4 * i, swap);
        d.start[i] = fwr::getInt(h + oStart + 4 * i, swap);
        d.grid[i] = fwr::getInt(h + oGrid + 4 * i, swap);
        d.cell[i] = fwr::getFloat(h + oCell + 4 * i, swap);
        d.angle[i] = fwr::getFloat(h + oAngles + 4 * i, swap);
        d.axis[i] = fwr::getInt(h + oAxes + 4 * i, swap);
        d.origin[i] = fwr::getFloat(h + oOrigin + 4 * i, swap);
    }
    d.mode = fwr::getInt(h + oMode, swap);
    d.spaceGroup = fwr::getInt(h + oSpaceGroup, swap);
    d.symBytes = fwr::getInt(h + oSymBytes, swap);
    // Text is compared byte by byte, so swap does not apply here.
    d.marked = textIs(h + oMark, "ZLM");
    return d;
}

// j[a] is the file position (0 columns, 1 rows, 2 sections) of axis a (x, y, z).
bool axisPositions(const Header& d, const Reader& r, int j[3])
{
    // -1 marks an axis not yet assigned, so a repeated axis number is caught at its second use.
    j[0] = j[1] = j[2] = -1;
    for (int p = 0; p < 3; ++p) {
        const int32_t a = d.axis[p];
        // Example: CRS-to-XYZ of 3,1,2 gives j = {1,2,0}: x lies along rows, y along sections, z
        // along columns. 1,1,3 fails at the second word.
        if (a < 1 || a > 3 || j[a - 1] != -1) {
            std::fprintf(stderr, "%s>   Error Axis Assignment\n", r.who);
            return false;
        }
        j[a - 1] = p;
    }
    return true;
}

// Space groups 401 to 630 mark a stack of volumes: the sections of all of
// them, the sampling interval of the section axis counting one volume's.
// Read as one map, the volumes would stand on top of each other.
bool singleVolume(const Header& d, const Reader& r, const int j[3])
{
    // axisPositions guarantees a permutation, so exactly one axis has file position 2.
    const int sectionAxis = j[0] == 2 ? 0 : j[1] == 2 ? 1 : 2;
    const int32_t perVolume = d.grid[sectionAxis];
    // Example: space group 401 with 300 sections and grid 100 on the section axis is refused. The
    // same group with 100 sections passes, and so does any group outside 401..630.
    if (d.spaceGroup < 401 || d.spaceGroup > 630 || perVolume <= 0 || d.n[2] <= perVolume)
        return true;
    std::fprintf(stderr,
                 "%s> ERROR: %s is a stack of volumes (space group %d: %d sections, %d to a volume); only a single "
                 "volume is read: extract one first\n",
                 r.who, r.filename, d.spaceGroup, d.n[2], perVolume);
    return false;
}

// Runs only when flag is set. For CCP4 the start indices are labelled as the origin; for MRC the
// ORIGIN words are printed as well.
void trace(const Header& d, const Reader& r)
{
    const char* who = r.who;
    const bool ccp4 = r.format == Format::CCP4;
    std::fprintf(stderr, "%s> read extent: %d %d %d\n", who, d.n[0], d.n[1], d.n[2]);
    std::fprintf(stderr, "%s> read mode: %d\n", who, d.mode);
    std::fprintf(stderr, ccp4 ? "%s> read origin: %d %d %d\n" : "%s> read Intervals: %d %d %d\n", who, d.start[0],
                 d.start[1], d.start[2]);
    if (!ccp4)
        std::fprintf(stderr, "%s> read origin: %f %f %f\n", who, d.origin[0], d.origin[1], d.origin[2]);
    std::fprintf(stderr, "%s> read grid: %d %d %d\n", who, d.grid[0], d.grid[1], d.grid[2]);
    std::fprintf(stderr, "%s> read cellDimensions: %f %f %f\n", who, d.cell[0], d.cell[1], d.cell[2]);
    std::fprintf(stderr, "%s> read cellAngels: %f %f %f\n", who, d.angle[0], d.angle[1], d.angle[2]);
    std::fprintf(stderr, "%s> read crs2xyz: %d %d %d\n", who, d.axis[0], d.axis[1], d.axis[2]);
    std::fprintf(stderr, "%s> read symBytes: %d\n", who, d.symBytes);
    if (ccp4 && d.marked)
        std::fprintf(stderr, "%s> read shift origin: %f %f %f\n", who, d.origin[0], d.origin[1], d.origin[2]);
}

// Prints the symmetry records (80 characters each, up to a newline or NUL) and
// skips any bytes left after the last whole record.
bool readSymmetry(std::FILE* f, int32_t bytes)
{
    std::printf("readCCP4> Symmetry records found:\n");
    char record[kSymmetryRecord];
    // The last chunk may be shorter than a record. It is still read so that the file ends up at
    // the first data byte, but it is not printed.
    for (int32_t left = bytes; left > 0; left -= kSymmetryRecord) {
        // Example: 200 symmetry bytes are read as 80, 80 and 40; only the first two chunks are
        // printed.
        const size_t size = left < kSymmetryRecord ? size_t(left) : size_t(kSymmetryRecord);
        if (std::fread(record, 1, size, f) != size) {
            std::fprintf(stderr, "Problem reading the file.\n");
            return false;
        }
        if (size == size_t(kSymmetryRecord)) {
            const std::string all(record, size);
            // strcspn on c_str() stops at the first newline or NUL, whichever comes first.
            std::printf("readCCP4> %s\n", all.substr(0, std::strcspn(all.c_str(), "\n")).c_str());
        }
    }
    return true;
}

// The data must end the file: NC*NR*NS floats after 1024 + NSYMBT bytes, or
// right after the header when NSYMBT is bogus.
bool findData(std::FILE* f, Header& d, const Reader& r)
{
    // A negative length is refused before it takes part in the offset arithmetic below.
    if (d.symBytes < 0) {
        std::fprintf(stderr, "%s> ERROR: negative symmetry record length %d\n", r.who, d.symBytes);
        return false;
    }
    // The product is formed in 64 bits. checkDims runs before findData in readMap.
    const int64_t dataBytes = int64_t(d.n[0]) * d.n[1] * d.n[2] * 4;
    // Example: a 10×10×10 map holds 4000 data bytes, so a 5104-byte file puts the data at 1104,
    // which matches an NSYMBT of 80.
    const int64_t dataOffset = fwr::fileSize(r.filename) - dataBytes;
    // If NSYMBT disagrees but the data fits right after the header, NSYMBT is taken as 0 and
    // nothing is read as symmetry. Any other mismatch is refused.
    if (dataOffset != kHeaderBytes + int64_t(d.symBytes)) {
        if (dataOffset != kHeaderBytes) {
            std::fprintf(stderr, "File size does not match header.\n");
            return false;
        }
        std::printf("Warning: file contains bogus symmetry record.\n");
        d.symBytes = 0;
    }
    // After readHeaderBytes the file is at byte 1024, so once the symmetry bytes are consumed it
    // sits at the data readData expects.
    return d.symBytes == 0 || readSymmetry(f, d.symBytes);
}

bool originWordsZero(const Header& d)
{
    // All three words must lie within 1e-4 of zero to count as zero.
    return std::fabs(d.origin[0]) < 1e-4 && std::fabs(d.origin[1]) < 1e-4 && std::fabs(d.origin[2]) < 1e-4;
}

// The words at offset 196 are this program's sub-voxel shift only in marked
// CCP4 files; elsewhere they are the MRC2014 ORIGIN. A CCP4 file written by
// other tools places the map by its start indices, unless they are all 0.
bool originGivesPosition(const Header& d, const Reader& r)
{
    // Zero origin words never place the map, in either format.
    if (originWordsZero(d))
        return false;
    if (r.format == Format::MRC)
        return true;
    // A marked CCP4 file returns false here; position then adds its shift to the start-index
    // placement instead.
    return !d.marked && d.start[0] == 0 && d.start[1] == 0 && d.start[2] == 0;
}

vlPoint3f position(const Header& d, const Reader& r, const int j[3], const vlUnit& u)
{
    const float unit[3] = {u.x(), u.y(), u.z()};
    if (originGivesPosition(d, r))
        return vlPoint3f(d.origin[0], d.origin[1], d.origin[2]);
    // An MRC file whose ORIGIN is zero is placed by its start indices, with a warning.
    if (r.format == Format::MRC)
        std::fprintf(stderr, "readMRC>\nreadMRC>    --> Warning CCP4 style origin defined by unit cell start indices\n"
                             "readMRC>\n");
    float p[3];
    for (int a = 0; a < 3; ++a) {
        // Start indices are stored by file position, so axis a takes start[j[a]]. Example: start
        // {-10,0,5}, axes 1,2,3 and 2 Å voxels give x -20, y 0, z 10.
        p[a] = float(d.start[j[a]]) * unit[a];
        // Only marked CCP4 files add the shift; readMap has already refused shifts larger than a
        // voxel.
        if (r.format == Format::CCP4 && d.marked)
            p[a] += d.origin[a];
    }
    return vlPoint3f(p[0], p[1], p[2]);
}

bool readData(std::FILE* f, const Header& d, const int j[3], bool swap, vlVolume* vol)
{
    float* data = floatVoxels(vol);
    const vlStep step = vol->stepping();
    // These are the memory steps of x, y and z in the volume's storage.
    const uint64_t axisStep[3] = {1, step.y(), step.z()};
    uint64_t stride[3];
    for (int a = 0; a < 3; ++a)
        stride[j[a]] = axisStep[a];
    // One buffer of NC floats is reused for every row.
    std::vector<float> row(size_t(d.n[0]));
    for (int32_t s = 0; s < d.n[2]; ++s) {
        for (int32_t r = 0; r < d.n[1]; ++r) {
            const char* problem = nullptr;
            // End-of-file and stream errors are checked before each row, so a truncated file stops
            // at the first row it cannot supply.
            if (std::feof(f))
                problem = "Unexpected end-of-file.\n";
            else if (std::ferror(f))
                problem = "Problem reading the file.\n";
            else if (std::fread(row.data(), 4, row.size(), f) != row.size())
                problem = "Error reading data row.\n";
            if (problem) {
                std::fprintf(stderr, "%s", problem);
                return false;
            }
            // base is the memory index of the row's first voxel; each column adds stride[0].
            const uint64_t base = uint64_t(r) * stride[1] + uint64_t(s) * stride[2];
            for (size_t c = 0; c < row.size(); ++c) {
                // Each float is reversed in the buffer after reading, before it is stored.
                if (swap)
                    FOPS::changeE(&row[c]);
                data[base + c * stride[0]] = row[c];
            }
        }
    }
    return true;
}

// Each check runs before the step that relies on it: checkDims before findData multiplies the
// dimensions, and findData before units, placement and allocation. Any failure returns nullptr.
vlVolume* readMap(const Reader& r, const char* openMessage)
{
    fwr::InFile f = fwr::openOrExit(r.filename, "rb", openMessage);
    // Zero-filled, so fields beyond a short read decode as zero.
    unsigned char h[kHeaderBytes] = {};
    bool swap = false;
    if (!readHeaderBytes(f.get(), r, h) || !byteOrder(h, r, &swap))
        return nullptr;
    Header d = decode(h, swap);
    int j[3];
    if (!axisPositions(d, r, j))
        return nullptr;
    if (r.flag)
        trace(d, r);
    if (!singleVolume(d, r, j) || !fwr::checkAngles(r.who, r.filename, d.angle[0], d.angle[1], d.angle[2]))
        return nullptr;
    if (r.format == Format::CCP4 && originWordsZero(d))
        std::fprintf(stderr,
                     "readCCP4>  Using crystallographic (CCP4) style origin defined by unit cell start indices.\n");
    // findData also skips the symmetry bytes, leaving the stream at the voxel data.
    if (!fwr::checkDims(r.who, d.n[0], d.n[1], d.n[2]) || !findData(f.get(), d, r))
        return nullptr;
    // Cell and grid are in x,y,z order. Example: a cell of 100 Å over a grid of 50 gives 2 Å. A
    // zero grid yields a non-finite spacing that checkUnits receives.
    const vlUnit units(d.cell[0] / float(d.grid[0]), d.cell[1] / float(d.grid[1]), d.cell[2] / float(d.grid[2]));
    if (!fwr::checkUnits(r.who, units.x(), units.y(), units.z()))
        return nullptr;
    // Only the upper bound is compared, axis by axis, against that axis's voxel size.
    const bool shiftTooLarge = d.origin[0] > units.x() || d.origin[1] > units.y() || d.origin[2] > units.z();
    if (r.format == Format::CCP4 && d.marked && shiftTooLarge) {
        std::fprintf(stderr, "Incorrect origin shift: %f %f %f\n", d.origin[0], d.origin[1], d.origin[2]);
        return nullptr;
    }
    const vlPoint3f pos = position(d, r, j, units);
    if (!fwr::checkOrigin(r.who, pos.x(), pos.y(), pos.z()))
        return nullptr;
    // Counts are passed in x,y,z order: n[j[a]] is the count along axis a. Example: j = {1,2,0}
    // with n {64,32,16} gives 32, 16, 64.
    fwr::VolumePtr vol = fwr::newMap(d.n[j[0]], d.n[j[1]], d.n[j[2]], units);
    if (!vol || !readData(f.get(), d, j, swap, vol.get()))
        return nullptr;
    // The position is set only after every voxel has been read.
    vol->position = pos;
    return vol.release();
}

// ---------------------------------------------------------------- writing

struct Writer {
    Format format;
    const char* who;
    // When true, every header word and voxel is written in the byte order opposite to the host's.
    bool changendian;
    bool flag;
};

// Start indices and the words at offset 196 (CCP4: sub-voxel remainder; MRC: origin).
struct Placement {
    int32_t start[3];
    // For CCP4 each origin word is the remainder of the position after start times voxel size; for
    // MRC it is the whole position.
    float origin[3];
};

// placeCCP4 and placeMRC cast to int32_t only values that pass this test.
bool fitsInt32(double q)
{
    return std::fabs(q) < 2147483520.0;
}

// Returns false so that callers can return its result directly.
bool tooFar(const Writer& w, const vlPoint3f& p)
{
    std::fprintf(stderr, "%s> ERROR: origin %f %f %f is too far from 0 for the start indices\n", w.who, p.x(), p.y(),
                 p.z());
    return false;
}

// On-grid origins also give start indices, so that readers that ignore ORIGIN
// place the map right.
bool placeMRC(const vlVolume* vol, const Writer& w, Placement* pl)
{
    const vlPoint3f p = vol->position;
    // Only the x voxel size is used here, both for the on-grid test and for the start indices of
    // all three axes.
    const float width = vol->units().x();
    const float pos[3] = {p.x(), p.y(), p.z()};
    const bool onGrid = test_registration(p.x(), p.y(), p.z(), width);
    for (int a = 0; a < 3; ++a) {
        // Rounds half up. Example: a position of 7 Å at 2 Å gives 3.5, which rounds to start 4.
        // Off-grid positions get start 0 and rely on ORIGIN alone.
        const double s = std::floor(double(pos[a] / width) + 0.5);
        if (onGrid && !fitsInt32(s))
            return tooFar(w, p);
        pl->start[a] = onGrid ? int32_t(s) : 0;
        // The full position is always written to ORIGIN, on-grid or not.
        pl->origin[a] = pos[a];
    }
    return true;
}

// The nearest start index (halves toward zero) and the remainder in Å. Each axis
// uses its own voxel size, so non-cubic voxels read back at the same place.
bool placeCCP4(const vlVolume* vol, const Writer& w, Placement* pl)
{
    const vlPoint3f p = vol->position;
    const vlUnit u = vol->units();
    const float pos[3] = {p.x(), p.y(), p.z()};
    const float unit[3] = {u.x(), u.y(), u.z()};
    const char axisName[3] = {'X', 'Y', 'Z'};
    for (int a = 0; a < 3; ++a) {
        // q is the position in voxels on this axis.
        const float q = pos[a] / unit[a];
        if (!fitsInt32(q))
            return tooFar(w, p);
        // Truncation toward zero, then one step outward only when the remainder exceeds half a
        // voxel. Example: 2.5 stays 2 with remainder 0.5 voxel; -2.7 becomes -3 with remainder
        // +0.3 voxel.
        int32_t s = int32_t(q);
        if (std::fabs(q - float(s)) > 0.5f)
            s += q > 0.0f ? 1 : -1;
        pl->start[a] = s;
        // An exact whole q leaves the shift at 0, so the file places the map by start indices
        // alone.
        pl->origin[a] = float(s) == q ? 0.0f : (q - float(s)) * unit[a];
        // The printed distance is the negative of the stored remainder: it is how far start times
        // voxel size lies from the true position.
        if (w.flag && pl->origin[a] != 0.0f)
            std::fprintf(stderr, "Warning: volume moved %f units on %c-axis \n", (float(s) - q) * unit[a],
                         axisName[a]);
    }
    return true;
}

// Builds the 1024 header bytes. Numbers go through the swap setting; text is copied byte for byte.
class HeaderBytes {
public:
    // Every word that is not written stays zero, including NSYMBT, so readers find the data right
    // after the header.
    explicit HeaderBytes(bool swap) : m_swap(swap) { std::memset(m_b, 0, sizeof m_b); }
    void putInt(int offset, int32_t v) { fwr::putInt(m_b + offset, v, m_swap); }
    void putFloat(int offset, float v) { fwr::putFloat(m_b + offset, v, m_swap); }
    // Copies exactly four bytes, the NUL included when the literal spells it.
    void putText(int offset, const char* four) { std::memcpy(m_b + offset, four, 4); }
    // Words as stored, for the trace.
    int32_t i(int offset) const { return fwr::getInt(m_b + offset, false); }
    float f(int offset) const { return fwr::getFloat(m_b + offset, false); }
    const unsigned char* bytes() const { return m_b; }

private:
    unsigned char m_b[kHeaderBytes];
    bool m_swap;
};

// The grid equals the dimensions, so a reader's cell over grid gives back the voxel size. Example:
// 64 voxels at 1.5 Å store cell 96 and grid 64. Axes are written as 1,2,3.
void fillHeader(vlVolume* vol, const Placement& pl, const Writer& w, HeaderBytes& h)
{
    const vlDim dim = vol->dim();
    const vlUnit u = vol->units();
    const int32_t n[3] = {dim.x(), dim.y(), dim.z()};
    const float unit[3] = {u.x(), u.y(), u.z()};
    for (int a = 0; a < 3; ++a) {
        h.putInt(oDims + 4 * a, n[a]);
        h.putInt(oStart + 4 * a, pl.start[a]);
        h.putInt(oGrid + 4 * a, n[a]);
        h.putFloat(oCell + 4 * a, float(n[a]) * unit[a]);
        h.putFloat(oAngles + 4 * a, 90.0f);
        h.putInt(oAxes + 4 * a, a + 1);
        h.putFloat(oOrigin + 4 * a, pl.origin[a]);
    }
    h.putInt(oMode, 2);
    h.putFloat(oStats, FOPS::min_mass(vol));
    h.putFloat(oStats + 4, FOPS::max_mass(vol));
    h.putFloat(oStats + 8, FOPS::calc_average(vol));
    h.putText(oMap, "MAP ");
    if (w.format == Format::CCP4) {
        // This mark makes readCCP4 treat the origin words as the sub-voxel shift from placeCCP4.
        h.putText(oMark, "ZLM\0");
    } else {
        // Space group 1 and the format version mark the file as one volume,
        // not a stack of images, for readers that follow the MRC2014 standard.
        h.putInt(oSpaceGroup, 1);
        h.putInt(oVersion, 20140);
    }
    // A valid machine stamp in both formats: readers elsewhere refuse a zero one.
    const bool littleFile = fwr::hostIsLittleEndian() != w.changendian;
    h.putText(oMachst, littleFile ? "DA\0\0" : "\x11\x11\0\0");
    h.putFloat(oRms, FOPS::sigma(vol));
}

// Runs after the file opens and before the header is written. It reads back the filled words
// rather than the volume.
void traceHeader(const HeaderBytes& h, const Writer& w, const vlPoint3f& pos)
{
    const bool ccp4 = w.format == Format::CCP4;
    std::fprintf(stderr, "writeCCP4> Volume dimensions: %d %d %d\n", h.i(oDims), h.i(oDims + 4), h.i(oDims + 8));
    std::fprintf(stderr, "writeCCP4> Volume type: %d\n", h.i(oMode));
    std::fprintf(stderr, ccp4 ? "writeCCP4> Volume origin: %d %d %d\n" : "writeCCP4> Start indices: %d %d %d\n",
                 h.i(oStart), h.i(oStart + 4), h.i(oStart + 8));
    std::fprintf(stderr, "writeCCP4> Volume gridsize: %d %d %d\n", h.i(oGrid), h.i(oGrid + 4), h.i(oGrid + 8));
    std::fprintf(stderr, "writeCCP4> Volume width: %f %f %f\n", h.f(oCell), h.f(oCell + 4), h.f(oCell + 8));
    std::fprintf(stderr, "writeCCP4> Volume angles: %f %f %f\n", h.f(oAngles), h.f(oAngles + 4), h.f(oAngles + 8));
    std::fprintf(stderr, "writeCCP4> Volume orientation: %d %d %d\n", h.i(oAxes), h.i(oAxes + 4), h.i(oAxes + 8));
    std::fprintf(stderr, ccp4 ? "writeCCP4> Volume stadistical data: %f %f %f\n"
                              : "writeCCP4> Volume statistical data: %f %f %f\n",
                 h.f(oStats), h.f(oStats + 4), h.f(oStats + 8));
    std::fprintf(stderr, "writeCCP4> Volume Space Group: %ld\n", long(h.i(oSpaceGroup)));
    std::fprintf(stderr, ccp4 ? "writeCCP4> Number of symetric volumes %ld\n"
                              : "writeCCP4> Number of symmetric volumes %ld\n",
                 long(h.i(oSymBytes)));
    std::fprintf(stderr, "writeCCP4> Skew transformation: %f\n", h.f(oSkew));
    std::fprintf(stderr, "writeCCP4> Empty space\n");
    if (ccp4) {
        std::fprintf(stderr, "writeCCP4> ZLM mark\n");
    } else {
        // ORIGIN is printed on stdout, unlike the rest of the trace.
        for (int twice = 0; twice < 2; ++twice)
            std::printf("writeCCP4> Volume ORIGIN %f %f %f\n", pos.x(), pos.y(), pos.z());
    }
    std::fprintf(stderr, "writeCCP4> Volume float point offset\n");
    std::fprintf(stderr, "writeCCP4> MAP mark\n");
    std::fprintf(stderr, "writeCCP4> MACHST mark\n");
    std::fprintf(stderr, "writeCCP4> Volume variance: %f\n", h.f(oRms));
    std::fprintf(stderr, "writeCCP4> Number of labels employed: %ld\n", long(h.i(oLabels)));
    std::fprintf(stderr, "writeCCP4> Label space\n");
    std::fprintf(stderr, "writeCCP4> Volume data\n");
}

// Voxels in storage order, as they are or byte-reversed in blocks through a buffer.
void writeVoxels(fwr::OutFile& out, const float* data, uint64_t count, bool swap)
{
    // Unswapped voxels go out in a single write.
    if (!swap) {
        out.write(data, size_t(count) * 4);
        return;
    }
    // Swapped voxels are copied into a buffer of at most this many floats, so the volume's own
    // data is never reversed.
    const uint64_t block = 65536;
    std::vector<float> buf;
    for (uint64_t first = 0; first < count; first += block) {
        // The last block holds whatever remains.
        const uint64_t n = count - first < block ? count - first : block;
        buf.assign(data + first, data + first + n);
        for (float& v : buf)
            FOPS::changeE(&v);
        out.write(buf.data(), size_t(n) * 4);
    }
}

bool writeMap(const char* filename, vlVolume* vol, const Writer& w)
{
    // A null pointer from writableVoxels stops the write before any placement or file work.
    const float* data = fwr::writableVoxels(w.who, vol);
    Placement pl;
    // Placement runs before the file is opened, so an origin too far from 0 leaves no file behind.
    if (!data || !(w.format == Format::CCP4 ? placeCCP4(vol, w, &pl) : placeMRC(vol, w, &pl)))
        return false;
    HeaderBytes h(w.changendian);
    fillHeader(vol, pl, w, h);
    fwr::OutFile out(filename, "wb");
    if (!out.isOpen()) {
        std::fprintf(stderr, "%s> ERROR: Can't open %s for writing\n", w.who, filename);
        return false;
    }
    if (w.flag)
        traceHeader(h, w, vol->position);
    out.write(h.bytes(), kHeaderBytes);
    writeVoxels(out, data, vol->voxelCount(), w.changendian);
    // The result of finish, not of the individual writes, decides success.
    const bool ok = out.finish(w.who);
    if (w.flag)
        std::printf(ok ? "writeCCP4> CCP4 file created Successfully \n" : "writeCCP4> Error writing CCP4 file\n");
    return ok;
}

} // namespace

namespace FOPS {

vlVolume* readCCP4(const char* filename, bool flag)
{
    // CCP4 rules apply: the ZLM-marked shift, and start-index placement unless the origin is
    // needed.
    const Reader r = {Format::CCP4, "readCCP4", filename, flag};
    return readMap(r, "\n  Can't open %s for reading: No such ccp4 file\n\n");
}

vlVolume* readMRC2014(const char* filename, bool flag)
{
    // MRC rules apply: a nonzero ORIGIN gives the position.
    const Reader r = {Format::MRC, "readMRC", filename, flag};
    return readMap(r, "\n  Can't open %s for reading: No such EM file\n\n");
}

bool writeCCP4(const char* filename, vlVolume* vol, bool changendian, bool flag)
{
    // Writes the ZLM mark and puts any sub-voxel remainder in the origin words.
    return writeMap(filename, vol, Writer{Format::CCP4, "writeCCP4", changendian, flag});
}

bool writeMRC2014(const char* filename, vlVolume* vol, bool changendian, bool flag)
{
    // Writes space group 1 and the version word, and the full position as ORIGIN.
    return writeMap(filename, vol, Writer{Format::MRC, "writeMRC2014", changendian, flag});
}

} // namespace FOPS
