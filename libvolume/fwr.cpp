#include "fwr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "filename.h"

namespace {

// Text from the last '.' of the file name, the dot included, at most 10
// characters; empty when the file name has no '.' (one in a folder does not count).
std::string extensionOf(const char* filename)
{
    return fileExtension(filename).substr(0, 10);
}

bool is(const std::string& ext, const char* name)
{
    return fwr_strcasecmp(ext.c_str(), name) == 0;
}

// MAT-file variable name: the file name without its folders up to its first
// '.', a leading digit turned into 'N', at most 99 characters.
std::string matVariableName(const char* filename)
{
    const std::string file = fileNameOf(filename);
    std::string name = file.substr(0, std::min<size_t>(file.find('.'), 99));
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])))
        name[0] = 'N';
    return name;
}

using MapReader = vlVolume* (*)(const char* filename, float unit);

// The reader of an extension, null when none reads it. Keep
// FOPS::kReadableMapExtensions in step with it.
MapReader readerFor(const std::string& ext)
{
    if (ext.empty() || is(ext, ".ccp4"))
        return [](const char* name, float) { return FOPS::readCCP4(name, false); };
    if (is(ext, ".mrc") || is(ext, ".map"))
        return [](const char* name, float) { return FOPS::readMRC2014(name, false); };
    if (is(ext, ".sit") || is(ext, ".situs"))
        return [](const char* name, float) { return FOPS::readVol(name); };
    if (is(ext, ".brix"))
        return [](const char* name, float) { return FOPS::readBrix(name, true); };
    if (is(ext, ".mat"))
        return [](const char* name, float unit) { return FOPS::readMAT5(name, unit, 0); };
    if (is(ext, ".grd"))
        return [](const char* name, float) { return FOPS::readGRD(name); };
    if (is(ext, ".acnt"))
        return [](const char* name, float) { return FOPS::readACNT(name); };
    return nullptr;
}

} // namespace

namespace FOPS {

const char* const kReadableMapExtensions = ".mrc, .map, .ccp4, .sit, .situs, .brix, .mat, .grd, .acnt";

vlVolume* readFile(const char* filename, float unit)
{
    // A folder would reach the reader of whatever its name looks like, which
    // opens it and reports a malformed map.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(filename), ec)) {
        std::fprintf(stderr, "readFile> ERROR: %s is a folder, not a map file\n", filename);
        return nullptr;
    }
    const std::string ext = extensionOf(filename);
    const MapReader reader = readerFor(ext);
    if (reader == nullptr) {
        std::fprintf(stderr, "Unknown volume datatype (%s). Please use .ccp4, .sit or .acnt extension\n", ext.c_str());
        std::exit(1);
    }
    return reader(filename, unit);
}

bool readableMapName(const char* filename)
{
    return readerFor(extensionOf(filename)) != nullptr;
}

bool writeFile(vlVolume* vol, const char* filename, bool ccp4Endian)
{
    const std::string ext = extensionOf(filename);
    if (ext.empty()) {
        std::fprintf(stderr, "writeFile> ERROR. Not recognized File extension %s\n", filename);
        return false;
    }
    if (is(ext, ".mrc"))
        return writeMRC2014(filename, vol, ccp4Endian, false);
    if (is(ext, ".ccp4"))
        return writeCCP4(filename, vol, ccp4Endian, false);
    if (is(ext, ".brix"))
        return writeBRIX(filename, vol, true);
    if (is(ext, ".sit"))
        return write(vol, filename);
    if (is(ext, ".mat"))
        return writeMAT5(filename, vol, matVariableName(filename).c_str(), 0);
    return false;
}

void changeE(void* x)
{
    unsigned char* b = static_cast<unsigned char*>(x);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

} // namespace FOPS

bool test_registration(float origx, float origy, float origz, float width)
{
    const double eps = 1e-5 * width;
    const auto offGrid = [eps, width](float o) {
        const float up = float(std::fabs(std::fmod(o + eps, double(width))));
        const float down = float(std::fabs(std::fmod(o - eps, double(width))));
        return up < down ? up : down;
    };
    const float sum = offGrid(origx) + offGrid(origy) + offGrid(origz);
    return double(sum) <= 1e-4 * width;
}

int fwr_strcasecmp(const char* s1, const char* s2)
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(s1);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s2);
    while (*a != '\0' && std::tolower(*a) == std::tolower(*b)) {
        ++a;
        ++b;
    }
    return std::tolower(*a) - std::tolower(*b);
}
