#include "fkernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Surface.h"
#include "fmat.h"
#include "ftransform.h"
#include "vlvoliter_linear_const.h"

namespace {

typedef vlVolIterConst<float, vlLayout::Linear> ConstIter;

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// True for a Float volume with a voxel store; any other kind gets the
// iterator's type message.
bool isFloatVolume(vlVolume* vol)
{
    const ConstIter check(vol);
    return vol != nullptr && vol->isValid() && vol->dataType() == Float;
}

// ---------------------------------------------------------------- convolution

bool kernelUsable(const float* kernel, int size, const char* who)
{
    if (kernel != nullptr && size >= 1)
        return true;
    std::fprintf(stderr, "%s> ERROR: the kernel is missing or its side %d is below 1\n", who, size);
    return false;
}

// True when one of the n floats at p is not 0 (-0 is 0, NaN is not): the
// bits but the sign, or'ed, so that long empty runs are passed in blocks.
bool anyNonZero(const float* p, int n)
{
    uint32_t bits = 0;
    for (int t = 0; t < n; ++t) {
        uint32_t b;
        std::memcpy(&b, p + t, sizeof b);
        bits |= b << 1;
    }
    return bits != 0;
}

// Calls f(i, j, k, value) for the voxels of the box lo..hi (hi exclusive) in
// storage order, passing over the blocks of 16 voxels of a row that are all
// 0; f sees the other zeros too, so that it can do without a branch.
template <class F>
void forEachInOccupiedBlocks(const float* in, const vlStep& is, const int lo[3], const int hi[3], F f)
{
    const int block = 16;
    for (int k = lo[2]; k < hi[2]; ++k)
        for (int j = lo[1]; j < hi[1]; ++j) {
            const float* row = in + j * size_t(is.y()) + k * size_t(is.z());
            for (int i = lo[0]; i < hi[0]; i += block) {
                const int end = std::min(i + block, hi[0]);
                if (end - i == block && !anyNonZero(row + i, block))
                    continue;
                for (int t = i; t < end; ++t)
                    f(t, j, k, row[t]);
            }
        }
}

// The voxels of a box that are not 0 (NaN is not), column by column: the
// columns (one x and y each) in the order x outermost, the voxels of a
// column in ascending z. Column c = (x - lo x) * ny + (y - lo y) holds
// count[c] voxels from slot start[c] on, z their z plus a shift; one slot
// more after them takes the writes of the zeros.
struct Columns {
    size_t ny = 0;
    std::vector<size_t> start, count;
    std::vector<int> z;
    std::vector<float> v;
};

// One pass counts the voxels of each column, a second one (in storage order,
// so z ascending) puts them in place.
Columns nonZeroColumns(const float* in, const vlStep& is, const int lo[3], const int hi[3], int shift)
{
    Columns c;
    const size_t nx = size_t(std::max(0, hi[0] - lo[0]));
    c.ny = size_t(std::max(0, hi[1] - lo[1]));
    c.count.assign(nx * c.ny, 0);
    const size_t ny = c.ny, x0 = size_t(lo[0]), y0 = size_t(lo[1]);
    const auto column = [=](int i, int j) { return (size_t(i) - x0) * ny + (size_t(j) - y0); };
    forEachInOccupiedBlocks(in, is, lo, hi,
                            [&](int i, int j, int, float value) { c.count[column(i, j)] += value != 0.0f ? 1 : 0; });
    c.start.resize(c.count.size());
    size_t slots = 0;
    for (size_t b = 0; b < c.count.size(); ++b) {
        c.start[b] = slots;
        slots += c.count[b] + 1;
    }
    c.z.resize(slots);
    c.v.resize(slots);
    std::vector<size_t> next(c.start);
    forEachInOccupiedBlocks(in, is, lo, hi, [&](int i, int j, int k, float value) {
        size_t& at = next[column(i, j)];
        c.z[at] = k + shift;
        c.v[at] = value;
        at += value != 0.0f ? 1 : 0;
    });
    return c;
}

// One column of the input: the non-zero voxels that share x and y, in
// ascending z.
struct Column {
    const int* z; // z of each voxel plus the shift
    const float* v;
    size_t count;
};

// Adds the kernel terms of one column to the output planes it reaches, out
// pointing at the column's x and y (plus the shift) at z = 0. The side x side
// voxels of an output plane take the terms of the column's voxels in
// ascending z, as one voxel after the other would add them, but are read and
// written once. w holds the kernel with x innermost, so that one voxel's
// terms for a plane are side * side consecutive weights. Side, when not 0,
// fixes the side at compile time (the common kernels), so that the plane is
// summed in registers; otherwise in planeSum (side * side floats).
template <int Side>
void addColumn(float* out, const Column& col, const float* w, size_t side, ptrdiff_t oy, ptrdiff_t oz, float* planeSum)
{
    const ptrdiff_t n = Side > 0 ? ptrdiff_t(Side) : ptrdiff_t(side);
    const ptrdiff_t n2 = n * n;
    float acc[Side > 0 ? Side * Side : 1];
    float* sum = Side > 0 ? acc : planeSum;
    size_t first = 0, end = 0; // voxels whose kernel reaches plane z
    for (ptrdiff_t z = col.z[0]; z < col.z[col.count - 1] + n; ++z) {
        while (end < col.count && col.z[end] <= z)
            ++end;
        while (col.z[first] <= z - n)
            ++first;
        if (first == end)
            continue;
        float* plane = out + z * oz;
        for (ptrdiff_t b = 0; b < n; ++b)
            for (ptrdiff_t a = 0; a < n; ++a)
                sum[b * n + a] = plane[b * oy + a];
        for (size_t q = first; q < end; ++q) {
            const float* wp = w + (z - col.z[q]) * n2;
            const float v = col.v[q];
            for (ptrdiff_t b = 0; b < n; ++b)
                for (ptrdiff_t a = 0; a < n; ++a)
                    sum[b * n + a] += wp[b * n + a] * v;
        }
        for (ptrdiff_t b = 0; b < n; ++b)
            for (ptrdiff_t a = 0; a < n; ++a)
                plane[b * oy + a] = sum[b * n + a];
    }
}

// For every input voxel (i, j, k) of the box lo..hi (x outermost, z innermost)
// that is not 0 (NaN is scattered), adds kernel[(a*s + b)*s + c] * v to
// out(i + shift + a, j + shift + b, k + shift + c). Each output voxel thus
// receives its terms in that input order: the voxels go column by column,
// and within a column in ascending z.
void scatter(const float* in, const vlStep& is, const int lo[3], const int hi[3], float* out, const vlStep& os,
             int shift, const float* kernel, int s)
{
    const size_t s1 = size_t(s), s2 = s1 * s1;
    std::vector<float> xFastest(s2 * s1); // kernel element (a, b, c) at (c*s + b)*s + a
    for (size_t a = 0; a < s1; ++a)
        for (size_t b = 0; b < s1; ++b)
            for (size_t c = 0; c < s1; ++c)
                xFastest[(c * s1 + b) * s1 + a] = kernel[(a * s1 + b) * s1 + c];
    const ptrdiff_t oy = os.y(), oz = os.z();
    const Columns cols = nonZeroColumns(in, is, lo, hi, shift);
    std::vector<float> planeSum(s2);
    for (size_t c = 0; c < cols.count.size(); ++c) {
        if (cols.count[c] == 0)
            continue;
        const ptrdiff_t i = lo[0] + ptrdiff_t(c / cols.ny), j = lo[1] + ptrdiff_t(c % cols.ny);
        float* base = out + (i + shift) + (j + shift) * oy;
        const Column col{cols.z.data() + cols.start[c], cols.v.data() + cols.start[c], cols.count[c]};
        switch (s) {
        case 3: addColumn<3>(base, col, xFastest.data(), s1, oy, oz, planeSum.data()); break;
        case 5: addColumn<5>(base, col, xFastest.data(), s1, oy, oz, planeSum.data()); break;
        case 7: addColumn<7>(base, col, xFastest.data(), s1, oy, oz, planeSum.data()); break;
        case 9: addColumn<9>(base, col, xFastest.data(), s1, oy, oz, planeSum.data()); break;
        default: addColumn<0>(base, col, xFastest.data(), s1, oy, oz, planeSum.data()); break;
        }
    }
}

// The checks of the same-size convolution: false after a message when the
// kernel or the volumes do not fit.
bool sameSizeFits(vlVolume* vlm, vlVolume* n, const float* kernel, int size, const char* who)
{
    if (!kernelUsable(kernel, size, who) || !isFloatVolume(vlm) || !isFloatVolume(n))
        return false;
    const vlDim d = vlm->dim();
    if (d == n->dim())
        return true;
    std::fprintf(stderr, "%s> ERROR: the output is %dx%dx%d, the input %dx%dx%d\n", who, n->dim().x(), n->dim().y(),
                 n->dim().z(), d.x(), d.y(), d.z());
    return false;
}

// Adds the scatter of the voxels of box that lie h or more from every border
// of vlm into n, at their own place; returns the box of n they reach (empty
// when none scatters).
VoxelBox scatterSameSize(vlVolume* vlm, vlVolume* n, const float* kernel, int size, const VoxelBox& box)
{
    const int h = (size - 1) / 2;
    const vlDim d = vlm->dim();
    const int dim[3] = {d.x(), d.y(), d.z()};
    VoxelBox reach;
    const vlStep os = n->stepping();
    reach.sy = os.y();
    reach.sz = os.z();
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max(box.lo[a], h);
        hi[a] = std::min(box.hi[a], dim[a] - h);
        if (hi[a] <= lo[a])
            return reach;
    }
    for (int a = 0; a < 3; ++a) {
        reach.lo[a] = lo[a] - h;
        reach.hi[a] = hi[a] + h;
    }
    scatter(floatVoxels(vlm), vlm->stepping(), lo, hi, floatVoxels(n), os, -h, kernel, 2 * h + 1);
    return reach;
}

