#include "Correlation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "obj_vlsphh.h"

float* rcoeffs = nullptr;
float* icoeffs = nullptr;
float* rcoeffs2 = nullptr;
float* icoeffs2 = nullptr;
float* integralr = nullptr;
float* integrali = nullptr;
int sizeIntegral = 0;
float* coef_corr = nullptr;
fftwf_plan plan = nullptr;
twoFloat* integralAux1 = nullptr;
int* t_index = nullptr;
int* t_ind2 = nullptr;
float norm_hi = 0.0f;
vlDCoef* vld = nullptr;

long long sum_odd_squares(int n)
{
    // Worked: n = 2 gives 2*15/3 = 10 = 1 + 9. One of 2n-1, 2n, 2n+1 is a multiple of 3, so the
    // division is exact.
    const long long b = n;
    return b * (4 * b * b - 1) / 3;
}

int integral_base(int l)
{
    // l = 2 gives (10 + 4)/2 = 7, matching 1*1 + 2*3 for degrees 0 and 1.
    return static_cast<int>((sum_odd_squares(l) + static_cast<long long>(l) * l) / 2);
}

long long grid_floats(int bw)
{
    // bw = 4 gives 8*8*10 = 640 floats; each row carries 2bw+2 floats, that is bw+1 complex
    // values.
    const long long n = 2LL * bw;
    return n * n * (n + 2);
}

namespace {

// Wigner element (a, c) of one degree l from its stored rows a >= 0 (D: the
// degree's (2l+1)^2 floats), by D(-a, -c) = D(c, a) and
// D(a, c) = (-1)^(a-c) D(c, a).
float wigner(const float* D, int l, int a, int c)
{
    // Example: l = 1, a = -1, c = 1 reads D(1, -1) at float 6 with no sign change, since a - c =
    // -2 is even.
    const int side = 2 * l + 1;
    if (a >= 0)
        return D[side * (l + a) + l + c];
    if (c <= 0)
        return D[side * (l - c) + l - a];
    const float v = D[side * (l + c) + l + a];
    return ((a - c) & 1) ? -v : v;
}

// Adds d1 d2[m'] I(l, m, m') to T[m'] for m' = 0..l; Ir, Ii point at
// I(l, |m|, 0). Rows with m < 0: I(-m, -m') = (-1)^(m+m') conj(I(m, m')).
void add_row_terms(int l, int m, float d1, const float* d2, const float* Ir, const float* Ii, float* T)
{
    if (m >= 0) {
        for (int mp = 0; mp <= l; ++mp) {
            const float dd = d1 * d2[mp];
            T[2 * mp] += dd * Ir[mp];
            T[2 * mp + 1] += dd * Ii[mp];
        }
        return;
    }
    // T holds only m' >= 0, the half kept by the complex-to-real layout, so negative orders read
    // I(|m|, -m') through Ir[-mp] and apply the sign and the conjugate.
    for (int mp = 0; mp <= l; ++mp) {
        const float dd = d1 * d2[mp];
        const bool odd = ((m + mp) & 1) != 0;
        const float re = Ir[-mp], im = Ii[-mp];
        T[2 * mp] += dd * (odd ? -re : re);
        T[2 * mp + 1] += dd * (odd ? im : -im);
    }
}

} // namespace

// Every order of a degree reads the same coefficients F(m'), m' = 0..l, so
// they are gathered once per degree from the positions of its first entry.
float add_shell(int bw, const float* fr, const float* fi, ModelCursor& c, float* Ir, float* Ii)
{
    if (!vlSphBandwidthOk(bw))
        return 0.0f;
    float x[vlSphMaxBandwidth], y[vlSphMaxBandwidth];
    // F(-m') = (-1)^m' conj(F(m')) for a real shell.
    float sign[vlSphMaxBandwidth];
    for (int mp = 0; mp < bw; ++mp)
        sign[mp] = (mp & 1) ? -1.0f : 1.0f;
    float t = 0.0f;
    for (int l = 0; l < bw; ++l) {
        for (int mp = 0; mp <= l; ++mp) {
            x[mp] = fr[c.pos[1 + mp]];
            y[mp] = fi[c.pos[1 + mp]];
        }
        for (int m = 0; m <= l; ++m) {
            const float a = c.aux->r, b = c.aux->i;
            const int base = *c.base;
            const int own = c.pos[0];
            const float re = fr[own], im = fi[own];
            // An order m > 0 stands for both m and -m of a real shell, so its power is counted
            // twice.
            if (m == 0)
                t = t + im * im + re * re;
            else
                t = (float)(t + 2.0 * (re * re + im * im));
            float* pr = Ir + base;
            float* pi = Ii + base;
            for (int mp = 0; mp <= l; ++mp) {
                // (a + ib)(x - iy) = (ax + by) + i(bx - ay), the product A conj(F(m')).
                pr[mp] += a * x[mp] + b * y[mp];
                pi[mp] += b * x[mp] - a * y[mp];
            }
            for (int mp = 1; mp <= l; ++mp) {
                // sign times A F(m') equals A conj(F(-m')) by the identity above.
                pr[-mp] += sign[mp] * (a * x[mp] - b * y[mp]);
                pi[-mp] += sign[mp] * (b * x[mp] + a * y[mp]);
            }
            ++c.aux;
            ++c.base;
            // Each entry holds l + 2 positions, its own at pos[0] and then m' = 0..l, so the
            // cursor advances by l + 2.
            c.pos += l + 2;
        }
    }
    return t;
}

