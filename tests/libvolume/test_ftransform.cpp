/*
 * Exercises the forward and inverse FFT wrappers, the quadrant shift, the centred index remapping
 * and the threshold crops on small synthetic volumes. Forward transforms of noise, impulse and
 * constant volumes are checked against the analytic half spectrum. Each spectrum is then inverted
 * with an odd flag that must restore the original x size. The quadrant-shift cases fix the exact
 * circular permutation on odd and even axes. The crop cases fix the box extent, the new origin and
 * which voxel values count as lying above the threshold. Every volume a call returns is held in a
 * VolPtr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "ftransform.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

// Reads one coefficient by treating the voxel buffer at the origin as a flat vlComplexf array and
// indexing it with linearIndex. The spectrum must therefore hold Complexf voxels. For the 4x3x5
// impulse the spectrum is 3x3x5, so i must stay within 0..2.
std::complex<float> coefficient(vlVolume* spectrum, int i, int j, int k)
{
    const vlComplexf* c = static_cast<vlComplexf*>(spectrum->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    return c[linearIndex(spectrum, i, j, k)];
}

// Volume size used as the round-trip parameter; operator<< prints it as 5x4x3 so each failing
// instance names its size.
struct Dims {
    int nx, ny, nz;
};

std::ostream& operator<<(std::ostream& os, const Dims& d)
{
    return os << d.nx << "x" << d.ny << "x" << d.nz;
}

} // namespace

class FourierRoundTrip : public ::testing::TestWithParam<Dims> {};

// The forward transform keeps nx/2+1 columns along x. For Dims{5,4,3} the spectrum is 3x4x3, but
// nx 4 would also give 3 columns. The inverse therefore needs nx % 2 (1 for 5, 0 for 6) to choose
// the real size. The result must then match the input voxel by voxel to within 2e-6, with position
// and units carried through both directions.
TEST_P(FourierRoundTrip, InverseReturnsTheVolume)
{
    const Dims d = GetParam();
    VolPtr v = floatVolume(d.nx, d.ny, d.nz, noise, vlUnit(1.5f, 2.0f, 2.5f));
    v->position = vlPoint3f(-3.0f, 4.0f, 7.5f);
    VolPtr f(FOPS::Fourier(v.get()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dataType(), Complexf);
    EXPECT_EQ(f->dim(), vlDim(d.nx / 2 + 1, d.ny, d.nz));
    EXPECT_EQ(f->position, v->position);
    EXPECT_EQ(f->units(), v->units());

    VolPtr back(FOPS::iFourier(f.get(), d.nx % 2));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->dim(), v->dim());
    EXPECT_EQ(back->position, v->position);
    EXPECT_EQ(back->units(), v->units());
    for (int i = 0; i < int(v->voxelCount()); ++i)
        EXPECT_NEAR(back->getVoxelSpecial(i), v->getVoxelSpecial(i), 2e-6f) << "voxel " << i;
}

// Covers odd and even x, sizes of 1 along y and z, and a single voxel. Dims{1,1,1} gives a
// one-column spectrum that odd flag 1 turns back into x size 1.
INSTANTIATE_TEST_SUITE_P(OddAndEven, FourierRoundTrip,
                         ::testing::Values(Dims{5, 4, 3}, Dims{6, 4, 3}, Dims{1, 1, 1}, Dims{7, 1, 1}, Dims{2, 3, 4},
                                           Dims{8, 8, 8}));

TEST(Fourier, HalfSpectrumLayoutOfAnImpulse)
{
    // An impulse at (x0, y0, z0) transforms to exp(-2 pi i (i x0/nx + j y0/ny + k z0/nz)).
    const int nx = 4, ny = 3, nz = 5, x0 = 1, y0 = 2, z0 = 3;
    VolPtr v = floatVolume(nx, ny, nz, [&](int x, int y, int z) { return x == x0 && y == y0 && z == z0 ? 1.0f : 0.0f; });
    VolPtr f(FOPS::Fourier(v.get()));
    ASSERT_NE(f, nullptr);
    const double twoPi = 2.0 * std::acos(-1.0);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i <= nx / 2; ++i) {
                // For the impulse at (1, 2, 3), the phase at (i, j, k) = (1, 1, 1) is -2 pi (1/4 +
                // 2/3 + 3/5). The impulse value is 1 and the transform is unnormalised, so every
                // stored coefficient has magnitude 1 and its real and imaginary parts are that
                // phase's cosine and sine.
                const double phase = -twoPi * (double(i * x0) / nx + double(j * y0) / ny + double(k * z0) / nz);
                const std::complex<float> c = coefficient(f.get(), i, j, k);
                EXPECT_NEAR(c.real(), std::cos(phase), 1e-5) << i << " " << j << " " << k;
                EXPECT_NEAR(c.imag(), std::sin(phase), 1e-5) << i << " " << j << " " << k;
            }
}

// The (0,0,0) coefficient of an unnormalised forward transform is the sum of all voxels with a
// zero imaginary part. The 1x1x1 case checks that the lone value comes back exactly, sign
// included.
TEST(Fourier, ZeroFrequencyIsThePlainSum)
{
    VolPtr v = floatVolume(3, 4, 2, noise);
    double sum = 0.0;
    for (int i = 0; i < int(v->voxelCount()); ++i)
        sum += v->getVoxelSpecial(i);
    VolPtr f(FOPS::Fourier(v.get()));
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(coefficient(f.get(), 0, 0, 0).real(), sum, 1e-5);
    EXPECT_NEAR(coefficient(f.get(), 0, 0, 0).imag(), 0.0, 1e-6);

    VolPtr one = floatVolume(1, 1, 1, [](int, int, int) { return -2.5f; });
    VolPtr g(FOPS::Fourier(one.get()));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(coefficient(g.get(), 0, 0, 0), std::complex<float>(-2.5f, 0.0f));
}

// Inverting with the other flag: for nx 5 the spectrum has 3 columns, and flag 0 reads it as even,
// giving 2*(3-1) = 4. For nx 6 the spectrum has 4 columns, and flag 1 gives 2*(4-1)+1 = 7. The x
// size therefore moves by one either way.
TEST(Fourier, OtherOddFlagChangesTheXSizeByOne)
{
    for (int nx : {5, 6}) {
        VolPtr v = floatVolume(nx, 2, 2, noise);
        VolPtr f(FOPS::Fourier(v.get()));
        ASSERT_NE(f, nullptr);
        const int other = 1 - nx % 2;
        VolPtr back(FOPS::iFourier(f.get(), other));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->dim().x(), nx % 2 == 1 ? nx - 1 : nx + 1);
    }
}

// The two-argument forms fill volumes the caller already owns and report success as a bool. For a
// 5x3x2 input the spectrum target must be 3x3x2 Complexf, since 5/2+1 = 3. The real target must be
// 5x3x2 Float for odd flag 1. Both calls copy the position into the target.
TEST(Fourier, TwoArgumentFormsWriteIntoTheGivenVolumes)
{
    VolPtr v = floatVolume(5, 3, 2, noise);
    v->position = vlPoint3f(1, 2, 3);
    vlVolume spectrum(vlDim(3, 3, 2), Complexf, vlUnit(1, 1, 1));
    ASSERT_TRUE(FOPS::Fourier(v.get(), &spectrum));
    EXPECT_EQ(spectrum.position, v->position);

    vlVolume real(vlDim(5, 3, 2), Float, vlUnit(1, 1, 1));
    ASSERT_TRUE(FOPS::iFourier(&spectrum, 1, &real));
    EXPECT_EQ(real.position, v->position);
    // 30 is 5*3*2, the voxel count of both volumes.
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(real.getVoxelSpecial(i), v->getVoxelSpecial(i), 2e-6f);
}

// Refusals return null or false in each of these cases: non-float input, a zero extent, a target
// whose size or type does not fit, odd flags other than 0 and 1, a real volume passed to the
// inverse, and a real target of the wrong x size.
TEST(Fourier, RefusesWhatItCannotTransform)
{
    VolPtr v = floatVolume(5, 3, 2, noise);
    vlVolume ints(vlDim(5, 3, 2), SignedInt32, vlUnit(1, 1, 1));
    EXPECT_EQ(FOPS::Fourier(&ints), nullptr);
    vlVolume empty(vlDim(0, 3, 2), Float, vlUnit(1, 1, 1));
    EXPECT_EQ(FOPS::Fourier(&empty), nullptr);

    // A target of the wrong size or type is left alone.
    vlVolume wrongSize(vlDim(2, 3, 2), Complexf, vlUnit(1, 1, 1));
    EXPECT_FALSE(FOPS::Fourier(v.get(), &wrongSize));
    // The refused target must stay untouched, so its freshly built voxels still read zero.
    EXPECT_EQ(coefficient(&wrongSize, 1, 1, 1), std::complex<float>(0, 0));
    vlVolume wrongType(vlDim(3, 3, 2), Float, vlUnit(1, 1, 1));
    EXPECT_FALSE(FOPS::Fourier(v.get(), &wrongType));

    VolPtr f(FOPS::Fourier(v.get()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FOPS::iFourier(f.get(), 2), nullptr);
    EXPECT_EQ(FOPS::iFourier(f.get(), -1), nullptr);
    EXPECT_EQ(FOPS::iFourier(v.get(), 1), nullptr);
    vlVolume smallReal(vlDim(4, 3, 2), Float, vlUnit(1, 1, 1));
    EXPECT_FALSE(FOPS::iFourier(f.get(), 1, &smallReal));
    EXPECT_EQ(smallReal.getVoxelSpecial(0), 0.0f);

    // One spectrum column with an even flag would be a real size of 0.
    vlVolume column(vlDim(1, 2, 2), Complexf, vlUnit(1, 1, 1));
    // One column with flag 0 gives 2*(1-1) = 0 columns, hence null; flag 1 gives 2*0+1 = 1.
    EXPECT_EQ(FOPS::iFourier(&column, 0), nullptr);
    VolPtr single(FOPS::iFourier(&column, 1));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->dim(), vlDim(1, 2, 2));
}

namespace {

// Values laid out along one axis, paired with the values expected after the quadrant shift, in the
// same order.
struct AxisCase {
    std::vector<float> in, out;
};

// Volume with values along one axis (0 x, 1 y, 2 z), size 1 on the others.
VolPtr along(int axis, const std::vector<float>& values)
{
    const int n = int(values.size());
    // With size 1 on the other two axes, the linear voxel index equals the position along the
    // chosen axis. This lets setVoxelSpecial(i, ...) fill that axis in order.
    VolPtr v = floatVolume(axis == 0 ? n : 1, axis == 1 ? n : 1, axis == 2 ? n : 1);
    for (int i = 0; i < n; ++i)
        v->setVoxelSpecial<float>(i, values[i]);
    return v;
}

} // namespace

// Each row is checked along x, y and z in turn. For {1,2,3,4,5}, d is 5 and h is 2, so new[0] =
// old[2] = 3 and new[3] = old[(2-3+5)%5] = old[4] = 5, which matches {3,2,1,5,4}.
TEST(MoveCuadrants, AxisExamples)
{
    const AxisCase cases[] = {
        {{1, 2, 3}, {2, 1, 3}},
        {{1, 2, 3, 4, 5}, {3, 2, 1, 5, 4}},
        {{7}, {7}},
        // Even sizes: still new[i] = old[(h - i) mod d] with h = (d - 1) / 2.
        {{1, 2, 3, 4}, {2, 1, 4, 3}},
        {{1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {{1, 2}, {1, 2}},
    };
    for (const AxisCase& c : cases)
        for (int axis = 0; axis < 3; ++axis) {
            VolPtr v = along(axis, c.in);
            v->position = vlPoint3f(1, -2, 3);
            // moveCuadrants takes a vlVolume** and can store a different volume through it.
            // Ownership is therefore handed over as a raw pointer and taken back from whatever p
            // holds afterwards.
            vlVolume* p = v.release();
            FOPS::moveCuadrants(&p);
            VolPtr r(p);
            ASSERT_NE(r, nullptr);
            // A fresh along() call supplies the expected shape, because v has been released; the
            // permutation must not change dimensions.
            EXPECT_EQ(r->dim(), along(axis, c.in)->dim());
            EXPECT_EQ(r->position, vlPoint3f(1, -2, 3));
            for (size_t i = 0; i < c.out.size(); ++i)
                EXPECT_EQ(r->getVoxelSpecial(int(i)), c.out[i]) << "size " << c.in.size() << " axis " << axis;
        }
}

// Each voxel holds x + 10y + 100z, which encodes its own position, so every output voxel can be
// traced to its source. At (0,0,0) the source is x 1 (d 3, h 1), y 1 (d 4, h 1) and z 2 (d 5, h
// 2). The expected value there is therefore 211.
TEST(MoveCuadrants, ThreeAxesAtOnceArePermuted)
{
    const int n[3] = {3, 4, 5};
    VolPtr v = floatVolume(n[0], n[1], n[2], [](int x, int y, int z) { return float(x + 10 * y + 100 * z); },
                           vlUnit(2, 3, 4));
    vlVolume* p = v.release();
    FOPS::moveCuadrants(&p);
    VolPtr r(p);
    EXPECT_EQ(r->units(), vlUnit(2, 3, 4));
    // Adding d before the modulus keeps the source index non-negative when i exceeds (d - 1) / 2.
    const auto source = [](int i, int d) { return ((d - 1) / 2 - i + d) % d; };
    for (int z = 0; z < n[2]; ++z)
        for (int y = 0; y < n[1]; ++y)
            for (int x = 0; x < n[0]; ++x)
                EXPECT_EQ(at(r.get(), x, y, z), float(source(x, 3) + 10 * source(y, 4) + 100 * source(z, 5)));
}

// A non-float volume is left in place: the pointer comes back unchanged, and the test still owns
// and deletes it.
TEST(MoveCuadrants, OtherTypesAreLeftAlone)
{
    vlVolume* ints = new vlVolume(vlDim(3, 1, 1), SignedInt32, vlUnit(1, 1, 1));
    vlVolume* before = ints;
    FOPS::moveCuadrants(&ints);
    EXPECT_EQ(ints, before);
    delete ints;
}

// The integer form moves the value at p to (p + h) % n. For n 5 (h 2) the value at 3 lands at 0,
// and for n 4 (h 1) the value at 3 also lands at 0. For odd n, realPosition with centre h and 1 on
// each axis must agree with that same mapping.
TEST(MoveCuadrants, IntegerFormShiftsCircularly)
{
    for (int n : {5, 4, 1}) {
        vlVolume* v = new vlVolume(vlDim(n, 1, 1), SignedInt32, vlUnit(1, 1, 1));
        for (int i = 0; i < n; ++i)
            v->setVoxel<int>(vlPoint3ui(i, 0, 0), 10 + i);
        IOPS::moveCuadrants(&v);
        VolPtr r(v);
        const int h = (n - 1) / 2;
        for (int p = 0; p < n; ++p) {
            // The -1 start makes a read that writes nothing show up as a mismatch instead of
            // passing by chance.
            int value = -1;
            r->getVoxel<int>(vlPoint3ui((p + h) % n, 0, 0), value);
            EXPECT_EQ(value, 10 + p) << "size " << n;
            if (n % 2 == 1) {
                EXPECT_EQ(realPosition(vlPoint3ui(h, 0, 0), vlPoint3ui(p, 0, 0), vlPoint3ui(1, 1, 1)).x(), (p + h) % n);
            }
        }
    }
}

TEST(RealPosition, PerAxisRules)
{
    // Centre 2: odd axis, even axis, and a position at the centre.
    EXPECT_EQ(realPosition(vlPoint3ui(2, 2, 2), vlPoint3ui(4, 4, 2), vlPoint3ui(1, 0, 1)), vlPoint3ui(1, 2, 4));
    EXPECT_EQ(realPosition(vlPoint3ui(2, 2, 2), vlPoint3ui(0, 1, 3), vlPoint3ui(1, 1, 2)), vlPoint3ui(2, 3, 1));
    // Size 5 (h 2): 0..2 -> 2..4, 3 -> 0, 4 -> 1; size 4 (h 1): 0 -> 1, 3 -> 1 (two onto one).
    EXPECT_EQ(realPosition2(vlPoint3ui(5, 5, 5), vlPoint3ui(0, 3, 4)), vlPoint3ui(2, 0, 1));
    EXPECT_EQ(realPosition2(vlPoint3ui(4, 4, 5), vlPoint3ui(0, 3, 2)), vlPoint3ui(1, 1, 4));
}

class CropSpan : public ::testing::TestWithParam<std::pair<int, int>> {};

// The marked voxels fill x first..last on the row y 1, z 2. Crop keeps an odd extent from the low
// corner along x: the span when it is odd, span + 1 when it is even. It also cuts y and z to the
// single marked row. For (2, 5) the span is 3, so x 2..4 remain and voxel 5 is dropped. For (2, 6)
// the span of 4 grows to 5. For (4, 4) the span of 0 gives size 1.
TEST_P(CropSpan, KeepsAnOddBoxFromTheLowCorner)
{
    const int first = GetParam().first, last = GetParam().second;
    VolPtr v = floatVolume(10, 3, 3, [&](int x, int y, int z) { return x >= first && x <= last && y == 1 && z == 2 ? 1.0f + x : 0.0f; },
                           vlUnit(1.5f, 2, 2));
    v->position = vlPoint3f(10, 20, 30);
    VolPtr c(FOPS::crop(v.get(), 0.5f, false));
    ASSERT_NE(c, nullptr);
    const int span = last - first;
    const int size = span % 2 == 0 ? span + 1 : span;
    EXPECT_EQ(c->dim(), vlDim(size, 1, 1));
    // The position moves by the low corner times the voxel size: 10 + 2*1.5 = 13 for first 2, 20 +
    // 1*2 = 22, and 30 + 2*2 = 34.
    EXPECT_EQ(c->position, vlPoint3f(10 + first * 1.5f, 22, 34));
    for (int x = 0; x < size; ++x)
        EXPECT_EQ(c->getVoxelSpecial(x), 1.0f + first + x);
    EXPECT_EQ(at(v.get(), last, 1, 2), 1.0f + last); // input intact
}

INSTANTIATE_TEST_SUITE_P(Spans, CropSpan,
                         ::testing::Values(std::make_pair(2, 5), std::make_pair(2, 6), std::make_pair(0, 9),
                                           std::make_pair(4, 4)));

// Only 0.6 at x 3 and 0.7 at x 5 lie strictly above 0.5. The box is x 3..5, a span of 2 made odd
// to size 3, and it starts at position 3.
TEST(Crop, OnlyValuesStrictlyAboveCount)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Equal to the threshold, NaN and large negatives never count.
    VolPtr v = floatVolume(9, 1, 1);
    const float values[9] = {0.5f, nan, 0, 0.6f, 0, 0.7f, -5, nan, 0.5f};
    for (int i = 0; i < 9; ++i)
        v->setVoxelSpecial<float>(i, values[i]);
    VolPtr c(FOPS::crop(v.get(), 0.5f, false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dim(), vlDim(3, 1, 1));
    EXPECT_EQ(c->position.x(), 3.0f);
}

TEST(Crop, NothingAboveTheThresholdGivesNull)
{
    // A volume equal to the threshold everywhere has no voxel strictly above it. All three crop
    // variants therefore give null, and the input keeps its values when it is not consumed.
    VolPtr v = floatVolume(4, 4, 4, [](int, int, int) { return 0.25f; });
    EXPECT_EQ(FOPS::crop(v.get(), 0.25f, false), nullptr);
    EXPECT_EQ(FOPS::cropad(v.get(), 1.0f, 2, false), nullptr);
    EXPECT_EQ(FOPS::crop_square(v.get(), 0.25f, false), nullptr);
    EXPECT_EQ(v->getVoxelSpecial(5), 0.25f);
    // Asked to, it still consumes the input (the sanitizer run checks nothing leaks).
    EXPECT_EQ(FOPS::crop(floatVolume(2, 2, 2).release(), 1e-12f, true), nullptr);
    // Integer voxels are refused even at threshold 0.
    vlVolume ints(vlDim(3, 3, 3), SignedInt32, vlUnit(1, 1, 1));
    EXPECT_EQ(FOPS::crop(&ints, 0.0f, false), nullptr);
}

TEST(Crop, SelfHandsBackOnlyTheResult)
{
    // With the consume flag the test keeps no hold on the input afterwards. It owns only the 1x1x1
    // result around the lone 3.0, which is placed at (2, 2, 2).
    vlVolume* v = floatVolume(5, 5, 5, [](int x, int y, int z) { return x == 2 && y == 2 && z == 2 ? 3.0f : 0.0f; }).release();
    VolPtr c(FOPS::crop(v, 1e-12f, true));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dim(), vlDim(1, 1, 1));
    EXPECT_EQ(c->getVoxelSpecial(0), 3.0f);
    EXPECT_EQ(c->position, vlPoint3f(2, 2, 2));
}

TEST(Crop, LowCornerStartsAtOneThousand)
{
    // Beyond index 1000 the box still starts at 1000.
    VolPtr v = floatVolume(1200, 1, 1, [](int x, int, int) { return x == 1100 ? 1.0f : 0.0f; });
    // The peak at 1100 gives a box from 1000 to 1100. The span of 100 is made odd to 101, and the
    // peak sits at local index 100.
    VolPtr c(FOPS::crop(v.get(), 0.5f, false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dim(), vlDim(101, 1, 1));
    EXPECT_EQ(c->position.x(), 1000.0f);
    EXPECT_EQ(c->getVoxelSpecial(100), 1.0f);
}

TEST(Crop, IndicesAbove32767AreNotSigned)
{
    // With the box starting at 1000, the peaks at 38998 and 39000 give a span of 38000. That span
    // is even and grows to 38001, and the peaks must land at local 37998 and 38000, so indices
    // above 32767 must keep their full value.
    VolPtr v = floatVolume(40000, 1, 1, [](int x, int, int) { return x == 39000 || x == 38998 ? 2.0f : 0.0f; });
    VolPtr c(FOPS::crop(v.get(), 0.5f, false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dim(), vlDim(38001, 1, 1));
    EXPECT_EQ(c->getVoxelSpecial(37998), 2.0f);
    EXPECT_EQ(c->getVoxelSpecial(38000), 2.0f);
}

TEST(Cropad, GrowsTheBoxBeyondTheBorder)
{
    VolPtr v = floatVolume(6, 6, 6, [](int x, int y, int z) { return x <= 2 && y == 3 && z == 3 ? 1.0f : 0.0f; },
                           vlUnit(2, 2, 2));
    // cropad widens the box by the pad on each side, beyond the volume's edges, and new voxels
    // read 0. x 0..2 padded by 2 becomes -2..4, so the position is -2 * 2 = -4 on x and 1 * 2 = 2
    // on y and z. Local x 2..4 are the original 0..2.
    VolPtr c(FOPS::cropad(v.get(), 0.5f, 2, false));
    ASSERT_NE(c, nullptr);
    // x 0..2 grows to -2..4, y and z 3 grow to 1..5.
    EXPECT_EQ(c->dim(), vlDim(7, 5, 5));
    EXPECT_EQ(c->position, vlPoint3f(-4, 2, 2));
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(at(c.get(), x, 2, 2), x >= 2 && x <= 4 ? 1.0f : 0.0f) << x;
    // A negative pad gives the same 3x1x1 box that plain cropping of the marked run would give.
    VolPtr same(FOPS::cropad(v.get(), 0.5f, -3, false));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->dim(), vlDim(3, 1, 1));
}

TEST(CropSquare, TrimsBothEndsByTheSmallerMargin)
{
    // Counted voxels at x 3..5 of 10: margins 3 and 4, trim 3, size 4 from 3.
    VolPtr v = floatVolume(10, 1, 1, [](int x, int, int) { return x == 3 ? 1.0f : x == 5 ? -2.0f : x == 4 ? 0.1f : 0.0f; },
                           vlUnit(0.5f, 1, 1));
    // The threshold is compared with magnitudes, so -2.0 at x 5 counts. The new position is 3 *
    // 0.5 = 1.5.
    VolPtr c(FOPS::crop_square(v.get(), 0.5f, false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dim(), vlDim(4, 1, 1));
    EXPECT_EQ(c->position.x(), 1.5f);
    EXPECT_EQ(c->getVoxelSpecial(0), 1.0f);
    EXPECT_EQ(c->getVoxelSpecial(2), -2.0f);
    // Only the negative voxel counts: x 5, margins 5 and 4.
    VolPtr n(FOPS::crop_square(v.get(), 1.5f, false));
    ASSERT_NE(n, nullptr);
    // The margins are 5 on the low side and 4 on the high side. Trimming 4 from each end of 10
    // leaves size 2 (x 4..5), with the negative voxel at local 1.
    EXPECT_EQ(n->dim(), vlDim(2, 1, 1));
    EXPECT_EQ(n->getVoxelSpecial(1), -2.0f);
}