// ---------------------------------------------------------------- kernel makers

// Per-axis standard deviation in voxels and the kernel's half extent; exth is 0
// when the width is below one voxel (or not a number).
struct GaussianWidth {
    float sigma1d;
    long long exth;
};

GaussianWidth gaussianWidth(float unit_vox, float resolution, float sigma_factor)
{
    const float sig = float(double(resolution) * 0.83255461 * 0.5);
    const float kmsd = (sig * sig) / (unit_vox * unit_vox);
    const float sigma1d = float(std::sqrt(double(kmsd) / 3.0));
    const float e = std::ceil(sigma1d * sigma_factor);
    // Past 65536 no kernel could be allocated anyway; the cap keeps the sizes exact.
    const long long exth = e >= 1.0f ? (long long)std::min(e, 65536.0f) : 0;
    return GaussianWidth{sigma1d, exth};
}

// Zero-filled array of side^3 floats; the run ends when it cannot be had.
float* newKernel(long long side, const char* what)
{
    const unsigned long long count = (unsigned long long)(side * side * side);
    float* k = count <= vlMaxVoxelCount ? new (std::nothrow) float[count]() : nullptr;
    check_pointer(k, what);
    return k;
}

// Gaussian of side 2 * exth - 1 normalised to sum 1, zero beyond sigma_factor
// deviations; the identity {1} when the width is below one voxel.
float* gaussianKernel(const GaussianWidth& w, float sigma_factor, int* side, const char* what)
{
    if (w.exth == 0) {
        *side = 1;
        float* k = newKernel(1, what);
        k[0] = 1.0f;
        return k;
    }
    const long long n = 2 * w.exth - 1;
    float* k = newKernel(n, what);
    *side = int(n);
    const float bvalue = float(-1.0 / ((double(w.sigma1d) + w.sigma1d) * w.sigma1d));
    const float cvalue = ((sigma_factor * sigma_factor) * w.sigma1d) * w.sigma1d;
    const int c = int(w.exth) - 1;
    float mscale = 0.0f;
    float* e = k;
    for (int l = 0; l < n; ++l)
        for (int j = 0; j < n; ++j)
            for (int m = 0; m < n; ++m, ++e) {
                const float dsqu = float((l - c) * (l - c) + (j - c) * (j - c) + (m - c) * (m - c));
                if (dsqu <= cvalue)
                    *e = std::exp(dsqu * bvalue);
                mscale += *e;
            }
    for (long long i = 0; i < n * n * n; ++i)
        k[i] /= mscale;
    return k;
}

