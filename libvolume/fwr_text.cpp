// Text maps: Situs (read and write) and ACNT (read only). Values follow the
// header in storage order, x fastest.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fwr.h"
#include "fwr_io.h"
#include "textline.h"
#include "vlvoliter_linear_const.h"

namespace {

std::string headerNumber(float v)
{
    return fwr::numberText(v, 0, 6);
}

void badHeader(const char* who, const char* filename)
{
    std::fprintf(stderr, "%s> ERROR: %s has no readable header\n", who, filename);
}

// The header lines of a text map, in order, read up to a NUL byte (see
// readTextLine).
class HeaderLines {
public:
    HeaderLines(std::FILE* f, const char* who, const char* filename) : m_f(f), m_who(who), m_filename(filename) {}

    // Reads the next line, of any length, through its newline, and keeps it
    // without the newline in *text unless text is null; false after a message
    // when the file ends before any of it or it holds a NUL byte.
    bool next(std::string* text)
    {
        ++m_number;
        std::string line;
        const TextLine read = readTextLine(m_f, line);
        if (read == TextLine::End) {
            badHeader(m_who, m_filename);
            return false;
        }
        if (read == TextLine::NulByte) {
            refuse("holds a NUL byte: the file is no text map");
            return false;
        }
        if (text)
            *text = line;
        return true;
    }

    // Prints that the line read last is refused, and what is wrong with it.
    void refuse(const std::string& what) const
    {
        std::fprintf(stderr, "%s> ERROR: %s line %d %s\n", m_who, m_filename, m_number, what.c_str());
    }

private:
    std::FILE* m_f;
    const char* m_who;
    const char* m_filename;
    int m_number = 0;
};

// Whether a number parsed from field ended at its end, having read something.
bool readWhole(const std::string& field, const char* end)
{
    return end != field.c_str() && *end == '\0';
}

bool realField(const std::string& field, float* v)
{
    char* end = nullptr;
    *v = std::strtof(field.c_str(), &end);
    return readWhole(field, end);
}

bool integerField(const std::string& field, int64_t* v)
{
    char* end = nullptr;
    *v = std::strtoll(field.c_str(), &end, 10);
    return readWhole(field, end);
}

// One ACNT axis line: exactly its origin, voxel size and voxel count, the
// count written as an integer. Numbers read loosely across lines would let a
// count such as "22.0" leave ".0" to be read as the next origin.
bool readAxis(HeaderLines& lines, int axis, float* origin, float* unit, int64_t* count)
{
    std::string line;
    if (!lines.next(&line))
        return false;
    const std::vector<std::string> f = wordsOf(line);
    std::string fault;
    if (f.size() != 3)
        fault = "must hold 3 fields (origin, voxel size and voxel count), not " + std::to_string(f.size());
    else if (!realField(f[0], origin))
        fault = "has the origin \"" + f[0] + "\", which is not a number";
    else if (!realField(f[1], unit))
        fault = "has the voxel size \"" + f[1] + "\", which is not a number";
    else if (!integerField(f[2], count))
        fault = "has the voxel count \"" + f[2] + "\", which is not a whole number";
    if (fault.empty())
        return true;
    lines.refuse(std::string("(") + "xyz"[axis] + " axis) " + fault);
    return false;
}

// Whether only white space follows the last value read.
bool onlyBlanksLeft(std::FILE* f)
{
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c))
        c = std::fgetc(f);
    return c == EOF;
}

