#include "ffourier.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <fftw3.h>

#include "fmat.h"
#include "ftransform.h"
#include "vlvoliter_linear.h"

namespace {

const double kGaussWidth = 0.8325549865321209;
const double kButterGain = 0.41421356237309515; // sqrt(2) - 1

// Scale lengths N'*u per axis, N' = 2*cx along x and the size along y and z.
struct Lengths {
    float a[3];
};

Lengths lengthsOf(int cx, int ny, int nz, const vlUnit& u)
{
    return Lengths{{float(2 * cx) * u.x(), float(ny) * u.y(), float(nz) * u.z()}};
}

Lengths spectrumLengths(const vlVolume* fourier)
{
    const vlDim d = fourier->dim();
    return lengthsOf(d.x(), d.y(), d.z(), fourier->units());
}

Lengths realLengths(const vlVolume* vlm)
{
    const vlDim d = vlm->dim();
    return lengthsOf(d.x() / 2 + 1, d.y(), d.z(), vlm->units());
}

// Signed frequency index: the upper half of an axis counts as negative, the
// Nyquist index of an even size included.
int signedIndex(int j, int n)
{
    return float(j) + float(n / 2) >= float(n) ? j - n : j;
}

float squared(int k)
{
    return float(k) * float(k);
}

// Squared signed frequency indices of one coefficient.
struct Freq {
    float x2, y2, z2;
    float r2() const { return x2 + y2 + z2; }
    float over(float v) const { return x2 / v + y2 / v + z2 / v; }
};

// Replaces every coefficient c of a half spectrum by f(c, freq), x fastest.
// A volume that is not Complexf gets the iterator's message and is left alone.
template <class F>
void forEachCoefficient(vlVolume* fourier, F f)
{
    vlVolIter<vlComplexf, vlLayout::Linear> it(fourier);
    if (!it.isValid())
        return;
    const vlDim d = fourier->dim();
    vlWalkIndexed(it, d, [&](int i, int j, int k) {
        const Freq q{squared(i), squared(signedIndex(j, d.y())), squared(signedIndex(k, d.z()))};
        it.set(f(it.get(), q));
    });
}

vlComplexf scaled(const vlComplexf& c, float h)
{
    return vlComplexf(c.real() * h, c.imag() * h);
}

// c - c*h, the complement of the response h.
vlComplexf complement(const vlComplexf& c, float h)
{
    return vlComplexf(c.real() - c.real() * h, c.imag() - c.imag() * h);
}

vlComplexf withOption(const vlComplexf& c, float h, int option)
{
    return option == 0 ? scaled(c, h) : complement(c, h);
}

// exp in double of a single-precision argument, rounded back.
float expRounded(float x)
{
    return float(std::exp(double(x)));
}

// Per-axis squared widths N'*u/res of the plain Gaussian.
Lengths gaussWidths2(const Lengths& l, float res)
{
    Lengths s;
    for (int a = 0; a < 3; ++a) {
        const float w = l.a[a] / res;
        s.a[a] = w * w;
    }
    return s;
}

float plainGauss(const Freq& q, const Lengths& s2, float cte)
{
    return expRounded(-(q.x2 / s2.a[0] + q.y2 / s2.a[1] + q.z2 / s2.a[2]) - cte);
}

// One variance for all axes from the widths N'*u/(2*res*w).
float gaussVariance(const Lengths& l, float res)
{
    float v = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float sigma = float(double(l.a[a] / (2 * res)) / kGaussWidth);
        v += sigma * sigma;
    }
    return v;
}

float commonGauss(const Freq& q, float variance)
{
    return expRounded(-0.5f * q.over(variance));
}

// Squared Butterworth cut-off from the cut-offs N'*u/(2*res), optionally scaled by 0.75.
float butterCutoff2(const Lengths& l, float res, bool scaled)
{
    float r2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
        float d = l.a[a] / (2 * res);
        if (scaled)
            d = float(double(d) * 0.75);
        r2 += d * d;
    }
    return r2;
}

float butter(const Freq& q, float cutoff2, int n)
{
    const float p = float(std::pow(double(q.over(cutoff2)), double(n)));
    return 1.0f / float(1.0 + kButterGain * double(p));
}

// Half the diagonal of the box in Å, measured with the x voxel size.
float halfDiagonal(const vlVolume* vlm)
{
    const vlDim d = vlm->dim();
    const double nx = d.x(), ny = d.y(), nz = d.z();
    return 0.5f * vlm->units().x() * float(std::sqrt(nx * nx + ny * ny + nz * nz));
}

// Outside [ux, half diagonal]; NaN counts as outside.
bool resolutionOutside(const vlVolume* vlm, float res)
{
    return !(vlm->units().x() <= res && res <= halfDiagonal(vlm));
}

