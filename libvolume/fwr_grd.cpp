// Grid files: big-endian Fortran records; a title, 18 header words, then one
// record of floats per row (x fastest), framed by 4-byte length words.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fwr.h"
#include "fwr_io.h"
#include "vlvoliter_linear_const.h"

namespace {

const int kTitleOffset = 4;
const int kTitleBytes = 131;
const int kWordsOffset = 144;
const int kWords = 18;
const int kDataOffset = kWordsOffset + 4 * kWords + 8;
const int kRecordFrame = 8; // end word of one record, length word of the next

struct GridHeader {
    int32_t iii, nbyte, intdat;
    float ext[3], a[3], lim[6];
    int64_t n[3]; // voxels per axis: the stored last index plus 1
};

GridHeader decode(const unsigned char* words)
{
    const auto i = [words](int k) { return fwr::getInt(words + 4 * k, true); };
    const auto f = [words](int k) { return fwr::getFloat(words + 4 * k, true); };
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

bool readRows(std::FILE* f, const GridHeader& h, float* data)
{
    std::vector<float> row(size_t(h.n[0]));
    if (std::fseek(f, kDataOffset, SEEK_SET) != 0)
        return false;
    for (int64_t r = 0; r < h.n[1] * h.n[2]; ++r) {
        if (std::fread(row.data(), 4, row.size(), f) != row.size())
            return false;
        for (size_t x = 0; x < row.size(); ++x) {
            FOPS::changeE(&row[x]);
            data[uint64_t(r) * row.size() + x] = row[x];
        }
        if (std::fseek(f, kRecordFrame, SEEK_CUR) != 0)
            return false;
    }
    return true;
}

} // namespace

namespace FOPS {

vlVolume* readGRD(const char* filename)
{
    const char* who = "readGRD";
    fwr::InFile f = fwr::openOrExit(filename, "rb", "\n  Can't open %s for reading: No such grd file\n\n");
    unsigned char head[kWordsOffset + 4 * kWords];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) {
        std::fprintf(stderr, "%s> ERROR: %s is shorter than its header\n", who, filename);
        return nullptr;
    }
    char title[kTitleBytes + 1];
    std::memcpy(title, head + kTitleOffset, kTitleBytes);
    title[kTitleBytes] = '\0';
    std::fprintf(stderr, "title=(%s)\n", title);
    const GridHeader h = decode(head + kWordsOffset);
    print(h);
    const vlPoint3f pos(h.ext[0] * h.lim[0], h.ext[1] * h.lim[2], h.ext[2] * h.lim[4]);
    if (!fwr::checkDims(who, h.n[0], h.n[1], h.n[2]) || !fwr::checkOrigin(who, pos.x(), pos.y(), pos.z()))
        return nullptr;
    const uint64_t rows = uint64_t(h.n[1]) * uint64_t(h.n[2]);
    const uint64_t needed = kDataOffset + rows * uint64_t(h.n[0]) * 4 + (rows - 1) * kRecordFrame;
    if (!fwr::checkFits(who, needed, fwr::fileSize(filename)))
        return nullptr;
    fwr::VolumePtr vol = fwr::newMap(h.n[0], h.n[1], h.n[2], vlUnit(1.0f, 1.0f, 1.0f));
    if (!vol)
        return nullptr;
    if (!readRows(f.get(), h, floatVoxels(vol.get()))) {
        std::fprintf(stderr, "%s> ERROR: could not read the rows of %s\n", who, filename);
        return nullptr;
    }
    vol->position = pos;
    return vol.release();
}

} // namespace FOPS
