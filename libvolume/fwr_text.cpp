// Text maps: Situs (read and write) and ACNT (read only). Values follow the
// header in storage order, x fastest.

#include <cmath>
#include <cstdint>
#include <string>

#include "fwr.h"
#include "fwr_io.h"
#include "vlvoliter_linear_const.h"

namespace {

std::string headerNumber(float v)
{
    return fwr::numberText(v, 0, 6);
}

// Consumes the rest of the current line, of any length, through its newline;
// false when the file ends before any of it.
bool skipLine(std::FILE* f)
{
    int c = std::fgetc(f);
    if (c == EOF)
        return false;
    while (c != '\n' && c != EOF)
        c = std::fgetc(f);
    return true;
}

void badHeader(const char* who, const char* filename)
{
    std::fprintf(stderr, "%s> ERROR: %s has no readable header\n", who, filename);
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
    float origin[3], unit[3];
    int n[3];
    // A comment line, a line "x0 size n" per axis, then one more line, empty or
    // not, before the values.
    bool ok = skipLine(f.get());
    for (int a = 0; ok && a < 3; ++a)
        ok = std::fscanf(f.get(), "%f %f %d", &origin[a], &unit[a], &n[a]) == 3;
    if (!ok || !skipLine(f.get()) || !skipLine(f.get())) {
        badHeader(who, filename);
        return nullptr;
    }
    const int64_t dims[3] = {n[0], n[1], n[2]};
    return readValues(f.get(), who, filename, dims, vlUnit(unit[0], unit[1], unit[2]),
                      vlPoint3f(origin[0], origin[1], origin[2]));
}

} // namespace FOPS
