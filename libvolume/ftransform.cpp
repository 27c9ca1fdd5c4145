/*
 * Computes forward and inverse 3-D FFTW transforms between Float volumes and Complexf half
 * spectra, reorders volumes into centred quadrant layouts, and crops volumes to the box of voxels
 * past a threshold. The transform pairs check both volumes with shared helpers before planning,
 * run one estimate plan and copy the position; the allocating overloads build the target and
 * delegate to the overloads that fill an existing volume. The crops find a box with scanBox, turn
 * it into a corner and size, copy through cutBox and copyShifted, and pass result and input to
 * handOver, which settles ownership. Both moveCuadrants replace the caller's pointer and delete
 * the old volume, so the old pointer must not be used afterwards.
 */
#include "ftransform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fftw3.h>

#include "fmat.h"
#include "vlvoliter_linear_const.h"

namespace {

bool hasVoxels(const vlVolume* vol, vlDataType type)
{
    return vol != nullptr && vol->isValid() && vol->dataType() == type && vol->voxelCount() > 0;
}

// Example: x sizes 64 and 65 both give 33 columns, which is why the inverse needs the odd flag.
vlDim halfSpectrumDim(const vlDim& real)
{
    return vlDim(uint16_t(real.x() / 2 + 1), real.y(), real.z());
}

// Real x size restored from a half spectrum; -1 when it is not a valid size.
int realWidth(const vlVolume* spectrum, int odd)
{
    if (odd != 0 && odd != 1)
        return -1;
    // Example: cx = 33 gives 64 for odd 0 and 65 for odd 1; cx = 1 with odd 0 gives 0, which the
    // next line refuses.
    const int nx = odd + 2 * (int(spectrum->dim().x()) - 1);
    // The upper bound matches the 16-bit dimensions a vlDim holds.
    return nx >= 1 && nx <= 65535 ? nx : -1;
}

// True for a Float volume with voxels, else false after the forward transform's message.
bool realInput(const vlVolume* vol)
{
    if (hasVoxels(vol, Float))
        return true;
    std::fprintf(stderr, "Fourier> ERROR: the input must be a Float volume with voxels\n");
    return false;
}

// Real x size of the half spectrum vol; -1 after the inverse transform's message
// for a volume that is not a Complexf spectrum or a bad odd flag.
int spectrumWidth(const vlVolume* vol, int odd)
{
    // The short circuit keeps realWidth from reading a null or non-Complexf volume.
    const int nx = hasVoxels(vol, Complexf) ? realWidth(vol, odd) : -1;
    if (nx < 0)
        std::fprintf(stderr, "iFourier> ERROR: the input must be a Complexf volume and the odd flag 0 or 1 (%d)\n", odd);
    return nx;
}

// Runs and destroys an estimate-planned transform; false when FFTW cannot plan.
bool runPlan(fftwf_plan plan, const char* who)
{
    // A null plan is only reported; only a plan that was created is executed and destroyed.
    if (plan == nullptr) {
        std::fprintf(stderr, "%s> ERROR: FFTW could not plan the transform\n", who);
        return false;
    }
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    return true;
}

fftwf_complex* fftwComplex(vlVolume* vol)
{
    // Treats the Complexf voxel store as FFTW's interleaved real/imaginary float pairs.
    return reinterpret_cast<fftwf_complex*>(vol->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
}

// Per-axis index of old position p in the centred map.
int centredIndex(int p, int d)
{
    const int h = (d - 1) / 2;
    // Adding d keeps the operand positive, since p < d. Example d = 5, h = 2: p 0..4 go to 2, 1,
    // 0, 4, 3.
    return (h - p + d) % d;
}

// Per-axis index of old position p after the circular shift by (d - 1) / 2.
int shiftedIndex(int p, int d)
{
    const int h = (d - 1) / 2;
    // Example d = 4, h = 1: p 0..3 go to 1, 2, 3, 0.
    return (p + h) % d;
}

// Element offsets of the targets of indices 0..d-1 along an axis of stride step.
std::vector<size_t> axisTargets(int d, size_t step, int (*axisMap)(int, int))
{
    // Precomputing per-axis offsets lets the inner loop form each target as a sum of three table
    // entries.
    std::vector<size_t> t(static_cast<size_t>(d));
    for (int p = 0; p < d; ++p)
        t[size_t(p)] = size_t(axisMap(p, d)) * step;
    return t;
}

// Replaces *volume by a volume of the same kind whose voxel at target(x, y, z)
// holds the old voxel (x, y, z); target maps each axis by axisMap.
template <class T>
void rearrange(vlVolume** volume, int (*axisMap)(int, int), const char* failMessage)
{
    vlVolume* vol = *volume;
    // When the iterator reports the volume invalid, *volume is kept and nothing is deleted.
    if (!vlVolIterConst<T, vlLayout::Linear>(vol).isValid())
        return;
    vlVolume* aux = new vlVolume(vol->dim(), vol->dataType(), vol->units());
    aux->position = vol->position;
    if (!aux->isValid()) {
        std::fprintf(stderr, "%s", failMessage);
    } else {
        const vlDim d = vol->dim();
        const vlStep s = vol->stepping();
        const std::vector<size_t> tx = axisTargets(d.x(), 1, axisMap), ty = axisTargets(d.y(), s.y(), axisMap),
                                  tz = axisTargets(d.z(), s.z(), axisMap);
        // The source is read in storage order, x fastest; only the target position needs the
        // offset tables.
        const T* in = static_cast<const T*>(vol->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
        T* out = static_cast<T*>(aux->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
        for (int z = 0; z < d.z(); ++z)
            for (int y = 0; y < d.y(); ++y)
                for (int x = 0; x < d.x(); ++x)
                    out[tx[x] + ty[y] + tz[z]] = *in++;
    }
    // The old volume is deleted and replaced by aux in both branches above.
    delete vol;
    *volume = aux;
}

// Box of the voxels that count, widened from the starting corners (1000, 1000,
// 1000) and (-1000, -1000, -1000); false (with a message) when none counts.
template <class Counts>
bool scanBox(vlVolume* vol, Counts counts, vlTriple<int>& lo, vlTriple<int>& hi, const char* who, float threshold)
{
    // A counted voxel only moves these corners if it lies below 1000 or above -1000 on that axis.
    int l[3] = {1000, 1000, 1000}, h[3] = {-1000, -1000, -1000};
    const float* v = floatVoxels(vol);
    bool found = false;
    if (v != nullptr) {
        const vlDim d = vol->dim();
        for (int z = 0; z < d.z(); ++z)
            for (int y = 0; y < d.y(); ++y)
                for (int x = 0; x < d.x(); ++x) {
                    if (!counts(*v++))
                        continue;
                    const int p[3] = {x, y, z};
                    for (int a = 0; a < 3; ++a) {
                        l[a] = std::min(l[a], p[a]);
                        h[a] = std::max(h[a], p[a]);
                    }
                    found = true;
                }
    }
    lo = vlTriple<int>(l[0], l[1], l[2]);
    hi = vlTriple<int>(h[0], h[1], h[2]);
    // A null or non-Float volume returns false without a message.
    if (!found && vol != nullptr && vol->dataType() == Float)
        std::fprintf(stderr, "%s> ERROR: no voxel beyond the threshold %g\n", who, threshold);
    return found;
}

// Odd size of the span lo..hi: an even number of planes loses the last one.
int oddSpan(int lo, int hi)
{
    const int e = hi - lo;
    // Example lo = 2, hi = 6: e = 4 gives 5 planes, covering 2..6; lo = 2, hi = 7: e = 5 gives 5
    // planes, so plane 7 is lost.
    return e % 2 == 0 ? e + 1 : e;
}

vlVolume* cropBox(vlVolume* vol, float threshold, int pad, bool self, const char* who)
{
    vlTriple<int> lo, hi;
    if (!scanBox(vol, [threshold](float v) { return v > threshold; }, lo, hi, who, threshold))
        return handOver(nullptr, vol, self);
    // Beyond 65535 the box is refused anyway; the bound keeps the sums in int.
    const int grow = std::min(std::max(pad, 0), 65536);
    // lo may become negative and hi may pass the volume's end; copyShifted copies only the
    // overlap, and the rest of the new volume stays zero.
    lo = vlTriple<int>(lo.x() - grow, lo.y() - grow, lo.z() - grow);
    hi = vlTriple<int>(hi.x() + grow, hi.y() + grow, hi.z() + grow);
    const vlTriple<int> size(oddSpan(lo.x(), hi.x()), oddSpan(lo.y(), hi.y()), oddSpan(lo.z(), hi.z()));
    // cutBox returns null for a box past 16 bits, and handOver still deletes vol when self.
    return handOver(cutBox(vol, lo, size, who), vol, self);
}

// Trim of one axis: the smaller of the two margins around the counted span.
int squareTrim(int d, int lo, int hi)
{
    const int low = lo, high = d - 1 - hi;
    // Example d = 10, lo = 2, hi = 6: margins 2 and 3 give 2, so crop_square keeps 10 - 4 = 6
    // voxels.
    return low < high ? low : high;
}

} // namespace

void copyShifted(vlVolume* dst, vlVolume* src, const vlTriple<int>& offset)
{
    const float* in = floatVoxels(src);
    float* out = in ? floatVoxels(dst) : nullptr;
    if (!out)
        return;
    const vlDim dd = dst->dim(), sd = src->dim();
    const vlStep ds = dst->stepping(), ss = src->stepping();
    const int o[3] = {offset.x(), offset.y(), offset.z()};
    const int dn[3] = {dd.x(), dd.y(), dd.z()}, sn[3] = {sd.x(), sd.y(), sd.z()};
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        // Clips the copied range to both volumes. Example o = -2, dn = 7, sn = 5: x runs 2..6 in
        // dst, reading src 0..4.
        lo[a] = std::max(0, -o[a]);
        hi[a] = std::min(dn[a], sn[a] - o[a]);
    }
    for (int z = lo[2]; z < hi[2]; ++z)
        for (int y = lo[1]; y < hi[1]; ++y) {
            float* row = out + size_t(y) * ds.y() + size_t(z) * ds.z();
            // Signed offsets, because o may be negative; the clipping keeps from + x inside the
            // source. The source's x stride is taken as 1.
            const ptrdiff_t from = ptrdiff_t(y + o[1]) * ss.y() + ptrdiff_t(z + o[2]) * ss.z() + o[0];
            for (int x = lo[0]; x < hi[0]; ++x)
                row[x] = in[from + x];
        }
}

// The new store is zero-filled already: only the copied voxels need writing.
vlVolume* cutBox(vlVolume* vol, const vlTriple<int>& corner, const vlTriple<int>& size, const char* who)
{
    // vlDim holds only 16-bit sizes.
    if (size.x() > 65535 || size.y() > 65535 || size.z() > 65535) {
        std::fprintf(stderr, "%s> ERROR: box of %d x %d x %d voxels is too large\n", who, size.x(), size.y(), size.z());
        return nullptr;
    }
    const vlUnit u = vol->units();
    vlVolume* out = new vlVolume(vlDim(uint16_t(size.x()), uint16_t(size.y()), uint16_t(size.z())), Float, u);
    copyShifted(out, vol, corner);
    // Moving the origin by corner voxels keeps the copied content at its old world position.
    out->position = vlPoint3f(vol->position.x() + float(corner.x()) * u.x(),
                              vol->position.y() + float(corner.y()) * u.y(),
                              vol->position.z() + float(corner.z()) * u.z());
    return out;
}

vlVolume* handOver(vlVolume* result, vlVolume* input, bool self)
{
    // A result whose storage could not be allocated is deleted, so callers only check for null.
    if (result != nullptr && !result->isValid()) {
        delete result;
        result = nullptr;
    }
    // The input is deleted only after the result has been built from it.
    if (self)
        delete input;
    return result;
}

namespace FOPS {

vlVolume* Fourier(vlVolume* vol)
{
    if (!realInput(vol))
        return nullptr;
    vlVolume* fourier = new vlVolume(halfSpectrumDim(vol->dim()), Complexf, vol->units());
    // The short circuit runs the transform only on a valid target.
    if (!fourier->isValid() || !Fourier(vol, fourier)) {
        delete fourier;
        return nullptr;
    }
    return fourier;
}

bool Fourier(vlVolume* vol, vlVolume* fourier)
{
    if (!realInput(vol))
        return false;
    const vlDim d = vol->dim();
    if (!hasVoxels(fourier, Complexf) || fourier->dim() != halfSpectrumDim(d)) {
        std::fprintf(stderr, "Fourier> ERROR: the target must be a Complexf volume of %d x %d x %d\n", d.x() / 2 + 1,
                     d.y(), d.z());
        return false;
    }
    float* in = static_cast<float*>(vol->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    // FFTW takes sizes slowest axis first, so z, y, x match the x-fastest voxel order.
    if (!runPlan(fftwf_plan_dft_r2c_3d(d.z(), d.y(), d.x(), in, fftwComplex(fourier), FFTW_ESTIMATE), "Fourier"))
        return false;
    fourier->position = vol->position;
    return true;
}

vlVolume* iFourier(vlVolume* vol, int odd)
{
    const int nx = spectrumWidth(vol, odd);
    if (nx < 0)
        return nullptr;
    vlVolume* real = new vlVolume(vlDim(uint16_t(nx), vol->dim().y(), vol->dim().z()), Float, vol->units());
    if (!real->isValid() || !iFourier(vol, odd, real)) {
        delete real;
        return nullptr;
    }
    return real;
}

bool iFourier(vlVolume* vol, int odd, vlVolume* real)
{
    const int nx = spectrumWidth(vol, odd);
    if (nx < 0)
        return false;
    const vlDim d(uint16_t(nx), vol->dim().y(), vol->dim().z());
    if (!hasVoxels(real, Float) || real->dim() != d) {
        std::fprintf(stderr, "iFourier> ERROR: the target must be a Float volume of %d x %d x %d\n", d.x(), d.y(), d.z());
        return false;
    }
    float* out = static_cast<float*>(real->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    // FFTW's complex-to-real transform may overwrite its input, so the spectrum serves as scratch
    // space.
    if (!runPlan(fftwf_plan_dft_c2r_3d(d.z(), d.y(), d.x(), fftwComplex(vol), out, FFTW_ESTIMATE), "iFourier"))
        return false;
    const int32_t n = int32_t(d.x()) * d.y() * d.z();
    // FFTW does not normalise; dividing by the voxel count (64 x 64 x 64 = 262144, for example)
    // makes the inverse of the forward transform return the original values.
    FOPS::mul(real, float(1.0 / n));
    real->position = vol->position;
    return true;
}

void moveCuadrants(vlVolume** volume)
{
    rearrange<float>(volume, centredIndex, "Error setting a voxel\n");
}

vlVolume* crop(vlVolume* vol, float threshold, bool self)
{
    return cropBox(vol, threshold, 0, self, "crop");
}

vlVolume* cropad(vlVolume* vol, float threshold, int pad, bool self)
{
    return cropBox(vol, threshold, pad, self, "cropad");
}

vlVolume* crop_square(vlVolume* vol, float threshold, bool self)
{
    vlTriple<int> lo, hi;
    // Counts voxels past either sign of threshold, unlike crop, which counts only those above it.
    const auto beyond = [threshold](float v) { return v > threshold || v < -threshold; };
    if (!scanBox(vol, beyond, lo, hi, "crop_square", threshold))
        return handOver(nullptr, vol, self);
    const vlDim d = vol->dim();
    const vlTriple<int> m(squareTrim(d.x(), lo.x(), hi.x()), squareTrim(d.y(), lo.y(), hi.y()),
                          squareTrim(d.z(), lo.z(), hi.z()));
    // Equal trims at both ends keep each size's parity and the volume's centre.
    const vlTriple<int> size(d.x() - 2 * m.x(), d.y() - 2 * m.y(), d.z() - 2 * m.z());
    return handOver(cutBox(vol, m, size, "crop_square"), vol, self);
}

} // namespace FOPS

namespace IOPS {

void moveCuadrants(vlVolume** volume)
{
    rearrange<int32_t>(volume, shiftedIndex, "ERROR. Wrong setting of a voxel\n");
}

} // namespace IOPS

vlPoint3ui realPosition(vlPoint3ui center, vlPoint3ui pos, vlPoint3ui odd)
{
    const auto axis = [](uint16_t c, uint16_t p, uint16_t o) {
        if (p > c)
            return uint16_t(o == 1 ? p - c - 1 : p - c);
        return uint16_t(p + c);
    };
    return vlPoint3ui(axis(center.x(), pos.x(), odd.x()), axis(center.y(), pos.y(), odd.y()),
                      axis(center.z(), pos.z(), odd.z()));
}

vlPoint3ui realPosition2(vlPoint3ui dim, vlPoint3ui posold)
{
    const auto axis = [](int d, int p) {
        const int h = (d - 1) / 2;
        // Example d = 5, h = 2: p 0..4 give 2, 3, 4, 0, 1; for d = 4, p = 0 and p = 3 both give 1.
        return uint16_t(p <= h ? p + h : p - h - 1);
    };
    return vlPoint3ui(axis(dim.x(), posold.x()), axis(dim.y(), posold.y()), axis(dim.z(), posold.z()));
}