// ---------------------------------------------------------------- box measures

// Pearson coefficient from the sum of the n products a * b and the means and
// deviations of a and b, in T precision.
template <class T>
T pearson(T corrTotal, T averageA, T averageB, T sigmaA, T sigmaB, T n)
{
    return (corrTotal - averageB * (averageA * n)) / (n * sigmaA * sigmaB);
}

// Float volumes read together on vol's grid.
struct Grid {
    vlDim dim;
    vlStep step;
    const float* map = nullptr;
    const float* model = nullptr;
    const float* weight = nullptr;
    float* products = nullptr;
};

// Fills the grid from map and model (and weight when given); false after the
// mismatch message (or the iterator's type message) when they do not share a
// Float grid, or when a volume has no voxels.
bool gridOf(Grid& g, vlVolume* map, vlVolume* model, vlVolume* weight, const char* mismatch)
{
    if (map->dim() != model->dim() || (weight && map->dim() != weight->dim())) {
        std::fprintf(stderr, "%s", mismatch);
        return false;
    }
    g.dim = map->dim();
    g.step = map->stepping();
    g.map = floatVoxels(map);
    g.model = g.map ? floatVoxels(model) : nullptr;
    g.weight = weight && g.model ? floatVoxels(weight) : nullptr;
    return g.model && (!weight || g.weight);
}

