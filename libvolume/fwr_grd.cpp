// Grid files: Fortran records, each framed by its byte length before and after,
// in the byte order of the machine that wrote them; a title of any length, 18
// header words, then one record of floats per row (x fastest).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fwr.h"
#include "fwr_io.h"
#include "vlvoliter_linear_const.h"

namespace {

const int kWords = 18;
const int kMark = 4; // a record's length word, before and after it

// The file being read: its size and whether its byte order is not the host's.
struct Source {
    std::FILE* f;
    const char* who;
    const char* filename;
    int64_t size;
    bool swap;
};

struct GridHeader {
    int32_t iii, nbyte, intdat; // iii: the axis that varies fastest, 0 for x
    float ext[3], a[3], lim[6];
    int64_t n[3]; // voxels per axis: the stored interval count plus 1
};

GridHeader decode(const unsigned char* words, bool swap)
{
    const auto i = [words, swap](int k) { return fwr::getInt(words + 4 * k, swap); };
    const auto f = [words, swap](int k) { return fwr::getFloat(words + 4 * k, swap); };
    GridHeader h;
    h.iii = i(0);
    h.nbyte = i(1);
    h.intdat = i(2);
    for (int a = 0; a < 3; ++a) {
        h.ext[a] = f(3 + a);
        h.a[a] = f(6 + a);
        h.n[a] = int64_t(i(15 + a)) + 1;
    }
    for (int k = 0; k < 6; ++k)
        h.lim[k] = f(9 + k);
    return h;
}

void print(const GridHeader& h)
{
    std::fprintf(stderr, "iii=%d nbyte=%d intdat=%d\n", h.iii, h.nbyte, h.intdat);
    std::fprintf(stderr, "xext=%f yext=%f zext=%f\n", h.ext[0], h.ext[1], h.ext[2]);
    std::fprintf(stderr, "a1=%f a2=%f a3=%f\n", h.a[0], h.a[1], h.a[2]);
    std::fprintf(stderr, "x11=%f x22=%f y11=%f y22=%f z11=%f z22=%f\n", h.lim[0], h.lim[1], h.lim[2], h.lim[3],
                 h.lim[4], h.lim[5]);
    std::fprintf(stderr, "i1=%lld i2=%lld i3=%lld\n", (long long)h.n[0], (long long)h.n[1], (long long)h.n[2]);
}

// Extent times the covered fraction, over the intervals; in double so that a
// whole spacing comes out whole.
vlUnit spacing(const GridHeader& h)
{
    float s[3];
    for (int a = 0; a < 3; ++a)
        s[a] = float(double(h.ext[a]) * (double(h.lim[2 * a + 1]) - double(h.lim[2 * a])) / double(h.n[a] - 1));
    return vlUnit(s[0], s[1], s[2]);
}

bool readMark(const Source& s, uint32_t* mark)
{
    unsigned char b[kMark];
    if (std::fread(b, 1, kMark, s.f) != size_t(kMark))
        return false;
    *mark = uint32_t(fwr::getInt(b, s.swap));
    return true;
}

// Whether the length word at offset, read in the byte order of s, frames a
// record: the record fits the file and the same word closes it. *bytes is the
// record's length.
bool framesRecord(const Source& s, uint64_t offset, uint32_t* bytes)
{
    uint32_t after = 0;
    return std::fseek(s.f, long(offset), SEEK_SET) == 0 && readMark(s, bytes) &&
           offset + uint64_t(2 * kMark) + *bytes <= uint64_t(s.size) && std::fseek(s.f, long(*bytes), SEEK_CUR) == 0 &&
           readMark(s, &after) && after == *bytes;
}

// How far the byte order of s frames the first records: 0 when the title's
// length word does not frame it, 1 when it does, 2 when the header record
// after it is framed too.
int framing(const Source& s)
{
    uint32_t title = 0, header = 0;
    if (!framesRecord(s, 0, &title))
        return 0;
    return framesRecord(s, uint64_t(2 * kMark) + title, &header) ? 2 : 1;
}

// Sets the byte order of s: the one in which the first length word frames the
// title record. Where both do (an empty title's 0 reads alike in either), the
// header record after it decides; big-endian comes first wherever the records
// do not, so that such a file reads as it always has. Leaves the file at its start.
bool findByteOrder(Source& s)
{
    if (s.size < kMark) {
        std::fprintf(stderr, "%s> ERROR: %s is shorter than its header\n", s.who, s.filename);
        return false;
    }
    const bool little = fwr::hostIsLittleEndian();
    Source big = s, other = s;
    big.swap = little;
    other.swap = !little;
    const int bigFraming = framing(big), otherFraming = framing(other);
    if (bigFraming == 0 && otherFraming == 0) {
        std::fprintf(stderr,
                     "%s> ERROR: %s is no grid file: its first length word frames the title record in neither "
                     "byte order\n",
                     s.who, s.filename);
        return false;
    }
    s.swap = otherFraming > bigFraming ? other.swap : big.swap;
    return std::fseek(s.f, 0, SEEK_SET) == 0;
}

// A record is framed by the same length word before and after; one that is not
// would be misread from there on.
void marksDisagree(const char* who, const char* filename, const std::string& record, uint32_t before, uint32_t after)
{
    std::fprintf(stderr, "%s> ERROR: record marks disagree in %s (%s: %lu bytes before, %lu after)\n", who, filename,
                 record.c_str(), (unsigned long)before, (unsigned long)after);
}

// Reads the next record into body (its first keep bytes at most); *offset
// counts the bytes read so far. The length word comes from the file, so the
// record must lie within the file before anything is allocated.
bool readRecord(const Source& s, const char* record, size_t keep, uint64_t* offset, std::vector<unsigned char>* body)
{
    uint32_t before = 0, after = 0;
    const bool marked = readMark(s, &before);
    const uint64_t end = *offset + 2 * kMark + uint64_t(before);
    if (!marked || s.size < 0 || end > uint64_t(s.size)) {
        std::fprintf(stderr, "%s> ERROR: %s is shorter than its header\n", s.who, s.filename);
        return false;
    }
    body->resize(std::min<uint64_t>(keep, before));
    const uint32_t skipped = before - uint32_t(body->size());
    if (std::fread(body->data(), 1, body->size(), s.f) != body->size() ||
        (skipped > 0 && std::fseek(s.f, long(skipped), SEEK_CUR) != 0) || !readMark(s, &after)) {
        std::fprintf(stderr, "%s> ERROR: could not read the %s of %s\n", s.who, record, s.filename);
        return false;
    }
    *offset = end;
    if (before != after) {
        marksDisagree(s.who, s.filename, record, before, after);
        return false;
    }
    return true;
}

// Only 32-bit reals stored x fastest are read; any other kind of grid would be
// misread as one.
bool checkKind(const Source& s, const GridHeader& h)
{
    const char* reals = "32-bit real values (intdat 0, nbyte 4)";
    const struct {
        const char* field;
        int32_t value, wanted;
        const char* readable;
    } fields[] = {
        {"intdat", h.intdat, 0, reals},
        {"nbyte", h.nbyte, 4, reals},
        {"ivary", h.iii, 0, "grids with x varying fastest (ivary 0)"},
    };
    for (const auto& k : fields) {
        if (k.value != k.wanted) {
            std::fprintf(stderr, "%s> ERROR: %s holds %s %d: only %s are read\n", s.who, s.filename, k.field,
                         k.value, k.readable);
            return false;
        }
    }
    return true;
}

// Reads the rows that follow the header, each a record of nx floats.
bool readRows(const Source& s, const GridHeader& h, float* data)
{
    const size_t nx = size_t(h.n[0]);
    std::vector<unsigned char> row(4 * nx);
    const uint32_t bytes = uint32_t(row.size());
    const int64_t rows = h.n[1] * h.n[2];
    for (int64_t r = 0; r < rows; ++r) {
        uint32_t before = 0, after = 0;
        if (!readMark(s, &before) || std::fread(row.data(), 1, row.size(), s.f) != row.size() ||
            !readMark(s, &after)) {
            std::fprintf(stderr, "%s> ERROR: could not read the rows of %s\n", s.who, s.filename);
            return false;
        }
        if (before != bytes || after != bytes) {
            marksDisagree(s.who, s.filename,
                          "row " + std::to_string(r + 1) + " of " + std::to_string(rows) + ", " +
                              std::to_string(bytes) + " bytes long",
                          before, after);
            return false;
        }
        for (size_t x = 0; x < nx; ++x)
            data[uint64_t(r) * nx + x] = fwr::getFloat(&row[4 * x], s.swap);
    }
    return true;
}

} // namespace

