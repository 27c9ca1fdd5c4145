// BRIX maps: a 512-byte text header, then bytes v * Prod + Plus in bricks of
// 8x8x8 voxels, x brick fastest. Plus is the byte of density 0.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "fmat.h"
#include "fwr.h"
#include "fwr_io.h"
#include "vlvoliter_linear_const.h"

namespace {

const int kBlock = 512;
const int kSide = 8;

struct BrixHeader {
    float origin[3];
    int extent[3];
    float grid[3];
    float cell[6]; // lengths, then angles in degrees
    float prod, plus, sigma;
};

// Reads a keyword (compared whole, case ignored) and the values after it.
template <class T>
bool keywordValues(std::FILE* f, const char* keyword, T* values, int count, const char* message)
{
    const char* format = std::is_same<T, int>::value ? " %d" : " %f";
    char word[81];
    bool ok = std::fscanf(f, " %80s", word) == 1 && fwr_strcasecmp(word, keyword) == 0;
    for (int i = 0; ok && i < count; ++i)
        ok = std::fscanf(f, format, &values[i]) == 1;
    if (!ok)
        std::fprintf(stderr, "%s", message);
    return ok;
}

bool readHeader(std::FILE* f, BrixHeader* h)
{
    return keywordValues<int>(f, ":-)", nullptr, 0, "Improperly formatted header.\n") &&
           keywordValues(f, "origin", h->origin, 3, "Error reading origin.\n") &&
           keywordValues(f, "extent", h->extent, 3, "Error reading extent.\n") &&
           keywordValues(f, "grid", h->grid, 3, "Error reading grid.\n") &&
           keywordValues(f, "cell", h->cell, 6, "Error reading cell.\n") &&
           keywordValues(f, "prod", &h->prod, 1, "Error reading prod.\n") &&
           keywordValues(f, "plus", &h->plus, 1, "Error reading plus.\n") &&
           keywordValues(f, "sigma", &h->sigma, 1, "Error reading sigma.\n");
}

float radians(float degrees)
{
    return float(degrees * 0.017453292519943295);
}

void trace(const BrixHeader& h)
{
    std::fprintf(stderr, "readBrix> Origin: %f %f %f\n", h.origin[0], h.origin[1], h.origin[2]);
    std::fprintf(stderr, "readBrix> Extent: %d %d %d\n", h.extent[0], h.extent[1], h.extent[2]);
    std::fprintf(stderr, "readBrix> Grid: %f %f %f\n", h.grid[0], h.grid[1], h.grid[2]);
    std::fprintf(stderr, "readBrix> Cell: %f %f %f\n", h.cell[0], h.cell[1], h.cell[2]);
    std::fprintf(stderr, "readBrix> Pros: %f plus: %f sigma: %f\n", h.prod, h.plus, h.sigma);
    std::fprintf(stderr, "readBrix> cell_alpha: %f cell_beta: %f cell_gamma: %f\n", radians(h.cell[3]),
                 radians(h.cell[4]), radians(h.cell[5]));
}

int bricks(int n)
{
    return (n + kSide - 1) / kSide;
}

uint64_t brickCount(const int n[3])
{
    return uint64_t(bricks(n[0])) * bricks(n[1]) * bricks(n[2]);
}

// Calls visit(byte index in the brick, linear voxel index) for the bytes of
// brick number b (x brick fastest) that fall inside a volume of dimensions n.
template <class Visit>
void brickVoxels(const int n[3], uint64_t b, Visit visit)
{
    const uint64_t bx = b % bricks(n[0]);
    const uint64_t by = b / bricks(n[0]) % bricks(n[1]);
    const uint64_t bz = b / (uint64_t(bricks(n[0])) * bricks(n[1]));
    for (int k = 0; k < kSide * kSide * kSide; ++k) {
        const uint64_t x = bx * kSide + k % kSide;
        const uint64_t y = by * kSide + k / kSide % kSide;
        const uint64_t z = bz * kSide + k / (kSide * kSide);
        if (x < uint64_t(n[0]) && y < uint64_t(n[1]) && z < uint64_t(n[2]))
            visit(k, x + uint64_t(n[0]) * (y + uint64_t(n[1]) * z));
    }
}

// Low 8 bits of the truncated value; a value no integer holds gives 0.
unsigned char brixByte(float t)
{
    if (!(t > -2147483648.0f && t < 2147483648.0f))
        return 0;
    return static_cast<unsigned char>(uint32_t(int32_t(t)) & 0xffu);
}

// Prod = 255 / (max - min) and Plus = -min * Prod, so that the bytes
// (v - min) * Prod read back as (byte - Plus) / Prod; false when the values
// need a Plus or Prod that no finite number holds, or the top byte would read
// back as infinite.
bool brixScale(float min, float max, float* prod, float* plus)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return false;
    // A flat map has no scale of its own: every byte is 0 and reads back as min.
    *prod = max == min ? 1.0f : 255.0f / (max - min);
    *plus = -(min * *prod);
    if (*plus == 0.0f)
        *plus = 0.0f; // no "-0.00000" in the header
    return std::isfinite(max - min) && std::isfinite(*prod) && *prod > 0.0f && std::isfinite(*plus) &&
           std::isfinite((255.0f - *plus) / *prod);
}