// Pearson coefficient over the box [border, dim - border) of a = map (times
// weight) against b = model; with nozero only where a is not 0. The products
// a * b of the counted voxels go to g.products when it is set.
float boxPearson(const Grid& g, int border, bool nozero)
{
    const int m[3] = {border, border, border};
    const VoxelBox box = innerBox(g.dim, g.step, m);
    const auto mapValue = [&g](size_t i) { return g.weight ? g.map[i] * g.weight[i] : g.map[i]; };
    int cont = 0;
    float average1 = 0.0f, average2 = 0.0f, corrTotal = 0.0f;
    forEachInBox(box, [&](size_t i) {
        const float a = mapValue(i), b = g.model[i];
        if (nozero && a == 0.0f)
            return;
        ++cont;
        average1 += a;
        average2 += b;
        corrTotal += a * b;
        if (g.products)
            g.products[i] = a * b;
    });
    average1 /= float(cont);
    average2 /= float(cont);
    float sigma1 = 0.0f, sigma2 = 0.0f;
    forEachInBox(box, [&](size_t i) {
        const float a = mapValue(i), b = g.model[i];
        if (nozero && a == 0.0f)
            return;
        sigma1 = addSquare(sigma1, a - average1);
        sigma2 = addSquare(sigma2, b - average2);
    });
    sigma1 = std::sqrt(sigma1 / float(cont));
    sigma2 = std::sqrt(sigma2 / float(cont));
    return pearson(corrTotal, average1, average2, sigma1, sigma2, float(cont));
}

