// Shell samplers: one ray per grid direction (row i: polar angle, column j:
// azimuth) from a centre in voxel coordinates, positions advanced by adding
// a fixed step, shell r read at the r-th position.
#include <algorithm>
#include <cmath>

#include "obj_vlsphh.h"
#include "sph_rays.h"

namespace {

using sphrays::ComputedSteps;
using sphrays::Step;
using sphrays::target;

// Unit steps read from the trigonometric tables of all bandwidths; those of
// bandwidth bw start at pair vlDCoefCount(bw - 1).
class TableSteps {
public:
    TableSteps(int bw, const float* lambda, const float* theta)
        : m_bw(bw), m_lambda(lambda), m_theta(theta), m_base(vlDCoefCount(bw - 1))
    {
    }
    void row(int i)
    {
        m_z = m_theta[size_t(m_bw - 1) * size_t(m_bw - 1) + size_t(i)];
        m_rowBase = m_base + 2LL * m_bw * i;
    }
    Step column(int j)
    {
        const long long q = m_rowBase + j;
        return Step{m_lambda[2 * q + 1], m_lambda[2 * q], m_z};
    }

private:
    int m_bw;
    const float* m_lambda;
    const float* m_theta;
    long long m_base;
    long long m_rowBase = 0;
    float m_z = 0.0f;
};

// Accepted sample positions: [1, dim-1] (Closed) or [0, dim-1) on every
// axis, tested on the float coordinate. NaN is never accepted.
template <bool Closed>
class Range {
public:
    explicit Range(const vlDim& d) : m_lim{float(int(d.x()) - 1), float(int(d.y()) - 1), float(int(d.z()) - 1)} {}
    bool axis(float p, int a) const { return Closed ? (p >= 1.0f) & (p <= m_lim[a]) : (p >= 0.0f) & (p < m_lim[a]); }
    bool inside(float x, float y, float z) const
    {
        const bool ax = axis(x, 0), ay = axis(y, 1), az = axis(z, 2);
        return ax & ay & az;
    }

private:
    float m_lim[3];
};

// Calls f with the range of the volume's dimensions.
template <class F>
void withRange(const vlVolume* vol, bool closedFromOne, F f)
{
    if (closedFromOne)
        f(Range<true>(vol->dim()));
    else
        f(Range<false>(vol->dim()));
}

// Reads a Float store through its resolved array and strides: the per-read
// type check and virtual call of the accessor cost more than the read.
class ViewRead {
public:
    explicit ViewRead(const vlTrilinearView& view) : m_view(view) {}
    float operator()(float x, float y, float z) const { return m_view.read(x, y, z); }

private:
    vlTrilinearView m_view;
};

// Reads through the volume's trilinear accessor; a read it refuses (wrong
// type, no data) keeps the previous value.
class AccessorRead {
public:
    explicit AccessorRead(const vlVolume* vol) : m_vol(vol) {}
    float operator()(float x, float y, float z)
    {
        m_vol->getVoxel(vlPoint3f(x, y, z), m_value);
        return m_value;
    }

private:
    const vlVolume* m_vol;
    float m_value = 0.0f;
};

// Calls f with the reader of the volume's trilinear accessor.
template <class F>
void withAccessor(const vlVolume* vol, F f)
{
    vlTrilinearView view{};
    if (vol->trilinearView(view))
        f(ViewRead(view));
    else
        f(AccessorRead(vol));
}

// Own trilinear interpolation over the linear voxel index; positions are
// inside [0, dim-1) so all eight corners exist. Volumes without a Float
// store read 0.
class LinearRead {
public:
    explicit LinearRead(const vlVolume* vol)
        : m_vol(vol), m_ok(vol->dataType() == Float && vol->isValid()), m_nx(vol->dim().x()),
          m_nxy(int(vol->dim().x()) * int(vol->dim().y()))
    {
    }
    float operator()(float x, float y, float z) const
    {
        if (!m_ok)
            return 0.0f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y)), z0 = int(std::floor(z));
        const float fx = x - float(x0), fy = y - float(y0), fz = z - float(z0);
        auto v = [&](int a, int b, int c) { return m_vol->getVoxelSpecial((x0 + a) + m_nx * (y0 + b) + m_nxy * (z0 + c)); };
        return ((v(0, 0, 0) * (1 - fz) + v(0, 0, 1) * fz) * (1 - fy) + (v(0, 1, 1) * fz + v(0, 1, 0) * (1 - fz)) * fy)
                   * (1 - fx)
               + ((v(1, 0, 0) * (1 - fz) + v(1, 0, 1) * fz) * (1 - fy) + (v(1, 1, 1) * fz + v(1, 1, 0) * (1 - fz)) * fy)
                     * fx;
    }

private:
    const vlVolume* m_vol;
    bool m_ok;
    int m_nx, m_nxy;
};

