/*
 * Checks the spherical correlation routines of Correlation.h against values built here by hand.
 * fourier_corr is compared, coefficient by coefficient, with a degree sum of Wigner d values from
 * a closed formula and with the symmetries of a real correlation. split_corr is checked on a grid
 * of distinct values. compute_corr is run on Gaussian blobs sampled on shells and turned by grid
 * rotations, and it must find their indices. CorrelationRun holds the buffers, the inverse FFT
 * plan and the Wigner table of one bandwidth, so each compute_corr test builds it, samples the
 * shells, builds ModelDescription from those samples and only then calls run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "Correlation.h"
#include "obj_vlsphh.h"

namespace {

const double kPi = 3.141592653589793;

// ------------------------------------------------------------------ helpers

// Wigner's d^l_{a,b}(beta) by the closed sum, in double.
double wignerD(int l, int a, int b, double beta)
{
    // Factorials through tgamma(n + 1); every argument passed below is a non-negative integer.
    auto f = [](int n) { return std::tgamma(n + 1.0); };
    const double pre = std::sqrt(f(l + a) * f(l - a) * f(l + b) * f(l - b));
    double sum = 0;
    for (int k = 0; k <= 2 * l; ++k) {
        // Terms with a negative factorial argument are not in the sum; skipping them also keeps (k
        // - a + b) % 2 from seeing a negative operand.
        if (l + a - k < 0 || l - k - b < 0 || k - a + b < 0)
            continue;
        const double den = f(l + a - k) * f(k) * f(l - k - b) * f(k - a + b);
        const double sign = ((k - a + b) % 2 == 0) ? 1.0 : -1.0;
        // Both exponents are sums of kept factorial arguments, (l + a - k) + (l - k - b) and k +
        // (k - a + b), so neither is negative.
        sum += sign * pre / den * std::pow(std::cos(beta / 2), 2 * l - 2 * k + a - b) *
               std::pow(std::sin(beta / 2), 2 * k - a + b);
    }
    return sum;
}

// FFTW-aligned float buffer.
struct AlignedFloats {
    // Owns one fftwf_malloc block, zeroed on construction and freed once; copying is deleted so
    // that no second owner frees it.
    float* p;
    explicit AlignedFloats(size_t n) : p(static_cast<float*>(fftwf_malloc(sizeof(float) * n)))
    {
        std::fill(p, p + n, 0.0f);
    }
    ~AlignedFloats() { fftwf_free(p); }
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
};

int gridFloats(int bw)
{
    // (2bw)^2 rows of bw + 1 complex values, the half spectrum of a real cube of side 2bw, counted
    // in floats; bw = 1 gives 4 * 4 = 16.
    return 4 * bw * bw * (2 * bw + 2);
}

int integralBase(int l)
{
    // Offset of degree l among the stored rows m = 0..l of 2l + 1 values each, that is the sum
    // over k < l of (k + 1)(2k + 1); l = 2 gives (10 + 4) / 2 = 7 = 1 + 6.
    return (l * (4 * l * l - 1) / 3 + l * l) / 2;
}

std::complex<double> fourierAt(const float* coef, int bw, int m, int h, int mp)
{
    const int n = 2 * bw;
    // Negative m and h wrap by adding n = 2bw, while m' runs 0..bw unwrapped; each complex value
    // is two floats, real first. With bw = 2, m = -1 lands in row 3.
    const int at = 2 * ((((m + n) % n) * n + (h + n) % n) * (bw + 1) + mp);
    return {coef[at], coef[at + 1]};
}

// Combined coefficients with random stored rows (m >= 0). Row m = 0 holds
// both signs of m', tied as for two real functions:
// I(0, -m') = (-1)^m' conj(I(0, m')).
struct Integral {
    // Sized for all (2l + 1)^2 entries of every degree below bw; at() reads only the first
    // integralBase(bw) of them.
    std::vector<float> re, im;
    Integral(int bw, unsigned seed) : re(bw * (4 * bw * bw - 1) / 3), im(re.size())
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (size_t i = 0; i < re.size(); ++i) {
            re[i] = u(gen);
            im[i] = u(gen);
        }
        for (int l = 0; l < bw; ++l) {
            // mid is m = 0, m' = 0 of degree l; its imaginary part is cleared because the tie at
            // m' = 0 makes that value its own conjugate.
            const int mid = integralBase(l) + l;
            im[mid] = 0.0f;
            for (int mp = 1; mp <= l; ++mp) {
                const float sign = (mp % 2 == 0) ? 1.0f : -1.0f;
                // Each negative m' is overwritten from the random value at +m': (-1)^m' times its
                // conjugate.
                re[mid - mp] = sign * re[mid + mp];
                im[mid - mp] = -sign * im[mid + mp];
            }
        }
    }
    // I(l, m, m') for any m by the conjugate relation of negative rows.
    std::complex<double> at(int l, int m, int mp) const
    {
        if (m >= 0) {
            const int i = integralBase(l) + m * (2 * l + 1) + l + mp;
            return {re[i], im[i]};
        }
        // Rows m < 0 follow I(l, m, m') = (-1)^(m+m') conj(I(l, -m, -m')); the parity test also
        // holds for a negative m + m', since -1 % 2 is -1, which is not 0.
        const double sign = ((m + mp) % 2 == 0) ? 1.0 : -1.0;
        return sign * std::conj(at(l, -m, -mp));
    }
};

// ------------------------------------------------------------------- sizes

TEST(Sizes, SumsOfTheirTermsUpToTheLargestBandwidth)
{
    // Running sums of (2n + 1)^2 and (n + 1)(2n + 1) over the degrees below n, compared before
    // each term is added.
    long long squares = 0, base = 0;
    for (int n = 0; n <= vlSphMaxBandwidth; ++n) {
        EXPECT_EQ(sum_odd_squares(n), squares) << n;
        EXPECT_EQ(integral_base(n), base) << n;
        squares += (2LL * n + 1) * (2 * n + 1);
        base += (n + 1LL) * (2 * n + 1);
    }
    // Each value is (2bw)^2 (2bw + 2); the largest bandwidth needs long long.
    EXPECT_EQ(grid_floats(1), 16);
    EXPECT_EQ(grid_floats(16), 32 * 32 * 34);
    EXPECT_EQ(grid_floats(vlSphMaxBandwidth), 1288LL * 1288 * 1290);
}

// ------------------------------------------------------------- fourier_corr

TEST(FourierCorr, BandwidthOneHasTheSingleCoefficient)
{
    vlDCoef d(1, 1.5707964f);
    ASSERT_TRUE(d.isValid());
    const float re[1] = {2.0f}, im[1] = {-3.0f};
    AlignedFloats coef(gridFloats(1));
    // Prefilled with 9 so that any element fourier_corr leaves unwritten shows up.
    std::fill(coef.p, coef.p + gridFloats(1), 9.0f);
    // At bw = 1 only degree 0 contributes and d^0 is 1, so the single coefficient is copied and
    // the other 14 floats, the wrapped rows and m' = 1, become zero.
    fourier_corr(1, re, im, &d, coef.p);
    EXPECT_EQ(coef.p[0], 2.0f);
    EXPECT_EQ(coef.p[1], -3.0f);
    for (int i = 2; i < gridFloats(1); ++i)
        EXPECT_EQ(coef.p[i], 0.0f) << i;
}

// Every coefficient against the sum over degrees with d values from the
// closed formula; the elements at index bw and m' = bw stay 0.
TEST(FourierCorr, MatchesTheDegreeSumForOddAndEvenBandwidths)
{
    for (int bw : {3, 4}) {
        vlDCoef d(bw, 1.5707964f);
        ASSERT_TRUE(d.isValid());
        const Integral I(bw, 11 + bw);
        AlignedFloats coef(gridFloats(bw));
        fourier_corr(bw, I.re.data(), I.im.data(), &d, coef.p);
        const int n = 2 * bw;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int c = 0; c <= bw; ++c) {
                    // Indices a, b at or above bw stand for negative m, h; index bw itself and m'
                    // = bw have no degree below bw, so the expected value there is 0.
                    const int m = a < bw ? a : a - n, h = b < bw ? b : b - n;
                    std::complex<double> want = 0;
                    if (a != bw && b != bw && c != bw)
                        for (int l = std::max({std::abs(m), std::abs(h), c}); l < bw; ++l)
                            want += I.at(l, m, c) * wignerD(l, h, m, kPi / 2) * wignerD(l, c, h, kPi / 2);
                    const std::complex<double> got = fourierAt(coef.p, bw, m, h, c);
                    EXPECT_NEAR(got.real(), want.real(), 2e-5) << bw << ": " << m << " " << h << " " << c;
                    EXPECT_NEAR(got.imag(), want.imag(), 2e-5) << bw << ": " << m << " " << h << " " << c;
                }
    }
}

TEST(FourierCorr, HasTheSymmetriesOfARealCorrelation)
{
    for (int bw : {5, 6}) {
        vlDCoef d(bw, 1.5707964f);
        const Integral I(bw, 3 + bw);
        AlignedFloats coef(gridFloats(bw));
        fourier_corr(bw, I.re.data(), I.im.data(), &d, coef.p);
        for (int m = 1 - bw; m < bw; ++m)
            for (int h = 1 - bw; h < bw; ++h) {
                for (int mp = 0; mp < bw; ++mp) {
                    // Flipping the sign of h multiplies the coefficient by (-1)^(m - m').
                    const double sign = ((m - mp) % 2 == 0) ? 1.0 : -1.0;
                    const auto t = fourierAt(coef.p, bw, m, h, mp), u = fourierAt(coef.p, bw, m, -h, mp);
                    EXPECT_NEAR(std::abs(u - sign * t), 0.0, 2e-5) << m << " " << h << " " << mp;
                }
                // At m' = 0, negating both m and h conjugates the value, the Hermitian symmetry
                // that the complex-to-real transform relies on.
                const auto t = fourierAt(coef.p, bw, m, h, 0), u = fourierAt(coef.p, bw, -m, -h, 0);
                EXPECT_NEAR(std::abs(u - std::conj(t)), 0.0, 2e-5) << m << " " << h;
            }
    }
}

// ---------------------------------------------------------------- split_corr

TEST(SplitCorr, MovesTheUpperHalfOfEveryRow)
{
    for (int bw : {2, 3}) {
        const int n = 2 * bw, floats = gridFloats(bw);
        std::vector<float> grid(floats);
        for (int i = 0; i < floats; ++i)
            grid[i] = (float)(i + 1);
        split_corr(grid.data(), floats, bw);
        for (int row = 0; row < n * n; ++row)
            for (int c = 0; c < bw + 2; ++c) {
                // Rows are read with the full-grid stride n + 2 and written with stride bw + 2;
                // 2(bw/2) + 2 of those slots come from offset bw of the old row and the rest are
                // zero. bw = 3 fills 4 of 5 slots, and bw = 2 fills all 4.
                const bool copied = c < 2 * (bw / 2) + 2;
                const float want = copied ? (float)(row * (n + 2) + bw + c + 1) : 0.0f;
                EXPECT_EQ(grid[row * (bw + 2) + c], want) << bw << " " << row << " " << c;
            }
        // Everything past the n^2 compacted rows is zeroed.
        for (int i = n * n * (bw + 2); i < floats; ++i)
            EXPECT_EQ(grid[i], 0.0f);
    }
    // 10 floats is fewer than the 96 of the bandwidth-2 grid, and such a buffer comes back
    // untouched.
    std::vector<float> small(10, 1.0f);
    split_corr(small.data(), 10, 2);
    EXPECT_EQ(small, std::vector<float>(10, 1.0f));
}

// ------------------------------------------------------------- compute_corr

// A lumpy density without symmetries: a few Gaussian blobs.
double density(const double x[3])
{
    // Each blob is x, y, z and a weight; all of them share the width 1.3.
    const double blobs[4][4] = {
        {3.0, 0.5, 1.0, 1.0}, {-1.0, 2.5, 0.5, 0.8}, {0.5, -1.0, -3.0, 0.6}, {1.5, 1.5, 2.5, 0.9}};
    double v = 0;
    for (const auto& b : blobs) {
        const double dx = x[0] - b[0], dy = x[1] - b[1], dz = x[2] - b[2];
        v += b[3] * std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * 1.3 * 1.3));
    }
    return v;
}

// Samples density(M x) on shells r = 0 .. shells-1 of radius r.
void sampleShells(vlSpherical& sph, const float M[3][3])
{
    const int bw = sph.bw;
    for (int r = 0; r < sph.gr; ++r)
        for (int i = 0; i < 2 * bw; ++i)
            for (int j = 0; j < 2 * bw; ++j) {
                // Polar angles at half steps (i + 0.5) pi / 2bw and azimuths j pi / bw; shell r
                // has radius r, so shell 0 holds the density at the origin for every direction.
                const double t = (i + 0.5) * kPi / (2 * bw), p = j * kPi / bw;
                const double u[3] = {r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p),
                                     r * std::cos(t)};
                double x[3];
                for (int k = 0; k < 3; ++k)
                    x[k] = M[k][0] * u[0] + M[k][1] * u[1] + M[k][2] * u[2];
                // The sample is the density at M u, so a rotation M gives the target that
                // compute_corr must match.
                sph.setP(r, i, j, (float)density(x));
            }
}

// The model's description as the search uses it: per shell k >= 1, degree
// l and order o, k^2 times its coefficient and the index sequences.
struct ModelDescription {
    std::vector<twoFloat> aux;
    std::vector<int> index, ind2;
    float norm = 0.0f;

    explicit ModelDescription(vlSpherical& sph)
    {
        const int bw = sph.bw;
        std::vector<float> re(bw * (bw + 1) / 2), im(re.size());
        // Shell 0 is skipped, as its weight k^2 would be 0.
        for (int k = 1; k < sph.gr; ++k) {
            // re and im get bw(bw + 1)/2 coefficients, one per degree l and order o <= l, placed
            // by seanindex.
            sph.sphCoef(k, re.data(), im.data());
            float s = 0.0f;
            for (int l = 0; l < bw; ++l)
                for (int o = 0; o <= l; ++o) {
                    const int idx = seanindex(o, l, bw);
                    // For each (l, o), ind2 gets the index of (o, l) followed by those of j =
                    // 0..l, which makes l + 2 entries, and index gets the combined position of m =
                    // o, m' = 0. All three arrays grow again for every shell.
                    ind2.push_back(idx);
                    for (int j = 0; j <= l; ++j)
                        ind2.push_back(seanindex(j, l, bw));
                    index.push_back(integralBase(l) + l + o * (2 * l + 1));
                    aux.push_back({re[idx] * (float)(k * k), im[idx] * (float)(k * k)});
                    const double p = (double)re[idx] * re[idx] + (double)im[idx] * im[idx];
                    // Orders o > 0 count twice, standing for their negative partners; each term is
                    // added in double and the sum is rounded back to float.
                    s = (float)(s + (o == 0 ? p : 2 * p));
                }
            norm = norm + (float)(k * k) * s;
        }
        // norm is the square root of the k^2-weighted power summed over shells 1..gr-1.
        norm = std::sqrt(norm);
    }
};

// Buffers, plan and Wigner matrices of one bandwidth, and the peak rows.
struct CorrelationRun {
    int bw, shells;
    vlDCoef d;
    vlSpherical sph;
    // re and im take one shell's coefficients; ir and ii take the combined coefficients, sized as
    // the sum of (2l + 1)^2.
    std::vector<float> re, im, ir, ii;
    AlignedFloats coef;
    fftwf_plan p;
    // Seven rows of one float per peak, prefilled with -5 so that an untouched row shows; corr
    // points into them, so rows must not be resized after construction.
    std::vector<std::vector<float>> rows;
    std::vector<float*> corr;

    CorrelationRun(int b, int r, int peaks)
        : bw(b), shells(r), d(b, 1.5707964f), sph(b, r), re(b * (b + 1) / 2), im(re.size()),
          ir(b * (4 * b * b - 1) / 3), ii(ir.size()), coef(gridFloats(b)),
          rows(7, std::vector<float>(peaks, -5.0f))
    {
        const int n = 2 * b;
        // In-place complex-to-real plan of side n on coef, made once and destroyed with the run;
        // FFTW_ESTIMATE leaves the buffer unchanged while planning.
        p = fftwf_plan_dft_c2r_3d(n, n, n, reinterpret_cast<fftwf_complex*>(coef.p), coef.p, FFTW_ESTIMATE);
        sph.preComputation(false);
        for (auto& row : rows)
            corr.push_back(row.data());
    }
    ~CorrelationRun() { fftwf_destroy_plan(p); }

    int run(const ModelDescription& model, int rmax, float dist_cut = 10.0f)
    {
        // With -1, -1, -1 no start point is given; the last test passes grid indices in their
        // place.
        return compute_corr(bw, model.aux.data(), &sph, re.data(), im.data(), rmax, model.ind2.data(),
                            model.norm, ir.data(), ii.data(), (int)ir.size(), model.index.data(), &d,
                            coef.p, p, corr.data(), dist_cut, (int)rows[0].size(), -1, -1, -1, false);
    }
};

const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct GridRotation {
    int i, j, k;
};

// The target is the model turned by the rotation of a grid point: the
// correlation peaks at that point's indices with almost full correlation.
TEST(ComputeCorr, PeaksAtTheGridRotationOfARotatedCopy)
{
    const int bw = 8, shells = 6;
    CorrelationRun run(bw, shells, 5);
    sampleShells(run.sph, kIdentity);
    const ModelDescription model(run.sph);
    ASSERT_GT(model.norm, 0.0f);
    const GridRotation cases[] = {{2, 3, 5}, {13, 5, 9}, {0, 4, 12}, {7, 6, 1}};
    for (const GridRotation& c : cases) {
        float dj = 0.0f, psi, theta, phi, M[3][3];
        // grid_euler turns the grid indices into the Euler angles psi, theta, phi, with dj 0.
        grid_euler(c.i, c.j, c.k, 0.0f, &dj, 0.0f, bw, &psi, &theta, &phi);
        get_rot_matrix(M, psi, theta, phi);
        sampleShells(run.sph, M);
        ASSERT_GE(run.run(model, shells), 1) << c.i << " " << c.j << " " << c.k;
        // Rows 4, 5 and 6 of the best peak hold its grid indices, and row 0 holds its correlation,
        // which the model norm brings near 1.
        EXPECT_EQ(run.rows[4][0], (float)c.i);
        EXPECT_EQ(run.rows[5][0], (float)c.j);
        EXPECT_EQ(run.rows[6][0], (float)c.k);
        EXPECT_GE(run.rows[0][0], 0.95f);
        EXPECT_LE(run.rows[0][0], 1.02f);
        // The refined rotation stays within a fraction of a grid step.
        EXPECT_LT(distance_eulers(psi, theta, phi, 0, run.corr.data()), 0.3 * kPi / bw);
    }
}

TEST(ComputeCorr, NothingToCorrelateLeavesThePeaksAlone)
{
    CorrelationRun run(4, 4, 3);
    sampleShells(run.sph, kIdentity);
    const ModelDescription model(run.sph);
    // An rmax of 1 or 0, and then a cleared object, each give 0 and leave every row at -5.
    EXPECT_EQ(run.run(model, 1), 0);
    EXPECT_EQ(run.run(model, 0), 0);
    run.sph.clear();
    EXPECT_EQ(run.run(model, 4), 0);
    for (const auto& row : run.rows)
        for (float v : row)
            EXPECT_EQ(v, -5.0f);
}

// Bandwidth 3 fits every buffer sized for 4: only the sampled object's
// bandwidth refuses it. Bandwidths out of range cannot be sampled at all.
TEST(ComputeCorr, RefusesABandwidthOtherThanTheSampledObjects)
{
    CorrelationRun run(4, 4, 3);
    sampleShells(run.sph, kIdentity);
    const ModelDescription model(run.sph);
    // Only the bandwidth and the object vary; everything else stays sized for 4.
    auto correlate = [&](int bw, vlSpherical* sph) {
        return compute_corr(bw, model.aux.data(), sph, run.re.data(), run.im.data(), 4, model.ind2.data(),
                            model.norm, run.ir.data(), run.ii.data(), (int)run.ir.size(), model.index.data(),
                            &run.d, run.coef.p, run.p, run.corr.data(), 10.0f, 3, -1, -1, -1, false);
    };
    for (int bw : {3, 5, 0, -3, vlSphMaxBandwidth + 1})
        EXPECT_EQ(correlate(bw, &run.sph), 0) << bw;
    // A null object is refused as well.
    EXPECT_EQ(correlate(4, nullptr), 0);
    for (const auto& row : run.rows)
        for (float v : row)
            EXPECT_EQ(v, -5.0f);
    EXPECT_GE(correlate(4, &run.sph), 1);
}

TEST(ComputeCorr, RefusesATooSmallCombinedArrayAndReadsOnlySampledShells)
{
    CorrelationRun run(4, 4, 3);
    sampleShells(run.sph, kIdentity);
    const ModelDescription model(run.sph);
    // A combined size of 10 is far below ir.size(), so the call returns 0 before it writes any
    // peak.
    EXPECT_EQ(compute_corr(4, model.aux.data(), &run.sph, run.re.data(), run.im.data(), 4,
                           model.ind2.data(), model.norm, run.ir.data(), run.ii.data(), 10,
                           model.index.data(), &run.d, run.coef.p, run.p, run.corr.data(), 10.0f, 3, -1, -1,
                           -1, false),
              0);
    EXPECT_EQ(run.rows[0][0], -5.0f);
    // More shells asked for than sampled: only the sampled ones count.
    EXPECT_GE(run.run(model, 40), 1);
    // Target and model are the same samples, so the peak lies near 1.
    EXPECT_NEAR(run.rows[0][0], 1.0f, 0.05f);
}

TEST(ComputeCorr, AGridPointGivesOneRefinedPeak)
{
    const int bw = 8, shells = 6;
    CorrelationRun run(bw, shells, 2);
    sampleShells(run.sph, kIdentity);
    const ModelDescription model(run.sph);
    float dj = 0.0f, psi, theta, phi, M[3][3];
    grid_euler(13, 5, 9, 0.0f, &dj, 0.0f, bw, &psi, &theta, &phi);
    get_rot_matrix(M, psi, theta, phi);
    sampleShells(run.sph, M);
    ASSERT_GE(run.run(model, shells), 1);
    // All 7 rows of the best peak from the full search.
    std::vector<float> best(7);
    for (int r = 0; r < 7; ++r)
        best[r] = run.rows[r][0];
    // Started one step off, it climbs to the same peak.
    EXPECT_EQ(compute_corr(bw, model.aux.data(), &run.sph, run.re.data(), run.im.data(), shells,
                           model.ind2.data(), model.norm, run.ir.data(), run.ii.data(), (int)run.ir.size(),
                           model.index.data(), &run.d, run.coef.p, run.p, run.corr.data(), 10.0f, 2, 12, 5, 9,
                           false),
              0);
    // With a start point the call returns 0, yet every peak row must equal that of the full search
    // exactly.
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(run.rows[r][0], best[r]) << r;
}

} // namespace