// Pearson coefficient over the box with margins size, in T precision (each
// product a * b in single precision). Without nozero the zero voxels are
// skipped in the sums and added back as corrections.
template <class T>
float frameCorrelation(vlVolume* vol2, vlVolume* vol, const vlDim& size, bool nozero, bool volcalc, T volavg, T volsig)
{
    Grid g;
    if (!gridOf(g, vol, vol2, nullptr, "Correlation Error: Dimension mismatch\n"))
        return notANumber;
    const int m[3] = {size.x(), size.y(), size.z()};
    const VoxelBox box = innerBox(g.dim, g.step, m);
    T sumA = 0, sumB = 0, corrTotal = 0;
    long long cont = 0, null1 = 0, null2 = 0;
    if (nozero) {
        forEachInBox(box, [&](size_t i) {
            const float a = g.map[i], b = g.model[i];
            if (!(a > 0.0f))
                return;
            ++cont;
            sumB += b;
            corrTotal += T(a * b);
            if (volcalc)
                sumA += a;
        });
    } else {
        cont = box.count();
        forEachInBox(box, [&](size_t i) {
            const float a = g.map[i], b = g.model[i];
            if (volcalc) {
                if (a != 0.0f)
                    sumA += a;
                else
                    ++null1;
            }
            if (b != 0.0f) {
                sumB += b;
                corrTotal += T(a * b);
            } else {
                ++null2;
            }
        });
    }
    const T n = T(cont);
    const T average2 = sumB / n;
    if (volcalc)
        volavg = sumA / n;
    T sq1 = 0, sq2 = 0;
    forEachInBox(box, [&](size_t i) {
        const float a = g.map[i], b = g.model[i];
        if (nozero && !(a > 0.0f))
            return;
        if (nozero || b != 0.0f)
            sq2 = addSquare<T>(sq2, T(b) - average2);
        if (volcalc && (nozero || a != 0.0f))
            sq1 = addSquare<T>(sq1, T(a) - volavg);
    });
    if (!nozero) {
        sq2 = T(double(sq2) + double(null2) * double(average2) * double(average2));
        if (volcalc)
            sq1 = T(double(sq1) + double(null1) * double(volavg) * double(volavg));
    }
    const T sigma2 = std::sqrt(sq2 / n);
    if (volcalc)
        volsig = std::sqrt(sq1 / n);
    return float(pearson<T>(corrTotal, volavg, average2, volsig, sigma2, n));
}

// Mean and deviation of a whole array, single precision sums in memory order.
void seriesStats(const float* v, uint64_t count, float& average, float& sigma)
{
    float sum = 0.0f;
    for (uint64_t i = 0; i < count; ++i)
        sum += v[i];
    average = sum / float(count);
    float sq = 0.0f;
    for (uint64_t i = 0; i < count; ++i)
        sq = addSquare(sq, v[i] - average);
    sigma = std::sqrt(sq / float(count));
}

// Linear offsets of the ball of the given radius (strictly inside), in the
// order i, j, k (k fastest).
std::vector<ptrdiff_t> ballOffsets(int radius, const vlStep& s)
{
    std::vector<ptrdiff_t> offsets;
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j)
            for (int k = -radius; k <= radius; ++k) {
                const float fi = float(i), fj = float(j), fk = float(k);
                const double r = std::sqrt(double(fi) * fi + double(fj) * fj + double(fk) * fk);
                if (radius > r)
                    offsets.push_back(i + j * ptrdiff_t(s.y()) + k * ptrdiff_t(s.z()));
            }
    return offsets;
}

} // namespace