// Transforms vlm, replaces every coefficient c by f(c, freq) and transforms
// back into vlm's own array, unnormalised. False, with vlm unchanged, when
// vlm is no Float volume, memory lacks or FFTW cannot plan.
template <class F>
bool filterInPlace(vlVolume* vlm, const char* who, F f)
{
    float* data = floatVoxels(vlm);
    if (data == nullptr)
        return false;
    // The out-of-place forward transform keeps vlm, and the estimate planner
    // does not touch the arrays: a failure of either plan leaves vlm as it was.
    const std::unique_ptr<vlVolume> spectrum(FOPS::Fourier(vlm));
    if (!spectrum)
        return false;
    const vlDim d = vlm->dim();
    fftwf_complex* coefficients = static_cast<fftwf_complex*>(spectrum->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    const fftwf_plan back = fftwf_plan_dft_c2r_3d(d.z(), d.y(), d.x(), coefficients, data, FFTW_ESTIMATE);
    if (back == nullptr) {
        std::fprintf(stderr, "%s> ERROR: FFTW could not plan the transform; the volume is left unchanged\n", who);
        return false;
    }
    forEachCoefficient(spectrum.get(), f);
    fftwf_execute(back);
    fftwf_destroy_plan(back);
    return true;
}

// As filterInPlace, then the 1/N of the inverse transform.
template <class F>
void filterNormalised(vlVolume* vlm, const char* who, F f)
{
    if (filterInPlace(vlm, who, f))
        FOPS::mul(vlm, float(1.0 / vlm->voxelCount()));
}

fftwf_plan planAt(void* pp)
{
    return pp ? *static_cast<fftwf_plan*>(pp) : nullptr;
}

} // namespace

namespace FOPS {

void GaussFilter(vlVolume* vlm, float res)
{
    const Lengths s2 = gaussWidths2(realLengths(vlm), res);
    const float cte = std::log(float(vlm->voxelCount()));
    filterInPlace(vlm, "GaussFilter",
                  [&](const vlComplexf& c, const Freq& q) { return scaled(c, plainGauss(q, s2, cte)); });
}

void GaussFilter(void* ppv, void* ppv2, vlVolume* fourier, float res, float fttw_cte)
{
    vlVolIterConst<vlComplexf, vlLayout::Linear> check(fourier);
    if (!check.isValid())
        return;
    const fftwf_plan forward = planAt(ppv), backward = planAt(ppv2);
    if (forward == nullptr || backward == nullptr) {
        std::fprintf(stderr, "GaussFilter> ERROR: missing FFTW plan; nothing is done\n");
        return;
    }
    const Lengths s2 = gaussWidths2(spectrumLengths(fourier), res);
    fftwf_execute(forward);
    forEachCoefficient(fourier,
                       [&](const vlComplexf& c, const Freq& q) { return scaled(c, plainGauss(q, s2, fttw_cte)); });
    fftwf_execute(backward);
}

void GaussFilter(vlVolume* fourier, float res, int option)
{
    vlVolIterConst<vlComplexf, vlLayout::Linear> check(fourier);
    if (!check.isValid())
        return;
    const float v = gaussVariance(spectrumLengths(fourier), res);
    forEachCoefficient(fourier, [&](const vlComplexf& c, const Freq& q) {
        return withOption(c, commonGauss(q, v), option);
    });
}

void laplacianFilter(vlVolume* vlm)
{
    filterNormalised(vlm, "laplacianFilter", [](const vlComplexf& c, const Freq& q) { return scaled(c, -q.r2()); });
}

void ButterFilter(vlVolume* vlm, float res, int n, int option)
{
    if (floatVoxels(vlm) == nullptr)
        return;
    if (resolutionOutside(vlm, res)) {
        std::fprintf(stderr, "ERROR: Resolution size out of limits.\n");
        return;
    }
    const float r2 = butterCutoff2(realLengths(vlm), res, true);
    filterNormalised(vlm, "ButterFilter", [&](const vlComplexf& c, const Freq& q) {
        return withOption(c, butter(q, r2, n), option);
    });
}

void GaussBandFilter(vlVolume* vlm, float res1, float res2)
{
    if (floatVoxels(vlm) == nullptr)
        return;
    // Reported only: the band is filtered all the same.
    if (res1 > res2)
        std::fprintf(stderr, "GaussianBandFilter ERROR: First resolution must be lower than second.\n");
    if (resolutionOutside(vlm, res1) || resolutionOutside(vlm, res2)) {
        std::fprintf(stderr, "GaussianBandFilter ERROR: Resolution size out of limits.\n");
        std::fprintf(stderr, "Diagonal: %f resolucion: %f\n", halfDiagonal(vlm), res2);
    }
    const Lengths l = realLengths(vlm);
    const float v1 = gaussVariance(l, res1), v2 = gaussVariance(l, res2);
    filterNormalised(vlm, "GaussBandFilter", [&](const vlComplexf& c, const Freq& q) {
        const vlComplexf low = scaled(c, commonGauss(q, v1));
        return complement(low, commonGauss(q, v2));
    });
}

void ButterBandFilter(vlVolume* vlm, float res1, float res2, int n)
{
    if (floatVoxels(vlm) == nullptr)
        return;
    if (res1 > res2) {
        std::fprintf(stderr, "ButterBandFilter ERROR: First resolution must be lower than second.\n");
        return;
    }
    if (resolutionOutside(vlm, res1) || resolutionOutside(vlm, res2)) {
        std::fprintf(stderr, "ButterGaussianBandFilter ERROR: Resolution size out of limits.\n");
        return;
    }
    const Lengths l = realLengths(vlm);
    const float r1 = butterCutoff2(l, res1, false), r2 = butterCutoff2(l, res2, false);
    filterNormalised(vlm, "ButterBandFilter", [&](const vlComplexf& c, const Freq& q) {
        const vlComplexf low = scaled(c, butter(q, r1, n));
        return complement(low, butter(q, r2, n));
    });
}

} // namespace FOPS
