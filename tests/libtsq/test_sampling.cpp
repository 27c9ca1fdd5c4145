/*
 * Tests the FOPS samplers that read a float volume along the rays of the spherical grid into a
 * vlSpherical, with shell r at distance r times the step rho from a centre. A linear map, which
 * trilinear reading reproduces, lets expectLinearRays predict every sample. The accepted range
 * depends on the sampler: fast with a computed step accepts 1..n-1, while fastL and the table
 * forms accept 0 up to n-1, excluded. Further tests cover direction tables and their mismatch
 * count, the extent rmax and the in, out and zero radii of the slow samplers, centres on the
 * borders, empty requests, reuse of a given object and non-float volumes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "../libvolume/volume_test_util.h"
#include "../trig_tables_util.h"
#include "obj_vlsphh.h"

using testutil::floatVolume;
using testutil::VolPtr;

namespace {

const double kPi = 3.14159265358979323846;

// Trilinear interpolation reproduces a linear map exactly.
double linearMap(double x, double y, double z)
{
    return 100.0 + 2.0 * x + 3.0 * y - z;
}

VolPtr linearVolume(int n)
{
    // Voxel (x, y, z) holds the map at its integer coordinates.
    return floatVolume(n, n, n, [](int x, int y, int z) { return float(linearMap(x, y, z)); });
}

struct Dir {
    double x, y, z;
};

Dir direction(int i, int j, int bw)
{
    // The same polar half steps and azimuth steps as the rays of vlSpherical.
    const double th = (i + 0.5) * kPi / (2.0 * bw), ph = j * kPi / bw;
    return {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
}

using TrigTables = trig_tables::Tables;

// Every sample of ray (i, j) at shell r is the linear map at centre + r rho dir
// while that position stays in the accepted range, else 0. The volume has n
// voxels per axis; inside its last cell the trilinear read is constant along
// that axis.
void expectLinearRays(const vlSpherical& s, int bw, int maxext, double cx, double cy, double cz, double rho, int n,
                      bool closed)
{
    // closed is the range [1, n-1]; otherwise it is [0, n-1).
    const double lo = closed ? 1.0 : 0.0, hi = n - 1;
    // Inside the last cell, where floor(p) + 1 >= n - 1, the read stays at floor(p): with n = 31,
    // p = 29.4 reads as 29.
    auto eff = [&](double p) { return std::floor(p) + 1 >= hi ? std::floor(p) : p; };
    auto ok = [&](double p) { return closed ? (p >= lo && p <= hi) : (p >= lo && p < hi); };
    for (int i = 0; i < 2 * bw; i++)
        for (int j = 0; j < 2 * bw; j++) {
            const Dir d = direction(i, j, bw);
            bool inside = true;
            for (int r = 0; r < maxext; r++) {
                const double x = cx + r * rho * d.x, y = cy + r * rho * d.y, z = cz + r * rho * d.z;
                // A position this close to a border may round to either side: the
                // rest of the ray is not checked.
                auto near = [&](double p) { return std::fabs(p - lo) < 1e-4 || std::fabs(p - hi) < 1e-4; };
                if (inside && (near(x) || near(y) || near(z)))
                    break;
                // Once a ray has left the range it stays out, so all its later samples must be 0.
                inside = inside && ok(x) && ok(y) && ok(z);
                const double want = inside ? linearMap(eff(x), eff(y), eff(z)) : 0.0;
                ASSERT_NEAR(s.getP(r, i, j), want, 2e-3) << "i=" << i << " j=" << j << " r=" << r;
            }
        }
}

} // namespace

TEST(Sampling, LinearMapIsSampledAlongEveryRay)
{
    VolPtr v = linearVolume(31);
    const int bw = 4, maxext = 12;
    int rmax = -1;
    // A null last argument asks for a new object.
    std::unique_ptr<vlSpherical> s(
        FOPS::volumetric_sampling_fast(v.get(), &rmax, bw, maxext, 15.0f, 15.0f, 15.0f, 1.0f, nullptr));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bw, bw);
    EXPECT_EQ(s->gr, maxext);
    // With centre 15, step 1 and 12 shells, every position stays within 4..26 of the 31-voxel
    // grid, so the extent is the last shell, 11.
    EXPECT_EQ(rmax, maxext - 1);
    expectLinearRays(*s, bw, maxext, 15, 15, 15, 1.0, 31, true);
}

TEST(Sampling, RaysLeavingTheVolumeEndInZeros)
{
    VolPtr v = linearVolume(16);
    const int bw = 3, maxext = 10;
    int rmax = -1;
    // From x = 3.2 with step 1.5, rays toward -x leave the volume within a few shells.
    const double cx = 3.2, cy = 11.5, cz = 7.0, rho = 1.5;
    std::unique_ptr<vlSpherical> s(
        FOPS::volumetric_sampling_fastL(v.get(), &rmax, bw, maxext, float(cx), float(cy), float(cz), float(rho)));
    expectLinearRays(*s, bw, maxext, cx, cy, cz, rho, 16, false);
    // fastL still reports maxext - 1 although some rays left the volume.
    EXPECT_EQ(rmax, maxext - 1);
    std::unique_ptr<vlSpherical> f(
        FOPS::volumetric_sampling_fast(v.get(), &rmax, bw, maxext, float(cx), float(cy), float(cz), float(rho)));
    // The same centre through fast uses its closed range.
    expectLinearRays(*f, bw, maxext, cx, cy, cz, rho, 16, true);
}

TEST(Sampling, TableFormsMatchTheComputedSteps)
{
    VolPtr v = linearVolume(24);
    for (int bw = 1; bw <= 6; bw++) {
        // The tables of a bandwidth hold each ray's steps, and every table form must reproduce the
        // computed rays with the open range.
        const TrigTables t(bw);
        const int maxext = 9;
        int rmax = -1;
        std::unique_ptr<vlSpherical> s(FOPS::volumetric_sampling_fast(v.get(), &rmax, bw, maxext, 11.0f, 12.5f, 10.0f,
                                                                      t.lambda.data(), t.theta.data()));
        SCOPED_TRACE(bw);
        expectLinearRays(*s, bw, maxext, 11.0, 12.5, 10.0, 1.0, 24, false);
        EXPECT_EQ(rmax, maxext - 1);
        std::unique_ptr<vlSpherical> l(FOPS::volumetric_sampling_fastL(v.get(), &rmax, bw, maxext, 11.0f, 12.5f,
                                                                       10.0f, t.lambda.data(), t.theta.data()));
        expectLinearRays(*l, bw, maxext, 11.0, 12.5, 10.0, 1.0, 24, false);
        int in[2], out[2], zero[2];
        std::unique_ptr<vlSpherical> w(FOPS::volumetric_sampling_slow(v.get(), in, out, zero, bw, maxext, 11.0f,
                                                                      12.5f, 10.0f, t.lambda.data(), t.theta.data()));
        expectLinearRays(*w, bw, maxext, 11.0, 12.5, 10.0, 1.0, 24, false);
    }
}

// The check of a table file: the section a bandwidth reads, step by step.
TEST(Sampling, TableMismatchesCountTheRayDirectionsOffTheirSteps)
{
    const float tolerance = 1e-3f;
    const TrigTables four(4);
    EXPECT_EQ(FOPS::trig_tables_mismatches(4, four.lambda.data(), four.theta.data(), tolerance), 0);
    // Bandwidth 3's section holds zeros and bandwidth 4's first steps.
    EXPECT_EQ(FOPS::trig_tables_mismatches(3, four.lambda.data(), four.theta.data(), tolerance), 36);
    // Written 1 to 5 in turn, 5 overwrites the last 4 bw - 1 = 15 steps of 4.
    const TrigTables upTo5({1, 2, 3, 4, 5}, 5);
    EXPECT_EQ(FOPS::trig_tables_mismatches(4, upTo5.lambda.data(), upTo5.theta.data(), tolerance), 15);
    EXPECT_EQ(FOPS::trig_tables_mismatches(5, upTo5.lambda.data(), upTo5.theta.data(), tolerance), 0);
    // Bandwidths two apart share nothing.
    const TrigTables twoAndFour({2, 4}, 4);
    EXPECT_EQ(FOPS::trig_tables_mismatches(2, twoAndFour.lambda.data(), twoAndFour.theta.data(), tolerance), 0);
    EXPECT_EQ(FOPS::trig_tables_mismatches(4, twoAndFour.lambda.data(), twoAndFour.theta.data(), tolerance), 0);
    // One x step (pair 20 of bandwidth 4, which starts at pair 35) off by more
    // than the tolerance, then by less; a z step moves a whole row.
    TrigTables off(4);
    off.lambda[2 * (35 + 20) + 1] += 2e-3f;
    EXPECT_EQ(FOPS::trig_tables_mismatches(4, off.lambda.data(), off.theta.data(), tolerance), 1);
    // Moves it back to 0.5e-3 off, within the tolerance.
    off.lambda[2 * (35 + 20) + 1] -= 1.5e-3f;
    EXPECT_EQ(FOPS::trig_tables_mismatches(4, off.lambda.data(), off.theta.data(), tolerance), 0);
    // A NaN counts as off, so all 2 * 4 = 8 directions of that row mismatch.
    off.theta[9 + 2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(FOPS::trig_tables_mismatches(4, off.lambda.data(), off.theta.data(), tolerance), 8);
}

TEST(Sampling, ExtentCountsOnlyQualifyingSamples)
{
    // Negative everywhere except one voxel at the centre.
    VolPtr v = floatVolume(21, 21, 21, [](int x, int y, int z) { return x == 10 && y == 10 && z == 10 ? 5.0f : -1.0f; });
    int rmax = -1;
    // The extent of fast stays 0, since beyond shell 0 every sample is -1.
    std::unique_ptr<vlSpherical> s(FOPS::volumetric_sampling_fast(v.get(), &rmax, 2, 6, 10, 10, 10, 1.0f));
    EXPECT_EQ(s->getP(0, 0, 0), 5.0f);
    EXPECT_EQ(rmax, 0);
    std::unique_ptr<vlSpherical> l(FOPS::volumetric_sampling_fastL(v.get(), &rmax, 2, 6, 10, 10, 10, 1.0f));
    // fastL reports maxext - 1 = 5 all the same.
    EXPECT_EQ(rmax, 5);
}

TEST(Sampling, CentreOnTheBorders)
{
    VolPtr v = linearVolume(9);
    int rmax = -1;
    const struct {
        float c;
        bool fastAccepts, othersAccept;
    } cases[] = {{0.0f, false, true}, {8.0f, true, false}, {-0.5f, false, false}, {4.0f, true, true}};
    for (const auto& k : cases) {
        std::unique_ptr<vlSpherical> f(FOPS::volumetric_sampling_fast(v.get(), &rmax, 2, 3, k.c, 4.0f, 4.0f, 1.0f));
        std::unique_ptr<vlSpherical> l(FOPS::volumetric_sampling_fastL(v.get(), &rmax, 2, 3, k.c, 4.0f, 4.0f, 1.0f));
        // At dim-1 the accessor itself reads 0.
        const float atCentre = (k.c == 8.0f) ? 0.0f : float(linearMap(k.c, 4, 4));
        // Shell 0 of any ray is the centre itself.
        EXPECT_EQ(f->getP(0, 1, 1), k.fastAccepts ? atCentre : 0.0f) << k.c;
        EXPECT_EQ(l->getP(0, 1, 1), k.othersAccept ? atCentre : 0.0f) << k.c;
    }
}

TEST(Sampling, NothingToSample)
{
    VolPtr v = linearVolume(9);
    int rmax = -1, in[2] = {7, 7}, out[2] = {7, 7}, zero[2] = {7, 7};
    // For maxext 0 or negative, fast still returns an object with rmax 0, and slow sets each pair
    // to {maxext, 0}.
    for (int maxext : {0, -2}) {
        std::unique_ptr<vlSpherical> s(FOPS::volumetric_sampling_fast(v.get(), &rmax, 2, maxext, 4, 4, 4, 1.0f));
        ASSERT_TRUE(s);
        EXPECT_EQ(rmax, 0);
        // The object slow returns is deleted at once; only the radii are checked.
        delete FOPS::volumetric_sampling_slow(v.get(), in, out, zero, 2, maxext, 4, 4, 4, 1.0f);
        for (const int* p : {in, out, zero}) {
            EXPECT_EQ(p[0], maxext);
            EXPECT_EQ(p[1], 0);
        }
    }
    // Out-of-range bandwidths give an object that keeps bw but has no shells.
    for (int bw : {0, -1, vlSphMaxBandwidth + 1}) {
        std::unique_ptr<vlSpherical> s(FOPS::volumetric_sampling_fast(v.get(), &rmax, bw, 4, 4, 4, 4, 1.0f));
        ASSERT_TRUE(s) << bw;
        EXPECT_EQ(s->bw, bw);
        EXPECT_EQ(s->gr, 0);
        EXPECT_EQ(rmax, 0);
    }
}

TEST(Sampling, GivenObjectIsReusedOrLeftAloneOnMismatch)
{
    VolPtr v = linearVolume(15);
    int rmax = -1;
    vlSpherical s(3, 5);
    s.setP(4, 5, 5, 42.0f);
    // Same bandwidth 3 and 5 shells: the given object is returned and overwritten, with extent 4.
    EXPECT_EQ(FOPS::volumetric_sampling_fast(v.get(), &rmax, 3, 5, 7, 7, 7, 1.0f, &s), &s);
    EXPECT_NE(s.getP(4, 5, 5), 42.0f);
    EXPECT_EQ(rmax, 4);
    // Too few shells, another bandwidth: nothing written past the planes.
    s.setP(0, 0, 0, 42.0f);
    EXPECT_EQ(FOPS::volumetric_sampling_fast(v.get(), &rmax, 3, 6, 7, 7, 7, 1.0f, &s), &s);
    EXPECT_EQ(FOPS::volumetric_sampling_fast(v.get(), &rmax, 2, 3, 7, 7, 7, 1.0f, &s), &s);
    EXPECT_EQ(s.getP(0, 0, 0), 42.0f);
    // rmax is 0 after a refusal.
    EXPECT_EQ(rmax, 0);
}

TEST(Sampling, RadiiOfABall)
{
    // 1 inside a ball of radius 6.5 voxels, 0 outside.
    VolPtr v = floatVolume(31, 31, 31, [](int x, int y, int z) {
        const double d = std::sqrt(double((x - 15) * (x - 15) + (y - 15) * (y - 15) + (z - 15) * (z - 15)));
        return d <= 6.5 ? 1.0f : 0.0f;
    });
    const int bw = 4, maxext = 14;
    int in[2], out[2], zero[2];
    // Each of in, out and zero is a pair of the least and greatest radius over all rays.
    std::unique_ptr<vlSpherical> s(FOPS::volumetric_sampling_slow(v.get(), in, out, zero, bw, maxext, 15, 15, 15, 1.0f));
    // Outermost shell of each ray whose trilinear read still touches a voxel of
    // the ball: some corner of its cell lies within 6.5 of the centre.
    auto touches = [](double x, double y, double z) {
        const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
        for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2; b++)
                for (int c = 0; c < 2; c++) {
                    const double wx = a ? x - fx : 1 - (x - fx), wy = b ? y - fy : 1 - (y - fy),
                                 wz = c ? z - fz : 1 - (z - fz);
                    const double dx = fx + a - 15, dy = fy + b - 15, dz = fz + c - 15;
                    // Corners with zero weight, on a grid line, do not count.
                    if (wx * wy * wz > 0 && std::sqrt(dx * dx + dy * dy + dz * dz) <= 6.5)
                        return true;
                }
        return false;
    };
    int outLo = maxext, outHi = 0;
    for (int i = 0; i < 2 * bw; i++)
        for (int j = 0; j < 2 * bw; j++) {
            const Dir d = direction(i, j, bw);
            int last = 0;
            for (int r = 0; r < maxext; r++)
                if (touches(15 + r * d.x, 15 + r * d.y, 15 + r * d.z))
                    last = r;
            outLo = std::min(outLo, last);
            outHi = std::max(outHi, last);
        }
    for (int i = 0; i < 2 * bw; i++)
        for (int j = 0; j < 2 * bw; j++) {
            // Up to shell 4 every corner lies within 4 + sqrt 3 ≈ 5.73 < 6.5, so the read is
            // exactly 1; from shell 9 every corner lies beyond 9 - sqrt 3 ≈ 7.27, so it is 0.
            for (int r = 0; r <= 4; r++)
                EXPECT_EQ(s->getP(r, i, j), 1.0f);
            for (int r = 9; r < maxext; r++)
                EXPECT_EQ(s->getP(r, i, j), 0.0f);
        }
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(in[1], 0);
    // out holds the least and greatest, over the rays, of the last shell that touches the ball,
    // and zero lies one beyond.
    EXPECT_GE(out[0], 5);
    EXPECT_LE(out[1], 8);
    EXPECT_EQ(out[0], outLo);
    EXPECT_EQ(out[1], outHi);
    EXPECT_EQ(zero[0], out[0] + 1);
    EXPECT_EQ(zero[1], out[1] + 1);
    int in2[2], out2[2], zero2[2];
    // slow_Dim computes the same radii without keeping the samples.
    FOPS::volumetric_sampling_slow_Dim(v.get(), in2, out2, zero2, bw, maxext, 15, 15, 15, 1.0f);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(in2[k], in[k]);
        EXPECT_EQ(out2[k], out[k]);
        EXPECT_EQ(zero2[k], zero[k]);
    }
}

TEST(Sampling, RayLeavingEarlyHasItsFirstZeroBeyondTheVolume)
{
    VolPtr v = floatVolume(12, 12, 12, [](int, int, int) { return 2.0f; });
    int in[2], out[2], zero[2];
    // Centre at x = 2: rays toward -x leave after a few shells.
    std::unique_ptr<vlSpherical> s(FOPS::volumetric_sampling_slow(v.get(), in, out, zero, 2, 20, 2.0f, 5.5f, 5.5f, 1.0f));
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(in[1], 0);
    EXPECT_EQ(zero[0], out[0] + 1);
    EXPECT_EQ(zero[1], out[1] + 1);
    // Every ray leaves the 12-voxel volume before the last shell, 19.
    EXPECT_LT(out[1], 19);
}

// The radii alone, taken ray by ray without keeping the samples, are those
// of the kept samples: rays that leave the map early, a centre outside it,
// negative and NaN voxels, nothing to sample.
TEST(Sampling, RadiiAloneMatchTheKeptSamples)
{
    VolPtr v = floatVolume(13, 12, 11, [](int x, int y, int z) {
        const float u = testutil::noise(x, y, z);
        if (u > 0.95f)
            return std::numeric_limits<float>::quiet_NaN();
        // NaN above 0.95 and 0 below -0.4, so the radii meet NaN, zero and negative voxels.
        return u < -0.4f ? 0.0f : u;
    });
    struct Case {
        int bw, maxext;
        float cx, cy, cz;
    } cases[] = {{3, 9, 6.0f, 5.5f, 5.0f}, {2, 20, 2.0f, 5.5f, 5.5f}, {4, 7, 11.5f, 1.2f, 9.9f},
                 {2, 5, -1.0f, 5.0f, 5.0f}, {2, 0, 6.0f, 6.0f, 6.0f},  {0, 5, 6.0f, 6.0f, 6.0f}};
    for (const Case& c : cases) {
        int in[2], out[2], zero[2], in2[2] = {-7, -7}, out2[2] = {-7, -7}, zero2[2] = {-7, -7};
        delete FOPS::volumetric_sampling_slow(v.get(), in, out, zero, c.bw, c.maxext, c.cx, c.cy, c.cz, 1.0f);
        FOPS::volumetric_sampling_slow_Dim(v.get(), in2, out2, zero2, c.bw, c.maxext, c.cx, c.cy, c.cz, 1.0f);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(in2[k], in[k]) << c.cx << " " << c.maxext;
            EXPECT_EQ(out2[k], out[k]) << c.cx << " " << c.maxext;
            EXPECT_EQ(zero2[k], zero[k]) << c.cx << " " << c.maxext;
        }
    }
}

TEST(Sampling, TableSlowWidensZeroByEverySampleRead)
{
    const TrigTables t(2);
    VolPtr v = floatVolume(20, 20, 20);
    int in[2], out[2], zero[2];
    std::unique_ptr<vlSpherical> s(
        FOPS::volumetric_sampling_slow(v.get(), in, out, zero, 2, 5, 9, 9, 9, t.lambda.data(), t.theta.data()));
    // With tables the zero pair spans 0 to maxext - 1 = 4, while in[0] and out[0] both equal
    // maxext, 5.
    EXPECT_EQ(zero[0], 0);
    EXPECT_EQ(zero[1], 4);
    EXPECT_EQ(in[0], 5);
    EXPECT_EQ(out[0], 5);
    // The computed form only takes each ray's first zero.
    std::unique_ptr<vlSpherical> c(FOPS::volumetric_sampling_slow(v.get(), in, out, zero, 2, 5, 9, 9, 9, 1.0f));
    EXPECT_EQ(zero[0], 0);
    EXPECT_EQ(zero[1], 0);
}

TEST(Sampling, NonFloatVolumesSampleNothing)
{
    // A 16-bit volume, from which the samplers read nothing.
    vlVolume v(vlDim(9, 9, 9), SignedInt16, vlUnit(1, 1, 1));
    int rmax = -1, in[2], out[2], zero[2];
    std::unique_ptr<vlSpherical> s(FOPS::volumetric_sampling_fast(&v, &rmax, 1, 3, 4, 4, 4, 1.0f));
    EXPECT_EQ(rmax, 0);
    const TrigTables t(1);
    std::unique_ptr<vlSpherical> w(
        FOPS::volumetric_sampling_slow(&v, in, out, zero, 1, 3, 4, 4, 4, t.lambda.data(), t.theta.data()));
    for (int r = 0; r < 3; r++)
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++) {
                EXPECT_EQ(s->getP(r, i, j), 0.0f);
                EXPECT_EQ(w->getP(r, i, j), 0.0f);
            }
    // out[0] of the slow sampler equals maxext, 3.
    EXPECT_EQ(out[0], 3);
}