namespace FOPS {

vlVolume* convoluteK(vlVolume* vlm, float* kernel, int size, bool self)
{
    if (!kernelUsable(kernel, size, "convoluteK") || !isFloatVolume(vlm))
        return handOver(nullptr, vlm, self);
    const int h = (size - 1) / 2;
    const vlDim d = vlm->dim();
    if (d.x() + 2 * h > 65535 || d.y() + 2 * h > 65535 || d.z() + 2 * h > 65535) {
        std::fprintf(stderr, "convoluteK> ERROR: a kernel of side %d grows the map beyond 65535 voxels\n", size);
        return handOver(nullptr, vlm, self);
    }
    vlVolume* out = new vlVolume(vlm, vlDim(uint16_t(h), uint16_t(h), uint16_t(h)));
    if (out->isValid()) {
        const int lo[3] = {0, 0, 0}, hi[3] = {d.x(), d.y(), d.z()};
        scatter(floatVoxels(vlm), vlm->stepping(), lo, hi, floatVoxels(out), out->stepping(), 0, kernel, 2 * h + 1);
    }
    return handOver(out, vlm, self);
}

vlVolume* convoluteK_nopad(vlVolume* vlm, vlVolume* n, float* kernel, int size, bool self)
{
    if (!sameSizeFits(vlm, n, kernel, size, "convoluteK_nopad"))
        return handOver(nullptr, vlm, self);
    n->clear(0);
    const vlDim d = vlm->dim();
    VoxelBox all;
    all.hi[0] = d.x();
    all.hi[1] = d.y();
    all.hi[2] = d.z();
    scatterSameSize(vlm, n, kernel, size, all);
    if (self)
        delete vlm;
    return n;
}

VoxelBox convoluteK_box(vlVolume* vlm, vlVolume* n, const float* kernel, int size, const VoxelBox& box)
{
    if (!sameSizeFits(vlm, n, kernel, size, "convoluteK_box"))
        return VoxelBox();
    return scatterSameSize(vlm, n, kernel, size, box);
}

long long gaussianKernelSide(float unit_vox, float resolution, float sigma_factor)
{
    const GaussianWidth w = gaussianWidth(unit_vox, resolution, sigma_factor);
    return w.exth == 0 ? 1 : 2 * w.exth - 1;
}

void compute_kernel_Gaussian(float** kernel, int* dim_vox, float unit_vox, float resolution, float sigma_factor)
{
    const GaussianWidth w = gaussianWidth(unit_vox, resolution, sigma_factor);
    *kernel = gaussianKernel(w, sigma_factor, dim_vox, "compute_kernel_Gaussian: kernel");
}

void compute_kernel_Lap_Gaussian(float** kernel, int* dim_vox, float unit_vox, float resolution, float sigma_factor)
{
    const GaussianWidth w = gaussianWidth(unit_vox, resolution, sigma_factor);
    int g = 0;
    float* gauss = gaussianKernel(w, sigma_factor, &g, "compute_kernel_Lap_Gaussian: Gaussian");
    const int side = g + 2;
    float* k = newKernel(side, "compute_kernel_Lap_Gaussian: kernel");
    double lap[27] = {0.0};
    lap[(1 * 3 + 1) * 3 + 1] = -0.5;
    for (int face : {(0 * 3 + 1) * 3 + 1, (1 * 3 + 0) * 3 + 1, (1 * 3 + 1) * 3 + 0, (1 * 3 + 1) * 3 + 2,
                     (1 * 3 + 2) * 3 + 1, (2 * 3 + 1) * 3 + 1})
        lap[face] = 1.0 / 12.0;
    const size_t s1 = size_t(side), s2 = s1 * s1;
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j)
            for (int l = 0; l < g; ++l) {
                const double v = gauss[(size_t(i) * g + j) * g + l];
                for (int kx = 0; kx < 3; ++kx)
                    for (int ky = 0; ky < 3; ++ky)
                        for (int kz = 0; kz < 3; ++kz) {
                            float& e = k[(i + kx) * s2 + (j + ky) * s1 + (l + kz)];
                            e = float(double(e) + lap[(kx * 3 + ky) * 3 + kz] * v);
                        }
            }
    delete[] gauss;
    *kernel = k;
    *dim_vox = side;
}

float correlation(vlVolume* vol, vlVolume* vol2)
{
    if (vol->voxelCount() != vol2->voxelCount())
        std::fprintf(stderr, "Correlation Error: Diferentes dimensiones\n");
    const float* a = floatVoxels(vol);
    const float* b = a ? floatVoxels(vol2) : nullptr;
    if (b == nullptr)
        return notANumber;
    float average1, sigma1, average2, sigma2;
    seriesStats(a, vol->voxelCount(), average1, sigma1);
    seriesStats(b, vol2->voxelCount(), average2, sigma2);
    const vlDim d = vol->dim(), d2 = vol2->dim();
    const vlStep s2 = vol2->stepping();
    float corrTotal = 0.0f;
    size_t i = 0;
    for (int z = 0; z < d.z(); ++z)
        for (int y = 0; y < d.y(); ++y)
            for (int x = 0; x < d.x(); ++x, ++i) {
                const bool inside = x < d2.x() && y < d2.y() && z < d2.z();
                corrTotal += a[i] * (inside ? b[x + y * size_t(s2.y()) + z * size_t(s2.z())] : 0.0f);
            }
    return pearson(corrTotal, average1, average2, sigma1, sigma2, float(vol->voxelCount()));
}

float correlation_simple(vlVolume* vol, vlVolume* vol2)
{
    if (vol->voxelCount() != vol2->voxelCount())
        std::fprintf(stderr, "Correlation Error: Different dimensions\n");
    ConstIter a(vol);
    if (!a.isValid())
        return notANumber;
    ConstIter b(vol2);
    if (!b.isValid())
        return notANumber;
    float corrTotal = 0.0f;
    int cont = 0;
    do {
        corrTotal += a.get() * b.get();
        ++cont;
        b.next();
    } while (a.next());
    return corrTotal / float(cont);
}

