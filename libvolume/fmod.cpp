/*
 * In-place value maps on Float volumes, all routed through transformVoxels, plus rescalings that
 * first read the min/max or the mean/deviation from the FOPS statistics. surface thresholds the
 * volume and lists the object voxels that touch background. erode and dilate spread from such a
 * list one face-neighbour layer per pass, with growPass feeding morphology. Each take callback
 * both tests a voxel and rewrites it when it accepts it. The rest totals densities and reports how
 * many of the densest voxels reach a level, sorting an index array with quicksort.
 */
#include "fmod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "fmat.h"
#include "vlvoliter_linear_const.h"

namespace {

typedef vlVolIterConst<float, vlLayout::Linear> ConstIter;

// Face neighbours in the order each operation walks them.
const int surfaceOrder[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
// Same six offsets as surfaceOrder with the two y neighbours swapped; this order fixes the order
// of the lists erode and dilate return.
const int growOrder[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

// Float voxels of a volume addressed by index triples.
struct Voxels {
    // Null for a volume without Float voxels; every caller returns before using at in that case.
    float* data;
    vlDim dim;
    vlStep step;

    explicit Voxels(vlVolume* vol) : data(floatVoxels(vol)), dim(vol->dim()), step(vol->stepping()) {}

    bool inside(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x < dim.x() && y < dim.y() && z < dim.z();
    }
    // No bounds check, so callers test inside first; the steps are widened to size_t so the y and
    // z products are formed without int overflow.
    float& at(int x, int y, int z) const { return data[x + y * size_t(step.y()) + z * size_t(step.z())]; }
};

// One pass of erosion or dilation: every entry of curr, from the back, offers
// its face neighbours in the grow order to take(q), which tells whether q
// joins next. curr ends empty.
template <class Take>
void growPass(const Voxels& v, std::vector<vlPoint3ui>& curr, std::vector<vlPoint3ui>& next, Take take)
{
    while (!curr.empty()) {
        const vlPoint3ui p = curr.back();
        curr.pop_back();
        // A listed point outside the volume is dropped without offering its neighbours.
        if (!v.inside(p.x(), p.y(), p.z()))
            continue;
        for (const auto& o : growOrder) {
            const int x = p.x() + o[0], y = p.y() + o[1], z = p.z() + o[2];
            // take gets the voxel by reference and rewrites it when it accepts it; erode's take
            // sets 0, which its own test then refuses, so a cleared voxel is never queued twice.
            if (v.inside(x, y, z) && take(v.at(x, y, z)))
                next.push_back(vlPoint3ui(uint16_t(x), uint16_t(y), uint16_t(z)));
        }
    }
}

// Runs the given number of passes from the list in curr and hands the last
// list to result.
template <class Take>
void morphology(const Voxels& v, std::vector<vlPoint3ui>& curr, uint32_t passes, std::vector<vlPoint3ui>& result,
                Take take)
{
    std::vector<vlPoint3ui> next;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        growPass(v, curr, next, take);
        // next becomes the list of the following pass, and the emptied curr is reused as next.
        std::swap(curr, next);
    }
    // Replaces result's contents rather than appending; with 0 passes result is the starting list
    // itself.
    result.swap(curr);
}

} // namespace

namespace FOPS {

void threshold(vlVolume* vol, float limit)
{
    transformVoxels(vol, [limit](float v) { return v < limit ? 0.0f : v; });
}

void thresholdDown(vlVolume* vol, float limit)
{
    transformVoxels(vol, [limit](float v) { return v < limit ? limit : v; });
}

void thresholdUp(vlVolume* vol, float limit)
{
    transformVoxels(vol, [limit](float v) { return v > limit ? limit : v; });
}

void threshold_zero(vlVolume* vol, float limit)
{
    // For limit 0.5, 0.3 and -0.49 become 0 while -0.5 and 0.5 stay; a limit of 0 or below clears
    // nothing.
    transformVoxels(vol, [limit](float v) { return v > -limit && v < limit ? 0.0f : v; });
}

void normalize(vlVolume* vol, float factor)
{
    // The reciprocal is rounded to float once and then multiplied, so results can differ by a
    // rounding from v / factor.
    FOPS::mul(vol, 1.0f / factor);
}

void changeDensity(vlVolume* vol, float max, float min)
{
    const float oldmin = FOPS::min_mass(vol), oldmax = FOPS::max_mass(vol);
    // Written as a negated test so a NaN extreme also takes this branch, not only max == min.
    if (!(oldmax > oldmin)) {
        std::fprintf(stderr, "changeDensity> ERROR: the volume has no range of values; left unchanged\n");
        return;
    }
    // Example: old range [2, 6] onto [0, 1] gives scale 0.25, and 4 maps to (4 - 2) * 0.25 + 0 =
    // 0.5.
    const float scale = (max - min) / (oldmax - oldmin);
    transformVoxels(vol, [=](float v) { return (v - oldmin) * scale + min; });
}

void changeDensity2(vlVolume* vol, float mean, float sigm)
{
    const float oldmean = FOPS::calc_average(vol), oldsigma = FOPS::sigma(vol);
    if (!(oldsigma > 0.0f)) {
        std::fprintf(stderr, "changeDensity2> ERROR: the volume has no deviation; left unchanged\n");
        return;
    }
    const float scale = sigm / oldsigma;
    // Example: old mean 10, sigma 2, target mean 0 and sigm 1 give scale 0.5, and 12 maps to 1.
    transformVoxels(vol, [=](float v) { return (v - oldmean) * scale + mean; });
}

void surface(vlVolume* vol, float limit, std::vector<vlPoint3ui>& boundaryVoxels)
{
    // vol is changed in place first, so the neighbour tests below see every sub-limit voxel as 0.
    FOPS::threshold(vol, limit);
    const Voxels v(vol);
    if (v.data == nullptr)
        return;
    for (int z = 0; z < v.dim.z(); ++z)
        for (int y = 0; y < v.dim.y(); ++y)
            for (int x = 0; x < v.dim.x(); ++x) {
                // Only exactly 0.0 is background; a NaN voxel counts as object.
                if (v.at(x, y, z) == 0.0f)
                    continue;
                for (const auto& o : surfaceOrder) {
                    const int nx = x + o[0], ny = y + o[1], nz = z + o[2];
                    // A face on the volume's edge counts as background; break appends each voxel
                    // once even with several background faces.
                    if (!v.inside(nx, ny, nz) || v.at(nx, ny, nz) == 0.0f) {
                        boundaryVoxels.push_back(vlPoint3ui(uint16_t(x), uint16_t(y), uint16_t(z)));
                        break;
                    }
                }
            }
}

void erode(vlVolume* vol, const std::vector<vlPoint3ui>& boundaryVoxels, uint32_t iter,
           std::vector<vlPoint3ui>& newBoundaryVoxels)
{
    if (iter == 0)
        return;
    const Voxels v(vol);
    if (v.data == nullptr)
        return;
    // The first pass clears the listed voxels themselves, whatever they hold.
    std::vector<vlPoint3ui> curr;
    // Pushed in reverse so that growPass, popping from the back, meets them in list order.
    for (auto p = boundaryVoxels.rbegin(); p != boundaryVoxels.rend(); ++p)
        if (v.inside(p->x(), p->y(), p->z())) {
            // With iter 1 no pass runs and newBoundaryVoxels gets exactly these cleared voxels.
            v.at(p->x(), p->y(), p->z()) = 0.0f;
            curr.push_back(*p);
        }
    morphology(v, curr, iter - 1, newBoundaryVoxels, [](float& q) {
        if (q == 0.0f)
            return false;
        q = 0.0f;
        return true;
    });
}

void dilate(vlVolume* vol, const std::vector<vlPoint3ui>& boundaryVoxels, uint32_t iter,
            std::vector<vlPoint3ui>& newBoundaryVoxels, float newTag)
{
    if (iter == 0)
        return;
    const Voxels v(vol);
    if (v.data == nullptr)
        return;
    // A copy, since growPass empties its list; it is popped from the back, last entry first.
    std::vector<vlPoint3ui> curr(boundaryVoxels);
    morphology(v, curr, iter, newBoundaryVoxels, [newTag](float& q) {
        // Only 0.0 voxels grow; with iter 2, pass one tags the 0.0 face neighbours of the list and
        // pass two those of the newly tagged voxels.
        if (q != 0.0f)
            return false;
        q = newTag;
        return true;
    });
}

float calc_total_dens(vlVolume* vol)
{
    ConstIter it(vol);
    if (!it.isValid())
        return 0.0f;
    // Summed in double and rounded to float once, before dividing by the voxel volume.
    double sum = 0.0;
    do
        if (it.get() >= 0.0f)
            sum += it.get();
    while (it.next());
    const vlUnit u = vol->units();
    return float(sum) / (u.x() * u.y() * u.z());
}

void quicksort(float* values, int* index, int first, int last)
{
    if (first >= last)
        return;
    // The pivot is the value at the middle index; only index entries move, and values stays in
    // place.
    const float pivot = values[index[first + (last - first) / 2]];
    int up = first, down = last;
    do {
        while (values[index[up]] < pivot)
            ++up;
        while (values[index[down]] > pivot)
            --down;
        if (up <= down) {
            std::swap(index[up], index[down]);
            ++up;
            --down;
        }
    } while (up <= down);
    if (first < down)
        quicksort(values, index, first, down);
    if (up < last)
        quicksort(values, index, up, last);
}

void norm_threshold(vlVolume* vol, float, float level)
{
    const vlUnit u = vol->units();
    const float w = u.x() * u.y() * u.z();
    std::printf("voxel %f %f \n", w, u.x());
    std::vector<float> d;
    ConstIter it(vol);
    if (it.isValid()) {
        // Values above 1e-15 are kept as densities (value / w) in storage order; zero and negative
        // voxels are left out.
        do
            if (it.get() > 1e-15)
                d.push_back(it.get() / w);
        while (it.next());
    }
    double sum0 = 0.0;
    for (float value : d)
        sum0 += value;
    std::printf("dim %d sum0 %f dens %f  ", int(d.size()), sum0, level);
    for (size_t i = 0; i < d.size() && i < 3; ++i)
        std::printf(" %f", d[i]);
    std::printf(" \n");
    if (d.empty())
        return;
    std::vector<int> index(d.size());
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = int(i);
    // Sorts the indices ascending by density; d itself keeps storage order.
    FOPS::quicksort(d.data(), index.data(), 0, int(index.size()) - 1);
    // From the densest down until the running sum reaches level (or the values end).
    double running = 0.0;
    size_t passed = 0;
    float stop = 0.0f;
    // Example: densities 5, 3, 2 with level 7: 5 gives running 5 and passed 1, then 3 gives
    // running 8 and stops, so it prints 1, 8, 3 and 3 * w.
    for (auto i = index.rbegin(); i != index.rend(); ++i) {
        stop = d[*i];
        running += stop;
        if (running >= level || i + 1 == index.rend())
            break;
        ++passed;
    }
    std::printf("%d %f %f %f\n", int(passed), running, stop, stop * w);
}

} // namespace FOPS
