// MATLAB level-5 MAT-files holding one 3-D array: a 128-byte header, then one
// miMATRIX element (array flags, dimensions, name, data). MATLAB stores rows
// fastest, so the array's rows are the volume's y and its columns x. The
// format holds no voxel size and no origin.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fwr.h"
#include "fwr_io.h"
#include "vlvoliter_linear_const.h"

namespace {

const int kHeaderBytes = 128;
const int kNameTag = 176;
const int32_t miINT8 = 1, miINT16 = 3, miUINT16 = 4, miINT32 = 5, miUINT32 = 6, miSINGLE = 7, miDOUBLE = 9,
              miMATRIX = 14, miCOMPRESSED = 15;
const int32_t mxSINGLE_CLASS = 7;
const unsigned char kLittleMark[4] = {0x00, 0x01, 'I', 'M'};
const unsigned char kBigMark[4] = {0x01, 0x00, 'M', 'I'};

uint64_t padded(uint64_t n)
{
    return (n + 7) / 8 * 8;
}

template <class T>
float as(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return float(v);
}

// Bytes per element of an accepted data type, 0 for any other.
int elementWidth(int32_t type)
{
    switch (type) {
    case miINT8: return 1;
    case miINT16: case miUINT16: return 2;
    case miINT32: case miUINT32: case miSINGLE: return 4;
    case miDOUBLE: return 8;
    default: return 0;
    }
}

float element(const unsigned char* p, int32_t type)
{
    switch (type) {
    case miINT8: return as<int8_t>(p);
    case miINT16: return as<int16_t>(p);
    case miUINT16: return as<uint16_t>(p);
    case miINT32: return as<int32_t>(p);
    case miUINT32: return as<uint32_t>(p);
    case miSINGLE: return as<float>(p);
    default: return as<double>(p);
    }
}

// Calls f(element, voxel) for every element of an array of ny rows, nx columns
// and nz pages, rows fastest: element y + ny*(x + nx*z) is voxel x + nx*(y + ny*z).
// The elements come in increasing order.
template <class F>
void forEachElement(uint64_t nx, uint64_t ny, uint64_t nz, F f)
{
    uint64_t e = 0;
    for (uint64_t z = 0; z < nz; ++z)
        for (uint64_t x = 0; x < nx; ++x)
            for (uint64_t y = 0; y < ny; ++y)
                f(e++, x + nx * (y + ny * z));
}

// The tag of a data element. An element of 4 bytes or fewer may take the
// compact form: one word holds the byte count in its upper 16 bits and the type
// in its lower 16, and the data fills the next 4 bytes.
struct Tag {
    int32_t type;
    uint32_t bytes;
    bool compact;
    // Bytes from the tag's first word to its data.
    int64_t dataOffset() const { return compact ? 4 : 8; }
};

class TagReader {
public:
    explicit TagReader(std::FILE* f) : m_f(f), m_short(false) {}
    int32_t next()
    {
        unsigned char b[4] = {};
        if (std::fread(b, 1, 4, m_f) != 4)
            m_short = true;
        return fwr::getInt(b, false);
    }
    Tag tag()
    {
        const uint32_t word = uint32_t(next());
        if (word >> 16 != 0)
            return {int32_t(word & 0xffffu), word >> 16, true};
        return {int32_t(word), uint32_t(next()), false};
    }
    // Reads a word and compares it; a short file or another value prints message.
    bool expect(int32_t value, const char* message)
    {
        return check(next(), value, message);
    }
    bool check(int32_t v, int32_t value, const char* message)
    {
        if (m_short) {
            std::fprintf(stderr, "readMAT5 ERROR: Unexpected end of file\n");
            return false;
        }
        if (v != value)
            std::fprintf(stderr, "%s", message);
        return v == value;
    }
    bool isShort() const { return m_short; }

private:
    std::FILE* m_f;
    bool m_short;
};

struct MatArray {
    int32_t dims[3]; // rows, columns, pages
    int64_t dataTag; // file offset of the data element's tag
};

// MATLAB's default save compresses every element; only plain ones are read.
bool expectPlainMatrix(TagReader& tags, const char* filename)
{
    const int32_t type = tags.next();
    if (!tags.isShort() && type == miCOMPRESSED) {
        std::fprintf(stderr,
                     "readMAT5 ERROR: %s is compressed (MATLAB saves so by default); save it uncompressed, with "
                     "save -v6, to read it\n",
                     filename);
        return false;
    }
    return tags.check(type, miMATRIX, "readMAT5 ERROR: Bad element type\n");
}

// The name tag, long or compact; false after a message when it is no name.
bool readName(TagReader& tags, int64_t size, MatArray* a)
{
    const Tag name = tags.tag();
    if (!tags.check(name.type, miINT8, "readMAT5 ERROR: Bad Array name\n"))
        return false;
    const int64_t stored = name.compact ? 4 : int64_t(padded(name.bytes));
    a->dataTag = kNameTag + name.dataOffset() + stored;
    if ((name.compact && name.bytes > 4) || a->dataTag + 8 > size) {
        std::fprintf(stderr, "readMAT5 ERROR: Bad Array name\n");
        return false;
    }
    return true;
}

bool readTags(TagReader& tags, const char* filename, int64_t size, MatArray* a)
{
    if (!expectPlainMatrix(tags, filename))
        return false;
    tags.next();
    if (!tags.expect(miUINT32, "readMAT5 ERROR: Bad Array Flags\n") ||
        !tags.expect(8, "readMAT5 ERROR: Bad Array Flags size\n"))
        return false;
    tags.next();
    tags.next();
    if (!tags.expect(miINT32, "readMAT5 ERROR: Bad Dimension Array\n") ||
        !tags.expect(12, "readMAT5 ERROR: Bad Dimension Array size\n"))
        return false;
    for (int32_t& d : a->dims)
        d = tags.next();
    tags.next();
    return fwr::checkDims("readMAT5", a->dims[1], a->dims[0], a->dims[2]) && readName(tags, size, a);
}

} // namespace