// A map from a text header: checks the header values, then reads every voxel.
// Each value takes at least one byte, which bounds the allocation by the file size.
vlVolume* readValues(std::FILE* f, const char* who, const char* filename, const int64_t n[3], const vlUnit& units,
                     const vlPoint3f& pos)
{
    if (!fwr::checkDims(who, n[0], n[1], n[2]) || !fwr::checkUnits(who, units.x(), units.y(), units.z()) ||
        !fwr::checkOrigin(who, pos.x(), pos.y(), pos.z()))
        return nullptr;
    const uint64_t count = uint64_t(n[0]) * uint64_t(n[1]) * uint64_t(n[2]);
    if (!fwr::checkFits(who, count, fwr::fileSize(filename)))
        return nullptr;
    fwr::VolumePtr vol = fwr::newMap(n[0], n[1], n[2], units);
    if (!vol)
        return nullptr;
    float* data = floatVoxels(vol.get());
    for (uint64_t i = 0; i < count; ++i) {
        if (std::fscanf(f, " %f", &data[i]) != 1) {
            std::fprintf(stderr, "%s> ERROR: %s holds %llu of %llu values\n", who, filename, (unsigned long long)i,
                         (unsigned long long)count);
            return nullptr;
        }
    }
    vol->position = pos;
    return vol.release();
}

} // namespace

namespace FOPS {

vlVolume* readVol(const char* filename)
{
    const char* who = "readVol";
    fwr::InFile f = fwr::openOrExit(filename, "r", "\n  Can't open %s for reading\n\n");
    float unit, x, y, z;
    int nx, ny, nz;
    if (std::fscanf(f.get(), " %f %f %f %f %d %d %d\n", &unit, &x, &y, &z, &nx, &ny, &nz) != 7) {
        badHeader(who, filename);
        return nullptr;
    }
    const int64_t n[3] = {nx, ny, nz};
    return readValues(f.get(), who, filename, n, vlUnit(unit, unit, unit), vlPoint3f(x, y, z));
}

bool write(vlVolume* vol, const char* fileName)
{
    const char* who = "write";
    const float* data = fwr::writableVoxels(who, vol);
    if (!data)
        return false;
    // The header holds one voxel size for all axes, which the reader needs usable,
    // and a finite position.
    const float unit = vol->units().x();
    const vlPoint3f p = vol->position;
    if (!vlUsableUnits(vlUnit(unit, unit, unit)) || !std::isfinite(p.x()) || !std::isfinite(p.y()) ||
        !std::isfinite(p.z())) {
        std::fprintf(stderr, "%s> ERROR: %s cannot hold voxel size %g with origin %g %g %g\n", who, fileName, unit,
                     p.x(), p.y(), p.z());
        return false;
    }
    fwr::OutFile out(fileName, "w");
    if (!out.isOpen()) {
        std::fprintf(stderr, "Error: Can't open file\n");
        return false;
    }
    const vlDim d = vol->dim();
    out.print(" %s %s %s %s %d %d %d\n", headerNumber(unit).c_str(), headerNumber(p.x()).c_str(),
              headerNumber(p.y()).c_str(), headerNumber(p.z()).c_str(), d.x(), d.y(), d.z());
    out.print("\n");
    const uint64_t count = vol->voxelCount();
    for (uint64_t i = 0; i < count; ++i)
        out.print(" %s ", fwr::numberText(data[i], 10, 6).c_str());
    return out.finish(who);
}

vlVolume* readACNT(const char* filename)
{
    const char* who = "readACNT";
    fwr::InFile f = fwr::openOrExit(filename, "r", " Can't open %s for reading: No such acnt file\n\n");
    HeaderLines lines(f.get(), who, filename);
    float origin[3], unit[3];
    int64_t n[3];
    // A comment line, a line "x0 size n" per axis, then one more line, empty or
    // not, before the values.
    if (!lines.next(nullptr))
        return nullptr;
    for (int a = 0; a < 3; ++a)
        if (!readAxis(lines, a, &origin[a], &unit[a], &n[a]))
            return nullptr;
    if (!lines.next(nullptr))
        return nullptr;
    fwr::VolumePtr vol(readValues(f.get(), who, filename, n, vlUnit(unit[0], unit[1], unit[2]),
                                  vlPoint3f(origin[0], origin[1], origin[2])));
    // The values end the file: more of them than the header counts means the
    // header does not describe it. The file is a regular one of known size here.
    if (vol && !onlyBlanksLeft(f.get())) {
        std::fprintf(stderr, "%s> ERROR: %s holds more than the %llu values of its header\n", who, filename,
                     (unsigned long long)vol->voxelCount());
        return nullptr;
    }
    return vol.release();
}

} // namespace FOPS
