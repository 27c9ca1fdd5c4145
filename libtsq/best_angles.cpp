#include "Correlation.h"

#include <algorithm>
#include <cmath>

#include "obj_vlsphh.h"

namespace {

const double kPi = 3.141592653589793;
const double kTwoPi = 6.283185307179586;

// Correlation grid with rows padded to size + 2 floats; j runs over 0..bw.
struct Grid {
    const float* buff;
    int bw;
    int size;
    float at(int i, int j, int k) const { return buff[(i * size + j) * (size + 2) + k]; }
};

// Lower (a) and upper (b) neighbour values along the axes i, j, k. Along i
// and k the grid wraps; along j the missing neighbour beyond 0 or bw is the
// centre value itself.
struct Neighbours {
    float a[3];
    float b[3];
};

Neighbours neighbours(const Grid& g, int i, int j, int k, float e)
{
    const int s = g.size;
    Neighbours n;
    n.a[0] = g.at((i + s - 1) % s, j, k);
    n.b[0] = g.at((i + 1) % s, j, k);
    n.a[1] = j == 0 ? e : g.at(i, j - 1, k);
    n.b[1] = j == g.bw ? e : g.at(i, j + 1, k);
    n.a[2] = g.at(i, j, (k + s - 1) % s);
    n.b[2] = g.at(i, j, (k + 1) % s);
    return n;
}

// Vertex offset of the parabola through (-1, a), (0, e), (1, b).
float parabola_offset(float a, float b, float e)
{
    const float den = a + b - 2.0f * e;
    return den != 0.0f ? (a - b) / (2.0f * den) : 0.0f;
}

// The fitted parabolas evaluated at the offsets d, summed in a fixed order.
float refined_value(float e, const Neighbours& n, const float d[3])
{
    auto linear = [&](int ax) { return 0.5 * ((double)n.b[ax] - n.a[ax]) * d[ax]; };
    auto square = [&](int ax) {
        return (((double)n.a[ax] + n.b[ax]) / 2 - e) * ((double)d[ax] * d[ax]);
    };
    const double v = (double)e + linear(0) + square(1) + square(0) + square(2) + linear(1) + linear(2);
    return (float)v;
}

float psi_of(float x, int bw)
{
    const float w = -(float)(x * kPi / bw);
    return (float)(w - std::floor(w / kTwoPi) * kTwoPi);
}

float phi_of(float x, int bw)
{
    const float v = (float)(kPi - (float)(x * kPi / bw));
    return (float)(v - std::floor(v / kTwoPi) * kTwoPi);
}

float theta_of(float x, int bw)
{
    return (float)(kPi - (float)(x * kPi / bw));
}

// theta of grid row j + dj, clamped to the poles when (j + dj) pi/bw leaves
// [0, pi]; *dj is then set to 0.
float clamped_theta(int j, float* dj, int bw)
{
    const float F = (float)((j + *dj) * kPi / bw);
    if (F > kPi) {
        *dj = 0.0f;
        return -8.742278e-8f;
    }
    if (F < 0.0f) {
        *dj = 0.0f;
        return 3.1415927f;
    }
    return (float)(kPi - F);
}

float matrix_distance(const float a[3][3], const float b[3][3])
{
    float trace = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += a[r][c] * b[r][c];
    const float x = (float)((trace - 1.0f) * 0.5);
    if (x >= 1.0f)
        return 0.0f;
    if (x <= -1.0f)
        return 3.1415927f;
    return std::acos(x);
}

// A caller's matrix kept as three row pointers.
void load_matrix(float** rows, float out[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = rows[r][c];
}

// A list of peaks: nrows rows of cap slots, and optionally a rotation
// matrix per slot that moves with the rows.
struct PeakList {
    float** rows;
    int nrows;
    float*** mats;
    int cap;
    int n;
};

void copy_slot(PeakList& L, int to, int from)
{
    for (int r = 0; r < L.nrows; ++r)
        L.rows[r][to] = L.rows[r][from];
    if (L.mats)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                L.mats[to][r][c] = L.mats[from][r][c];
}

void write_slot(PeakList& L, int p, const float* v, const float m[3][3])
{
    for (int r = 0; r < L.nrows; ++r)
        L.rows[r][p] = v[r];
    if (L.mats)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                L.mats[p][r][c] = m[r][c];
}

float slot_distance(const PeakList& L, const float m[3][3], int p)
{
    float stored[3][3];
    if (L.mats)
        load_matrix(L.mats[p], stored);
    else
        get_rot_matrix(stored, L.rows[1][p], L.rows[2][p], L.rows[3][p]);
    return matrix_distance(m, stored);
}

// A full list takes no peak below its last.
bool below_full_list(const PeakList& L, float value)
{
    return L.n == L.cap && value < L.rows[0][L.cap - 1];
}

// Inserts peak v (value, psi, theta, phi, ...) by value, unless a stored
// peak within cut radians is at least as good; better peaks replace the
// close ones they meet. The caller has dropped a peak below a full list, so
// the rotation matrix is built only for a peak that can enter.
void insert_peak(PeakList& L, const float* v, double cut)
{
    float m[3][3];
    get_rot_matrix(m, v[1], v[2], v[3]);
    if (L.n == 0) {
        write_slot(L, 0, v, m);
        L.n = 1;
        return;
    }
    for (int p = 0; p < L.n; ++p) {
        if (slot_distance(L, m, p) < cut) {
            if (v[0] <= L.rows[0][p])
                return;
            // The slot that moves in is not compared again.
            for (int s = p; s < L.n - 1; ++s)
                copy_slot(L, s, s + 1);
            --L.n;
        }
    }
    int q = 0;
    while (q < L.n && !(v[0] > L.rows[0][q]))
        ++q;
    if (q >= L.cap)
        return;
    L.n = std::min(L.n + 1, L.cap);
    for (int s = L.n - 1; s > q; --s)
        copy_slot(L, s, s - 1);
    write_slot(L, q, v, m);
}

// An axis whose lower neighbour is below a quarter of the higher one is
// too steep for a parabola: its neighbours are replaced by the centre.
void flatten_steep_axes(Neighbours& n, float e)
{
    for (int ax = 0; ax < 3; ++ax) {
        const float a = n.a[ax], b = n.b[ax];
        if ((a > b && b < 0.25f * a) || (a <= b && a < 0.25f * b)) {
            n.a[ax] = e;
            n.b[ax] = e;
        }
    }
}

// Refines the peak at (i, j, k) of value e and inserts it into L.
void add_peak(const Grid& g, int i, int j, int k, float e, PeakList& L, float norm, double cut, bool steep_guard)
{
    Neighbours n = neighbours(g, i, j, k, e);
    if (steep_guard)
        flatten_steep_axes(n, e);
    float d[3];
    for (int ax = 0; ax < 3; ++ax)
        d[ax] = parabola_offset(n.a[ax], n.b[ax], e);
    if (j == 0)
        d[1] = 0.0f;
    float v[7];
    v[2] = clamped_theta(j, &d[1], g.bw);
    v[0] = refined_value(e, n, d) / norm;
    // The angles of a peak the list cannot take are not needed.
    if (below_full_list(L, v[0]))
        return;
    v[1] = psi_of(i + d[0], g.bw);
    v[3] = phi_of(k + d[2], g.bw);
    v[4] = (float)i;
    v[5] = (float)j;
    v[6] = (float)k;
    insert_peak(L, v, cut);
}

int scan_grid(const float* buff, int bw, int size, float dist_cut, PeakList& L, float norm,
              bool steep_guard)
{
    if (L.cap < 1)
        return 0;
    for (int p = 0; p < L.cap; ++p)
        L.rows[0][p] = 0.0f;
    L.n = 0;
    if (!vlSphBandwidthOk(bw) || size != 2 * bw)
        return 0;
    const Grid g{buff, bw, size};
    const double cut = dist_cut * kPi / 180.0;
    const int row = size + 2;
    // Per grid row: whether each point is a peak, tested without branches
    // (most points fail, at an unpredictable test).
    unsigned char peak[2 * vlSphMaxBandwidth];
    for (int i = 0; i < size; ++i) {
        const int iLow = (i + size - 1) % size, iHigh = (i + 1) % size;
        for (int j = 0; j <= bw; ++j) {
            // The missing neighbours beyond j = 0 and j = bw are the centre
            // itself, which a positive value passes.
            const float* c = buff + (i * size + j) * row;
            const float* lowI = buff + (iLow * size + j) * row;
            const float* highI = buff + (iHigh * size + j) * row;
            const float* lowJ = j > 0 ? c - row : c;
            const float* highJ = j < bw ? c + row : c;
            auto test = [&](int k, int kLow, int kHigh) {
                const float e = c[k];
                return (unsigned char)((e > 0.0f) & (e >= c[kLow]) & (e >= c[kHigh]) & (e >= lowI[k]) &
                                       (e >= highI[k]) & (e >= lowJ[k]) & (e >= highJ[k]));
            };
            peak[0] = test(0, size - 1, 1);
            for (int k = 1; k < size - 1; ++k)
                peak[k] = test(k, k - 1, k + 1);
            peak[size - 1] = test(size - 1, size - 2, 0);
            for (int k = 0; k < size; ++k)
                if (peak[k])
                    add_peak(g, i, j, k, c[k], L, norm, cut, steep_guard);
        }
    }
    return L.n;
}

struct GridPoint {
    int i, j, k;
};

// Moves coordinate c to `to` when v is above best.
void step_if_higher(float v, int to, int& c, float& best)
{
    if (v > best) {
        c = to;
        best = v;
    }
}

// One hill-climbing step from p along i, j and k with the neighbour values
// n read before the step; true when it raised best.
bool climb(const Grid& g, GridPoint& p, float& best, const Neighbours& n)
{
    const int s = g.size;
    const GridPoint o = p;
    const float start = best;
    step_if_higher(n.a[0], (o.i + s - 1) % s, p.i, best);
    step_if_higher(n.b[0], (o.i + 1) % s, p.i, best);
    if (o.j > 0)
        step_if_higher(n.a[1], o.j - 1, p.j, best);
    if (o.j < g.bw)
        step_if_higher(n.b[1], o.j + 1, p.j, best);
    step_if_higher(n.a[2], (o.k + s - 1) % s, p.k, best);
    step_if_higher(n.b[2], (o.k + 1) % s, p.k, best);
    return best != start;
}

void write_point(float** corr, float value, const GridPoint& p, float psi, float theta, float phi)
{
    corr[0][0] = value;
    corr[1][0] = psi;
    corr[2][0] = theta;
    corr[3][0] = phi;
    corr[4][0] = (float)p.i;
    corr[5][0] = (float)p.j;
    corr[6][0] = (float)p.k;
}

// The grid point's own value and angles, theta not clamped.
void write_plain(float** corr, float value, const GridPoint& p, int bw)
{
    write_point(corr, value, p, psi_of((float)p.i, bw), theta_of((float)p.j, bw),
                phi_of((float)p.k, bw));
}

} // namespace

void grid_euler(int i, int j, int k, float di, float* dj, float dk, int bw, float* psi,
                float* theta, float* phi)
{
    *psi = psi_of(i + di, bw);
    *phi = phi_of(k + dk, bw);
    *theta = clamped_theta(j, dj, bw);
}

int best_angles(const float* buff, int bw, int size, float dist_cut, float** corr, float norm,
                int MaxPeaks)
{
    PeakList L{corr, 7, nullptr, MaxPeaks, 0};
    return scan_grid(buff, bw, size, dist_cut, L, norm, false);
}

int best_angles_wI(const float* buff, int bw, int size, float dist_cut, float** corr, float norm,
                   int MaxPeaks)
{
    PeakList L{corr, 7, nullptr, MaxPeaks, 0};
    return scan_grid(buff, bw, size, dist_cut, L, norm, true);
}

int best_angles_lI(const float* buff, float*** matrix, int bw, int size, float dist_cut,
                   float** corr, float norm, int MaxPeaks)
{
    PeakList L{corr, 4, matrix, MaxPeaks, 0};
    return scan_grid(buff, bw, size, dist_cut, L, norm, true);
}

void best_angle(int ii, int jj, int kk, const float* buff, int bw, int size, float** corr,
                float norm, bool sinInterp)
{
    if (!vlSphBandwidthOk(bw) || size != 2 * bw || ii < 0 || ii >= size || jj < 0 || jj > bw ||
        kk < 0 || kk >= size)
        return;
    const Grid g{buff, bw, size};
    GridPoint p{ii, jj, kk};
    float best = g.at(ii, jj, kk);
    if (sinInterp) {
        write_plain(corr, best / norm, p, bw);
        return;
    }
    if (climb(g, p, best, neighbours(g, p.i, p.j, p.k, g.at(p.i, p.j, p.k))) &&
        climb(g, p, best, neighbours(g, p.i, p.j, p.k, g.at(p.i, p.j, p.k)))) {
        write_plain(corr, best / norm, p, bw);
        return;
    }
    const float e = g.at(p.i, p.j, p.k);
    const Neighbours n = neighbours(g, p.i, p.j, p.k, e);
    float d[3];
    for (int ax = 0; ax < 3; ++ax)
        d[ax] = (e > n.a[ax] && e > n.b[ax]) ? parabola_offset(n.a[ax], n.b[ax], e) : 0.0f;
    float psi, theta, phi;
    grid_euler(p.i, p.j, p.k, d[0], &d[1], d[2], bw, &psi, &theta, &phi);
    write_point(corr, refined_value(e, n, d) / norm, p, psi, theta, phi);
}

void get_rot_matrix(float dump[3][3], float psi, float theta, float phi)
{
    const float sa = std::sin(psi), ca = std::cos(psi);
    const float sb = std::sin(theta), cb = std::cos(theta);
    const float sc = std::sin(phi), cc = std::cos(phi);
    const double a = sa, c = ca, b = cb, s = sc, k = cc;
    dump[0][0] = (float)(c * k - b * s * a);
    dump[0][1] = (float)(a * b * k + c * s);
    dump[0][2] = sa * sb;
    dump[1][0] = (float)(-a * k - b * s * c);
    dump[1][1] = (float)(-a * s + c * b * k);
    dump[1][2] = ca * sb;
    dump[2][0] = sc * sb;
    dump[2][1] = -sb * cc;
    dump[2][2] = cb;
}

float distance_eulers(float psi, float th, float phi, int j, float** corr)
{
    float m1[3][3];
    get_rot_matrix(m1, psi, th, phi);
    return distance_eulers(m1, j, corr);
}

float distance_eulers(float m[3][3], int j, float** corr)
{
    float m2[3][3];
    get_rot_matrix(m2, corr[1][j], corr[2][j], corr[3][j]);
    return matrix_distance(m, m2);
}

float distance_eulers(int i, int j, float** corr)
{
    return distance_eulers(corr[1][i], corr[2][i], corr[3][i], j, corr);
}

float distance_eulers(float m[3][3], int j, float*** matrix)
{
    float stored[3][3];
    load_matrix(matrix[j], stored);
    return matrix_distance(m, stored);
}