int compute_corr(int bw, const twoFloat* integralAux1, vlSpherical* sph_hi, float* rcoeffs,
                 float* icoeffs, int rmax, const int* t_ind2, float norm_lo, float* integralr,
                 float* integrali, int sizeIntegral, const int* t_index, const vlDCoef* vld,
                 float* coef_corr, fftwf_plan plan, float** corr, float dist_cut, int TotalPeaks,
                 int ii, int jj, int kk, bool sinInterp)
{
    if (!sph_hi || !sph_hi->fits(bw, 0) || sizeIntegral < integral_base(bw))
        return 0;
    // add_shell only adds, so the combined coefficients must start from zero at every call.
    std::fill(integralr, integralr + sizeIntegral, 0.0f);
    std::fill(integrali, integrali + sizeIntegral, 0.0f);
    // The sampled object has no shells beyond gr.
    const int shells = std::min(rmax, sph_hi->gr);
    ModelCursor cursor{integralAux1, t_index, t_ind2};
    float s = 0.0f;
    // Shell 0 is skipped. The cursor walks the model's sequences in shell order, so they must be
    // laid out for shells 1, 2, ... in that same order.
    for (int r = 1; r < shells; ++r) {
        sph_hi->sphCoef(r, rcoeffs, icoeffs);
        const float t = add_shell(bw, rcoeffs, icoeffs, cursor, integralr, integrali);
        s = s + t * (float)(r * r);
    }
    // s sums r^2 times each shell's norm; multiplied by the model's norm, its root scales every
    // peak value.
    const float norm = norm_lo * std::sqrt(s);
    if (norm == 0.0f)
        return 0;
    fourier_corr(bw, integralr, integrali, vld, coef_corr);
    // The plan must be the in-place transform of coef_corr, and its output overwrites the Fourier
    // coefficients.
    fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(coef_corr), coef_corr);
    if (ii == -1 && jj == -1 && kk == -1)
        return best_angles(coef_corr, bw, 2 * bw, dist_cut, corr, norm, TotalPeaks);
    best_angle(ii, jj, kk, coef_corr, bw, 2 * bw, corr, norm, sinInterp);
    return 0;
}

void fourier_corr(int bw, const float* coeffr, const float* coeffi, const vlDCoef* ddd, float* coef_corr)
{
    if (!vlSphBandwidthOk(bw))
        return;
    const int n = 2 * bw;
    std::fill(coef_corr, coef_corr + grid_floats(bw), 0.0f);
    float d2[vlSphMaxBandwidth]; // d(l, h, m') for m' = 0..l
    // Degree-major, so every element receives its terms in ascending degree.
    for (int l = 0; l < bw; ++l) {
        const int base = integral_base(l);
        const int side = 2 * l + 1;
        const float* D = ddd->ddd + vlDCoefCount(l);
        for (int h = -l; h <= l; ++h) {
            for (int mp = 0; mp <= l; ++mp)
                d2[mp] = wigner(D, l, h, mp);
            for (int m = -l; m <= l; ++m) {
                const int row = base + std::abs(m) * side + l;
                // T is element (m mod 2bw, h mod 2bw, 0) in rows of bw+1 complex values. For bw =
                // 2, m = -1, h = 0: 2*((3*4 + 0)*3) = float 72.
                float* T = coef_corr + 2 * ((((m + n) % n) * n + (h + n) % n) * (bw + 1));
                add_row_terms(l, m, wigner(D, l, m, h), d2, coeffr + row, coeffi + row, T);
            }
        }
    }
}

void split_corr(float* coef_corr, int size, int bw)
{
    // size counts floats; a buffer smaller than the grid is left untouched.
    if (!vlSphBandwidthOk(bw) || size < grid_floats(bw))
        return;
    const int n = 2 * bw;
    // bw = 4 copies 6 floats from offset 4 of each 10-float row. bw = 3 copies 4 floats into rows
    // of 5, leaving the fifth at 0.
    const int count = 2 * (bw / 2) + 2;
    // The whole buffer is copied first because the shorter output rows overlap the input rows they
    // are read from.
    std::vector<float> source(coef_corr, coef_corr + size);
    std::fill(coef_corr, coef_corr + size, 0.0f);
    for (int row = 0; row < n * n; ++row)
        std::copy(source.begin() + row * (n + 2) + bw, source.begin() + row * (n + 2) + bw + count,
                  coef_corr + row * (bw + 2));
}
