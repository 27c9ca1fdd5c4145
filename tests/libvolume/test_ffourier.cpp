/*
 * Checks the Fourier-space filters of FOPS on float volumes against transfer values computed here
 * in double precision. FilterTransfer fills a box with 2 plus one cosine wave and applies each
 * filter, either directly or between Fourier and iFourier through throughSpectrum. It then expects
 * the constant and the wave to come out scaled by the values that Box, plainGauss, commonGauss and
 * butter give for their frequencies. Other tests cover constants, a checkerboard and a smoothed
 * ramp, exact error messages on resolutions outside the accepted range, and voxel types the
 * filters do not take. The last tests run the Gauss filter on FFTW plans made by the caller in
 * CallerPlans, one for each direction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fftw3.h>

#include "ffourier.h"
#include "ftransform.h"
#include "volume_test_util.h"

using namespace testutil;

namespace {

const double kPi = 3.14159265358979323846;

// Compares every voxel of v with expected. The tolerance is absolute for values up to 1 in size
// and relative above that, so 2e-5 on an expected 10 allows 2e-4. The voxel coordinates are
// printed on a miss.
void expectMatches(const vlVolume* v, const std::function<double(int, int, int)>& expected, double tol)
{
    forEach(v, [&](int x, int y, int z) {
        const double e = expected(x, y, z);
        EXPECT_NEAR(at(v, x, y, z), e, tol * std::max(1.0, std::fabs(e))) << x << " " << y << " " << z;
    });
}

// ---------------------------------------------------------------------------
// Transfer values, written from the filter definitions in double precision.
// Lengths along x use N'x = 2 * (nx/2 + 1).

struct Box {
    // Box size in voxels along x, y and z.
    int n[3];
    // Voxel size along each axis, given in the same order as the vlUnit of the volume under test.
    double u[3];
    // Length of axis a in the units of u, with x taken at the padded length 2*(nx/2+1) and not at
    // nx. For n {9, 6, 5} and u {1.5, 1, 2}, x gives 2*(4+1)*1.5 = 15, y gives 6 and z gives 10.
    double scale(int a) const { return (a == 0 ? 2 * (n[0] / 2 + 1) : n[a]) * u[a]; } // N' * u
};

// Squared length of the integer frequency index, summed in double so that the products of the
// indices cannot overflow int.
double r2Of(const int k[3])
{
    return double(k[0]) * k[0] + double(k[1]) * k[1] + double(k[2]) * k[2];
}

// Separable Gaussian with its own width on each axis: axis a adds (k/s)^2 with s = scale/res. In
// the 9x6x5 box at resolution 6, s is 2.5, 1 and about 1.667, so k = {2, -1, 0} gives q = 0.64 + 1
// = 1.64 and a transfer of about 0.194.
double plainGauss(const Box& b, double res, const int k[3])
{
    double q = 0;
    for (int a = 0; a < 3; ++a) {
        const double s = b.scale(a) / res;
        q += k[a] * k[a] / (s * s);
    }
    return std::exp(-q);
}

// A single isotropic Gaussian in the index radius. The three per-axis widths are pooled into one
// variance v, so two frequencies of equal |k| get the same value whatever their direction. k = 0
// gives exactly 1, which the high-pass cases turn into 0.
double commonGauss(const Box& b, double res, const int k[3])
{
    double v = 0;
    for (int a = 0; a < 3; ++a) {
        const double sigma = b.scale(a) / (2 * res) / 0.8325549865321209;
        v += sigma * sigma;
    }
    return std::exp(-0.5 * r2Of(k) / v);
}

// Butterworth response of order n. Its cutoff radius squared is the sum of the three per-axis d^2,
// and at |k|^2 equal to that sum the value is 1/(1 + sqrt(2) - 1) = 1/sqrt(2). Order 0 gives that
// same value at every frequency.
double butter(const Box& b, double res, int n, const int k[3], double factor)
{
    double r2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double d = b.scale(a) / (2 * res) * factor;
        r2 += d * d;
    }
    return 1 / (1 + (std::sqrt(2.0) - 1) * std::pow(r2Of(k) / r2, n));
}

// One filter under test. apply runs it in place on a real-space volume, and transfer gives the
// factor it should multiply frequency k by in the given Box.
struct FilterCase {
    const char* name;
    std::function<void(vlVolume*)> apply;
    std::function<double(const Box&, const int k[3])> transfer;
};

// The half-spectrum forms, run between the forward and inverse transforms.
void throughSpectrum(vlVolume* v, const std::function<void(vlVolume*)>& onSpectrum)
{
    // The half spectrum is owned here and freed on return. The parity of the real x length is
    // passed on because the half-spectrum width nx/2+1 is 5 for both 8 and 9, so the spectrum
    // alone cannot tell iFourier which length to write back into v.
    VolPtr spectrum(FOPS::Fourier(v));
    // A failed ASSERT leaves only this helper, so the calling test still runs its own checks and
    // reports them as well.
    ASSERT_TRUE(spectrum);
    onSpectrum(spectrum.get());
    ASSERT_TRUE(FOPS::iFourier(spectrum.get(), v->dim().x() % 2, v));
}

// The zero frequency, used for the transfer value of the constant term 2.
const int kZero[3] = {0, 0, 0};

std::vector<FilterCase> filterCases()
{
    // Each entry pairs a filter call with its expected transfer. ButterLow and ButterHigh use
    // cutoff factor 0.75 and the band cases factor 1. A band transfer is a low-pass at the finer
    // resolution times one minus a low-pass at the coarser one. The Laplacian transfer ignores the
    // Box and is -|k|^2 in index units.
    return {
        {"Gauss", [](vlVolume* v) { FOPS::GaussFilter(v, 6.0f); },
         [](const Box& b, const int k[3]) { return plainGauss(b, 6.0, k); }},
        {"GaussSpectrumLow",
         [](vlVolume* v) { throughSpectrum(v, [](vlVolume* s) { FOPS::GaussFilter(s, 5.0f, 0); }); },
         [](const Box& b, const int k[3]) { return commonGauss(b, 5.0, k); }},
        {"GaussSpectrumHigh",
         [](vlVolume* v) { throughSpectrum(v, [](vlVolume* s) { FOPS::GaussFilter(s, 5.0f, 1); }); },
         [](const Box& b, const int k[3]) { return 1 - commonGauss(b, 5.0, k); }},
        {"Laplacian", [](vlVolume* v) { FOPS::laplacianFilter(v); },
         [](const Box&, const int k[3]) { return -r2Of(k); }},
        {"ButterLow", [](vlVolume* v) { FOPS::ButterFilter(v, 4.0f, 2, 0); },
         [](const Box& b, const int k[3]) { return butter(b, 4.0, 2, k, 0.75); }},
        {"ButterHigh", [](vlVolume* v) { FOPS::ButterFilter(v, 4.0f, 3, 1); },
         [](const Box& b, const int k[3]) { return 1 - butter(b, 4.0, 3, k, 0.75); }},
        {"GaussBand", [](vlVolume* v) { FOPS::GaussBandFilter(v, 3.0f, 7.0f); },
         [](const Box& b, const int k[3]) { return commonGauss(b, 3.0, k) * (1 - commonGauss(b, 7.0, k)); }},
        {"ButterBand", [](vlVolume* v) { FOPS::ButterBandFilter(v, 3.0f, 7.0f, 2); },
         [](const Box& b, const int k[3]) { return butter(b, 3.0, 2, k, 1) * (1 - butter(b, 7.0, 2, k, 1)); }},
    };
}

struct WaveCase {
    int n[3];
    int m[3]; // signed frequency indices of the wave
};

// 2 + cos(2 pi m.x / n) comes out as 2*T(0) + T(m)*cos(...): the constant and
// the wave are scaled by the transfer values of their frequencies.
class FilterTransfer : public testing::TestWithParam<std::tuple<FilterCase, WaveCase>> {};

TEST_P(FilterTransfer, ScalesEachFrequencyByItsTransferValue)
{
    const FilterCase f = std::get<0>(GetParam());
    const WaveCase w = std::get<1>(GetParam());
    // The Box and the volume use the same voxel sizes, so the expected transfer sees the same axis
    // scales as the filter.
    const Box box{{w.n[0], w.n[1], w.n[2]}, {1.5, 1.0, 2.0}};
    VolPtr v = floatVolume(w.n[0], w.n[1], w.n[2], nullptr, vlUnit(1.5f, 1.0f, 2.0f));
    const auto wave = [&](int x, int y, int z) {
        return std::cos(2 * kPi * (double(w.m[0]) * x / w.n[0] + double(w.m[1]) * y / w.n[1] + double(w.m[2]) * z / w.n[2]));
    };
    fill(v.get(), [&](int x, int y, int z) { return 2 + wave(x, y, z); });
    f.apply(v.get());
    // For the Laplacian t0 = 0 and tm = -|m|^2, so 2 + cos(...) must come out as -|m|^2 cos(...)
    // with no constant left.
    const double t0 = f.transfer(box, kZero), tm = f.transfer(box, w.m);
    expectMatches(v.get(), [&](int x, int y, int z) { return 2 * t0 + tm * wave(x, y, z); }, 2e-5);
}

// Combine pairs every filter with each of the four waves, 8 x 4 = 32 cases.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTransfer,
    testing::Combine(testing::ValuesIn(filterCases()),
                     testing::Values(WaveCase{{9, 6, 5}, {2, -1, 0}}, WaveCase{{8, 7, 6}, {1, 2, -3}},
                                     WaveCase{{10, 8, 9}, {0, 3, -4}}, WaveCase{{7, 5, 4}, {3, -2, 2}})),
    [](const testing::TestParamInfo<std::tuple<FilterCase, WaveCase>>& info) {
        // The wave list varies fastest in Combine, so index % 4 is the position of the wave in
        // that list, and names run from Gauss_0 to ButterBand_3.
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(info.index % 4);
    });

// ---------------------------------------------------------------------------
// Behaviour on simple maps

TEST(FourierFilters, ConstantThroughGaussStaysConstant)
{
    // The 1x1x1 box has only the zero frequency, on which every Gauss transfer is 1.
    for (const vlDim d : {vlDim(8, 6, 5), vlDim(7, 9, 4), vlDim(1, 1, 1)}) {
        VolPtr v = floatVolume(d.x(), d.y(), d.z());
        fill(v.get(), [](int, int, int) { return 2.5; });
        FOPS::GaussFilter(v.get(), 3.0f);
        expectMatches(v.get(), [](int, int, int) { return 2.5; }, 1e-5);
    }
}

TEST(FourierFilters, LowPassRemovesCheckerboardKeepsConstant)
{
    // All three sizes are even, so (x+y+z)%2 repeats across the periodic borders and the ±1 part
    // is one highest frequency. Each low-pass must bring it below 1e-3 and leave the mean 3.
    const auto checkerboard = [](int x, int y, int z) { return 3.0 + ((x + y + z) % 2 == 0 ? 1.0 : -1.0); };
    const std::vector<std::pair<const char*, std::function<void(vlVolume*)>>> lowPasses = {
        {"Gauss", [](vlVolume* v) { FOPS::GaussFilter(v, 4.0f); }},
        {"Butter", [](vlVolume* v) { FOPS::ButterFilter(v, 4.0f, 8, 0); }},
    };
    for (const auto& lp : lowPasses) {
        VolPtr v = floatVolume(12, 10, 8);
        fill(v.get(), checkerboard);
        lp.second(v.get());
        expectMatches(v.get(), [](int, int, int) { return 3.0; }, 1e-3);
    }
}

TEST(FourierFilters, LaplacianOfConstantIsZero)
{
    VolPtr v = floatVolume(6, 5, 4);
    fill(v.get(), [](int, int, int) { return -4.0; });
    FOPS::laplacianFilter(v.get());
    expectMatches(v.get(), [](int, int, int) { return 0.0; }, 1e-5);
}

// A ramp along x, linear over the middle of the box and turned back smoothly
// across the periodic border, so that its transform has no jump to ring at.
TEST(FourierFilters, LaplacianOfRampIsZeroInside)
{
    const int n = 48;
    const double sigma = 1.5, s2 = sigma * std::sqrt(2.0);
    // f = x - n * C(x), C the cumulative of unit Gaussians at 0 and n.
    const auto ramp = [&](int x, int, int) {
        // The last erf term makes f(0) = 0. The two others lift the ramp back down by n around x =
        // 0 and x = n, so the value joins up across the border.
        return x - n * 0.5 * (std::erf(x / s2) + std::erf((x - n) / s2) - std::erf(-n / s2));
    };
    VolPtr v = floatVolume(n, 3, 2);
    fill(v.get(), ramp);
    FOPS::laplacianFilter(v.get());
    // In index units the filter is (n / 2 pi)^2 d2/dx2.
    const double scale = (n / (2 * kPi)) * (n / (2 * kPi));
    // Slope of the Gaussian of width sigma. The ramp's second derivative is -n times this slope
    // over sigma*sqrt(2 pi), and it is non-zero only near x = 0 and x = n.
    const auto gaussSlope = [&](double t) { return -t / (sigma * sigma) * std::exp(-t * t / (2 * sigma * sigma)); };
    const auto expected = [&](int x, int, int) {
        return -scale * n * (gaussSlope(x) + gaussSlope(x - n)) / (sigma * std::sqrt(2 * kPi));
    };
    forEach(v.get(), [&](int x, int y, int z) {
        // Here the Gaussians at 0 and 48 lie at least 12 voxels, or 8 sigma, away, so the expected
        // value is 0 well within 1e-2.
        if (x >= 12 && x <= 36) {
            EXPECT_NEAR(at(v.get(), x, y, z), 0.0, 1e-2) << x;
        }
        EXPECT_NEAR(at(v.get(), x, y, z), expected(x, y, z), 1e-2 * std::max(1.0, std::fabs(expected(x, y, z)))) << x;
    });
    // Near x = 1 the second derivative is large and the scale multiplies it by about 58, so a
    // magnitude over 100 shows that the filter resolved the turn.
    EXPECT_GT(std::fabs(at(v.get(), 1, 0, 0)), 100.0f); // the turn at the border is seen
}

TEST(FourierFilters, ButterOrderZeroScalesByInverseRootTwo)
{
    VolPtr v = floatVolume(7, 6, 5);
    const auto values = [](int x, int y, int z) { return std::sin(0.7 * x + 0.3 * y * y) + 0.1 * z; };
    fill(v.get(), values);
    // Order 0 makes the power term 1 at every frequency, so the whole map is scaled by 1/sqrt(2)
    // and its shape does not matter.
    FOPS::ButterFilter(v.get(), 3.0f, 0, 0);
    expectMatches(v.get(), [&](int x, int y, int z) { return values(x, y, z) / std::sqrt(2.0); }, 1e-5);
}

TEST(FourierFilters, GaussSpectrumHighPassClearsZeroFrequency)
{
    VolPtr v = floatVolume(6, 6, 5);
    fill(v.get(), [](int x, int y, int z) { return 1.0 + x + 2 * y - z; });
    // The spectrum-form high-pass multiplies by 1 - commonGauss, which is exactly 0 at k = 0. The
    // DC coefficient must therefore be exactly 0 however large the sum of this ramp is.
    VolPtr spectrum(FOPS::Fourier(v.get()));
    ASSERT_TRUE(spectrum);
    FOPS::GaussFilter(spectrum.get(), 4.0f, 1);
    vlComplexf c0;
    spectrum->getVoxel(vlPoint3ui(0, 0, 0), c0);
    EXPECT_EQ(c0, vlComplexf(0.0f, 0.0f));
}

struct RefusalCase {
    const char* name;
    std::function<void(vlVolume*)> apply;
    const char* message;
};

class FilterRefusals : public testing::TestWithParam<RefusalCase> {};

// Voxel size 2 and a 6 x 5 x 4 box: resolutions from 2 to 0.5 * 2 * sqrt(77) = 8.77 are accepted.
TEST_P(FilterRefusals, PrintsAndLeavesVolumeBitForBit)
{
    const RefusalCase c = GetParam();
    VolPtr v = floatVolume(6, 5, 4, nullptr, vlUnit(2, 2, 2));
    fill(v.get(), [](int x, int y, int z) { return std::cos(x * 1.3 + y * 0.2) * (z + 1); });
    // The raw floats are kept so that the check after the call is exact, with no tolerance.
    const std::vector<float> before = valuesOf(v.get());
    testing::internal::CaptureStderr();
    c.apply(v.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(valuesOf(v.get()), before);
}

// The three messages must match the captured stderr character for character, including the
// trailing newline.
const char* const kButterRange = "ERROR: Resolution size out of limits.\n";
const char* const kBandOrder = "ButterBandFilter ERROR: First resolution must be lower than second.\n";
const char* const kBandRange = "ButterGaussianBandFilter ERROR: Resolution size out of limits.\n";

// 1.9 is below the voxel size 2 and 8.8 above the diagonal limit 8.77, and NaN fails the range
// check too. For the band, 6 then 3 is the wrong order, 1 is too fine and 9 too coarse.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterRefusals,
    testing::Values(RefusalCase{"ButterBelowVoxel", [](vlVolume* v) { FOPS::ButterFilter(v, 1.9f, 2, 0); }, kButterRange},
                    RefusalCase{"ButterBeyondDiagonal", [](vlVolume* v) { FOPS::ButterFilter(v, 8.8f, 2, 1); },
                                kButterRange},
                    RefusalCase{"ButterNaN", [](vlVolume* v) { FOPS::ButterFilter(v, std::nanf(""), 2, 0); },
                                kButterRange},
                    RefusalCase{"BandWrongOrder", [](vlVolume* v) { FOPS::ButterBandFilter(v, 6.0f, 3.0f, 2); },
                                kBandOrder},
                    RefusalCase{"BandFirstTooFine", [](vlVolume* v) { FOPS::ButterBandFilter(v, 1.0f, 3.0f, 2); },
                                kBandRange},
                    RefusalCase{"BandSecondTooCoarse",
                                [](vlVolume* v) { FOPS::ButterBandFilter(v, 3.0f, 9.0f, 2); }, kBandRange}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(FourierFilters, ButterAcceptsTheLimits)
{
    VolPtr v = floatVolume(6, 5, 4, nullptr, vlUnit(2, 2, 2));
    fill(v.get(), [](int, int, int) { return 1.0; });
    testing::internal::CaptureStderr();
    // 2.0 equals the voxel size and 8.7 is under 8.775, so both are accepted. The high-pass at 2
    // removes the constant, and the low-pass then only sees zeros.
    FOPS::ButterFilter(v.get(), 2.0f, 2, 1);
    FOPS::ButterFilter(v.get(), 8.7f, 2, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectMatches(v.get(), [](int, int, int) { return 0.0; }, 1e-5); // the high-pass took the constant
}

TEST(FourierFilters, GaussBandReportsBadResolutionsAndFiltersAnyway)
{
    VolPtr v = floatVolume(6, 5, 4, nullptr, vlUnit(2, 2, 2));
    fill(v.get(), [](int x, int, int) { return 5.0 + x; });
    testing::internal::CaptureStderr();
    // 9.5 > 3.0 breaks the order and 9.5 > 8.77 breaks the range. Both lines are printed, then the
    // diagonal line, and the filter still runs.
    FOPS::GaussBandFilter(v.get(), 9.5f, 3.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "GaussianBandFilter ERROR: First resolution must be lower than second.\n"
                   "GaussianBandFilter ERROR: Resolution size out of limits.\n"
                   "Diagonal: 8.774964 resolucion: 3.000000\n");
    // Filtered all the same: the band-pass removes the mean.
    double sum = 0;
    for (float value : valuesOf(v.get()))
        sum += value;
    // 120 is the 6*5*4 voxel count, so this is the mean of the filtered map.
    EXPECT_NEAR(sum / 120, 0.0, 1e-5);
}

TEST(FourierFilters, WrongTypeGetsIteratorMessageAndIsLeftAlone)
{
    // A 16-bit integer volume. Every call below must print the iterator message and leave the
    // voxel at (1, 2, 3) as 7.
    vlVolume ints(vlDim(4, 4, 4), SignedInt16, vlUnit(1, 1, 1));
    ints.setVoxel(vlPoint3ui(1, 2, 3), int16_t(7));
    const std::vector<std::function<void()>> calls = {
        [&] { FOPS::GaussFilter(&ints, 3.0f); },         [&] { FOPS::laplacianFilter(&ints); },
        [&] { FOPS::ButterFilter(&ints, 2.0f, 2, 0); },  [&] { FOPS::GaussBandFilter(&ints, 2.0f, 3.0f); },
        [&] { FOPS::ButterBandFilter(&ints, 2.0f, 3.0f, 2); }, [&] { FOPS::GaussFilter(&ints, 3.0f, 0); },
    };
    for (const auto& call : calls) {
        testing::internal::CaptureStderr();
        call();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Trying to call iterator with wrong datatype"),
                  std::string::npos);
        int16_t value = 0;
        ints.getVoxel(vlPoint3ui(1, 2, 3), value);
        EXPECT_EQ(value, 7);
    }
}

// ---------------------------------------------------------------------------
// The Gaussian between the caller's plans

struct CallerPlans {
    // A real 9x6x5-style volume and its half spectrum, with nx/2+1 along x as the r2c transform
    // writes it.
    VolPtr real, spectrum;
    fftwf_plan forward = nullptr, backward = nullptr;
    explicit CallerPlans(int nx, int ny, int nz)
        : real(floatVolume(nx, ny, nz, nullptr, vlUnit(1.5f, 1.0f, 2.0f))),
          spectrum(std::make_unique<vlVolume>(vlDim(nx / 2 + 1, ny, nz), Complexf, vlUnit(1.5f, 1.0f, 2.0f)))
    {
        float* r = static_cast<float*>(real->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
        fftwf_complex* c = static_cast<fftwf_complex*>(spectrum->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
        // FFTW takes sizes slowest axis first, so (nz, ny, nx) makes x the fastest axis. The plans
        // are bound to these two buffers, which live as long as the plans inside this struct.
        forward = fftwf_plan_dft_r2c_3d(nz, ny, nx, r, c, FFTW_ESTIMATE);
        backward = fftwf_plan_dft_c2r_3d(nz, ny, nx, c, r, FFTW_ESTIMATE);
    }
    ~CallerPlans()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(backward);
    }
};

TEST(FourierFilters, GaussBetweenCallerPlansMatchesInPlaceGauss)
{
    CallerPlans p(9, 6, 5);
    const auto values = [](int x, int y, int z) { return std::exp(-0.1 * ((x - 4) * (x - 4) + y * y)) + 0.2 * z; };
    fill(p.real.get(), values);
    VolPtr inPlace = floatVolume(9, 6, 5, nullptr, vlUnit(1.5f, 1.0f, 2.0f));
    fill(inPlace.get(), values);
    FOPS::GaussFilter(inPlace.get(), 4.0f);
    // 270 is the 9*6*5 voxel count, and with log(270) passed the result must match the in-place
    // filter within 1e-6.
    FOPS::GaussFilter(&p.forward, &p.backward, p.spectrum.get(), 4.0f, std::log(270.0f));
    const std::vector<float> a = valuesOf(inPlace.get()), b = valuesOf(p.real.get());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f) << i;

    // Without the constant the inverse stays unnormalised: N times as large.
    fill(p.real.get(), values);
    // With 0 instead, every voxel comes out exactly 270 times the in-place value, within a
    // relative 1e-4.
    FOPS::GaussFilter(&p.forward, &p.backward, p.spectrum.get(), 4.0f, 0.0f);
    const std::vector<float> c = valuesOf(p.real.get());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(c[i], 270 * a[i], 1e-4f * std::max(1.0f, std::fabs(c[i]))) << i;
}

TEST(FourierFilters, GaussWithoutCallerPlanDoesNothing)
{
    CallerPlans p(4, 4, 4);
    fill(p.real.get(), [](int x, int, int) { return x; });
    fftwf_plan none = nullptr;
    testing::internal::CaptureStderr();
    // Each call lacks one of the two plans and must print something without touching either
    // volume.
    FOPS::GaussFilter(&p.forward, &none, p.spectrum.get(), 4.0f, 0.0f);
    FOPS::GaussFilter(nullptr, &p.backward, p.spectrum.get(), 4.0f, 0.0f);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    expectMatches(p.real.get(), [](int x, int, int) { return x; }, 0.0);
    // c0 starts at (1, 1), so reading (0, 0) shows that the voxel really holds zero. The values x
    // sum to a non-zero total, so a forward run would have left a non-zero DC term.
    vlComplexf c0(1, 1);
    p.spectrum->getVoxel(vlPoint3ui(0, 0, 0), c0);
    EXPECT_EQ(c0, vlComplexf(0, 0)); // the forward plan never ran
}

} // namespace