void widen(int* range, int r)
{
    if (r < range[0])
        range[0] = r;
    if (r > range[1])
        range[1] = r;
}

// The shell ranges before any ray: empty, [maxext, 0].
void resetRanges(int* in, int* out, int* zero, int maxext)
{
    for (int* p : {in, out, zero}) {
        p[0] = maxext;
        p[1] = 0;
    }
}

// Keeps every sample in the planes of sph; the shells a ray did not reach
// hold 0.
class KeepSamples {
public:
    KeepSamples(vlSpherical* sph, int maxext) : m_planes(sph->m), m_maxext(maxext) {}
    void sample(size_t at, int r, float value) { m_planes[r][at] = value; }
    void end(size_t at, int r)
    {
        for (; r < m_maxext; r++)
            m_planes[r][at] = 0.0f;
    }

private:
    float* const* m_planes;
    int m_maxext;
};

// Widens `in` and `out` by the innermost and outermost positive sample of
// each ray and `zero` by its first sample equal to 0, the shells a ray did
// not reach counting as 0: the ranges of the kept samples, without keeping
// them.
class RayRanges {
public:
    RayRanges(int* in, int* out, int* zero, int maxext) : m_in(in), m_out(out), m_zero(zero), m_maxext(maxext) {}
    void sample(size_t, int r, float value)
    {
        if (value > 0.0f) {
            m_first = m_first < 0 ? r : m_first;
            m_last = r;
        }
        if (value == 0.0f && m_firstZero < 0)
            m_firstZero = r;
    }
    void end(size_t, int r)
    {
        if (m_firstZero < 0 && r < m_maxext)
            m_firstZero = r;
        if (m_last >= 0) {
            widen(m_in, m_first);
            widen(m_out, m_last);
        }
        if (m_firstZero >= 0)
            widen(m_zero, m_firstZero);
        m_first = m_last = m_firstZero = -1;
    }

private:
    int* m_in;
    int* m_out;
    int* m_zero;
    int m_maxext;
    int m_first = -1, m_last = -1, m_firstZero = -1;
};

// Casts every ray of the (2bw)^2 grid, each sample handed to
// rays.sample(ray, r, value) and the end of each ray to rays.end(ray, first
// shell not read). The shells where mark(value) held for a sample read are
// told to marked(r): the outermost one, and with Innermost also the
// innermost one (kept without a branch on the sample's value).
template <bool Innermost, class Steps, class Range, class Read, class Mark, class Marked, class Rays>
void castRays(int bw, int maxext, float cx, float cy, float cz, Steps& steps, const Range& range, Read read,
              Mark mark, Marked marked, Rays& rays)
{
    const int n = 2 * bw;
    // A centre outside the range leaves every ray empty.
    if (!range.inside(cx, cy, cz)) {
        for (size_t at = 0; at < size_t(n) * size_t(n); at++)
            rays.end(at, 0);
        return;
    }
    int innermost = maxext, outermost = -1;
    for (int i = 0; i < n; i++) {
        steps.row(i);
        for (int j = 0; j < n; j++) {
            const Step st = steps.column(j);
            const size_t at = size_t(i) * size_t(n) + size_t(j);
            float x = cx, y = cy, z = cz;
            int first = maxext, last = -1; // marked shells of this ray
            int r = 0;
            for (;; r++) {
                const float value = read(x, y, z);
                rays.sample(at, r, value);
                const bool marks = mark(value);
                last = marks ? r : last;
                if constexpr (Innermost)
                    first = marks && r < first ? r : first;
                if (r == maxext - 1)
                    break;
                x += st.x;
                y += st.y;
                z += st.z;
                if (!range.inside(x, y, z))
                    break;
            }
            rays.end(at, r + 1);
            outermost = std::max(outermost, last);
            innermost = std::min(innermost, first);
        }
    }
    if (outermost < 0)
        return;
    if constexpr (Innermost)
        marked(innermost);
    marked(outermost);
}

template <class Steps, class Qualifies>
vlSpherical* sampleFast(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz, Steps steps,
                        bool closedFromOne, vlSpherical* sph2, Qualifies qualifies)
{
    *rmax = 0;
    vlSpherical* sph = target(sph2, bw, maxext);
    if (!sph)
        return sph2;
    int extent = 0;
    auto marked = [&](int r) {
        if (r > extent)
            extent = r;
    };
    withRange(vol, closedFromOne, [&](const auto& range) {
        withAccessor(vol, [&](auto read) {
            KeepSamples keep(sph, maxext);
            castRays<false>(bw, maxext, cx, cy, cz, steps, range, read, qualifies, marked, keep);
        });
    });
    *rmax = extent;
    return sph2;
}

// Which samples count for the reported extent (function objects, so that
// the test is inlined into the ray loop).
struct Positive {
    bool operator()(float v) const { return v > 0.0f; }
};

struct Nonzero {
    bool operator()(float v) const { return v != 0.0f; }
};