namespace FOPS {

vlVolume* readGRD(const char* filename)
{
    const char* who = "readGRD";
    fwr::InFile f = fwr::openOrExit(filename, "rb", "\n  Can't open %s for reading: No such grd file\n\n");
    Source s = {f.get(), who, filename, fwr::fileSize(filename), false};
    if (!findByteOrder(s))
        return nullptr;
    uint64_t offset = 0;
    std::vector<unsigned char> title, words;
    if (!readRecord(s, "title", SIZE_MAX, &offset, &title))
        return nullptr;
    std::fprintf(stderr, "title=(%s)\n", std::string(title.begin(), title.end()).c_str());
    if (!readRecord(s, "header", 4 * kWords, &offset, &words))
        return nullptr;
    if (words.size() < size_t(4 * kWords)) {
        std::fprintf(stderr, "%s> ERROR: the header record of %s holds %zu bytes, not the %d words of a header\n",
                     who, filename, words.size(), kWords);
        return nullptr;
    }
    const GridHeader h = decode(words.data(), s.swap);
    print(h);
    if (!checkKind(s, h) || !fwr::checkAngles(who, filename, h.a[0], h.a[1], h.a[2]))
        return nullptr;
    const vlPoint3f pos(h.ext[0] * h.lim[0], h.ext[1] * h.lim[2], h.ext[2] * h.lim[4]);
    if (!fwr::checkDims(who, h.n[0], h.n[1], h.n[2]))
        return nullptr;
    const vlUnit units = spacing(h);
    if (!fwr::checkUnits(who, units.x(), units.y(), units.z()) || !fwr::checkOrigin(who, pos.x(), pos.y(), pos.z()))
        return nullptr;
    const uint64_t rows = uint64_t(h.n[1]) * uint64_t(h.n[2]);
    if (!fwr::checkFits(who, offset + rows * (uint64_t(h.n[0]) * 4 + 2 * kMark), s.size))
        return nullptr;
    fwr::VolumePtr vol = fwr::newMap(h.n[0], h.n[1], h.n[2], units);
    if (!vol)
        return nullptr;
    if (!readRows(s, h, floatVoxels(vol.get())))
        return nullptr;
    vol->position = pos;
    return vol.release();
}

} // namespace FOPS
