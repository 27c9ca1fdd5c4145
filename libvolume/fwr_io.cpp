/*
 * Implements the shared helpers declared in fwr_io.h: opening input files, reader checks, Float
 * volume allocation, 4-byte field access with optional byte reversal, float text that reads back
 * exactly, and OutFile. Each check prints a message naming its caller ("who") and returns false.
 * An OutFile records its first failed write or print in m_ok, and skips the output calls after it.
 * finish() then closes the file and removes it on any failure, and the destructor removes a file
 * that was never finished.
 */
#include "fwr_io.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "fwr.h"
#include "vlvoliter_linear_const.h"

namespace {

// Copies into a local buffer so that swapping never alters the caller's bytes; memcpy into T also
// avoids unaligned or type-punned reads. It is meant only for 4-byte T.
template <class T>
T getWord(const unsigned char* p, bool swap)
{
    unsigned char b[4];
    std::memcpy(b, p, 4);
    if (swap)
        FOPS::changeE(b);
    T v;
    std::memcpy(&v, b, 4);
    return v;
}

// Swapping happens in place in the output buffer, after the host-order copy.
template <class T>
void putWord(unsigned char* p, T v, bool swap)
{
    std::memcpy(p, &v, 4);
    if (swap)
        FOPS::changeE(p);
}

} // namespace

namespace fwr {

InFile openOrExit(const char* name, const char* mode, const char* message)
{
    InFile f(std::fopen(name, mode));
    if (!f) {
        std::fprintf(stderr, message, name);
        std::exit(1);
    }
    return f;
}

int64_t fileSize(const char* name)
{
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(name), ec);
    // Sizes past INT64_MAX also give -1, so the result stays signed; checkFits rejects any
    // negative size.
    if (ec || size > std::uintmax_t(INT64_MAX))
        return -1;
    return int64_t(size);
}

bool checkDims(const char* who, int64_t x, int64_t y, int64_t z)
{
    // 65535 is the largest uint16_t, the type vlDim stores, so newMap's casts of checked values
    // cannot truncate.
    const auto ok = [](int64_t n) { return n >= 1 && n <= 65535; };
    if (ok(x) && ok(y) && ok(z))
        return true;
    std::fprintf(stderr, "%s> ERROR: map dimensions %lld %lld %lld out of range (1 to 65535)\n", who,
                 (long long)x, (long long)y, (long long)z);
    return false;
}

bool checkUnits(const char* who, float x, float y, float z)
{
    if (vlUsableUnits(vlUnit(x, y, z)))
        return true;
    std::fprintf(stderr, "%s> ERROR: voxel size %f %f %f is not positive and finite\n", who, x, y, z);
    return false;
}

bool checkOrigin(const char* who, float x, float y, float z)
{
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
        return true;
    std::fprintf(stderr, "%s> ERROR: origin %f %f %f is not finite\n", who, x, y, z);
    return false;
}

bool checkFits(const char* who, uint64_t needed, int64_t available)
{
    // A negative available (fileSize's -1) always fails, so an unknown file size never passes.
    if (available >= 0 && needed <= uint64_t(available))
        return true;
    std::fprintf(stderr, "%s> ERROR: the header promises %llu bytes, the file holds %lld\n", who,
                 (unsigned long long)needed, (long long)available);
    return false;
}

bool checkAngles(const char* who, const char* filename, float alpha, float beta, float gamma)
{
    // The bounds are the floats nearest 89.99 and 90.01, so that an angle
    // written as 90.01 passes; NaN fails both comparisons.
    const auto right = [](float a) { return a >= 89.99f && a <= 90.01f; };
    // Only all three angles exactly zero count as unset; a single zero angle fails.
    const bool unset = alpha == 0.0f && beta == 0.0f && gamma == 0.0f;
    if (unset || (right(alpha) && right(beta) && right(gamma)))
        return true;
    std::fprintf(stderr,
                 "%s> ERROR: %s has cell angles %g %g %g, not 90 90 90: its axes are not orthogonal; resample the "
                 "map onto an orthogonal grid first\n",
                 who, filename, double(alpha), double(beta), double(gamma));
    return false;
}