// Origin in voxels and cell lengths, usable when the reader gets back a
// usable voxel size (cell / grid) and a finite position (origin * voxel size).
struct BrixPlace {
    float origin[3];
    float cell[3];
    bool usable;
};

BrixPlace brixPlace(const vlDim& d, const vlUnit& u, const vlPoint3f& p)
{
    const int n[3] = {d.x(), d.y(), d.z()};
    const float unit[3] = {u.x(), u.y(), u.z()};
    const float pos[3] = {p.x(), p.y(), p.z()};
    BrixPlace place;
    float back[3];
    for (int a = 0; a < 3; ++a) {
        place.origin[a] = pos[a] / unit[a];
        place.cell[a] = float(n[a]) * unit[a];
        back[a] = place.cell[a] / float(n[a]);
    }
    place.usable = vlUsableUnits(vlUnit(back[0], back[1], back[2]));
    for (int a = 0; a < 3; ++a)
        place.usable = place.usable && std::isfinite(place.origin[a]) && std::isfinite(place.origin[a] * back[a]);
    return place;
}

// The header text. A number never touches the word or number before it: the
// fixed fields of ordinary values keep their widths, wider values get a space.
class HeaderText {
public:
    HeaderText& word(const char* w)
    {
        m_text += w;
        return *this;
    }
    HeaderText& number(float v, int width, int decimals) { return append(fwr::numberText(v, width, decimals)); }
    HeaderText& count(int v)
    {
        char t[16];
        std::snprintf(t, sizeof t, "%5d", v);
        return append(t);
    }
    const std::string& text() const { return m_text; }

private:
    HeaderText& append(const std::string& t)
    {
        if (!m_text.empty() && m_text.back() != ' ' && !t.empty() && t[0] != ' ')
            m_text += ' ';
        m_text += t;
        return *this;
    }
    std::string m_text;
};

std::string brixHeaderText(const BrixPlace& place, const vlDim& d, float prod, float plus, float sigma)
{
    HeaderText h;
    h.word(":-) Origin ").number(place.origin[0], 12, 5).word(" ").number(place.origin[1], 12, 5).word(" ");
    h.number(place.origin[2], 12, 5).word(" Extent").count(d.x()).count(d.y()).count(d.z());
    h.word(" Grid").count(d.x()).count(d.y()).count(d.z()).word(" Cell ");
    for (int a = 0; a < 3; ++a)
        h.number(place.cell[a], 10, 3);
    for (int a = 0; a < 3; ++a)
        h.number(90.0f, 10, 3);
    h.word(" Prod ").number(prod, 12, 5).word(" Plus ").number(plus, 12, 5).word(" Sigma ").number(sigma, 12, 5);
    return h.text();
}

} // namespace