float correlation_frame(vlVolume* vol2, vlVolume* vol, int size, bool nozero)
{
    Grid g;
    if (!gridOf(g, vol, vol2, nullptr, "Correlation Error: dimension mismatch\n"))
        return notANumber;
    return boxPearson(g, (size - 1) / 2, nozero);
}

float correlation_frame(vlVolume* vol2, vlVolume* vol, vlDim size, bool nozero, bool volcalc, float volavg,
                        float volsig)
{
    return frameCorrelation<float>(vol2, vol, size, nozero, volcalc, volavg, volsig);
}

float correlation_frame(vlVolume* vol2, vlVolume* vol, vlDim size, bool nozero, bool volcalc, double volavg,
                        double volsig)
{
    return frameCorrelation<double>(vol2, vol, size, nozero, volcalc, volavg, volsig);
}

float localcorr(vlVolume** p_corrmap, vlVolume* vol2, vlVolume* vol, int size, bool nozero)
{
    const char* mismatch = "Local Correlation Error: Different map sizes\n";
    if (vol->dim() != vol2->dim() || (*p_corrmap && vol->dim() != (*p_corrmap)->dim())) {
        std::fprintf(stderr, "%s", mismatch);
        std::exit(1);
    }
    Grid g;
    if (!gridOf(g, vol, vol2, nullptr, mismatch))
        return notANumber;
    if (*p_corrmap == nullptr) {
        *p_corrmap = new vlVolume(vol->dim(), Float, vol->units());
        (*p_corrmap)->position = vol->position;
    }
    g.products = floatVoxels(*p_corrmap);
    if (g.products == nullptr)
        return notANumber;
    (*p_corrmap)->clear(0);
    return boxPearson(g, (size - 1) / 2, nozero);
}

float correlation_weight(vlVolume* vol2, vlVolume* vol, vlVolume* volw, int size, bool nozero)
{
    Grid g;
    if (!gridOf(g, vol, vol2, volw, "Correlation Error: Dimension mismatch\n"))
        return notANumber;
    return boxPearson(g, (size - 1) / 2, nozero);
}

float dotprod_frame(vlVolume* vol2, vlVolume* vol, vlDim size)
{
    Grid g;
    if (!gridOf(g, vol, vol2, nullptr, "Correlation Error: Dimension mismatch\n"))
        return notANumber;
    const int m[3] = {size.x(), size.y(), size.z()};
    const VoxelBox box = innerBox(g.dim, g.step, m);
    float sum = 0.0f;
    forEachInBox(box, [&](size_t i) { sum += g.map[i] * g.model[i]; });
    return 1000000.0f - sum;
}

void spherical_avg(vlVolume* vol_in, vlVolume* vol_out, int size, int radius)
{
    if (vol_in->voxelCount() != vol_out->voxelCount()) {
        std::fprintf(stderr, "Spherical Average Error: Different map sizes\n");
        std::exit(1);
    }
    const int border = (size - 1) / 2;
    if (radius > border) {
        std::printf("Spherical Average Error: Averaging Radius bigger than Border! (%d > %d)", radius, border);
        std::fflush(stdout);
        std::exit(1);
    }
    Grid g;
    g.dim = vol_in->dim();
    g.step = vol_in->stepping();
    g.map = floatVoxels(vol_in);
    float* out = g.map ? floatVoxels(vol_out) : nullptr;
    if (out == nullptr)
        return;
    vol_out->clear(0);
    const std::vector<ptrdiff_t> ball = ballOffsets(radius, g.step);
    const int m[3] = {border, border, border};
    const VoxelBox box = innerBox(g.dim, g.step, m);
    forEachInBox(box, [&](size_t i) {
        float sum = 0.0f;
        for (ptrdiff_t o : ball)
            sum += g.map[ptrdiff_t(i) + o];
        out[i] = sum / float(ball.size());
    });
}

void norm_wcorr(vlVolume* vol, float p_norm)
{
    FOPS::mul(vol, -p_norm / FOPS::max_mass(vol));
    FOPS::add(vol, 1.0f);
}

} // namespace FOPS
