#include "fmask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "Surface.h"
#include "fmat.h"
#include "fmod.h"
#include "vlvoliter_linear_const.h"

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------- centre cube

// Indices floor(c + i) (sum in single precision) for i = -half .. half that lie
// on an axis of dim voxels, ascending and each once. Only offsets that can land
// on the axis are tried, so no centre or size, NaN included, reaches an index
// conversion out of range.
std::vector<uint16_t> cubeIndices(float c, double half, int dim)
{
    std::vector<uint16_t> indices;
    const double lo = std::max(-half, std::floor(-double(c)) - 2.0);
    const double hi = std::min(half, std::ceil(dim - double(c)) + 2.0);
    const double limit = std::numeric_limits<int>::max() / 2;
    if (!(lo <= hi) || lo < -limit || hi > limit)
        return indices;
    for (int i = int(lo); i <= int(hi); ++i) {
        const float index = std::floor(c + float(i));
        if (!(index >= 0.0f && index < float(dim)))
            continue;
        const uint16_t at = uint16_t(int(index));
        if (indices.empty() || indices.back() != at)
            indices.push_back(at);
    }
    return indices;
}

// ---------------------------------------------------------------- gap filling

// From each 1.0 voxel among starts 0 .. last of a line: when the window of the
// next w voxels holds a 0.0 before its last non-zero voxel, every voxel up to
// that one becomes 1.0.
void closeGaps(float* line, size_t stride, int last, int w)
{
    for (int s = 0; s <= last; ++s) {
        float* start = line + size_t(s) * stride;
        if (*start != 1.0f)
            continue;
        int end = 0;
        for (int t = 1; t <= w; ++t)
            if (start[t * stride] != 0.0f)
                end = t;
        bool gap = false;
        for (int t = 1; t < end; ++t)
            gap = gap || start[t * stride] == 0.0f;
        if (gap)
            for (int t = 1; t < end; ++t)
                start[t * stride] = 1.0f;
    }
}

// ---------------------------------------------------------------- morphology

std::vector<vlPoint3ui> boundaryOf(vlVolume* mask)
{
    std::vector<vlPoint3ui> boundary;
    FOPS::surface(mask, 0.5f, boundary);
    return boundary;
}

// ---------------------------------------------------------------- flooding

FOPS::LLIST* newEntry(vlPoint3ui point)
{
    FOPS::LLIST* entry = static_cast<FOPS::LLIST*>(std::calloc(1, sizeof(FOPS::LLIST)));
    check_pointer(entry, "flood: region list entry");
    *entry = FOPS::LLIST{point.x(), point.y(), point.z(), nullptr};
    return entry;
}

bool within(const vlVolume* vol, vlPoint3ui p)
{
    const vlDim d = vol->dim();
    return p.x() < d.x() && p.y() < d.y() && p.z() < d.z();
}

// A neighbour offset and the connectivity from which it is offered.
struct Step {
    int dx, dy, dz;
    int connectivity;
};

// The order in which a region entry offers its neighbours.
const Step floodSteps[] = {
    {-1, 0, 0, 0},
    {-1, -1, 0, 1}, {-1, -1, -1, 2}, {-1, -1, 1, 2},
    {-1, 1, 0, 1}, {-1, 1, -1, 2}, {-1, 1, 1, 2},
    {1, 0, 0, 0},
    {1, -1, 0, 1}, {1, -1, -1, 2}, {1, -1, 1, 2},
    {1, 1, 0, 1}, {1, 1, -1, 2}, {1, 1, 1, 2},
    {0, -1, 0, 0}, {0, -1, -1, 1}, {0, -1, 1, 1},
    {0, 1, 0, 0}, {0, 1, -1, 1}, {0, 1, 1, 1},
    {0, 0, -1, 0}, {0, 0, 1, 0},
};

// A step of -1 needs a coordinate above 0, one of +1 a coordinate below last.
bool stepFits(int d, int at, int last)
{
    return d == 0 || (d < 0 ? at > 0 : at < last);
}

struct Flood {
    vlVolume* vol;
    vlVolume* mask;
    float cutoff;
    int mark;
    int reach; // connectivity, 0 at least
};