namespace FOPS {

vlVolume* readBrix(const char* filename, bool flag)
{
    const char* who = "readBrix";
    fwr::InFile f = fwr::openOrExit(filename, "rb", "\n  Can't open %s for reading: No such brix file\n\n");
    BrixHeader h;
    if (!readHeader(f.get(), &h))
        return nullptr;
    if (flag)
        trace(h);
    if (!fwr::checkAngles(who, filename, h.cell[3], h.cell[4], h.cell[5]))
        return nullptr;
    const vlUnit units(h.cell[0] / h.grid[0], h.cell[1] / h.grid[1], h.cell[2] / h.grid[2]);
    const vlPoint3f pos(h.origin[0] * units.x(), h.origin[1] * units.y(), h.origin[2] * units.z());
    if (!fwr::checkDims(who, h.extent[0], h.extent[1], h.extent[2]) ||
        !fwr::checkUnits(who, units.x(), units.y(), units.z()) || !fwr::checkOrigin(who, pos.x(), pos.y(), pos.z()))
        return nullptr;
    if (!std::isfinite(h.prod) || h.prod == 0.0f || !std::isfinite(h.plus)) {
        std::fprintf(stderr, "%s> ERROR: scale Prod %f Plus %f is not usable\n", who, h.prod, h.plus);
        return nullptr;
    }
    const uint64_t count = brickCount(h.extent);
    if (!fwr::checkFits(who, kBlock + count * kBlock, fwr::fileSize(filename)))
        return nullptr;
    fwr::VolumePtr vol = fwr::newMap(h.extent[0], h.extent[1], h.extent[2], units);
    if (!vol)
        return nullptr;
    float* data = floatVoxels(vol.get());
    unsigned char brick[kBlock];
    bool ok = std::fseek(f.get(), kBlock, SEEK_SET) == 0;
    for (uint64_t b = 0; ok && b < count; ++b) {
        ok = std::fread(brick, 1, kBlock, f.get()) == size_t(kBlock);
        if (ok)
            brickVoxels(h.extent, b, [&](int k, uint64_t v) { data[v] = (float(brick[k]) - h.plus) / h.prod; });
    }
    if (!ok) {
        std::fprintf(stderr, "%s> ERROR: could not read the bricks of %s\n", who, filename);
        return nullptr;
    }
    vol->position = pos;
    return vol.release();
}

bool writeBRIX(const char* filename, vlVolume* vol, bool)
{
    const char* who = "writeBrix";
    const float* data = fwr::writableVoxels(who, vol);
    if (!data)
        return false;
    const float min = FOPS::min_mass(vol);
    const float max = FOPS::max_mass(vol);
    float prod, plus;
    if (!brixScale(min, max, &prod, &plus)) {
        std::fprintf(stderr, "%s> ERROR: %s cannot scale values from %g to %g into bytes (Prod, Plus)\n", who,
                     filename, min, max);
        return false;
    }
    const vlDim d = vol->dim();
    const vlUnit u = vol->units();
    const vlPoint3f p = vol->position;
    const BrixPlace place = brixPlace(d, u, p);
    if (!place.usable) {
        std::fprintf(stderr, "%s> ERROR: %s cannot hold voxel size %g %g %g with origin %g %g %g (Origin, Cell)\n",
                     who, filename, u.x(), u.y(), u.z(), p.x(), p.y(), p.z());
        return false;
    }
    const std::string text = brixHeaderText(place, d, prod, plus, FOPS::sigma(vol));
    if (text.size() >= size_t(kBlock)) {
        std::fprintf(stderr, "%s ERROR: %s header does not fit in %d bytes\n", who, filename, kBlock);
        return false;
    }
    char header[kBlock];
    std::memset(header, ' ', sizeof header);
    std::memcpy(header, text.c_str(), text.size() + 1);
    fwr::OutFile out(filename, "wb");
    if (!out.isOpen()) {
        std::fprintf(stderr, "writeBrix ERROR: %s Error opening file\n", filename);
        return false;
    }
    out.write(header, kBlock);
    const int n[3] = {d.x(), d.y(), d.z()};
    const uint64_t count = brickCount(n);
    unsigned char brick[kBlock];
    for (uint64_t b = 0; b < count; ++b) {
        std::memset(brick, 0, sizeof brick);
        brickVoxels(n, b, [&](int k, uint64_t v) { brick[k] = brixByte((data[v] - min) * prod); });
        out.write(brick, kBlock);
    }
    return out.finish(who);
}

} // namespace FOPS
