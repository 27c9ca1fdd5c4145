/*
 * Checks the real-space kernels and the scores built on volumes: Gaussian and
 * Laplacian-of-Gaussian kernel construction, scatter convolution in three forms, Pearson-style
 * correlations, localcorr, correlation_weight, spherical_avg and norm_wcorr. convoluteK grows the
 * output by the kernel half width, convoluteK_nopad writes into a same-size output, and
 * convoluteK_box scatters only the input voxels of a box and reports which region it wrote.
 * Counting kernels, whose weights are distinct, pin down orientation and indexing. Noise fills
 * with spread magnitudes make the exact-equality tests sensitive to the order of addition. The
 * correlation tests run the plain, frame (int, float and double), localcorr and weight forms
 * through one Measure signature. The death tests expect exit code 1 on mismatched map sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fkernel.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

// Owns the buffer that a compute_kernel_ function stores through its first argument, and frees it
// with delete[].
typedef std::unique_ptr<float[]> Kernel;

const float notANumber = std::numeric_limits<float>::quiet_NaN();

Kernel gaussian(float unit, float resolution, float factor, int* side)
{
    float* k = nullptr;
    // side receives the edge length of the cubic kernel.
    FOPS::compute_kernel_Gaussian(&k, side, unit, resolution, factor);
    return Kernel(k);
}

Kernel lapGaussian(float unit, float resolution, float factor, int* side)
{
    float* k = nullptr;
    FOPS::compute_kernel_Lap_Gaussian(&k, side, unit, resolution, factor);
    return Kernel(k);
}

// Kernel with element i = i + 1: every weight tells where it was read.
std::vector<float> countingKernel(int n)
{
    // Element i holds i + 1 and is never 0, so each read weight names its own index, and element 0
    // stays apart from a voxel that received nothing.
    std::vector<float> k(size_t(n) * n * n);
    for (size_t i = 0; i < k.size(); ++i)
        k[i] = float(i + 1);
    return k;
}

} // namespace

TEST(GaussianKernel, WorkedExample)
{
    int side = 0;
    // Voxel size 2, resolution 10 and factor 3 give a 7-cube with its centre at (3, 3, 3).
    Kernel k = gaussian(2.0f, 10.0f, 3.0f, &side);
    ASSERT_EQ(side, 7);
    int nonZero = 0;
    double sum = 0.0;
    for (int l = 0; l < 7; ++l)
        for (int j = 0; j < 7; ++j)
            for (int m = 0; m < 7; ++m) {
                // Flat index (l*7 + j)*7 + m, with l the slowest index.
                const float e = k[(l * 7 + j) * 7 + m];
                const int d2 = (l - 3) * (l - 3) + (j - 3) * (j - 3) + (m - 3) * (m - 3);
                nonZero += e != 0.0f;
                sum += e;
                // Weights are non-zero exactly for squared offsets up to 12. Offset (2, 2, 2) at
                // 12 is kept, and (3, 2, 0) at 13 is cut.
                EXPECT_EQ(e != 0.0f, d2 <= 12) << l << " " << j << " " << m;
                // Symmetric under every permutation and sign change of the offset.
                EXPECT_EQ(e, k[(j * 7 + l) * 7 + m]);
                EXPECT_EQ(e, k[(m * 7 + j) * 7 + l]);
                EXPECT_EQ(e, k[((6 - l) * 7 + j) * 7 + (6 - m)]);
            }
    // 179 of the 343 voxels lie within that truncation ball.
    EXPECT_EQ(nonZero, 179);
    EXPECT_NEAR(k[(3 * 7 + 3) * 7 + 3], 0.037982, 1e-6);
    // The kept weights are normalised to sum to 1.
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // Offsets (3, 2, 0) and the corners lie beyond the truncation radius.
    EXPECT_EQ(k[(6 * 7 + 5) * 7 + 3], 0.0f);
    EXPECT_EQ(k[0], 0.0f);
}

TEST(GaussianKernel, SideFollowsTheWidth)
{
    int side = 0;
    // Voxel size 1 gives 15 where voxel size 2 gave 7.
    gaussian(1.0f, 10.0f, 3.0f, &side);
    EXPECT_EQ(side, 15);
    // Widths below one voxel (or undefined) give the identity kernel.
    const float widths[][3] = {{2, 0, 3}, {2, 10, 0}, {2, 10, -3}, {2, notANumber, 3}, {2, 10, notANumber}, {1000, 1, 3}};
    for (const auto& w : widths) {
        Kernel k = gaussian(w[0], w[1], w[2], &side);
        EXPECT_EQ(side, 1);
        EXPECT_EQ(k[0], 1.0f);
    }
}

TEST(LapGaussianKernel, IsTheGaussianConvolvedWithTheStencil)
{
    int g = 0, side = 0;
    Kernel gauss = gaussian(2.0f, 10.0f, 3.0f, &g);
    Kernel k = lapGaussian(2.0f, 10.0f, 3.0f, &side);
    // The stencil adds one voxel on each side, so the 7-cube Gaussian becomes a 9-cube.
    ASSERT_EQ(side, g + 2);
    double total = 0.0;
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < side; ++z) {
                // (Sum of the six face neighbours) / 12 - centre / 2, on the Gaussian shifted by one.
                const auto G = [&](int a, int b, int c) {
                    // Gaussian weights read outside its cube count as 0.
                    return a < 0 || b < 0 || c < 0 || a >= g || b >= g || c >= g ? 0.0 : double(gauss[(a * g + b) * g + c]);
                };
                // The grown kernel puts Gaussian index 0 at index 1, hence the shift by one.
                const int a = x - 1, b = y - 1, c = z - 1;
                const double expected = -0.5 * G(a, b, c) + (G(a - 1, b, c) + G(a + 1, b, c) + G(a, b - 1, c) +
                                                              G(a, b + 1, c) + G(a, b, c - 1) + G(a, b, c + 1)) / 12.0;
                EXPECT_NEAR(k[(x * side + y) * side + z], expected, 1e-7) << x << " " << y << " " << z;
                total += k[(x * side + y) * side + z];
            }
    // The stencil weights sum to -0.5 + 6/12 = 0, so the Gaussian convolved with it sums to 0 as
    // well.
    EXPECT_NEAR(total, 0.0, 1e-6);

    // The identity Gaussian leaves the stencil itself.
    Kernel stencil = lapGaussian(2.0f, 0.0f, 3.0f, &side);
    ASSERT_EQ(side, 3);
    for (int i = 0; i < 27; ++i) {
        // 13 ± 1, 13 ± 3 and 13 ± 9 are the six face neighbours of the centre 13 in the flat 3x3x3
        // layout.
        const bool face = i == 4 || i == 10 || i == 12 || i == 14 || i == 16 || i == 22;
        EXPECT_EQ(stencil[i], i == 13 ? -0.5f : face ? float(1.0 / 12.0) : 0.0f) << i;
    }
}

TEST(ConvoluteK, SideOneScalesACopy)
{
    VolPtr v = floatVolume(3, 4, 5, noise, vlUnit(2, 2, 2));
    v->position = vlPoint3f(1, 2, 3);
    float w = 2.5f;
    // With side 1 the half width is 0, so the output keeps the size and the position of v. The
    // false flag leaves v with the caller.
    VolPtr r(FOPS::convoluteK(v.get(), &w, 1, false));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dim(), v->dim());
    EXPECT_EQ(r->position, v->position);
    VolPtr n = floatVolume(3, 4, 5, [](int, int, int) { return 9.0f; });
    // convoluteK_nopad returns its output pointer on success, and every 9 there is overwritten.
    ASSERT_EQ(FOPS::convoluteK_nopad(v.get(), n.get(), &w, 1, false), n.get());
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(r->getVoxelSpecial(i), 2.5f * v->getVoxelSpecial(i));
        EXPECT_EQ(n->getVoxelSpecial(i), 2.5f * v->getVoxelSpecial(i));
    }
}

TEST(ConvoluteK, SingleVoxelReproducesTheKernel)
{
    // A kernel of distinct weights pins the orientation: the first index runs along x.
    const std::vector<float> k3 = countingKernel(3);
    int side = 0;
    Kernel g = gaussian(2.0f, 10.0f, 3.0f, &side);
    struct Case {
        const float* kernel;
        int side;
    } cases[] = {{k3.data(), 3}, {g.get(), side}};
    for (const Case& c : cases) {
        // h is the half width, and (i, j, k) is the one non-zero input voxel.
        const int i = 2, j = 1, k = 3, h = (c.side - 1) / 2;
        VolPtr v = floatVolume(4, 5, 6, [&](int x, int y, int z) { return x == i && y == j && z == k ? 2.0f : 0.0f; },
                               vlUnit(1.5f, 1.5f, 1.5f));
        VolPtr r(FOPS::convoluteK(v.get(), const_cast<float*>(c.kernel), c.side, false));
        ASSERT_NE(r, nullptr);
        // Each axis grows by 2h and the origin moves back by h voxels. Side 3 with h = 1 gives
        // 6x7x8 and position -1.5 at voxel size 1.5.
        EXPECT_EQ(r->dim(), vlDim(4 + 2 * h, 5 + 2 * h, 6 + 2 * h));
        EXPECT_EQ(r->position, vlPoint3f(-1.5f * h, -1.5f * h, -1.5f * h));
        for (int z = 0; z < r->dim().z(); ++z)
            for (int y = 0; y < r->dim().y(); ++y)
                for (int x = 0; x < r->dim().x(); ++x) {
                    const int a = x - i, b = y - j, cc = z - k;
                    const bool reached = a >= 0 && b >= 0 && cc >= 0 && a < c.side && b < c.side && cc < c.side;
                    // The voxel scatters kernel[(a*side + b)*side + c] times its value to output
                    // (i+a, j+b, k+c), with no flip. For the counting kernel, a = 2, b = 0, c = 1
                    // reads element 19, of value 20, and writes 40 at (4, 1, 4).
                    const float expected = reached ? c.kernel[(a * c.side + b) * c.side + cc] * 2.0f : 0.0f;
                    ASSERT_EQ(at(r.get(), x, y, z), expected) << x << " " << y << " " << z;
                }
    }
}

TEST(ConvoluteK, NanSpreadsAndNegativeZeroIsSkipped)
{
    std::vector<float> k = countingKernel(3);
    VolPtr v = floatVolume(3, 3, 3, [](int x, int y, int z) { return x == 0 && y == 0 && z == 0 ? notANumber : 0.0f; });
    VolPtr r(FOPS::convoluteK(v.get(), k.data(), 3, false));
    ASSERT_NE(r, nullptr);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(std::isnan(at(r.get(), x, y, z)), x < 3 && y < 3 && z < 3);
    // An infinite weight would turn a scattered -0.0 into NaN.
    k[13] = std::numeric_limits<float>::infinity();
    VolPtr z = floatVolume(3, 3, 3, [](int, int, int) { return -0.0f; });
    VolPtr rz(FOPS::convoluteK(z.get(), k.data(), 3, false));
    VolPtr n = floatVolume(3, 3, 3, [](int, int, int) { return 1.0f; });
    FOPS::convoluteK_nopad(z.get(), n.get(), k.data(), 3, false);
    // n held ones and now holds zeros: nopad clears its output even when no voxel scatters, and
    // the -0 voxels were not used.
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(n->getVoxelSpecial(i), 0.0f);
    for (int i = 0; i < 125; ++i)
        EXPECT_EQ(rz->getVoxelSpecial(i), 0.0f);
}

TEST(ConvoluteK, EvenSideIsReadAsTheSmallerOddCube)
{
    const std::vector<float> k4 = countingKernel(4);
    VolPtr v = floatVolume(3, 3, 3, [](int x, int y, int z) { return x == 1 && y == 1 && z == 1 ? 1.0f : 0.0f; });
    VolPtr r(FOPS::convoluteK(v.get(), const_cast<float*>(k4.data()), 4, false));
    ASSERT_NE(r, nullptr);
    // A side of 4 grows the output as side 3 does, by h = (4-1)/2 = 1 on each side.
    EXPECT_EQ(r->dim(), vlDim(5, 5, 5));
    VolPtr n = floatVolume(3, 3, 3, [](int, int, int) { return 0.0f; });
    FOPS::convoluteK_nopad(v.get(), n.get(), const_cast<float*>(k4.data()), 4, false);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c) {
                // Offset (a, b, c) reads element (a*3 + b)*3 + c, the 3-cube layout, so only the
                // first 27 of the 64 weights are used. Offset (1, 0, 2), for example, reads
                // element 11, of value 12.
                EXPECT_EQ(at(r.get(), 1 + a, 1 + b, 1 + c), float((a * 3 + b) * 3 + c + 1));
                EXPECT_EQ(at(n.get(), a, b, c), float((a * 3 + b) * 3 + c + 1));
            }
}

TEST(ConvoluteKNopad, BorderVoxelsDoNotScatter)
{
    std::vector<float> k = countingKernel(3);
    // Two voxels along x leave no interior: the output is cleared and stays zero.
    VolPtr thin = floatVolume(2, 4, 4, [](int, int, int) { return 1.0f; });
    VolPtr n = floatVolume(2, 4, 4, [](int, int, int) { return 5.0f; });
    EXPECT_EQ(FOPS::convoluteK_nopad(thin.get(), n.get(), k.data(), 3, false), n.get());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(n->getVoxelSpecial(i), 0.0f);
    // In a 3x3x3 block of ones only the centre scatters.
    VolPtr ones = floatVolume(3, 3, 3, [](int, int, int) { return 1.0f; });
    VolPtr out = floatVolume(3, 3, 3, [](int, int, int) { return 0.0f; });
    FOPS::convoluteK_nopad(ones.get(), out.get(), k.data(), 3, false);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(at(out.get(), a, b, c), float((a * 3 + b) * 3 + c + 1));
}

TEST(ConvoluteKNopad, MatchesTheGrownConvolutionInside)
{
    int side = 0;
    Kernel g = gaussian(2.0f, 10.0f, 3.0f, &side);
    const int h = (side - 1) / 2, n = 13;
    // The input is zero within h of each border, so no non-zero voxel is skipped by nopad.
    VolPtr v = floatVolume(n, n + 1, n + 2, [&](int x, int y, int z) {
        return x < h || y < h || z < h || x >= n - h || y >= n + 1 - h || z >= n + 2 - h ? 0.0f : noise(x, y, z);
    });
    VolPtr grown(FOPS::convoluteK(v.get(), g.get(), side, false));
    VolPtr same = floatVolume(n, n + 1, n + 2, [](int, int, int) { return 0.0f; });
    FOPS::convoluteK_nopad(v.get(), same.get(), g.get(), side, false);
    for (int z = 0; z < n + 2; ++z)
        for (int y = 0; y < n + 1; ++y)
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(at(same.get(), x, y, z), at(grown.get(), x + h, y + h, z + h));
}

// Terms of very different sizes, so that adding them in another order
// changes the sums: every output voxel must receive its terms in the order
// of the input voxels, x outermost and z innermost.
TEST(ConvoluteK, TermsAddInInputOrder)
{
    const int nx = 9, ny = 8, nz = 7;
    auto value = [](int x, int y, int z) {
        const float u = noise(x, y, z);
        // About a third of the voxels are zero, and the rest span 10^-4 to 10^4, so changing the
        // order of the additions changes the float sums.
        return u > 0.3f ? 0.0f : u * std::pow(10.0f, float((x * 7 + y * 3 + z) % 9) - 4.0f);
    };
    VolPtr v = floatVolume(nx, ny, nz, value);
    for (int side : {3, 5, 7, 9, 11}) {
        std::vector<float> k(size_t(side) * side * side);
        for (size_t i = 0; i < k.size(); ++i)
            k[i] = noise(int(i), 5, 11) * std::pow(10.0f, float(i % 5) - 2.0f);
        VolPtr r(FOPS::convoluteK(v.get(), k.data(), side, false));
        ASSERT_NE(r, nullptr);
        // The grown size along each axis is n + side - 1.
        const int ox = nx + side - 1, oy = ny + side - 1, oz = nz + side - 1;
        std::vector<float> expected(size_t(ox) * oy * oz, 0.0f);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z) {
                    const float w = value(x, y, z);
                    // Zero input voxels are skipped in the reference as in the code under test.
                    if (w == 0.0f)
                        continue;
                    for (int a = 0; a < side; ++a)
                        for (int b = 0; b < side; ++b)
                            for (int c = 0; c < side; ++c)
                                expected[size_t(x + a) + size_t(y + b) * ox + size_t(z + c) * ox * oy] +=
                                    k[size_t((a * side + b) * side + c)] * w;
                }
        for (int z = 0; z < oz; ++z)
            for (int y = 0; y < oy; ++y)
                for (int x = 0; x < ox; ++x)
                    ASSERT_EQ(at(r.get(), x, y, z), expected[size_t(x) + size_t(y) * ox + size_t(z) * ox * oy])
                        << side << ": " << x << " " << y << " " << z;
    }
}

// The float's bits: NaN equals NaN, -0 differs from 0.
uint32_t bitsOf(float f)
{
    uint32_t b;
    // Copying the bytes gives the bit pattern without reading the float through a uint32_t
    // pointer.
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// On an input that is 0 outside the box, the box form gives the whole-volume
// form's output bit for bit (NaN and -0 input voxels, boxes on the borders,
// at the corners, beyond the volume, of one voxel) and leaves every voxel
// outside the box it returns as it was.
TEST(ConvoluteKBox, EqualsTheWholeVolumeForm)
{
    const int nx = 14, ny = 12, nz = 11;
    struct Box {
        int lo[3], hi[3];
    };
    // Boxes, half-open [lo, hi): one in the middle, one at the low corner, one at the high corner,
    // one reaching past the volume on several sides, a single voxel, and a full slab in x and z.
    const Box boxes[] = {{{4, 3, 5}, {9, 8, 8}},   {{0, 0, 0}, {5, 4, 6}},    {{8, 6, 5}, {14, 12, 11}},
                         {{-3, 2, -1}, {20, 7, 30}}, {{6, 5, 4}, {7, 6, 5}}, {{1, 0, 2}, {14, 3, 11}}};
    // Side 1 and the even side 4 are included.
    for (int side : {1, 3, 4, 5, 7, 9, 11}) {
        std::vector<float> k(size_t(side) * side * side);
        for (size_t i = 0; i < k.size(); ++i)
            k[i] = noise(int(i), side, 3) * std::pow(10.0f, float(i % 4) - 1.0f);
        for (const Box& b : boxes) {
            VoxelBox box;
            std::copy(b.lo, b.lo + 3, box.lo);
            std::copy(b.hi, b.hi + 3, box.hi);
            const auto inBox = [&](const int* lo, const int* hi, int x, int y, int z) {
                return x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1] && z >= lo[2] && z < hi[2];
            };
            // Zero outside the box; inside, a mix of NaN, -0, 0 and values from 10^-3 to 10^3.
            VolPtr in = floatVolume(nx, ny, nz, [&](int x, int y, int z) {
                if (!inBox(b.lo, b.hi, x, y, z))
                    return 0.0f;
                const float u = noise(x, y, z);
                if (u > 0.9f)
                    return notANumber;
                if (u < -0.8f)
                    return -0.0f;
                return u < -0.3f ? 0.0f : u * std::pow(10.0f, float((x + 2 * y + 5 * z) % 7) - 3.0f);
            });
            // Pre-filled with 7, so any voxel that nopad left unwritten would show up.
            VolPtr whole = floatVolume(nx, ny, nz, [](int, int, int) { return 7.0f; });
            ASSERT_EQ(FOPS::convoluteK_nopad(in.get(), whole.get(), k.data(), side, false), whole.get());
            VolPtr added = floatVolume(nx, ny, nz);
            // reach is the region convoluteK_box reports as written. added starts at zero, and the
            // loop below requires it to match whole everywhere.
            const VoxelBox reach = FOPS::convoluteK_box(in.get(), added.get(), k.data(), side, box);
            // A second output holds a pattern outside that box, 0 inside.
            const auto pattern = [](int x, int y, int z) { return 100.0f + float(x + 16 * y + 256 * z); };
            // Holds 0 inside reach and a distinct value per voxel outside, so any write outside
            // reach is caught.
            VolPtr kept = floatVolume(nx, ny, nz, [&](int x, int y, int z) {
                return inBox(reach.lo, reach.hi, x, y, z) ? 0.0f : pattern(x, y, z);
            });
            // The reach depends on the input and the box, not on what the output held.
            const VoxelBox again = FOPS::convoluteK_box(in.get(), kept.get(), k.data(), side, box);
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(again.lo[a], reach.lo[a]);
                EXPECT_EQ(again.hi[a], reach.hi[a]);
            }
            int written = 0;
            forEach(whole.get(), [&](int x, int y, int z) {
                const uint32_t expected = bitsOf(at(whole.get(), x, y, z));
                ASSERT_EQ(bitsOf(at(added.get(), x, y, z)), expected) << side << ": " << x << " " << y << " " << z;
                // Inside reach, the bits must equal the whole-volume result. Outside reach, the
                // whole-volume result must be 0 and kept must still hold its pattern.
                if (inBox(reach.lo, reach.hi, x, y, z)) {
                    ASSERT_EQ(bitsOf(at(kept.get(), x, y, z)), expected);
                    written += expected != 0 ? 1 : 0;
                } else {
                    ASSERT_EQ(expected, 0u) << side << ": " << x << " " << y << " " << z;
                    ASSERT_EQ(at(kept.get(), x, y, z), pattern(x, y, z));
                }
            });
            // a box that reaches the interior scatters something
            const int h = (side - 1) / 2;
            // The box overlaps the interior [h, n-h) on every axis.
            const bool reachesInterior = b.lo[0] < nx - h && b.hi[0] > h && b.lo[1] < ny - h && b.hi[1] > h &&
                                         b.lo[2] < nz - h && b.hi[2] > h;
            // reach is empty exactly when no box voxel lies in that interior.
            EXPECT_EQ(!reach.empty(), reachesInterior) << side;
            EXPECT_EQ(written > 0, reachesInterior) << side;
        }
    }
}

TEST(ConvoluteK, RefusesWhatDoesNotFit)
{
    float w = 1.0f;
    // A 32-bit integer input gives nullptr.
    vlVolume ints(vlDim(3, 3, 3), SignedInt32, vlUnit(1, 1, 1));
    EXPECT_EQ(FOPS::convoluteK(&ints, &w, 1, false), nullptr);
    VolPtr v = floatVolume(3, 3, 3, noise);
    EXPECT_EQ(FOPS::convoluteK(v.get(), nullptr, 3, false), nullptr);
    EXPECT_EQ(FOPS::convoluteK(v.get(), &w, 0, false), nullptr);
    std::vector<float> k = countingKernel(3);
    // 65534 grown by 2 makes 65536 along x, and this call returns nullptr.
    VolPtr wide = floatVolume(65534, 1, 1, noise);
    EXPECT_EQ(FOPS::convoluteK(wide.get(), k.data(), 3, false), nullptr);

    // Output of another size or type is left alone.
    VolPtr other = floatVolume(3, 3, 4, [](int, int, int) { return 7.0f; });
    // other is 3x3x4 against the 3x3x3 input, so nothing is written and the 7 stays.
    EXPECT_EQ(FOPS::convoluteK_nopad(v.get(), other.get(), k.data(), 3, false), nullptr);
    EXPECT_EQ(other->getVoxelSpecial(0), 7.0f);
    EXPECT_EQ(FOPS::convoluteK_nopad(v.get(), &ints, k.data(), 3, false), nullptr);
    EXPECT_EQ(FOPS::convoluteK_nopad(&ints, v.get(), k.data(), 3, false), nullptr);
    VoxelBox all;
    all.hi[0] = all.hi[1] = all.hi[2] = 3;
    EXPECT_TRUE(FOPS::convoluteK_box(v.get(), other.get(), k.data(), 3, all).empty());
    EXPECT_EQ(other->getVoxelSpecial(0), 7.0f);
    EXPECT_TRUE(FOPS::convoluteK_box(v.get(), &ints, k.data(), 3, all).empty());
    EXPECT_TRUE(FOPS::convoluteK_box(v.get(), v.get(), nullptr, 3, all).empty());
    // self consumes the input whatever the result (the sanitizer run checks nothing leaks).
    EXPECT_EQ(FOPS::convoluteK(floatVolume(2, 2, 2, noise).release(), nullptr, 3, true), nullptr);
    VolPtr kept(FOPS::convoluteK(floatVolume(2, 2, 2, noise).release(), &w, 1, true));
    EXPECT_NE(kept, nullptr);
}

namespace {

// Arguments are (model, map), with the model first as in correlation_frame.
typedef std::function<float(vlVolume* vol2, vlVolume* vol)> Measure;

struct NamedMeasure {
    const char* name;
    Measure measure;
};

// Every form expected to give a Pearson coefficient, behind one signature so that each test runs
// all of them.
std::vector<NamedMeasure> pearsonForms()
{
    return {
        {"correlation", [](vlVolume* b, vlVolume* a) { return FOPS::correlation(a, b); }},
        {"frame int", [](vlVolume* b, vlVolume* a) { return FOPS::correlation_frame(b, a, 3, false); }},
        {"frame int nozero", [](vlVolume* b, vlVolume* a) { return FOPS::correlation_frame(b, a, 3, true); }},
        {"frame float", [](vlVolume* b, vlVolume* a) { return FOPS::correlation_frame(b, a, vlDim(1, 0, 2), false, true, 0.0f, 0.0f); }},
        {"frame float nozero", [](vlVolume* b, vlVolume* a) { return FOPS::correlation_frame(b, a, vlDim(1, 1, 1), true, true, 0.0f, 0.0f); }},
        {"frame double", [](vlVolume* b, vlVolume* a) { return FOPS::correlation_frame(b, a, vlDim(0, 1, 1), false, true, 0.0, 0.0); }},
        {"frame double nozero", [](vlVolume* b, vlVolume* a) { return FOPS::correlation_frame(b, a, vlDim(2, 1, 0), true, true, 0.0, 0.0); }},
        {"localcorr", [](vlVolume* b, vlVolume* a) {
             // localcorr allocates the product map when given nullptr, and it is freed here.
             vlVolume* map = nullptr;
             const float r = FOPS::localcorr(&map, b, a, 5, false);
             delete map;
             return r;
         }},
        {"weight", [](vlVolume* b, vlVolume* a) {
             const vlDim d = a->dim();
             // A weight of 1 everywhere leaves the frame correlation unchanged.
             VolPtr ones = floatVolume(d.x(), d.y(), d.z(), [](int, int, int) { return 1.0f; });
             return FOPS::correlation_weight(b, a, ones.get(), 3, false);
         }},
    };
}

// Map with zeros, positive and negative values.
float mapValue(int x, int y, int z)
{
    // Zero where |v| < 0.3; elsewhere shifted by 0.5, so both signs remain (-0.9 becomes -0.4, and
    // 0.4 becomes 0.9).
    const float v = noise(x, y, z);
    return std::fabs(v) < 0.3f ? 0.0f : v + 0.5f;
}

} // namespace

TEST(Correlation, MapWithItselfIsOneAndWithItsNegationMinusOne)
{
    VolPtr map = floatVolume(7, 6, 5, mapValue);
    VolPtr neg = floatVolume(7, 6, 5, [](int x, int y, int z) { return -mapValue(x, y, z); });
    // A positive scale and offset do not change a Pearson coefficient, so the result stays 1.
    VolPtr scaled = floatVolume(7, 6, 5, [](int x, int y, int z) { return 3.0f * mapValue(x, y, z) + 1.0f; });
    for (const NamedMeasure& m : pearsonForms()) {
        EXPECT_NEAR(m.measure(map.get(), map.get()), 1.0f, 1e-5) << m.name;
        EXPECT_NEAR(m.measure(scaled.get(), map.get()), 1.0f, 1e-5) << m.name;
    }
    // With nozero the forms count only where the map has density, so only the plain forms see -1.
    for (const NamedMeasure& m : pearsonForms()) {
        if (std::string(m.name).find("nozero") == std::string::npos) {
            EXPECT_NEAR(m.measure(neg.get(), map.get()), -1.0f, 1e-5) << m.name;
        }
    }
}

TEST(Correlation, ConstantModelGivesNoNumber)
{
    VolPtr map = floatVolume(5, 5, 5, mapValue);
    VolPtr flat = floatVolume(5, 5, 5, [](int, int, int) { return 2.0f; });
    // A constant model has zero deviation, so the division leaves no finite number.
    for (const NamedMeasure& m : pearsonForms())
        EXPECT_FALSE(std::isfinite(m.measure(flat.get(), map.get()))) << m.name;
}

TEST(Correlation, FrameUsesOnlyTheInnerBox)
{
    // Inside the 3x3x3 centre the model is twice the map; outside it is noise.
    const auto inner = [](int x, int y, int z) { return x >= 1 && x <= 3 && y >= 1 && y <= 3 && z >= 1 && z <= 3; };
    VolPtr map = floatVolume(5, 5, 5, [](int x, int y, int z) { return float(x + 3 * y + 7 * z); });
    VolPtr model = floatVolume(5, 5, 5, [&](int x, int y, int z) { return inner(x, y, z) ? 2.0f * (x + 3 * y + 7 * z) : 50 * noise(x, y, z); });
    // Int 3 and 4 and margin (1, 1, 1) all keep the 3x3x3 centre, where the model is twice the
    // map. Int 1 takes in the noise and falls below 0.9.
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), 3, false), 1.0f, 1e-5);
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), 4, false), 1.0f, 1e-5);
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), vlDim(1, 1, 1), false, true, 0.0f, 0.0f), 1.0f, 1e-5);
    EXPECT_LT(FOPS::correlation_frame(model.get(), map.get(), 1, false), 0.9f);
}

TEST(Correlation, SumFormsAgreeWithTheIntForm)
{
    VolPtr map = floatVolume(9, 8, 7, mapValue);
    VolPtr model = floatVolume(9, 8, 7, [](int x, int y, int z) { return mapValue(x, y, z) + 0.5f * noise(z, x, y); });
    // On 9x8x7 the int form with 5 must agree with margin 2, the box x 2..6, y 2..5, z 2..4 that
    // the loops below walk.
    const float reference = FOPS::correlation_frame(model.get(), map.get(), 5, false);
    ASSERT_TRUE(std::isfinite(reference));
    ASSERT_LT(reference, 0.99f);
    const vlDim margin(2, 2, 2);
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), margin, false, true, 0.0f, 0.0f), reference, 1e-5);
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), margin, false, true, 0.0, 0.0), reference, 1e-5);
    // Given statistics of the map box stand in for computed ones.
    double sum = 0, sq = 0;
    int n = 0;
    for (int x = 2; x < 7; ++x)
        for (int y = 2; y < 6; ++y)
            for (int z = 2; z < 5; ++z, ++n)
                sum += at(map.get(), x, y, z);
    const double mean = sum / n;
    for (int x = 2; x < 7; ++x)
        for (int y = 2; y < 6; ++y)
            for (int z = 2; z < 5; ++z)
                sq += (at(map.get(), x, y, z) - mean) * (at(map.get(), x, y, z) - mean);
    // Population deviation, divided by n and not n - 1.
    const double sd = std::sqrt(sq / n);
    // With false the given mean and deviation are used instead of being computed, here in float
    // and then in double.
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), margin, false, false, float(mean), float(sd)), reference, 1e-5);
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), margin, false, false, mean, sd), reference, 1e-5);
}

TEST(Correlation, NozeroCountsDifferBetweenForms)
{
    VolPtr map = floatVolume(5, 5, 5, [](int x, int y, int z) { return 1.0f + x + y * z; });
    map->setVoxelSpecial<float>(linearIndex(map.get(), 2, 2, 2), notANumber);
    map->setVoxelSpecial<float>(linearIndex(map.get(), 1, 2, 3), -4.0f);
    // The model is twice the map wherever the map keeps its formula, but at (1, 2, 3) it is 16
    // against -4. That voxel must be skipped for the result to be 1.
    VolPtr model = floatVolume(5, 5, 5, [](int x, int y, int z) { return 2.0f + 2.0f * (x + y * z); });
    // The int form counts the NaN voxel; the margin forms skip NaN and negative voxels.
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(model.get(), map.get(), 3, true)));
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), vlDim(1, 1, 1), true, true, 0.0f, 0.0f), 1.0f, 1e-5);
    EXPECT_NEAR(FOPS::correlation_frame(model.get(), map.get(), vlDim(1, 1, 1), true, true, 0.0, 0.0), 1.0f, 1e-5);
}

TEST(Correlation, EmptyBoxes)
{
    VolPtr map = floatVolume(4, 4, 4, mapValue);
    VolPtr model = floatVolume(4, 4, 4, noise);
    // In a 4-cube, int 5, margin 2 along y and margin 3 along x each leave no voxel, and an
    // all-zero map with nozero counts nothing.
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(model.get(), map.get(), 5, false)));
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(model.get(), map.get(), vlDim(0, 2, 0), false, true, 0.0f, 0.0f)));
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(model.get(), map.get(), vlDim(3, 0, 0), true, true, 0.0, 0.0)));
    VolPtr zeros = floatVolume(4, 4, 4, [](int, int, int) { return 0.0f; });
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(model.get(), zeros.get(), 1, true)));
    // An empty frame gives 1e6f, the same figure that DotProductScore subtracts the products from.
    EXPECT_EQ(FOPS::dotprod_frame(model.get(), map.get(), vlDim(2, 0, 0)), 1e6f);
    EXPECT_EQ(FOPS::dotprod_frame(model.get(), map.get(), vlDim(0, 2, 0)), 1e6f);
}

TEST(Correlation, MismatchedVolumesGiveNoNumber)
{
    VolPtr a = floatVolume(4, 4, 4, noise);
    VolPtr b = floatVolume(4, 4, 5, noise);
    VolPtr c = floatVolume(4, 8, 2, noise);
    // Sizes that differ in z, or the same 64 voxels in another shape, both give NaN.
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(b.get(), a.get(), 3, false)));
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(c.get(), a.get(), 3, false)));
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(b.get(), a.get(), vlDim(1, 1, 1), false, true, 0.0f, 0.0f)));
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(b.get(), a.get(), vlDim(1, 1, 1), false, true, 0.0, 0.0)));
    EXPECT_TRUE(std::isnan(FOPS::correlation_weight(a.get(), a.get(), b.get(), 3, false)));
    EXPECT_TRUE(std::isnan(FOPS::dotprod_frame(b.get(), a.get(), vlDim(1, 1, 1))));
    vlVolume ints(vlDim(4, 4, 4), SignedInt32, vlUnit(1, 1, 1));
    EXPECT_TRUE(std::isnan(FOPS::correlation_frame(&ints, a.get(), 3, false)));
    EXPECT_TRUE(std::isnan(FOPS::correlation(a.get(), &ints)));
    EXPECT_TRUE(std::isnan(FOPS::correlation_simple(&ints, a.get())));
}

TEST(Correlation, PlainFormReadsTheSecondVolumeByPosition)
{
    // vol2 smaller than vol: voxels outside it read 0.
    VolPtr vol = floatVolume(2, 2, 1, [](int x, int y, int) { return float(1 + x + 2 * y); });
    VolPtr vol2 = floatVolume(2, 1, 1, [](int x, int, int) { return float(1 + x); });
    // Means 2.5 and 1.5, deviations sqrt(1.25) and 0.5; products 1*1 + 2*2.
    const float expected = (5.0f - 1.5f * (2.5f * 4.0f)) / (4.0f * std::sqrt(1.25f) * 0.5f);
    EXPECT_NEAR(FOPS::correlation(vol.get(), vol2.get()), expected, 1e-6);
}

TEST(Correlation, SimpleIsTheMeanProduct)
{
    VolPtr vol = floatVolume(4, 1, 1, [](int x, int, int) { return float(x + 1); });
    VolPtr same = floatVolume(4, 1, 1, [](int x, int, int) { return float(2 - x); });
    // The products 2, 2, 0 and -4 sum to 0.
    EXPECT_EQ(FOPS::correlation_simple(vol.get(), same.get()), (2.0f + 2.0f + 0.0f - 4.0f) / 4.0f);
    // A shorter second volume repeats its last voxel.
    VolPtr shorter = floatVolume(2, 1, 1, [](int x, int, int) { return float(x + 1); });
    // The short volume reads as 1, 2, 2, 2, and the products with 1 to 4 sum to 1 + 4 + 6 + 8 =
    // 19.
    EXPECT_EQ(FOPS::correlation_simple(vol.get(), shorter.get()), 19.0f / 4.0f);
}

TEST(Correlation, DotProductScore)
{
    VolPtr a = floatVolume(3, 3, 3, [](int, int, int) { return 2.0f; });
    VolPtr b = floatVolume(3, 3, 3, [](int x, int, int) { return x == 1 ? 3.0f : 100.0f; });
    // Margin 1 on every axis keeps only (1, 1, 1): 3 * 2 = 6 is subtracted. Margin (1, 0, 0) keeps
    // the plane x = 1, whose 9 voxels give 54.
    EXPECT_EQ(FOPS::dotprod_frame(b.get(), a.get(), vlDim(1, 1, 1)), 1e6f - 6.0f);
    EXPECT_EQ(FOPS::dotprod_frame(b.get(), a.get(), vlDim(1, 0, 0)), 1e6f - 54.0f);
}

TEST(LocalCorr, WritesTheProductsAndReusesTheMap)
{
    // The plane x = 2 is zero, so nozero leaves it out. The voxel size and position must be copied
    // to the product map.
    VolPtr map = floatVolume(5, 5, 5, [](int x, int y, int z) { return x == 2 ? 0.0f : 1.0f + x + y + z; }, vlUnit(2, 2, 2));
    map->position = vlPoint3f(4, 5, 6);
    VolPtr model = floatVolume(5, 5, 5, [](int x, int y, int z) { return 1.0f + x * y - z; });
    vlVolume* products = nullptr;
    const float r = FOPS::localcorr(&products, model.get(), map.get(), 3, true);
    ASSERT_NE(products, nullptr);
    VolPtr owned(products);
    EXPECT_EQ(products->dim(), map->dim());
    EXPECT_EQ(products->position, map->position);
    EXPECT_EQ(products->units(), map->units());
    EXPECT_EQ(r, FOPS::correlation_frame(model.get(), map.get(), 3, true));
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                // Counted voxels are those of the inner 1..3 box outside the zero plane. All
                // others must hold 0.
                const bool counted = x >= 1 && x <= 3 && y >= 1 && y <= 3 && z >= 1 && z <= 3 && x != 2;
                EXPECT_EQ(at(products, x, y, z), counted ? at(map.get(), x, y, z) * at(model.get(), x, y, z) : 0.0f);
            }
    // A second call clears and overwrites the same map.
    VolPtr ones = floatVolume(5, 5, 5, [](int, int, int) { return 1.0f; });
    // On a 5-cube, 5 keeps only (2, 2, 2). The same map is reused, and (1, 1, 1), which held a
    // product before, is cleared.
    FOPS::localcorr(&products, ones.get(), ones.get(), 5, false);
    EXPECT_EQ(products, owned.get());
    EXPECT_EQ(at(products, 1, 1, 1), 0.0f);
    EXPECT_EQ(at(products, 2, 2, 2), 1.0f);
}

TEST(LocalCorrDeathTest, DifferentMapSizesEndTheRun)
{
    VolPtr a = floatVolume(4, 4, 4, noise);
    VolPtr b = floatVolume(4, 4, 3, noise);
    vlVolume* map = nullptr;
    // A model smaller in z than the map ends the run with exit code 1.
    EXPECT_EXIT(FOPS::localcorr(&map, b.get(), a.get(), 3, false), ::testing::ExitedWithCode(1),
                "Local Correlation Error: Different map sizes");
    vlVolume* wrong = b.get();
    // A product map given in of the wrong size also ends the run.
    EXPECT_EXIT(FOPS::localcorr(&wrong, a.get(), a.get(), 3, false), ::testing::ExitedWithCode(1),
                "Local Correlation Error: Different map sizes");
}

TEST(CorrelationWeight, WeighsTheMap)
{
    VolPtr map = floatVolume(5, 5, 5, mapValue);
    VolPtr weight = floatVolume(5, 5, 5, [](int x, int y, int z) { return x == 1 ? 0.0f : 0.5f + 0.1f * (y + z); });
    VolPtr product = floatVolume(5, 5, 5, [&](int x, int y, int z) { return at(map.get(), x, y, z) * at(weight.get(), x, y, z); });
    // Weighting the map gives exactly the product volume, so the coefficient is 1, even with the
    // zero weights at x = 1 and nozero set.
    EXPECT_NEAR(FOPS::correlation_weight(product.get(), map.get(), weight.get(), 3, true), 1.0f, 1e-5);
    // The weighted map equals product, so both calls must give the same float.
    EXPECT_EQ(FOPS::correlation_weight(map.get(), map.get(), weight.get(), 3, false),
              FOPS::correlation_frame(map.get(), product.get(), 3, false));
}

TEST(SphericalAvg, BallOfTheRadius)
{
    VolPtr in = floatVolume(5, 5, 5, [](int x, int y, int z) { return float(x * x + 2 * y + z * z * z); });
    VolPtr out = floatVolume(5, 5, 5, [](int, int, int) { return 9.0f; });
    // Radius 1: only the centre voxel; box [2, 3) with size 5.
    FOPS::spherical_avg(in.get(), out.get(), 5, 1);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(at(out.get(), x, y, z), x == 2 && y == 2 && z == 2 ? at(in.get(), 2, 2, 2) : 0.0f);
    // Radius 2: the whole 3x3x3 neighbourhood, the axis points at distance 2 left out.
    FOPS::spherical_avg(in.get(), out.get(), 5, 2);
    float sum = 0.0f;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                sum += at(in.get(), 2 + i, 2 + j, 2 + k);
    // Radius 2 takes all 27 points of the 3-cube, while the axis points at distance 2 stay out.
    EXPECT_FLOAT_EQ(at(out.get(), 2, 2, 2), sum / 27.0f);
    // Radius 0 counts nothing.
    FOPS::spherical_avg(in.get(), out.get(), 3, 0);
    // The empty count leaves NaN at the centre, and the rest is cleared to 0.
    EXPECT_TRUE(std::isnan(at(out.get(), 1, 1, 1)));
    EXPECT_EQ(at(out.get(), 0, 0, 0), 0.0f);
}

TEST(SphericalAvgDeathTest, RefusedArgumentsEndTheRun)
{
    VolPtr in = floatVolume(5, 5, 5, noise);
    VolPtr small = floatVolume(5, 5, 4, noise);
    // The same volume as input and output ends the run with exit code 1.
    EXPECT_EXIT(FOPS::spherical_avg(in.get(), in.get(), 5, 3), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(FOPS::spherical_avg(in.get(), small.get(), 5, 1), ::testing::ExitedWithCode(1),
                "Spherical Average Error: Different map sizes");
}

TEST(NormWcorr, WeightFromTheMaximum)
{
    VolPtr v = floatVolume(3, 1, 1, [](int x, int, int) { return 2.0f * x; });
    // Values 0, 2 and 4 with maximum 4 and weight 0.5 give 1 - 0.5 * v / 4: 1, 0.75 and 0.5.
    FOPS::norm_wcorr(v.get(), 0.5f);
    EXPECT_EQ(v->getVoxelSpecial(0), 1.0f);
    EXPECT_EQ(v->getVoxelSpecial(1), 0.75f);
    EXPECT_EQ(v->getVoxelSpecial(2), 0.5f);
}