VolumePtr newMap(int64_t x, int64_t y, int64_t z, const vlUnit& units)
{
    // x, y and z are expected to have passed checkDims; other values would wrap in the uint16_t
    // casts.
    VolumePtr vol(new vlVolume(vlDim(uint16_t(x), uint16_t(y), uint16_t(z)), Float, units));
    if (!vol->isValid())
        vol.reset();
    return vol;
}

const float* writableVoxels(const char* who, vlVolume* vol)
{
    // A wrong element type or layout has been reported by floatVoxels itself.
    const float* data = floatVoxels(vol);
    if (data == nullptr)
        std::fprintf(stderr, "%s> ERROR: no Float volume with voxels to write\n", who);
    return data;
}

bool hostIsLittleEndian()
{
    const uint16_t one = 1;
    unsigned char first;
    // The first byte of the value 1 is 1 only when the low byte is stored first.
    std::memcpy(&first, &one, 1);
    return first == 1;
}

int32_t getInt(const unsigned char* p, bool swap)
{
    return getWord<int32_t>(p, swap);
}

float getFloat(const unsigned char* p, bool swap)
{
    return getWord<float>(p, swap);
}

void putInt(unsigned char* p, int32_t v, bool swap)
{
    putWord(p, v, swap);
}

void putFloat(unsigned char* p, float v, bool swap)
{
    putWord(p, v, swap);
}

std::string numberText(float v, int width, int decimals)
{
    // Fixed texts beyond 16 characters (values from about 1e9) take the
    // exponent form, which needs at most 15 ("-1.23456789e-38").
    const size_t longestFixed = 16;
    char text[64];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, double(v));
    // For example, 1e10 with 6 decimals gives "10000000000.000000" (18 characters), which is
    // longer than 16, so it goes on to the %g forms.
    const bool shortText = std::strlen(text) <= std::max(longestFixed, size_t(width));
    // NaN never compares equal to itself, so non-finite values return here. For example, 1e-7
    // gives "0.000000", which reads back as 0, and "%.6g" then gives "1e-07".
    if (!std::isfinite(v) || (shortText && std::strtof(text, nullptr) == v))
        return text;
    // Nine significant digits always give a float back; fewer often do (%g
    // drops trailing zeros, so 6 also covers shorter values such as 1e-07).
    for (int digits = 6; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%*.*g", width, digits, double(v));
        if (std::strtof(text, nullptr) == v)
            return text;
    }
    std::snprintf(text, sizeof text, "%*.9g", width, double(v));
    return text;
}

// m_ok tracks only writes; a failed fopen shows only through isOpen().
OutFile::OutFile(const char* name, const char* mode) : m_file(std::fopen(name, mode)), m_name(name), m_ok(true) {}

OutFile::~OutFile()
{
    // finish() nulls m_file, so only a file that was never finished is removed here.
    if (m_file)
        discard();
}

void OutFile::write(const void* data, size_t bytes)
{
    // A zero-byte write is skipped and leaves m_ok unchanged.
    if (m_ok && bytes > 0 && std::fwrite(data, 1, bytes, m_file) != bytes)
        m_ok = false;
}

void OutFile::print(const char* format, ...)
{
    if (!m_ok)
        return;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(m_file, format, args) < 0)
        m_ok = false;
    va_end(args);
}

bool OutFile::finish(const char* who)
{
    // The file is closed even after a failed write, to release the handle. Buffered data can first
    // fail at close, so both results decide success.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (m_ok && closed)
        return true;
    std::fprintf(stderr, "%s> ERROR: could not write %s; the file is removed\n", who, m_name.c_str());
    std::remove(m_name.c_str());
    return false;
}

void OutFile::discard()
{
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_name.c_str());
}

} // namespace fwr