namespace FOPS {

vlVolume* readMAT5(const char* filename, float unit, int)
{
    fwr::InFile f = fwr::openOrExit(filename, "rb", "\n  Can't open %s for reading: No such mat file\n\n");
    unsigned char header[kHeaderBytes];
    if (std::fread(header, 1, kHeaderBytes, f.get()) != size_t(kHeaderBytes)) {
        std::fprintf(stderr, "readMAT5 ERROR: Unexpected end of file\n");
        return nullptr;
    }
    if (std::memcmp(header + kHeaderBytes - 4, kLittleMark, 4) != 0)
        return nullptr;
    const int64_t size = fwr::fileSize(filename);
    TagReader tags(f.get());
    MatArray a;
    if (!readTags(tags, filename, size, &a))
        return nullptr;
    if (std::fseek(f.get(), long(a.dataTag), SEEK_SET) != 0) {
        std::fprintf(stderr, "readMAT5 ERROR: Bad Array name\n");
        return nullptr;
    }
    const Tag data = tags.tag();
    const int width = elementWidth(data.type);
    if (tags.isShort() || width == 0) {
        std::fprintf(stderr, "readMAT5 ERROR: Bad Data Array\n");
        return nullptr;
    }
    const uint64_t count = uint64_t(a.dims[0]) * uint64_t(a.dims[1]) * uint64_t(a.dims[2]);
    if (data.bytes / uint32_t(width) != count) {
        std::fprintf(stderr, "readMAT5 ERROR: Bad number of Data\n");
        return nullptr;
    }
    // Checked against the file before anything is allocated.
    const int64_t dataStart = a.dataTag + data.dataOffset();
    std::vector<unsigned char> raw;
    if (count * width <= uint64_t(size - dataStart) && std::fseek(f.get(), long(dataStart), SEEK_SET) == 0) {
        raw.resize(size_t(count * width));
        raw.resize(std::fread(raw.data(), 1, raw.size(), f.get()));
    }
    if (raw.size() != count * width) {
        std::fprintf(stderr, "readMAT5 ERROR: not enough Data\n");
        return nullptr;
    }
    fwr::VolumePtr vol = fwr::newMap(a.dims[1], a.dims[0], a.dims[2], vlUnit(unit, unit, unit));
    if (!vol)
        return nullptr;
    float* voxels = floatVoxels(vol.get());
    forEachElement(uint64_t(a.dims[1]), uint64_t(a.dims[0]), uint64_t(a.dims[2]),
                   [&](uint64_t e, uint64_t v) { voxels[v] = element(&raw[e * width], data.type); });
    std::fprintf(stderr,
                 "readMAT5> Warning: a MAT-file holds no voxel size and no origin: %s is read with %g A voxels, its "
                 "first voxel at (0, 0, 0); a map of other voxels must be written in a format that holds them (MRC, "
                 "CCP4) to fit at its own scale\n",
                 filename, unit);
    return vol.release();
}

bool writeMAT5(const char* filename, vlVolume* vol, const char* name, int indian)
{
    const char* who = "writeMAT5";
    const float* data = fwr::writableVoxels(who, vol);
    if (!data)
        return false;
    const vlDim d = vol->dim();
    const uint64_t count = vol->voxelCount();
    const uint64_t nameLength = std::strlen(name);
    const uint64_t elementBytes = 56 + padded(nameLength) + 4 * count;
    if (elementBytes > UINT32_MAX) {
        std::fprintf(stderr, "%s ERROR: %s: the map is too large for a MAT-file\n", who, filename);
        return false;
    }
    unsigned char header[kHeaderBytes];
    std::memset(header, ' ', sizeof header);
    const char text[] = "MATLAB 5.0 MAT-file from Situs";
    std::memcpy(header, text, sizeof text);
    std::memcpy(header + kHeaderBytes - 4, indian ? kBigMark : kLittleMark, 4);

    const int32_t tags[] = {miMATRIX, int32_t(uint32_t(elementBytes)), miUINT32, 8, mxSINGLE_CLASS, 0, miINT32, 12,
                            d.y(), d.x(), d.z(), 0, miINT8, int32_t(nameLength)};
    std::vector<unsigned char> nameBytes(padded(nameLength), 0);
    std::copy(name, name + nameLength, nameBytes.begin());
    const int32_t dataTag[] = {miSINGLE, int32_t(uint32_t(4 * count))};
    std::vector<float> values(count);
    forEachElement(d.x(), d.y(), d.z(), [&](uint64_t e, uint64_t v) { values[e] = data[v]; });

    fwr::OutFile out(filename, "wb");
    if (!out.isOpen()) {
        std::fprintf(stderr, "%s ERROR: %s Error opening file\n", who, filename);
        return false;
    }
    out.write(header, sizeof header);
    out.write(tags, sizeof tags);
    out.write(nameBytes.data(), nameBytes.size());
    out.write(dataTag, sizeof dataTag);
    out.write(values.data(), values.size() * 4);
    return out.finish(who);
}

} // namespace FOPS