void offerNeighbours(const Flood& f, const FOPS::LLIST& entry, FOPS::LLIST** tail, int* count)
{
    const vlDim d = f.vol->dim();
    for (const Step& s : floodSteps) {
        if (s.connectivity > f.reach || !stepFits(s.dx, entry.x, d.x() - 1) || !stepFits(s.dy, entry.y, d.y() - 1) ||
            !stepFits(s.dz, entry.z, d.z() - 1))
            continue;
        const vlPoint3ui q(entry.x + s.dx, entry.y + s.dy, entry.z + s.dz);
        FOPS::introduce_voxel(f.vol, f.mask, tail, q, f.cutoff, f.mark, count);
    }
}

// Releases the list; with erase its voxels are first set to -1.0 in the mask.
void releaseRegion(FOPS::LLIST* head, vlVolume* mask, bool erase)
{
    while (head != nullptr) {
        FOPS::LLIST* next = head->next;
        if (erase)
            mask->setVoxel(vlPoint3ui(head->x, head->y, head->z), -1.0f);
        std::free(head);
        head = next;
    }
}

// ---------------------------------------------------------------- regions

void appendSize(int** list, int* count, int size)
{
    int* grown = static_cast<int*>(std::realloc(*list, size_t(*count + 1) * sizeof(int)));
    check_pointer(grown, "regions: region sizes");
    grown[*count] = size;
    *list = grown;
    ++*count;
}

// Sorts sizes into decreasing order by selection (the first of equal largest
// sizes moves up) and returns, for each region in order of discovery, its
// position in the sorted list.
std::vector<int> rankBySize(int* sizes, int n)
{
    std::vector<int> region(size_t(std::max(n, 0)));
    std::iota(region.begin(), region.end(), 0);
    for (int j = 0; j < n; ++j) {
        int best = j;
        for (int p = j + 1; p < n; ++p)
            if (sizes[p] > sizes[best])
                best = p;
        std::swap(sizes[j], sizes[best]);
        std::swap(region[j], region[best]);
    }
    std::vector<int> rank(region.size());
    for (int j = 0; j < n; ++j)
        rank[region[j]] = j;
    return rank;
}

// Every positive mark m becomes rank[m - 1] + 1.
void relabel(vlVolume* mask, const std::vector<int>& rank)
{
    float* m = floatVoxels(mask);
    if (m == nullptr)
        return;
    const int64_t n = int64_t(rank.size());
    for (uint64_t i = 0; i < mask->voxelCount(); ++i)
        if (m[i] > 0.0f) {
            // Marks beyond 2^24 regions are rounded floats: keep the index in range.
            const int64_t r = std::min(int64_t(m[i]), n) - 1;
            m[i] = float(rank[size_t(r)] + 1);
        }
}

} // namespace

vlVolume* blankMask(vlVolume* vol, const char* who)
{
    vlVolume* mask = new vlVolume(vol->dim(), vol->dataType(), vol->units());
    mask->position = vol->position;
    // A map without a voxel store gives a mask without one; only a failed allocation ends the process.
    if (vol->isValid() && !mask->isValid())
        check_pointer(nullptr, who);
    return mask;
}

