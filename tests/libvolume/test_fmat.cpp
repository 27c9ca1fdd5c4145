/*
 * Pins the statistics and whole-volume arithmetic of FOPS using small Float volumes filled from a
 * flat list of values. Each test builds a vlVolume, calls one or more FOPS functions and compares
 * the result with a hand-worked number. Several inputs are chosen so that float and double
 * accumulation give different answers, which fixes the precision each sum must run in. Frame
 * variants are checked against the plain statistics. The last test shows that a non-Float volume
 * is reported on stderr by the iterator's type check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fmat.h"

namespace {

// Builds a Float volume of the given size with unit voxels and writes the listed values at linear
// indices 0, 1, 2 and so on. Voxels past the end of the list keep their initial value, which these
// tests read as zero. An empty list leaves every voxel untouched.
std::unique_ptr<vlVolume> volumeOf(int nx, int ny, int nz, const std::vector<float>& values)
{
    auto v = std::make_unique<vlVolume>(vlDim(nx, ny, nz), Float, vlUnit(1, 1, 1));
    for (size_t i = 0; i < values.size(); ++i)
        v->setVoxelSpecial<float>(int(i), values[i]);
    return v;
}

} // namespace

TEST(Statistics, CenterOfBox)
{
    // center_vol depends only on the dimensions. The expected values are (n - 1) / 2 per axis, so
    // 10 gives 4.5, 11 gives 5 and 1 gives 0.
    auto v = volumeOf(10, 11, 1, {});
    float c[3];
    FOPS::center_vol(v.get(), c);
    EXPECT_EQ(c[0], 4.5f);
    EXPECT_EQ(c[1], 5.0f);
    EXPECT_EQ(c[2], 0.0f);
}

TEST(Statistics, SingleNegativeVoxel)
{
    auto v = volumeOf(1, 1, 1, {-3.0f});
    // With one voxel the min, max and mean all equal it and the deviation is 0. normal is the root
    // mean square, sqrt(9 / 1) = 3.
    EXPECT_EQ(FOPS::min_mass(v.get()), -3.0f);
    EXPECT_EQ(FOPS::max_mass(v.get()), -3.0f);
    EXPECT_EQ(FOPS::calc_average(v.get()), -3.0f);
    EXPECT_EQ(FOPS::sigma(v.get()), 0.0f);
    EXPECT_EQ(FOPS::normal(v.get()), 3.0f);
    // calc_total counts only positive voxels, so a lone -3 sums to 0, while calc_total_posneg
    // keeps the sign.
    EXPECT_EQ(FOPS::calc_total(v.get()), 0.0f);
    EXPECT_EQ(FOPS::calc_total_posneg(v.get()), -3.0f);
}

TEST(Statistics, CentresAndRadii)
{
    auto v = volumeOf(3, 1, 1, {1, 2, 3});
    float x, y, z;
    // The mass centre weights each index by its value: (0*1 + 1*2 + 2*3) / (1 + 2 + 3) = 8/6. The
    // geometric centre of the three voxels is 1.
    FOPS::center_masses(v.get(), &x, &y, &z);
    EXPECT_EQ(x, 8.0f / 6.0f);
    EXPECT_EQ(y, 0.0f);
    FOPS::center_geometric(v.get(), &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    // radiusMax is the distance from the mass centre 4/3 to the farthest voxel, index 0, which is
    // 4/3 away. Index 2 is only 2/3 away.
    EXPECT_FLOAT_EQ(FOPS::radiusMax(v.get()), 1.3333334f);
    // max_lenght measures from the integer box centre 3 / 2 = 1 instead, so both end voxels are 1
    // away.
    EXPECT_EQ(FOPS::max_lenght(v.get()), 1);
}

TEST(Statistics, MaxLengthUsesIntegerBoxCentre)
{
    // Box centre of a 10-voxel axis is 5: a voxel at 0 is 5 away, at 9 only 4.
    std::vector<float> values(10, 0.0f);
    values[9] = 1.0f;
    auto v = volumeOf(10, 1, 1, values);
    EXPECT_EQ(FOPS::max_lenght(v.get()), 4);
    v->setVoxelSpecial<float>(0, 1.0f);
    EXPECT_EQ(FOPS::max_lenght(v.get()), 5);
    // The diagonal from (5,5,5) to (0,0,0) is sqrt(75) = 8.66: rounded up.
    auto cube = std::make_unique<vlVolume>(vlDim(10, 10, 10), Float, vlUnit(1, 1, 1));
    cube->setVoxel(vlPoint3ui(0, 0, 0), 2.0f);
    // Only the corner is non-zero, so the result is the distance from the centre to that corner.
    EXPECT_EQ(FOPS::max_lenght(cube.get()), 9);
}

TEST(Statistics, NoPositiveVoxel)
{
    auto v = volumeOf(2, 1, 1, {0, -1});
    float x, y, z;
    // With no positive voxel the mass is zero, so the centre is 0/0 and comes out NaN. The radius
    // and the length give 0.
    FOPS::center_masses(v.get(), &x, &y, &z);
    EXPECT_TRUE(std::isnan(x));
    EXPECT_EQ(FOPS::radiusMax(v.get()), 0.0f);
    EXPECT_EQ(FOPS::max_lenght(v.get()), 0);
}

TEST(Statistics, MulAndAddChangeEveryVoxel)
{
    auto v = volumeOf(2, 2, 1, {1, 2, 3, 4});
    // Both operations change every voxel in place: 1, 2, 3, 4 become 2, 4, 6, 8 and then 1, 3, 5,
    // 7.
    FOPS::mul(v.get(), 2.0f);
    FOPS::add(v.get(), -1.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v->getVoxelSpecial(i), 2.0f * (i + 1) - 1.0f);
}

TEST(Statistics, AddVolumesRepeatsLastVoxelOfShorterOne)
{
    auto a = volumeOf(4, 1, 1, {0, 0, 0, 0});
    auto b = volumeOf(2, 1, 1, {1, 2});
    // Adding a shorter volume reads its last voxel for every index past its end, so b's 2 fills
    // a[1..3].
    FOPS::add(a.get(), b.get());
    EXPECT_EQ(a->getVoxelSpecial(0), 1.0f);
    EXPECT_EQ(a->getVoxelSpecial(1), 2.0f);
    EXPECT_EQ(a->getVoxelSpecial(2), 2.0f);
    EXPECT_EQ(a->getVoxelSpecial(3), 2.0f);
    auto c = volumeOf(1, 1, 1, {5});
    // Adding a longer volume touches only the target's own voxels: c's single 5 gets a's first
    // value, 1.
    FOPS::add(c.get(), a.get());
    EXPECT_EQ(c->getVoxelSpecial(0), 6.0f);
}

// Sums whose single-precision rounding differs from a double sum.
TEST(Statistics, AccumulatorWidths)
{
    // In float, 1e8 + 1 rounds back to 1e8, because neighbouring floats near 1e8 are 8 apart.
    std::vector<float> values = {1.0e8f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0e8f};
    auto v = volumeOf(6, 1, 1, values);
    // Double sum keeps the ones; single sum loses them (1e8 + 1 == 1e8 in float).
    EXPECT_EQ(FOPS::calc_total_posneg(v.get()), 4.0f);
    // The mean uses a float sum, so the four ones vanish and (1e8 - 1e8) / 6 gives 0.
    EXPECT_EQ(FOPS::calc_average(v.get()), 0.0f);
    // calc_total skips the negative voxel and sums 1e8 + 4 in double before the final cast.
    EXPECT_EQ(FOPS::calc_total(v.get()), float(1.0e8 + 4.0));

    // normal: squares in double, but the running sum is single.
    std::vector<float> sq = {4096.0f, 1.0f, 1.0f};
    // 4096 squared is 2^24, and 2^24 + 1 is not a float. Each single-precision addition of 1 is
    // therefore lost, and the expected sum stays 2^24.
    auto w = volumeOf(3, 1, 1, sq);
    float expected = 0.0f;
    for (float s : sq)
        expected = float(double(expected) + double(s) * s);
    EXPECT_EQ(FOPS::normal(w.get()), std::sqrt(expected / 3.0f));
    EXPECT_NE(expected, float(4096.0 * 4096.0 + 2.0)); // the single sum dropped the ones
}

TEST(Statistics, SigmaUsesSinglePrecisionMean)
{
    auto v = volumeOf(4, 1, 1, {1, 2, 3, 4});
    // This is the population deviation: the mean 2.5 gives squared distances 2.25, 0.25, 0.25 and
    // 2.25, whose average is 1.25. The root mean square is sqrt(30 / 4).
    EXPECT_FLOAT_EQ(FOPS::sigma(v.get()), std::sqrt(1.25f));
    EXPECT_FLOAT_EQ(FOPS::normal(v.get()), std::sqrt(7.5f));
}

TEST(Statistics, CountStopsGrowingAt2To24)
{
    // 2^24 + 4096 voxels, all zero but the first, 2^24: a true count would give
    // a mean below 1 and a root mean square below 4096.
    auto big = std::make_unique<vlVolume>(vlDim(4097, 4096, 1), Float, vlUnit(1, 1, 1));
    ASSERT_EQ(big->voxelCount(), 16777216u + 4096u);
    big->setVoxelSpecial<float>(0, 16777216.0f);
    // The float counter stops at 2^24 because 2^24 + 1 is not a float. The mean is then 2^24 /
    // 2^24 = 1, and the root mean square is sqrt(2^48 / 2^24) = 4096.
    EXPECT_EQ(FOPS::calc_average(big.get()), 1.0f);
    EXPECT_EQ(FOPS::normal(big.get()), 4096.0f);
}

TEST(Statistics, FramedMeanAndDeviation)
{
    auto v = std::make_unique<vlVolume>(vlDim(5, 5, 5), Float, vlUnit(1, 1, 1));
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                v->setVoxel(vlPoint3ui(x, y, z), float(x * x + y + 3 * z));
    double sum = 0.0, n = 0.0;
    for (int z = 1; z < 4; ++z)
        for (int y = 1; y < 4; ++y)
            for (int x = 1; x < 4; ++x) {
                sum += x * x + y + 3 * z;
                n += 1;
            }
    // A frame of 1 drops a one-voxel layer on each side of every axis, leaving the inner 3x3x3
    // block whose mean the loops above compute. A frame of 0 covers the whole volume, so the
    // framed results match the plain statistics.
    EXPECT_FLOAT_EQ(FOPS::avg_frame(v.get(), vlDim(1, 1, 1)), float(sum / n));
    EXPECT_DOUBLE_EQ(FOPS::avg_frameD(v.get(), vlDim(1, 1, 1)), sum / n);
    EXPECT_NEAR(FOPS::avg_frame(v.get(), vlDim(0, 0, 0)), FOPS::calc_average(v.get()), 1e-5);
    EXPECT_NEAR(FOPS::sig_frame(v.get(), vlDim(0, 0, 0)), FOPS::sigma(v.get()), 1e-5);
    EXPECT_NEAR(FOPS::sig_frameD(v.get(), vlDim(0, 0, 0)), FOPS::sigma(v.get()), 1e-5);
    // Only the z range of a thin frame: (x, y) all, z in 2..2.
    double s2 = 0.0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            s2 += x * x + y + 6;
    EXPECT_DOUBLE_EQ(FOPS::avg_frameD(v.get(), vlDim(0, 0, 2)), s2 / 25.0);
}

TEST(Statistics, FrameWiderThanVolumeIsEmpty)
{
    auto v = volumeOf(3, 3, 3, std::vector<float>(27, 1.0f));
    // Two voxels off each side of a 3-wide axis leaves nothing, and an empty frame yields 0. A
    // margin far beyond the size gives 0 as well.
    EXPECT_EQ(FOPS::avg_frame(v.get(), vlDim(2, 0, 0)), 0.0f);
    EXPECT_EQ(FOPS::sig_frameD(v.get(), vlDim(0, 40000, 0)), 0.0);
}

TEST(Statistics, NonFloatVolumeReportsThroughIterator)
{
    vlVolume v(vlDim(2, 2, 2), SignedInt32, vlUnit(1, 1, 1));
    // Each FOPS call on the SignedInt32 volume prints one error line from the iterator's type
    // check, so two calls give two lines. The sum comes back as 0.
    testing::internal::CaptureStderr();
    FOPS::mul(&v, 2.0f);
    EXPECT_EQ(FOPS::calc_total_posneg(&v), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR :: vlVolIterBaseConst<DataType> : Trying to call iterator with wrong datatype.\n"
              "ERROR :: vlVolIterBaseConst<DataType> : Trying to call iterator with wrong datatype.\n");
}
