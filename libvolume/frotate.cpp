#include "frotate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fftw3.h>

#include "vlvoliter_linear_const.h"

namespace {

const double kPi = 3.14159265358979323846;
const int kFailedAxis = -10; // ax[0] of a failed shear decomposition

// ---------------------------------------------------------------------------
// Rotation by interpolation

// The Euler matrix of convention conv; the factor order of each product is
// kept as it is since it fixes the rounding. False for an unknown convention.
bool eulerMatrix(float psi, float theta, float phi, int conv, mrot& r)
{
    const float s1 = std::sin(psi), c1 = std::cos(psi);
    const float s2 = std::sin(theta), c2 = std::cos(theta);
    const float s3 = std::sin(phi), c3 = std::cos(phi);
    switch (conv) {
    case 0: // ZXZ
        r.fill(c1 * c3 - c2 * s3 * s1, s3 * c1 + c3 * c2 * s1, s2 * s1,
               -s1 * c3 - s3 * c2 * c1, c3 * c2 * c1 - s1 * s3, s2 * c1,
               s3 * s2, -c3 * s2, c2);
        return true;
    case 1: // XYZ
        r.fill(c3 * c2, s3 * c2, -s2,
               c3 * s1 * s2 - s3 * c1, s2 * s1 * s3 + c3 * c1, c2 * s1,
               c3 * c1 * s2 + s1 * s3, s2 * c1 * s3 - c3 * s1, c1 * c2);
        return true;
    case 2: // ZYZ
        r.fill(c3 * c2 * c1 - s1 * s3, c3 * s1 + s3 * c2 * c1, -c1 * s2,
               -c1 * s3 - c3 * c2 * s1, c1 * c3 - s3 * c2 * s1, s1 * s2,
               c3 * s2, s3 * s2, c2);
        return true;
    default:
        return false;
    }
}

// The Euler matrix; an unknown convention ends the process.
void eulerMatrixOrExit(float psi, float theta, float phi, int conv, mrot& r)
{
    if (eulerMatrix(psi, theta, phi, conv, r))
        return;
    std::fprintf(stderr, "Error: Bad rotational convention (0,1,2) %d\n", conv);
    std::exit(1);
}

void addColumn(float p[3], const float n[3][3], int col)
{
    for (int r = 0; r < 3; ++r)
        p[r] += n[r][col];
}

bool insideBox(const float s[3], const float n[3])
{
    for (int a = 0; a < 3; ++a)
        if (s[a] < 0 || s[a] >= n[a])
            return false;
    return true;
}

// Clears out and fills it with in turned by m about floor(n/2) of in. The
// source point is stepped column by column instead of a product per voxel.
// read(s) gives the value at source point s inside in; write(i, j, k, value)
// stores an output voxel, in out's storage order. skipZeros writes only the
// values that are not 0.
template <class Read, class Write>
void rotateWith(const vlVolume* in, vlVolume* out, float m[3][3], bool skipZeros, Read read, Write write)
{
    const vlDim di = in->dim();
    const float c[3] = {float(std::floor(di.x() * 0.5)), float(std::floor(di.y() * 0.5)),
                        float(std::floor(di.z() * 0.5))};
    float n[3][3];
    FOPS::new_invert(m, n);
    out->clear(0);

    const vlDim d = out->dim();
    const float limit[3] = {float(d.x()), float(d.y()), float(d.z())};
    const float q[3] = {-1.0f - c[0], -1.0f - c[1], -1.0f - c[2]};
    float plane[3];
    for (int r = 0; r < 3; ++r)
        plane[r] = n[r][0] * q[0] + n[r][1] * q[1] + n[r][2] * q[2] + c[r];
    for (int k = 0; k < d.z(); ++k) {
        addColumn(plane, n, 2);
        float row[3] = {plane[0], plane[1], plane[2]};
        for (int j = 0; j < d.y(); ++j) {
            addColumn(row, n, 1);
            float s[3] = {row[0], row[1], row[2]};
            for (int i = 0; i < d.x(); ++i) {
                addColumn(s, n, 0);
                const float value = insideBox(s, limit) ? read(s) : 0.0f;
                if (!skipZeros || value != 0.0f)
                    write(i, j, k, value);
            }
        }
    }
}

// rotateWith on two Float volumes goes straight to the stores; any other pair
// keeps the checked accessors and their message per voxel.
void rotateInto(vlVolume* in, vlVolume* out, float m[3][3], bool skipZeros)
{
    float* voxels = in->dataType() == Float && out->dataType() == Float ? floatVoxels(out) : nullptr;
    if (voxels == nullptr) {
        rotateWith(in, out, m, skipZeros,
                   [in](const float s[3]) {
                       float value = 0.0f;
                       in->getVoxel(vlPoint3f(s[0], s[1], s[2]), value);
                       return value;
                   },
                   [out](int i, int j, int k, float value) { out->setVoxel(vlPoint3ui(i, j, k), value); });
        return;
    }
    typedef vlVolDataLayout<float, vlLayout::Linear> FloatStore;
    const FloatStore* source = static_cast<const FloatStore*>(in->volData());
    const vlStep step = out->stepping();
    rotateWith(in, out, m, skipZeros,
               [source](const float s[3]) { return source->getVoxel(vlPoint3f(s[0], s[1], s[2])); },
               [voxels, step](int i, int j, int k, float value) {
                   voxels[size_t(i) + size_t(j) * step.y() + size_t(k) * step.z()] = value;
               });
}

// ---------------------------------------------------------------------------
// Rows of a volume along one axis

// A pass over rows along axis a; a row is picked by its coordinate u on axis
// b and w on axis c.
struct RowAxes {
    int a, b, c;
};

// Rows along axis, the other two axes in ascending order.
RowAxes rowsAlong(int axis)
{
    return axis == 0 ? RowAxes{0, 1, 2} : axis == 1 ? RowAxes{1, 0, 2} : RowAxes{2, 0, 1};
}

void dimsOf(const vlVolume* vol, int n[3])
{
    const vlDim d = vol->dim();
    n[0] = d.x();
    n[1] = d.y();
    n[2] = d.z();
}

vlPoint3ui rowPoint(const RowAxes& ax, int t, int u, int w)
{
    int p[3];
    p[ax.a] = t;
    p[ax.b] = u;
    p[ax.c] = w;
    return vlPoint3ui(p[0], p[1], p[2]);
}

void readRow(const vlVolume* vol, const RowAxes& ax, int u, int w, std::vector<float>& row)
{
    for (size_t t = 0; t < row.size(); ++t)
        vol->getVoxel(rowPoint(ax, int(t), u, w), row[t]);
}

void writeRow(vlVolume* vol, const RowAxes& ax, int u, int w, const std::vector<float>& row)
{
    for (size_t t = 0; t < row.size(); ++t)
        vol->setVoxel(rowPoint(ax, int(t), u, w), row[t]);
}

// Half turn: row u takes row (nb-1-u) reversed, for every pair of rows.
bool flipRows(vlVolume* vol, const RowAxes& ax)
{
    int n[3];
    dimsOf(vol, n);
    std::vector<float> low(n[ax.a]), high(n[ax.a]);
    for (int w = 0; w < n[ax.c]; ++w)
        for (int u = 0; u < (n[ax.b] + 1) / 2; ++u) {
            const int v = n[ax.b] - 1 - u; // the middle row of an odd count pairs with itself
            readRow(vol, ax, u, w, low);
            readRow(vol, ax, v, w, high);
            std::reverse(low.begin(), low.end());
            std::reverse(high.begin(), high.end());
            writeRow(vol, ax, v, w, low);
            writeRow(vol, ax, u, w, high);
        }
    return true;
}

// Shifts each row by (u - c_b)*a + (w - c_c)*b + s voxels towards higher
// indices; rows go two at a time through one complex transform.
bool shearRows(vlVolume* vol, const RowAxes& ax, float a, float b, float s)
{
    int n[3];
    dimsOf(vol, n);
    const float c[3] = {(n[0] - 1) / 2.0f, (n[1] - 1) / 2.0f, (n[2] - 1) / 2.0f};
    if (std::fabs(a) * c[ax.b] + std::fabs(b) * c[ax.c] + std::fabs(s) < 0.001f)
        return false;
    const int na = n[ax.a], nb = n[ax.b], nc = n[ax.c];
    const int nup = nextup_one35(int(na * 0.5 + na));
    const auto rowShift = [&](int u, int w) { return (u - c[ax.b]) * a + (w - c[ax.c]) * b + s; };
    std::vector<float> row1(na), row2(na);
    for (int w = 0; w < nc; ++w) {
        for (int u = 0; u + 1 <= nb - 1; u += 2) {
            const float d = rowShift(u, w);
            readRow(vol, ax, u, w, row1);
            readRow(vol, ax, u + 1, w, row2);
            if (FOPS::shifter(na, nup, d, row1.data(), d + a, row2.data())) {
                writeRow(vol, ax, u, w, row1);
                writeRow(vol, ax, u + 1, w, row2);
            }
        }
        if (nb % 2 == 1) {
            const int u = nb - 1;
            const float d = rowShift(u, w);
            readRow(vol, ax, u, w, row1);
            if (FOPS::shifter(na, nup, d, row1.data(), d, nullptr))
                writeRow(vol, ax, u, w, row1);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Row shifter

// The 1D transforms of the shifter, kept for the process and remade only when
// the length changes.
class ShiftPlans {
public:
    ~ShiftPlans() { release(); }

    // True when work array and plans of length nup are ready.
    bool prepare(int nup)
    {
        if (nup == m_length)
            return true;
        release();
        m_work = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(nup)));
        if (m_work == nullptr)
            return false;
        m_forward = fftwf_plan_dft_1d(nup, m_work, m_work, FFTW_FORWARD, FFTW_ESTIMATE);
        m_backward = fftwf_plan_dft_1d(nup, m_work, m_work, FFTW_BACKWARD, FFTW_ESTIMATE);
        if (m_forward == nullptr || m_backward == nullptr) {
            std::fprintf(stderr, "shifter> Error: unable to make the FFTW plans of length %d\n", nup);
            release();
            return false;
        }
        m_f.assign(size_t(nup / 2 + 1), vlComplexf());
        m_g.assign(size_t(nup / 2 + 1), vlComplexf());
        m_length = nup;
        return true;
    }

    vlComplexf* work() { return reinterpret_cast<vlComplexf*>(m_work); }
    std::vector<vlComplexf>& f() { return m_f; }
    std::vector<vlComplexf>& g() { return m_g; }
    void forward() { fftwf_execute(m_forward); }
    void backward() { fftwf_execute(m_backward); }

private:
    void release()
    {
        if (m_forward)
            fftwf_destroy_plan(m_forward);
        if (m_backward)
            fftwf_destroy_plan(m_backward);
        if (m_work)
            fftwf_free(m_work);
        m_forward = m_backward = nullptr;
        m_work = nullptr;
        m_length = 0;
    }

    int m_length = 0;
    fftwf_complex* m_work = nullptr;
    fftwf_plan m_forward = nullptr;
    fftwf_plan m_backward = nullptr;
    std::vector<vlComplexf> m_f, m_g; // the two real rows' half spectra
};

ShiftPlans& shiftPlans()
{
    static ShiftPlans plans;
    return plans;
}

// x = f + i*g, zero-padded to nup.
void loadRows(vlComplexf* x, int n, int nup, const float* f, const float* g)
{
    for (int i = 0; i < n; ++i)
        x[i] = vlComplexf(f[i], g ? g[i] : 0.0f);
    for (int i = n; i < nup; ++i)
        x[i] = vlComplexf(0.0f, 0.0f);
}

// The spectra of the real and the imaginary part, each times two.
void splitSpectra(const vlComplexf* x, int nup, std::vector<vlComplexf>& f, std::vector<vlComplexf>& g)
{
    const int h = nup / 2;
    f[0] = vlComplexf(2.0f * x[0].real(), 0.0f);
    g[0] = vlComplexf(2.0f * x[0].imag(), 0.0f);
    for (int k = 1; k < h; ++k) {
        const vlComplexf a = x[k], b = x[nup - k];
        f[k] = vlComplexf(a.real() + b.real(), a.imag() - b.imag());
        g[k] = vlComplexf(a.imag() + b.imag(), b.real() - a.real());
    }
    f[h] = vlComplexf(2.0f * x[h].real(), 0.0f);
    g[h] = vlComplexf(2.0f * x[h].imag(), 0.0f);
}

// Multiplies coefficient k (1..h) by exp(-i*2*pi*k*shift/nup); the unit
// factor is advanced by a single-precision rotation per k.
void phaseRamp(std::vector<vlComplexf>& x, int nup, float shift)
{
    const double angle = -2.0 * kPi * shift / nup;
    const float cs = float(std::cos(angle)), sn = float(std::sin(angle));
    float wr = 1.0f, wi = 0.0f;
    for (int k = 1; k <= nup / 2; ++k) {
        const float t = wr * cs - wi * sn;
        wi = wr * sn + wi * cs;
        wr = t;
        const float re = x[k].real(), im = x[k].imag();
        x[k] = vlComplexf(re * wr - im * wi, re * wi + im * wr);
    }
    x[nup / 2].imag(0.0f);
}

// Inverse of splitSpectra: x = F + i*G with the Hermitian halves filled in.
void joinSpectra(vlComplexf* x, int nup, const std::vector<vlComplexf>& f, const std::vector<vlComplexf>& g)
{
    const int h = nup / 2;
    x[0] = vlComplexf(f[0].real(), g[0].real());
    for (int k = 1; k < h; ++k) {
        x[k] = vlComplexf(f[k].real() - g[k].imag(), f[k].imag() + g[k].real());
        x[nup - k] = vlComplexf(f[k].real() + g[k].imag(), g[k].real() - f[k].imag());
    }
    x[h] = vlComplexf(f[h].real(), g[h].real());
}

bool beyond(float shift, int n)
{
    return shift < -n || shift > n;
}

// ---------------------------------------------------------------------------
// Transform lengths

struct LengthFactor {
    int v;       // 3^p * 5^q
    int pow2;    // largest power of two below v (1 for v = 1)
    double ratio; // v / pow2, in [1, 2)
};

const std::vector<LengthFactor>& lengthTable()
{
    static const std::vector<LengthFactor> table = [] {
        std::vector<LengthFactor> t;
        for (int p = 0, p3 = 1; p <= 3; ++p, p3 *= 3)
            for (int q = 0, q5 = 1; q <= 3; ++q, q5 *= 5) {
                const int v = p3 * q5;
                int pow2 = 1;
                while (pow2 * 2 < v)
                    pow2 *= 2;
                t.push_back({v, pow2, double(v) / pow2});
            }
        std::sort(t.begin(), t.end(),
                  [](const LengthFactor& a, const LengthFactor& b) { return a.ratio < b.ratio; });
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------
// Shear rotation

// The axis kept by a half turn that brings r nearer the identity, or -1.
int flipAxis(const mrot& r)
{
    if (!(r.trace() < 1.0f))
        return -1;
    int k = 0;
    if (r.m[1][1] > r.m[0][0])
        k = 1;
    if (r.m[2][2] > r.m[k][k])
        k = 2;
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    return r.m[i][i] + r.m[j][j] < -0.02f ? k : -1;
}

// The half turn about axis k: +1 on k, -1 on the other two.
mrot halfTurn(int k)
{
    mrot f;
    f.putP((k + 1) % 3, (k + 1) % 3, -1.0f);
    f.putP((k + 2) % 3, (k + 2) % 3, -1.0f);
    return f;
}

void flipVolume(vlVolume* vol, int kept)
{
    if (kept == 2)
        FOPS::flipxy(vol);
    else if (kept == 1)
        FOPS::flipxz(vol);
    else if (kept == 0)
        FOPS::flipyz(vol);
}

bool isIdentity(const mrot& r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (r.m[i][j] != (i == j ? 1.0f : 0.0f))
                return false;
    return true;
}

// Shifts along x, y, then z with no turn; the fourth shear moves by nothing
// and so does nothing.
Tshear pureShift(float sh1, float sh2, float sh3)
{
    const int ax[4] = {0, 1, 2, 0};
    const float sft[4] = {sh1, sh2, sh3, 0.0f};
    Tshear t{};
    for (int k = 0; k < 4; ++k) {
        t.ax[k] = ax[k];
        t.scl[k][ax[k]] = 1.0;
        t.sft[k] = sft[k];
    }
    return t;
}

// Shear k of t; the scale on its own axis is 1 for a rotation and not used.
void applyShearStep(vlVolume* vol, const Tshear& t, int k)
{
    const RowAxes ax = rowsAlong(t.ax[k]);
    shearRows(vol, ax, float(t.scl[k][ax.b]), float(t.scl[k][ax.c]), float(t.sft[k]));
}

} // namespace

namespace FOPS {

void rotate_interp(vlVolume* vol, vlVolume* vol2, float psi, float theta, float phi, int conv)
{
    mrot r;
    eulerMatrixOrExit(psi, theta, phi, conv, r);
    rotateInto(vol, vol2, r.m, false);
}

vlVolume* rotate_simple(vlVolume* vol, float psi, float theta, float phi, int conv)
{
    mrot r;
    eulerMatrixOrExit(psi, theta, phi, conv, r);
    vlVolume* out = new vlVolume(vol);
    out->position = vol->position;
    rotateInto(vol, out, r.m, true);
    return out;
}

void new_invert(float a[3][3], float b[3][3])
{
    const float u = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float v = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float w = a[1][0] * a[2][2] - a[1][2] * a[2][0];
    const float d = a[0][0] * u + a[0][2] * v - a[0][1] * w;
    float r[3][3];
    r[0][0] = u / d;
    r[0][1] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) / d;
    r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / d;
    r[1][0] = -w / d;
    r[1][1] = (a[2][2] * a[0][0] - a[0][2] * a[2][0]) / d;
    r[1][2] = -(a[1][2] * a[0][0] - a[0][2] * a[1][0]) / d;
    r[2][0] = v / d;
    r[2][1] = -(a[2][1] * a[0][0] - a[2][0] * a[0][1]) / d;
    r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / d;
    std::copy(&r[0][0], &r[0][0] + 9, &b[0][0]); // b may be a
}

void mult(float a[3][3], float b[3][3], float c[3][3])
{
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = 0.0f;
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[k][i] * b[j][k];
        }
    std::copy(&r[0][0], &r[0][0] + 9, &c[0][0]); // c may be a or b
}

void rotate(vlVolume* vol, float psi, float theta, float phi, float sh1, float sh2, float sh3, int opcion)
{
    mrot r(psi, theta, phi, opcion); // prints its own message for an unknown convention
    if (opcion < 0 || opcion > 2)
        return;
    const int kept = flipAxis(r);
    if (kept >= 0)
        r = r.mul(halfTurn(kept));
    Tshear t;
    if (isIdentity(r)) {
        // No turn is left: the identity has no shear decomposition, and the
        // tilt below cannot help since it conjugates the identity into itself.
        t = pureShift(sh1, sh2, sh3);
    } else {
        float shift[3] = {sh1, sh2, sh3};
        t = bestShear(r, shift);
        if (t.ax[0] == kFailedAxis) {
            // A tiny turn moves the matrix off the degenerate cases (identity,
            // turns about one axis).
            const mrot p = mrot(0, 0, 1.37e-6f, 0).mul(mrot(1.09e-6f, 0, 0, 0).mul(mrot(0, 1.22e-6f, 0, 0)));
            r = p.trans().mul(r.mul(p));
            t = bestShear(r, shift);
            if (t.ax[0] == kFailedAxis) {
                std::fprintf(stderr, "No possible decomposition\n");
                return;
            }
        }
    }
    flipVolume(vol, kept);
    for (int k = 0; k < 4; ++k)
        applyShearStep(vol, t, k);
}

bool xshear(vlVolume* vol, float a, float b, float s)
{
    return shearRows(vol, rowsAlong(0), a, b, s);
}

bool yshear(vlVolume* vol, float a, float b, float s)
{
    return shearRows(vol, rowsAlong(1), a, b, s);
}

bool zshear(vlVolume* vol, float a, float b, float s)
{
    return shearRows(vol, rowsAlong(2), a, b, s);
}

bool flipxy(vlVolume* vol)
{
    return flipRows(vol, RowAxes{0, 1, 2});
}

bool flipyz(vlVolume* vol)
{
    return flipRows(vol, RowAxes{1, 2, 0});
}

bool flipxz(vlVolume* vol)
{
    return flipRows(vol, RowAxes{0, 2, 1});
}

bool shifter(int n, int nup, float af, float* f, float ag, float* g)
{
    // The two spectra are separated at nup/2, and the rows must fit.
    if (n < 0 || nup < n || nup < 2 || nup % 2 != 0)
        return false;
    if (beyond(af, n) && (g == nullptr || beyond(ag, n)))
        return false;
    ShiftPlans& plans = shiftPlans();
    if (!plans.prepare(nup))
        return false;
    vlComplexf* x = plans.work();
    loadRows(x, n, nup, f, g);
    plans.forward();
    splitSpectra(x, nup, plans.f(), plans.g());
    phaseRamp(plans.f(), nup, af);
    phaseRamp(plans.g(), nup, ag);
    joinSpectra(x, nup, plans.f(), plans.g());
    plans.backward();
    const float scale = float(0.5 / nup);
    for (int i = 0; i < n; ++i) {
        f[i] = x[i].real() * scale;
        if (g)
            g[i] = x[i].imag() * scale;
    }
    return true;
}

} // namespace FOPS

int nextup(int idim)
{
    if (idim < 2)
        return 1;
    for (long long ibase = 1;; ibase *= 2) {
        for (const LengthFactor& e : lengthTable())
            if (e.pow2 <= ibase && ibase * e.v / e.pow2 >= idim)
                return int(ibase * e.v / e.pow2);
        if (ibase * 2 >= idim)
            return int(ibase * 2);
    }
}

int nextup_one35(int idim)
{
    int m = nextup(idim);
    while (m % 2 != 0 || m % 9 == 0 || m % 25 == 0)
        m = nextup(m + 1);
    return m;
}

int nextup_even(int idim)
{
    int m = nextup(idim);
    while (m % 2 != 0)
        m = nextup(m + 1);
    return m;
}

mrot* permutarMatriz(mrot p, float* shift, int ox1, int ox2, int ox3)
{
    const int ox[3] = {ox1, ox2, ox3};
    mrot* q = new mrot();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            q->m[i][j] = p.m[ox[i]][ox[j]];
    const float old[3] = {shift[0], shift[1], shift[2]};
    for (int i = 0; i < 3; ++i)
        shift[i] = old[ox[i]];
    return q;
}

Tshear permutarShear(Tshear shin, int ox1, int ox2, int ox3)
{
    const int ox[3] = {ox1, ox2, ox3};
    Tshear out{};
    for (int k = 0; k < 4; ++k) {
        out.ax[k] = ox[shin.ax[k]];
        out.sft[k] = shin.sft[k];
        for (int c = 0; c < 3; ++c)
            out.scl[k][ox[c]] = shin.scl[k][c];
    }
    return out;
}

Tshear apply_shear(mrot m, float* shift, int ox1, int ox2, int ox3)
{
    const std::unique_ptr<mrot> p(permutarMatriz(m, shift, ox1, ox2, ox3));
    Tshear t{};
    if (!p->decomposition(shift, &t)) {
        Tshear failed{};
        std::fill(failed.ax, failed.ax + 4, kFailedAxis);
        return failed;
    }
    Tshear out = permutarShear(t, ox1, ox2, ox3);
    out.flip0 = t.flip0;
    out.flip1 = t.flip1;
    return out;
}

float normShear(Tshear sh)
{
    float norm = 0.0f;
    for (int k = 0; k < 3; ++k)
        for (int off = 1; off <= 2; ++off)
            norm = std::max(norm, std::fabs(float(sh.scl[k][(sh.ax[k] + off) % 3])));
    return norm;
}

Tshear bestShear(mrot rot, float* shift)
{
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // The first trial stands when no trial succeeds with a norm below the bound.
    Tshear best{};
    float bound = 1e38f;
    for (int o = 0; o < 6; ++o) {
        float s[3] = {shift[0], shift[1], shift[2]}; // every trial starts from the caller's shift
        const Tshear t = apply_shear(rot, s, orders[o][0], orders[o][1], orders[o][2]);
        if (o == 0)
            best = t;
        if (t.ax[0] == kFailedAxis)
            continue;
        const float norm = normShear(t);
        if (norm < bound) { // strictly: the first of equal norms stays
            bound = norm;
            best = t;
        }
    }
    return best;
}
