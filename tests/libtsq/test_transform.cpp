/*
 * Tests the spherical harmonic transform behind `vlSpherical`: the sizes and offsets of its
 * precomputed tables, the `seanindex` packing of coefficients, the sampled Legendre table and its
 * evaluation, the quadrature weights, and `sphCoef` on shells filled with functions whose
 * coefficients are known. Shells are sampled at theta_i = (i + 0.5) pi / (2bw) and phi_j = j pi /
 * bw. Reference values come from `std::sph_legendre`, which includes the Condon-Shortley phase.
 * Every test calls `preComputation` before transforming. Coefficient buffers start at -1, so any
 * coefficient the transform fails to write shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "obj_vlsphh.h"

namespace {

const double kPi = 3.14159265358979323846;

// Coefficients stored for degree l of order m: one parity of the cosine series.
int seriesLength(int m, int l)
{
    // Example: m = 1, l = 2 has odd m and odd l - m, giving 2 / 2 = 1; m = 0, l = 3 gives 3 / 2 +
    // 1 = 2.
    return (m % 2 == 1 && (l - m) % 2 == 1) ? l / 2 : l / 2 + 1;
}

double theta(int i, int bw)
{
    return (i + 0.5) * kPi / (2.0 * bw);
}

double phi(int j, int bw)
{
    return j * kPi / bw;
}

// Y_lm(theta, phi) with the Condon-Shortley phase, m >= 0.
std::complex<double> ylm(int l, int m, double th, double ph)
{
    // `std::sph_legendre(l, m, theta)` is Y_lm(theta, 0), so only the factor e^{i m phi} is added.
    return std::sph_legendre(unsigned(l), unsigned(m), th) * std::polar(1.0, m * ph);
}

// Normalised Legendre function of the transform: sqrt(2 pi) Y_lm(theta, 0).
double legendre(int l, int m, double th)
{
    return std::sqrt(2.0 * kPi) * std::sph_legendre(unsigned(l), unsigned(m), th);
}

void fillShell(vlSpherical& s, int r, const std::function<double(double, double)>& f)
{
    // Row i takes theta and column j takes phi; size is 2bw samples each way.
    for (int i = 0; i < s.size; i++)
        for (int j = 0; j < s.size; j++)
            s.setP(r, i, j, float(f(theta(i, s.bw), phi(j, s.bw))));
}

struct Coefs {
    std::vector<float> re, im;
    // bw(bw + 1) / 2 is the number of pairs 0 <= m <= l < bw.
    explicit Coefs(int bw) : re(size_t(bw * (bw + 1) / 2), -1.0f), im(size_t(bw * (bw + 1) / 2), -1.0f) {}
    std::complex<double> at(int l, int m, int bw) const
    {
        const int k = seanindex(m, l, bw);
        return {re[size_t(k)], im[size_t(k)]};
    }
};

Coefs transform(vlSpherical& s, int r)
{
    Coefs c(s.bw);
    s.sphCoef(r, c.re.data(), c.im.data());
    return c;
}

// Every coefficient equals want(l, m) within tol.
void expectCoefs(const Coefs& c, int bw, const std::function<std::complex<double>(int, int)>& want, double tol)
{
    for (int m = 0; m < bw; m++)
        for (int l = m; l < bw; l++) {
            const std::complex<double> got = c.at(l, m, bw), w = want(l, m);
            EXPECT_NEAR(got.real(), w.real(), tol) << "l=" << l << " m=" << m;
            EXPECT_NEAR(got.imag(), w.imag(), tol) << "l=" << l << " m=" << m;
        }
}

} // namespace

// The offset of degree l within order m is the sum of the series lengths of degrees m .. l-1.
// `TableSize` sums all of them, and `Reduced_SpharmonicTableSize(bw, m)` sums `TableSize` over
// orders below m. Example bw = 2: order 0 holds 1 + 1 = 2 values and order 1 holds 1, for 3 in
// all.
TEST(TransformTables, SizesAndOffsetsMatchTheSeriesLengths)
{
    for (int bw = 1; bw <= 9; bw++) {
        int total = 0;
        for (int m = 0; m < bw; m++) {
            int running = 0;
            for (int l = m; l < bw; l++) {
                EXPECT_EQ(NewTableOffset(m, l), running) << "bw=" << bw << " m=" << m << " l=" << l;
                running += seriesLength(m, l);
            }
            EXPECT_EQ(TableSize(m, bw), running) << "bw=" << bw << " m=" << m;
            EXPECT_EQ(Reduced_SpharmonicTableSize(bw, m), total) << "bw=" << bw << " m=" << m;
            total += running;
        }
        EXPECT_EQ(Reduced_SpharmonicTableSize(bw, bw), total);
        EXPECT_EQ(Reduced_Naive_TableSize(bw, bw), 0);
        EXPECT_EQ(Reduced_Naive_TableSize(bw, bw - 1), 2 * bw);
    }
}

// Non-negative orders are packed order by order, then degree, from 0 to bw(bw + 1) / 2 - 1 with no
// gap.
TEST(TransformTables, SeanindexPacksWithoutGaps)
{
    for (int bw = 1; bw <= 9; bw++) {
        int expected = 0;
        for (int m = 0; m < bw; m++)
            for (int l = m; l < bw; l++)
                EXPECT_EQ(seanindex(m, l, bw), expected++) << "bw=" << bw;
        EXPECT_EQ(expected, bw * (bw + 1) / 2);
        // Negative orders take the remaining places up to bw^2, each once.
        std::vector<int> seen(size_t(bw * bw), 0);
        for (int l = 0; l < bw; l++)
            for (int m = -l; m <= l; m++) {
                const int k = seanindex(m, l, bw);
                ASSERT_TRUE(k >= 0 && k < bw * bw) << "bw=" << bw << " l=" << l << " m=" << m;
                seen[size_t(k)]++;
            }
        for (int k = 0; k < bw * bw; k++)
            EXPECT_EQ(seen[size_t(k)], 1) << "bw=" << bw << " k=" << k;
    }
}

TEST(TransformTables, SampledLegendreTableAndEvaluation)
{
    const int bw = 7, n = 2 * bw;
    // ws is the workspace of 16 bw floats; table has one row of n samples per degree l - m.
    std::vector<float> ws(static_cast<size_t>(16 * bw)), args(static_cast<size_t>(n)),
        table(static_cast<size_t>(n * bw)), result(static_cast<size_t>(n));
    ArcCosEvalPts(n, args.data());
    for (int m = 0; m < bw; m++) {
        PmlTableGen(bw, m, table.data(), ws.data());
        for (int l = m; l < bw; l++)
            for (int j = 0; j < n; j++)
                EXPECT_NEAR(table[size_t((l - m) * n + j)], legendre(l, m, theta(j, bw)), 2e-5)
                    << "l=" << l << " m=" << m << " j=" << j;
        std::vector<float> coeffs;
        for (int l = m; l < bw; l++)
            coeffs.push_back(0.25f * float(l + 1) - 0.5f * float(l % 3));
        P_eval(m, coeffs.data(), args.data(), result.data(), ws.data(), bw);
        for (int j = 0; j < n; j++) {
            double want = 0.0;
            for (int l = m; l < bw; l++)
                want += coeffs[size_t(l - m)] * legendre(l, m, theta(j, bw));
            EXPECT_NEAR(result[size_t(j)], want, 1e-4) << "m=" << m << " j=" << j;
        }
    }
}

TEST(TransformTables, RecurrenceCoefficients)
{
    for (int m = 0; m < 6; m++)
        for (int l = m + 1; l < 12; l++)
            EXPECT_NEAR(double(L2_cn(m, l)) * L2_cn_inv(m, l), 1.0, 1e-6) << m << " " << l;
    EXPECT_EQ(L2_cn(0, 0), 0.0f);
    // P(1,0) = an(0,0) x P(0,0) with P(0,0) = 1/sqrt(2) and P(1,0) = sqrt(3/2) x.
    EXPECT_NEAR(L2_an(0, 0), std::sqrt(3.0), 1e-6);
}

// A weighted sum over the sample angles must equal the integral of x^k over [-1, 1]: 2 / (k + 1)
// for even k and 0 for odd k.
TEST(TransformTables, WeightsIntegrateBandLimitedPolynomials)
{
    // The even-order weights integrate cos^k(theta) sin(theta) exactly for k < 2bw.
    const int bw = 6, n = 2 * bw;
    std::vector<float> w(size_t(4 * bw));
    makeweights(bw, w.data());
    for (int k = 0; k < bw; k++) {
        double sum = 0.0;
        for (int j = 0; j < n; j++)
            sum += w[size_t(j)] * std::pow(std::cos(theta(j, bw)), k);
        const double exact = (k % 2 == 0) ? 2.0 / (k + 1) : 0.0;
        EXPECT_NEAR(sum, exact, 1e-5) << k;
    }
    // The second block of 2bw weights is the first block times sin(theta_j).
    for (int j = 0; j < n; j++)
        EXPECT_NEAR(w[size_t(n + j)], w[size_t(j)] * std::sin(theta(j, bw)), 1e-6 * w[size_t(j)]);
}

class Transform : public ::testing::TestWithParam<int> {};

// A constant c equals c sqrt(4 pi) Y_00, so only (0, 0) is nonzero; the tolerance scales with the
// value 2.5.
TEST_P(Transform, ConstantShellGivesOnlyDegreeZero)
{
    const int bw = GetParam();
    vlSpherical s(bw, 2);
    s.preComputation(false);
    fillShell(s, 1, [](double, double) { return 2.5; });
    const Coefs c = transform(s, 1);
    expectCoefs(c, bw,
                [](int l, int m) { return l == 0 && m == 0 ? std::sqrt(4.0 * kPi) * 2.5 : 0.0; }, 2e-5 * 2.5 * 4);
    // Shell 0 is still all zero.
    expectCoefs(transform(s, 0), bw, [](int, int) { return 0.0; }, 0.0);
}

TEST_P(Transform, CosThetaGivesOnlyDegreeOneOrderZero)
{
    const int bw = GetParam();
    if (bw < 2)
        GTEST_SKIP() << "degree 1 needs bw >= 2";
    vlSpherical s(bw, 1);
    s.preComputation(false);
    fillShell(s, 0, [](double th, double) { return std::cos(th); });
    // cos(theta) = sqrt(4 pi / 3) Y_10, and degree 1 exists only when bw >= 2.
    expectCoefs(transform(s, 0), bw,
                [](int l, int m) { return l == 1 && m == 0 ? std::sqrt(4.0 * kPi / 3.0) : 0.0; }, 5e-5);
}

// The function is built from random coefficients a_lm for m >= 0, seeded by bw so runs repeat.
// a_l0 has no imaginary part and higher orders add twice the real part of a_lm Y_lm, which is the
// real sum over +m and -m, so the transform must return each a_lm.
TEST_P(Transform, BandLimitedRealFunctionIsRecovered)
{
    const int bw = GetParam();
    std::mt19937 gen(static_cast<unsigned>(bw));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::complex<double>> a(size_t(bw * bw));
    for (int l = 0; l < bw; l++)
        for (int m = 0; m <= l; m++)
            a[size_t(l * bw + m)] = {u(gen), m == 0 ? 0.0 : u(gen)};
    auto f = [&](double th, double ph) {
        double v = 0.0;
        for (int l = 0; l < bw; l++) {
            v += (a[size_t(l * bw)] * ylm(l, 0, th, ph)).real();
            for (int m = 1; m <= l; m++)
                v += 2.0 * (a[size_t(l * bw + m)] * ylm(l, m, th, ph)).real();
        }
        return v;
    };
    vlSpherical s(bw, 1);
    s.preComputation(false);
    fillShell(s, 0, f);
    expectCoefs(transform(s, 0), bw, [&](int l, int m) { return a[size_t(l * bw + m)]; }, 2e-4 * bw);
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, Transform, ::testing::Values(1, 2, 3, 4, 7, 8, 16));

// With the Condon-Shortley phase, sin(theta) cos(phi) = 2 Re(-c Y_11) and sin(theta) sin(phi) = 2
// Re(i c Y_11) for c = sqrt(2 pi / 3), so only (1, 1) is nonzero, once real and once imaginary.
TEST(Transform, DegreeOneOrderOneSignsAndParts)
{
    const int bw = 5;
    vlSpherical s(bw, 2);
    s.preComputation(false);
    fillShell(s, 0, [](double th, double ph) { return std::sin(th) * std::cos(ph); });
    fillShell(s, 1, [](double th, double ph) { return std::sin(th) * std::sin(ph); });
    const double c = std::sqrt(2.0 * kPi / 3.0);
    expectCoefs(transform(s, 0), bw, [&](int l, int m) { return l == 1 && m == 1 ? -c : 0.0; }, 5e-5);
    expectCoefs(transform(s, 1), bw,
                [&](int l, int m) { return l == 1 && m == 1 ? std::complex<double>(0.0, c) : 0.0; }, 5e-5);
}

// A complex shell holding exactly Y_32 must give 1 only at (3, 2); a real-input symmetry would
// also produce a value at another place. `clear` zeroes the planes, so the second transform is all
// zero.
TEST(Transform, ComplexShellsUseTheirOwnImaginaryPlanes)
{
    const int bw = 6;
    vlSpherical s(bw, 3);
    s.preComputation(true);
    ASSERT_TRUE(s.is_complex);
    // Shell 2 holds Y_{3,2} itself: real and imaginary planes.
    for (int i = 0; i < s.size; i++)
        for (int j = 0; j < s.size; j++) {
            const std::complex<double> y = ylm(3, 2, theta(i, bw), phi(j, bw));
            s.setP(2, i, j, float(y.real()));
            s.setPI(2, i, j, float(y.imag()));
        }
    expectCoefs(transform(s, 2), bw, [](int l, int m) { return l == 3 && m == 2 ? 1.0 : 0.0; }, 5e-5);
    s.clear();
    expectCoefs(transform(s, 2), bw, [](int, int) { return 0.0; }, 0.0);
}

TEST(Transform, ResetToAnotherBandwidthKeepsTheTransformValid)
{
    vlSpherical s(4, 2);
    s.preComputation(false);
    // Changing the bandwidth rebuilds the planes and the transform tables, so a degree-1 test at
    // bw 9 must still succeed.
    s.reset_vlSpherical(9, 3);
    EXPECT_EQ(s.bw, 9);
    EXPECT_EQ(s.size, 18);
    EXPECT_EQ(s.gr, 3);
    fillShell(s, 2, [](double th, double) { return std::cos(th); });
    expectCoefs(transform(s, 2), 9,
                [](int l, int m) { return l == 1 && m == 0 ? std::sqrt(4.0 * kPi / 3.0) : 0.0; }, 5e-5);
    // Same bandwidth: planes replaced and zero, transform part kept.
    float* kept = s.workspace;
    // With the same bandwidth only the planes are replaced: the workspace pointer is unchanged,
    // and shell 4, newly added by gr 5, reads 0.
    s.reset_vlSpherical(9, 5);
    EXPECT_EQ(s.workspace, kept);
    EXPECT_EQ(s.getP(4, 17, 17), 0.0f);
}

TEST(Transform, RepeatedCallsGiveIdenticalResults)
{
    const int bw = 7;
    vlSpherical s(bw, 1);
    s.preComputation(false);
    fillShell(s, 0, [](double th, double ph) { return std::exp(std::cos(th)) * (1.0 + 0.3 * std::sin(2 * ph)); });
    // A second transform of the same shell must give bit-for-bit the same floats.
    const Coefs a = transform(s, 0), b = transform(s, 0);
    EXPECT_EQ(a.re, b.re);
    EXPECT_EQ(a.im, b.im);
    // Order-0 imaginary parts vanish for a real shell.
    for (int l = 0; l < bw; l++)
        EXPECT_NEAR(a.at(l, 0, bw).imag(), 0.0, 1e-6);
}

// The object's transform (which may run the cosine transforms of a shell
// as one batch) gives exactly the per-order FST_semi_memo, for real and
// complex shells.
TEST(Transform, ObjectTransformIsThePerOrderTransformExactly)
{
    for (int bw : {1, 2, 3, 5, 8, 13, 16, 32}) {
        for (bool complexShells : {false, true}) {
            vlSpherical s(bw, 2);
            s.preComputation(complexShells);
            fillShell(s, 1, [](double th, double ph) {
                return std::exp(std::cos(3 * th)) * (1.0 + 0.3 * std::sin(5 * ph)) - 0.7 * std::cos(ph - th);
            });
            if (complexShells)
                for (int i = 0; i < s.size; i++)
                    for (int j = 0; j < s.size; j++)
                        s.setPI(1, i, j, float(std::sin(0.37 * i * j + 1.0)));
            // `memcmp` demands identical bits, not just agreement within a tolerance.
            const Coefs got = transform(s, 1);
            Coefs want(bw);
            FST_semi_memo(s.m[1], s.idata[complexShells ? 1 : 0], want.re.data(), want.im.data(), bw, s.table,
                          s.workspace, 1, bw, &s.dctPlan, &s.fftPlan, s.weights);
            ASSERT_EQ(std::memcmp(got.re.data(), want.re.data(), sizeof(float) * want.re.size()), 0) << bw;
            ASSERT_EQ(std::memcmp(got.im.data(), want.im.data(), sizeof(float) * want.im.size()), 0) << bw;
        }
    }
}

TEST(Transform, FreeAndRebuild)
{
    vlSpherical s(3, 1);
    s.preComputation(false);
    // Freeing nulls `idata` and `table`, and a second free on the freed object must not fail;
    // after a rebuild a shell of ones transforms to sqrt(4 pi) at (0, 0).
    s.free_preComputation();
    EXPECT_EQ(s.idata, nullptr);
    EXPECT_EQ(s.table, nullptr);
    s.free_preComputation();
    s.preComputation(false);
    fillShell(s, 0, [](double, double) { return 1.0; });
    EXPECT_NEAR(transform(s, 0).at(0, 0, 3).real(), std::sqrt(4.0 * kPi), 1e-5);
}