// The ranges of the samples kept in sph.
void shellRanges(vlSpherical* sph, int bw, int maxext, int* in, int* out, int* zero)
{
    RayRanges ranges(in, out, zero, maxext);
    const int n = 2 * bw;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const size_t at = size_t(i) * size_t(n) + size_t(j);
            for (int r = 0; r < maxext; r++)
                ranges.sample(at, r, sph->getP(r, i, j));
            ranges.end(at, maxext);
        }
}

template <class Steps, class Read, class Mark, class Marked>
vlSpherical* sampleSlow(vlVolume* vol, int* in, int* out, int* zero, int bw, int maxext, float cx, float cy, float cz,
                        Steps steps, Read read, Mark mark, Marked marked, vlSpherical* sph2)
{
    resetRanges(in, out, zero, maxext);
    vlSpherical* sph = target(sph2, bw, maxext);
    if (!sph)
        return sph2;
    KeepSamples keep(sph, maxext);
    castRays<true>(bw, maxext, cx, cy, cz, steps, Range<false>(vol->dim()), read, mark, marked, keep);
    shellRanges(sph, bw, maxext, in, out, zero);
    return sph2;
}

} // namespace

namespace FOPS {

vlSpherical* volumetric_sampling_fast(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                      float rho, vlSpherical* sph2)
{
    return sampleFast(vol, rmax, bw, maxext, cx, cy, cz, ComputedSteps(bw, rho), true, sph2, Positive());
}

vlSpherical* volumetric_sampling_fastL(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                       float rho, vlSpherical* sph2)
{
    return sampleFast(vol, rmax, bw, maxext, cx, cy, cz, ComputedSteps(bw, rho), false, sph2, Nonzero());
}

vlSpherical* volumetric_sampling_fast(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                      const float* buf_lambda, const float* buf_theta, vlSpherical* sph2)
{
    return sampleFast(vol, rmax, bw, maxext, cx, cy, cz, TableSteps(bw, buf_lambda, buf_theta), false, sph2,
                      Positive());
}

vlSpherical* volumetric_sampling_fastL(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                       const float* buf_lambda, const float* buf_theta, vlSpherical* sph2)
{
    return sampleFast(vol, rmax, bw, maxext, cx, cy, cz, TableSteps(bw, buf_lambda, buf_theta), false, sph2,
                      Nonzero());
}

vlSpherical* volumetric_sampling_slow(vlVolume* vol, int* in, int* out, int* zero, int bw, int maxext, float cx,
                                      float cy, float cz, float rho, vlSpherical* sph2)
{
    vlSpherical* sampled = nullptr;
    withAccessor(vol, [&](auto read) {
        sampled = sampleSlow(vol, in, out, zero, bw, maxext, cx, cy, cz, ComputedSteps(bw, rho), read,
                             [](float) { return false; }, [](int) {}, sph2);
    });
    return sampled;
}

// Also widens `zero` by every sample read as exactly 0 while sampling.
vlSpherical* volumetric_sampling_slow(vlVolume* vol, int* in, int* out, int* zero, int bw, int maxext, float cx,
                                      float cy, float cz, const float* buf_lambda, const float* buf_theta,
                                      vlSpherical* sph2)
{
    return sampleSlow(vol, in, out, zero, bw, maxext, cx, cy, cz, TableSteps(bw, buf_lambda, buf_theta),
                      LinearRead(vol), [](float v) { return v == 0.0f; }, [zero](int r) { widen(zero, r); }, sph2);
}

long long trig_tables_mismatches(int bw, const float* buf_lambda, const float* buf_theta, float tolerance)
{
    if (!vlSphBandwidthOk(bw))
        return 0;
    ComputedSteps computed(bw, 1.0f);
    TableSteps table(bw, buf_lambda, buf_theta);
    const auto near = [tolerance](float a, float b) { return std::fabs(a - b) <= tolerance; };
    long long off = 0;
    for (int i = 0; i < 2 * bw; i++) {
        computed.row(i);
        table.row(i);
        for (int j = 0; j < 2 * bw; j++) {
            const Step c = computed.column(j), t = table.column(j);
            if (!(near(c.x, t.x) && near(c.y, t.y) && near(c.z, t.z)))
                off++;
        }
    }
    return off;
}

void volumetric_sampling_slow_Dim(vlVolume* vol, int* in, int* out, int* zero, int bw, int maxext, float cx,
                                  float cy, float cz, float rho)
{
    resetRanges(in, out, zero, maxext);
    if (maxext <= 0 || !vlSphBandwidthOk(bw))
        return;
    ComputedSteps steps(bw, rho);
    RayRanges ranges(in, out, zero, maxext);
    withAccessor(vol, [&](auto read) {
        castRays<false>(bw, maxext, cx, cy, cz, steps, Range<false>(vol->dim()), read, [](float) { return false; },
                        [](int) {}, ranges);
    });
}

} // namespace FOPS
