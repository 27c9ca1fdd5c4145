/*
 * Checks the FOPS operations that modify volumes: thresholds and rescaling of values, surface
 * extraction, erosion and dilation over face neighbours, total density, an index quicksort and the
 * printed walk of norm_threshold. The helpers build either a single row of values along x or a
 * constant cube. expectValues compares voxel by voxel, with NaN matching NaN. The morphology tests
 * fix both which voxels change and the order in which the output lists are filled, since the lists
 * are compared element by element. The printing tests capture stdout and compare the exact text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fmat.h"
#include "fmod.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

typedef std::vector<vlPoint3ui> VoxelList;

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Lays the values along x in one row. The size is cast to uint16_t, so the list can hold at most
// 65535 entries. u sets the voxel size, which the density tests read.
VolPtr volumeOf(const std::vector<float>& values, vlUnit u = vlUnit(1, 1, 1))
{
    VolPtr v(new vlVolume(vlDim(uint16_t(values.size()), 1, 1), Float, u));
    for (size_t i = 0; i < values.size(); ++i)
        v->setVoxelSpecial<float>(int(i), values[i]);
    return v;
}

// Builds an n-by-n-by-n Float cube with unit voxels, with every voxel set to value.
VolPtr cube(int n, float value)
{
    VolPtr v(new vlVolume(vlDim(n, n, n), Float, vlUnit(1, 1, 1)));
    for (int i = 0; i < n * n * n; ++i)
        v->setVoxelSpecial<float>(i, value);
    return v;
}

// Same values, NaN equal to NaN.
void expectValues(vlVolume* v, const std::vector<float>& expected, const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        const float got = v->getVoxelSpecial(int(i));
        // EXPECT_EQ fails when comparing NaN with NaN, so a NaN expectation only asks that the
        // voxel is NaN too.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(got)) << what << " voxel " << i;
        else
            EXPECT_EQ(got, expected[i]) << what << " voxel " << i;
    }
}

} // namespace

TEST(Thresholds, NanAndEqualValuesStay)
{
    // Each case runs on a fresh copy of this row. NaN never satisfies a comparison, so every
    // threshold leaves it as it is, and a value equal to the limit stays.
    const std::vector<float> in = {0.2f, 0.5f, notANumber, -3.0f, -0.4f};
    struct Case {
        const char* name;
        std::function<void(vlVolume*)> op;
        std::vector<float> out;
    } cases[] = {
        {"threshold", [](vlVolume* v) { FOPS::threshold(v, 0.5f); }, {0, 0.5f, notANumber, 0, 0}},
        {"thresholdDown", [](vlVolume* v) { FOPS::thresholdDown(v, 1.0f); }, {1, 1, notANumber, 1, 1}},
        {"thresholdUp", [](vlVolume* v) { FOPS::thresholdUp(v, 0.3f); }, {0.2f, 0.3f, notANumber, -3, -0.4f}},
        {"threshold_zero", [](vlVolume* v) { FOPS::threshold_zero(v, 0.5f); }, {0, 0.5f, notANumber, -3, 0}},
        {"threshold_zero at 0", [](vlVolume* v) { FOPS::threshold_zero(v, 0.0f); }, in},
        {"threshold_zero below 0", [](vlVolume* v) { FOPS::threshold_zero(v, -1.0f); }, in},
        {"normalize", [](vlVolume* v) { FOPS::normalize(v, 4.0f); }, {0.05f, 0.125f, notANumber, -0.75f, -0.1f}},
    };
    // threshold zeroes values below the limit. thresholdDown raises values below the limit to it,
    // and thresholdUp lowers values above it. threshold_zero zeroes only values strictly between
    // -limit and limit (0.2 and -0.4 for 0.5, but not -3), so a limit of 0 or below changes
    // nothing. normalize divides by its argument.
    for (const Case& c : cases) {
        VolPtr v = volumeOf(in);
        c.op(v.get());
        expectValues(v.get(), c.out, c.name);
    }
}

TEST(Thresholds, OtherTypesAreLeftAlone)
{
    vlVolume ints(vlDim(2, 1, 1), SignedInt32, vlUnit(1, 1, 1));
    ints.setVoxel<int>(vlPoint3ui(0, 0, 0), -5);
    // A SignedInt32 volume is skipped: its -5 survives a threshold at 0.
    FOPS::threshold(&ints, 0.0f);
    int value = 0;
    ints.getVoxel<int>(vlPoint3ui(0, 0, 0), value);
    EXPECT_EQ(value, -5);
}

TEST(ChangeDensity, MapsTheRangeLinearly)
{
    VolPtr v = volumeOf({-2, 0, 2, 1});
    // The old range [-2, 2] maps onto [0, 10], with the second argument as the new low end. So 0
    // goes to 5 and 1 goes to 7.5.
    FOPS::changeDensity(v.get(), 10.0f, 0.0f);
    expectValues(v.get(), {0, 5, 10, 7.5f}, "changeDensity");
    VolPtr flat = volumeOf({3, 3, 3});
    // A constant volume has zero range, and its values are left unchanged.
    FOPS::changeDensity(flat.get(), 10.0f, 0.0f);
    expectValues(flat.get(), {3, 3, 3}, "constant");
}

TEST(ChangeDensity, RescalesMeanAndDeviation)
{
    VolPtr v = volumeOf({1, 4, -2, 7, 0.5f, 3});
    // changeDensity2 sets the mean to 5 and the population deviation to 2 while keeping the order
    // of values. Index 3, the largest input 7, therefore remains the maximum.
    FOPS::changeDensity2(v.get(), 5.0f, 2.0f);
    EXPECT_NEAR(FOPS::calc_average(v.get()), 5.0f, 1e-5);
    EXPECT_NEAR(FOPS::sigma(v.get()), 2.0f, 1e-5);
    // Order is kept: the largest input stays the largest.
    EXPECT_EQ(FOPS::max_mass(v.get()), v->getVoxelSpecial(3));
    VolPtr flat = volumeOf({3, 3});
    // Two equal values have deviation 0, and the volume comes back as it was.
    FOPS::changeDensity2(flat.get(), 5.0f, 2.0f);
    expectValues(flat.get(), {3, 3}, "constant");
}

TEST(Morphology, SingleVoxel)
{
    VolPtr v = cube(3, 0.0f);
    set(v.get(), 1, 1, 1, 1.0f);
    set(v.get(), 0, 2, 1, 0.1f); // below the limit: thresholded away
    VoxelList b;
    // surface first applies the 0.5 threshold, which zeroes the 0.1 voxel. It then lists the
    // object voxels that have a neighbour which is background or lies outside the volume. A lone
    // voxel is its own surface.
    FOPS::surface(v.get(), 0.5f, b);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], vlPoint3ui(1, 1, 1));
    EXPECT_EQ(at(v.get(), 0, 2, 1), 0.0f);

    VolPtr e = cube(3, 0.0f);
    set(e.get(), 1, 1, 1, 1.0f);
    VoxelList eroded;
    // One erosion pass clears the listed voxel, and the output holds the voxels cleared in that
    // pass.
    FOPS::erode(e.get(), b, 1, eroded);
    EXPECT_EQ(countValue(e.get(), 0.0f), 27);
    EXPECT_EQ(eroded, b);

    VoxelList grown;
    // Dilation writes the tag 1 into the background face neighbours of each listed voxel, in the
    // order -z, +z, -y, +y, -x, +x, and returns them. Edge neighbours such as (0, 0, 1) are not
    // reached.
    FOPS::dilate(v.get(), b, 1, grown, 1.0f);
    const VoxelList faces = {vlPoint3ui(1, 1, 0), vlPoint3ui(1, 1, 2), vlPoint3ui(1, 0, 1),
                             vlPoint3ui(1, 2, 1), vlPoint3ui(0, 1, 1), vlPoint3ui(2, 1, 1)};
    EXPECT_EQ(grown, faces);
    EXPECT_EQ(countValue(v.get(), 1.0f), 7);
    EXPECT_EQ(at(v.get(), 0, 0, 1), 0.0f);
}

TEST(Morphology, SurfaceListsInMemoryOrder)
{
    VolPtr v = cube(4, 0.0f);
    set(v.get(), 2, 1, 1, 1.0f);
    set(v.get(), 1, 2, 1, 1.0f);
    set(v.get(), 3, 0, 0, notANumber);
    VoxelList b;
    FOPS::surface(v.get(), 0.5f, b);
    // NaN stays (thresholds never touch it) and belongs to the object.
    const VoxelList expected = {vlPoint3ui(3, 0, 0), vlPoint3ui(2, 1, 1), vlPoint3ui(1, 2, 1)};
    // The linear index is x + 4y + 16z, so (3,0,0) is 3, (2,1,1) is 22 and (1,2,1) is 25. This
    // gives the list order.
    EXPECT_EQ(b, expected);
}

TEST(Morphology, SolidBlock)
{
    VolPtr v = cube(5, 1.0f);
    VoxelList b;
    FOPS::surface(v.get(), 0.5f, b);
    // A 5-cube has 125 voxels and an interior 3-cube of 27, leaving 98 on the outer shell. Each
    // shell voxel borders the edge of the volume.
    EXPECT_EQ(b.size(), 98u);
    VoxelList inner;
    // Two passes peel two layers: first the shell, then the 3x3x3 block around the centre except
    // the centre itself, which is all that remains. The output holds only the 26 voxels of the
    // last pass.
    FOPS::erode(v.get(), b, 2, inner);
    EXPECT_EQ(countValue(v.get(), 1.0f), 1);
    EXPECT_EQ(at(v.get(), 2, 2, 2), 1.0f);
    EXPECT_EQ(inner.size(), 26u);
    for (const vlPoint3ui& p : inner)
        EXPECT_TRUE(p.x() >= 1 && p.x() <= 3 && p.y() >= 1 && p.y() <= 3 && p.z() >= 1 && p.z() <= 3 && !(p == vlPoint3ui(2, 2, 2)));
}

TEST(Morphology, ErodeFirstPassIsTheListReversed)
{
    VolPtr v = cube(3, 1.0f);
    const VoxelList b = {vlPoint3ui(0, 0, 0), vlPoint3ui(9, 9, 9), vlPoint3ui(2, 1, 0)};
    VoxelList out;
    // The list is walked from its end, and (9, 9, 9), outside the 3-cube, is skipped. The output
    // is therefore the in-range voxels in reverse, and only those two are cleared.
    FOPS::erode(v.get(), b, 1, out);
    const VoxelList expected = {vlPoint3ui(2, 1, 0), vlPoint3ui(0, 0, 0)};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(countValue(v.get(), 0.0f), 2);
}

TEST(Morphology, ErodeTakesNanAsObject)
{
    VolPtr v = cube(3, 0.0f);
    set(v.get(), 1, 1, 1, 1.0f);
    set(v.get(), 1, 1, 2, notANumber);
    VoxelList out;
    // The second pass erodes from the voxel cleared in the first pass and treats the NaN neighbour
    // as object, clearing it to 0. The output reports that pass only.
    FOPS::erode(v.get(), {vlPoint3ui(1, 1, 1)}, 2, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], vlPoint3ui(1, 1, 2));
    EXPECT_EQ(at(v.get(), 1, 1, 2), 0.0f);
}

TEST(Morphology, DilateTwoLayers)
{
    VolPtr v = cube(5, 0.0f);
    set(v.get(), 2, 2, 2, 1.0f);
    VoxelList b, grown;
    FOPS::surface(v.get(), 0.5f, b);
    // From a single voxel, layer one adds the 6 face neighbours. Layer two adds the 18 voxels at
    // city-block distance 2: 6 along an axis and 12 with two unit steps. So 1 + 6 + 18 = 25 voxels
    // hold 1, and the output lists only the last layer.
    FOPS::dilate(v.get(), b, 2, grown, 1.0f);
    EXPECT_EQ(grown.size(), 18u);
    EXPECT_EQ(countValue(v.get(), 1.0f), 25);
    for (const vlPoint3ui& p : grown)
        EXPECT_EQ(std::abs(p.x() - 2) + std::abs(p.y() - 2) + std::abs(p.z() - 2), 2);
}

TEST(Morphology, DilateAtTheFacesStaysInside)
{
    VolPtr v = cube(3, 0.0f);
    set(v.get(), 0, 0, 0, 2.0f);
    set(v.get(), 2, 2, 2, notANumber);
    VoxelList grown;
    // Seeds are taken from the end of the list. (1, 2, 2) comes first and gives -z, -y and -x; +z
    // and +y fall outside and +x holds NaN. Then (0, 0, 0) gives +z, +y and +x. The seed (1, 2, 2)
    // itself holds 0 and is not tagged.
    FOPS::dilate(v.get(), {vlPoint3ui(0, 0, 0), vlPoint3ui(1, 2, 2)}, 1, grown, 5.0f);
    // (1, 2, 2) would reach (2, 2, 2), which holds NaN and is not background.
    const VoxelList expected = {vlPoint3ui(1, 2, 1), vlPoint3ui(1, 1, 2), vlPoint3ui(0, 2, 2),
                                vlPoint3ui(0, 0, 1), vlPoint3ui(0, 1, 0), vlPoint3ui(1, 0, 0)};
    EXPECT_EQ(grown, expected);
    EXPECT_EQ(countValue(v.get(), 5.0f), 6);
    EXPECT_TRUE(std::isnan(at(v.get(), 2, 2, 2)));

    // Along x the rows do not wrap: (0, 2, 0) follows (2, 1, 0) in memory but is no neighbour.
    VolPtr w = cube(3, 0.0f);
    // The output list is replaced, not appended to. From (2, 1, 0) only +z, -y, +y and -x lie
    // inside, giving four entries.
    FOPS::dilate(w.get(), {vlPoint3ui(2, 1, 0)}, 1, grown, 5.0f);
    EXPECT_EQ(grown.size(), 4u);
    EXPECT_EQ(at(w.get(), 0, 2, 0), 0.0f);
    EXPECT_EQ(at(w.get(), 1, 1, 0), 5.0f);
}

TEST(Morphology, DilateWithTagZeroListsSharedNeighboursTwice)
{
    VolPtr v = cube(3, 0.0f);
    set(v.get(), 0, 1, 1, 1.0f);
    set(v.get(), 2, 1, 1, 1.0f);
    VoxelList grown;
    // With tag 0 a filled voxel still reads as background. The centre is therefore found again
    // from the second seed and listed twice, and no voxel changes.
    FOPS::dilate(v.get(), {vlPoint3ui(0, 1, 1), vlPoint3ui(2, 1, 1)}, 1, grown, 0.0f);
    EXPECT_EQ(std::count(grown.begin(), grown.end(), vlPoint3ui(1, 1, 1)), 2);
    EXPECT_EQ(countValue(v.get(), 1.0f), 2);
}

TEST(Morphology, ZeroPassesChangeNothing)
{
    VolPtr v = cube(3, 1.0f);
    const VoxelList kept = {vlPoint3ui(1, 1, 1)};
    VoxelList out = kept;
    FOPS::erode(v.get(), {vlPoint3ui(0, 0, 0)}, 0, out);
    // Zero passes leave both the volume and the output list exactly as given: out is neither
    // cleared nor filled.
    FOPS::dilate(v.get(), {vlPoint3ui(0, 0, 0)}, 0, out, 3.0f);
    EXPECT_EQ(out, kept);
    EXPECT_EQ(countValue(v.get(), 1.0f), 27);
}

TEST(Density, TotalOverTheVoxelVolume)
{
    VolPtr v = volumeOf({1, 2, -3, notANumber, 0}, vlUnit(2, 2, 2));
    // The positive voxels 1 and 2 sum to 3, which is divided by the voxel volume 2*2*2 = 8. The
    // -3, the NaN and the 0 add nothing, and a SignedInt32 volume gives 0.
    EXPECT_EQ(FOPS::calc_total_dens(v.get()), 3.0f / 8.0f);
    vlVolume ints(vlDim(2, 1, 1), SignedInt32, vlUnit(1, 1, 1));
    EXPECT_EQ(FOPS::calc_total_dens(&ints), 0.0f);
}

TEST(Quicksort, SortsTheIndexByValue)
{
    const std::vector<std::vector<float>> tables = {
        {5, 1, 4, 1, 3, 9, 2, 6}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {7, 7, 7, 7}, {42}, {2, -1}};
    for (const std::vector<float>& values : tables) {
        std::vector<float> vals = values;
        std::vector<int> index(vals.size());
        for (size_t i = 0; i < index.size(); ++i)
            index[i] = int(i);
        // quicksort reorders only the index array, over the inclusive range [0, size - 1], so that
        // vals[index[i]] never decreases. The values stay where they are. The tables include
        // repeated keys, a single element and already sorted input.
        FOPS::quicksort(vals.data(), index.data(), 0, int(index.size()) - 1);
        std::vector<int> sortedIndex = index;
        std::sort(sortedIndex.begin(), sortedIndex.end());
        for (size_t i = 0; i < index.size(); ++i)
            EXPECT_EQ(sortedIndex[i], int(i));
        for (size_t i = 1; i < index.size(); ++i)
            EXPECT_LE(vals[index[i - 1]], vals[index[i]]);
        EXPECT_EQ(vals, values);
    }
    // A sub-range leaves the rest alone.
    std::vector<float> vals = {9, 8, 7, 6};
    std::vector<int> index = {0, 1, 2, 3};
    // The range 1..2 sorts entries 1 and 2 by value (8 and 7), swapping them, and leaves entries 0
    // and 3 alone.
    FOPS::quicksort(vals.data(), index.data(), 1, 2);
    EXPECT_EQ(index, (std::vector<int>{0, 2, 1, 3}));
}

TEST(NormThreshold, PrintsOnlyTheValuesThatExist)
{
    VolPtr v = volumeOf({0, 2, 0, 4}, vlUnit(2, 1, 1));
    testing::internal::CaptureStdout();
    // Only the positive voxels 2 and 4 enter the printed list. The exact text is pinned, including
    // trailing spaces, and the call leaves the volume unmodified.
    FOPS::norm_threshold(v.get(), 123.0f, 1.5f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "voxel 2.000000 2.000000 \n"
                   "dim 2 sum0 3.000000 dens 1.500000   1.000000 2.000000 \n"
                   "0 2.000000 2.000000 4.000000\n");
    expectValues(v.get(), {0, 2, 0, 4}, "unchanged");

    VolPtr empty = volumeOf({0, -1});
    testing::internal::CaptureStdout();
    // With no positive voxel the count is 0, the list is empty and no walk line is printed.
    FOPS::norm_threshold(empty.get(), 0.0f, 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "voxel 1.000000 1.000000 \n"
                                                      "dim 0 sum0 0.000000 dens 1.000000   \n");
}

TEST(NormThreshold, WalkStopsWhereTheSumReachesTheLevel)
{
    VolPtr v = volumeOf({3, 1, 4, 2});
    const struct {
        float level;
        const char* line;
    } cases[] = {{6.0f, "1 7.000000 3.000000 3.000000\n"},
                 {0.0f, "0 4.000000 4.000000 4.000000\n"},
                 {100.0f, "3 10.000000 1.000000 1.000000\n"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        // Sorted from high to low the values are 4, 3, 2, 1, with running sums 4, 7, 9, 10. The
        // last line gives the step, the running sum and the value where the sum first reaches the
        // level. A level of 6 stops at step 1 (sum 7, value 3) and a level of 0 at step 0. A level
        // of 100 is never reached, so the walk ends at step 3.
        FOPS::norm_threshold(v.get(), 0.0f, c.level);
        const std::string out = testing::internal::GetCapturedStdout();
        // Keeps only the last line; the search for '\n' starts before the final newline.
        EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.line) << c.level;
    }
}