namespace FOPS {

bool inMask(vlVolume* mask, const vlPoint3i& position)
{
    const vlDim d = mask->dim();
    const int x = position.x(), y = position.y(), z = position.z();
    if (x < 0 || y < 0 || z < 0 || x >= d.x() || y >= d.y() || z >= d.z())
        return false;
    float value = 0.0f;
    mask->getVoxel(vlPoint3ui(x, y, z), value);
    return value == 1.0f;
}

int count_points(vlVolume* vol, float cutoff)
{
    const float* v = floatVoxels(vol);
    if (v == nullptr)
        return 0;
    int count = 0;
    for (uint64_t i = 0; i < vol->voxelCount(); ++i)
        if (v[i] >= cutoff)
            ++count;
    return count;
}

vlVolume* createMask(vlVolume* vol, float cutoff)
{
    vlVolume* mask = blankMask(vol, "createMask: mask");
    const float* v = floatVoxels(vol);
    float* m = v ? floatVoxels(mask) : nullptr;
    if (m == nullptr)
        return mask;
    for (uint64_t i = 0; i < vol->voxelCount(); ++i)
        m[i] = v[i] >= cutoff ? 1.0f : 0.0f;
    return mask;
}

void fillcenter_onmask(vlVolume* mask, float cx, float cy, float cz, float sampling)
{
    const double n = std::ceil(double(sampling));
    const double half = n > 1.0 ? n - 1.0 : 0.0; // n <= 1 (or NaN): the centre voxel alone
    const vlDim d = mask->dim();
    const std::vector<uint16_t> xs = cubeIndices(cx, half, d.x()), ys = cubeIndices(cy, half, d.y()),
                                zs = cubeIndices(cz, half, d.z());
    for (uint16_t z : zs)
        for (uint16_t y : ys)
            for (uint16_t x : xs)
                mask->setVoxel(vlPoint3ui(x, y, z), 1.0f);
}

void fill_mask(vlVolume* mask, int fill)
{
    if (fill < 0)
        return;
    float* v = floatVoxels(mask);
    if (v == nullptr)
        return;
    const vlDim d = mask->dim();
    const vlStep s = mask->stepping();
    // Signed: a line shorter than fill + 3 voxels has no start at all.
    const int64_t lastZ = int64_t(d.z()) - fill - 3, lastX = int64_t(d.x()) - fill - 3;
    if (lastZ >= 0)
        for (int x = 0; x < d.x(); ++x)
            for (int y = 0; y < d.y(); ++y)
                closeGaps(v + x + size_t(y) * s.y(), s.z(), int(lastZ), fill + 1);
    if (lastX >= 0)
        for (int z = 0; z < d.z(); ++z)
            for (int y = 0; y < d.y(); ++y)
                closeGaps(v + size_t(y) * s.y() + size_t(z) * s.z(), 1, int(lastX), fill + 1);
}

void invert(vlVolume* mask)
{
    mul(mask, -1.0f);
    add(mask, 1.0f);
}

void eatMask(vlVolume* mask, uint32_t dist)
{
    std::vector<vlPoint3ui> discarded;
    erode(mask, boundaryOf(mask), dist, discarded);
}

void dilateMask(vlVolume* mask, uint32_t dist)
{
    std::vector<vlPoint3ui> discarded;
    dilate(mask, boundaryOf(mask), dist, discarded, 1.0f);
}

void beatMask(vlVolume* mask, uint32_t layers)
{
    dilateMask(mask, layers);
    eatMask(mask, layers);
}

void introduce_voxel(vlVolume* vol, vlVolume* mask, LLIST** tail, vlPoint3ui point, float cutoff, int mark,
                     int* cont)
{
    // The getters read 0 off the volume, which a cutoff <= 0 would take.
    if (!within(vol, point) || !within(mask, point))
        return;
    float value = notANumber;
    vol->getVoxel(point, value);
    if (!(value >= cutoff))
        return;
    float current = notANumber;
    mask->getVoxel(point, current);
    if (current != 0.0f)
        return;
    mask->setVoxel(point, float(mark));
    LLIST* entry = newEntry(point);
    (*tail)->next = entry;
    *tail = entry;
    ++*cont;
}

int flood(vlVolume* vol, vlVolume* mask, vlPoint3ui initial_point, int mark, float cutoff, int min_voxels,
          bool erase, int connectivity)
{
    const Flood f{vol, mask, cutoff, mark, std::max(connectivity, 0)};
    LLIST* head = newEntry(initial_point);
    LLIST* tail = head;
    mask->setVoxel(initial_point, float(mark));
    int count = 1;
    // Without erase only the frontier is kept: each entry goes once it has offered its neighbours.
    for (LLIST* entry = head; entry != nullptr;) {
        offerNeighbours(f, *entry, &tail, &count);
        LLIST* next = entry->next;
        if (!erase)
            std::free(entry);
        entry = next;
    }
    if (erase)
        releaseRegion(head, mask, count < min_voxels);
    return count;
}

vlVolume* regions(vlVolume* vol, float cutoff, int** list, int* num_max, int min_voxels, bool erase,
                  int connectivity)
{
    vlVolume* mask = blankMask(vol, "regions: mask");
    *list = nullptr;
    *num_max = 0;
    const float* v = floatVoxels(vol);
    const float* m = v ? floatVoxels(mask) : nullptr;
    if (m != nullptr) {
        const vlDim d = vol->dim();
        int mark = 1;
        size_t index = 0;
        for (int z = 0; z < d.z(); ++z)
            for (int y = 0; y < d.y(); ++y)
                for (int x = 0; x < d.x(); ++x, ++index)
                    if (v[index] > cutoff && m[index] == 0.0f)
                        appendSize(list, num_max,
                                   flood(vol, mask, vlPoint3ui(x, y, z), mark++, cutoff, min_voxels, erase,
                                         connectivity));
    }
    thresholdDown(mask, 0.0f);
    if (*num_max > 0)
        relabel(mask, rankBySize(*list, *num_max));
    return mask;
}

} // namespace FOPS
