// Structure samplers onto shells, the neighbourhood search on the polar grid
// they use, a text export of sampled shells and a table of d^l_{0,m} values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "Macromolecule.h"
#include "obj_vlsphh.h"
#include "sph_rays.h"

namespace {

const double kPi = 3.14159265358979323846;
const float kPiF = float(kPi);
const float kTwoPi = 6.2831855f;

float clampUnit(float v)
{
    return std::min(1.0f, std::max(-1.0f, v));
}

// Polar position of (x, y, z) seen from the centre. An atom at the centre or
// on the polar axis has no defined azimuth (nor, at the centre, polar angle):
// 0 is taken instead of the NaN of the plain formulas.
Tpolar polarOf(const float* pos, float cx, float cy, float cz, float d)
{
    if (d == 0.0f)
        return Tpolar{0.0f, 0.0f, 0.0f};
    const float alpha = std::acos(clampUnit((pos[2] - cz) / d));
    const float rxy = std::sqrt((cx - pos[0]) * (cx - pos[0]) + (cy - pos[1]) * (cy - pos[1]));
    const float a = rxy > 0.0f ? std::asin(clampUnit((pos[1] - cy) / rxy)) : 0.0f;
    const float betha = (pos[0] - cx <= 0.0f) ? kPiF - a : a;
    return Tpolar{polar_normal(alpha), polar_normal(betha), d};
}

struct Cartesian {
    float x, y, z;
};

Cartesian cartesianOf(Tpolar p)
{
    return Cartesian{p.rho * std::sin(p.alpha) * std::cos(p.betha), p.rho * std::sin(p.alpha) * std::sin(p.betha),
                     p.rho * std::cos(p.alpha)};
}

// dist(a, b) with b's Cartesian position given.
float distTo(Tpolar a, Cartesian b)
{
    const Cartesian p = cartesianOf(a);
    const float dx = p.x - b.x, dy = p.y - b.y, dz = p.z - b.z;
    return std::sqrt(dz * dz + (dx * dx + dy * dy));
}

// Float to int for grid indices; values far outside any grid are clamped.
int toIndex(float v)
{
    return int(std::min(1e8f, std::max(-1e8f, v)));
}

// What one atom contributes: the radius that keeps it away from the outer
// shell, the search limit and the Gaussian's sigma.
struct Blob {
    float reach, limit, sigma;
};

template <class BlobOf>
vlSpherical* sampleStructure(Macromolecule* pdb, int bw, int maxext, float cx, float cy, float cz, float width,
                             vlSpherical* sph2, BlobOf blobOf)
{
    if (!sphrays::target(sph2, bw, maxext) || !pdb)
        return sph2;
    // Not zeroed: entorno writes every entry it reports.
    const std::unique_ptr<Tipolar[]> list(new Tipolar[vlEntornoSize]);
    const int n2 = 2 * bw;
    forEachAtom(pdb, [&](Atom* at) {
        Blob b;
        if (!blobOf(at, b))
            return;
        float pos[3];
        at->getPosition(pos);
        const float d = std::sqrt((cx - pos[0]) * (cx - pos[0]) + (cy - pos[1]) * (cy - pos[1])
                                  + (cz - pos[2]) * (cz - pos[2]));
        if (!(d < float(maxext) * width - b.reach))
            return;
        double normdist = 0.0;
        const int n = entorno(b.limit, polarOf(pos, cx, cy, cz, d), width, float(kPi / bw), bw, maxext, list.get(),
                              &normdist);
        if (n < 0 || n > vlEntornoSize - 1) {
            std::fprintf(stderr, "\nError\n");
            std::exit(1);
        }
        for (int i = 0; i < n; i++) {
            const Tipolar& e = list[i];
            if (e.rho < 0 || e.rho >= maxext || e.betha < 0 || e.betha >= n2 || e.alpha < 0 || e.alpha >= n2) {
                std::fprintf(stderr, "ibetha=%d Entorno[i].betha=%d ialpha=%d vecino=%d\n", e.betha, e.betha, e.alpha,
                             i);
                std::exit(1);
            }
            const float g = e.dist;
            sph2->m[e.rho][e.alpha * sph2->size + e.betha] += std::exp(-(g * g) / (2.0f * b.sigma * b.sigma));
        }
    });
    return sph2;
}

} // namespace

vlSpherical* pdb_atom_sampling(Macromolecule* pdb, int bw, int maxext, float cx, float cy, float cz, float width,
                               vlSpherical* sph2)
{
    return sampleStructure(pdb, bw, maxext, cx, cy, cz, width, sph2, [](Atom* at, Blob& b) {
        const Element* e = at->getElement();
        if (!e)
            return false;
        b = Blob{e->vdw, 1.2f * e->vdw, e->vdw};
        return true;
    });
}

vlSpherical* pdb_gauss_sampling(Macromolecule* pdb, int bw, int maxext, float cx, float cy, float cz, float width,
                                vlSpherical* sph2)
{
    return sampleStructure(pdb, bw, maxext, cx, cy, cz, width, sph2, [](Atom* at, Blob& b) {
        const float occ = at->getPdbocc();
        b = Blob{2.0f * occ, 2.0f * occ, occ};
        return true;
    });
}

int entorno(float limit, Tpolar punto, float width, float initlambda, int bw, int maxRho, Tipolar* out,
            double* normdist)
{
    *normdist = 0.0;
    if (!(std::isfinite(limit) && std::isfinite(punto.alpha) && std::isfinite(punto.betha)
          && std::isfinite(punto.rho) && width > 0.0f && std::isfinite(width) && initlambda > 0.0f && bw > 0))
        return 0;
    const int n2 = 2 * bw;
    const float lambda = initlambda;
    const float half = lambda / 2.0f;
    const int sFirst = std::max(1, toIndex(std::ceil((punto.rho - limit) / width)));
    const int sLast = std::min(toIndex(std::floor((limit + punto.rho) / width)), maxRho - 1);
    if (sFirst > sLast)
        return 0;
    const Cartesian at = cartesianOf(punto);
    const int k0 = toIndex(std::floor(punto.alpha / half)), k1 = toIndex(std::ceil(punto.alpha / half));
    const int b0 = toIndex(std::floor(punto.betha / lambda)), b1 = toIndex(std::ceil(punto.betha / lambda));

    int count = 0;
    bool full = false;
    // Appends the point (polar row k at angle a, azimuth index b at angle phi,
    // shell s) when it lies within limit; false otherwise or when the list is full.
    auto take = [&](int k, float a, int b, float phi, int s, float radius) {
        const float d = distTo(Tpolar{a, phi, radius}, at);
        if (!(d <= limit))
            return false;
        if (count == vlEntornoSize) {
            full = true;
            return false;
        }
        const float g = std::max(d, 1e-7f);
        out[count++] = Tipolar{k, polar_normal(b, n2), s, g};
        *normdist += 1.0 / double(g);
        return true;
    };
    // One polar row: azimuth scans down from b0 and up from b1, 2bw entries at most.
    auto row = [&](int k, float a, int s, float radius) {
        int inRow = 0;
        float phi = polar_normal(float(b0) * lambda);
        for (int b = b0; inRow < n2 && take(k, a, b, phi, s, radius); b--, phi = polar_normal(phi - lambda))
            inRow++;
        if (inRow == n2)
            return;
        phi = polar_normal(float(b1) * lambda);
        for (int b = b1; inRow < n2 && take(k, a, b, phi, s, radius); b++, phi = polar_normal(phi + lambda))
            inRow++;
    };
    for (int s = sFirst; s <= sLast && !full; s++) {
        const float radius = float(s) * width;
        auto rowOk = [&](int k, float a) {
            return k >= 1 && k < n2 && a > 0.0f && a < kPiF && distTo(Tpolar{a, punto.betha, radius}, at) <= limit;
        };
        int rows = 0;
        float a = float(k0) * half;
        for (int k = k0; rows < n2 && !full && rowOk(k, a); k--, a -= half, rows++)
            row(k, a, s, radius);
        a = float(k1) * half;
        for (int k = k1; rows < n2 && !full && rowOk(k, a); k++, a += half, rows++)
            row(k, a, s, radius);
    }
    return full ? -1 : count;
}

float dist(Tpolar a, Tpolar b)
{
    return distTo(a, cartesianOf(b));
}

// Wraps into [0, 2pi) by repeated steps of 2pi. Steps of 2pi no longer move
// very large values, so those are reduced with fmod first; a value that is not
// finite gives 0.
float polar_normal(float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    if (std::fabs(x) >= 1e6f)
        x = std::fmod(x, kTwoPi);
    while (x >= kTwoPi)
        x -= kTwoPi;
    while (x < 0.0f)
        x += kTwoPi;
    return x;
}

int polar_normal(int x, int max)
{
    if (max <= 0)
        return x;
    const int r = x % max;
    return r < 0 ? r + max : r;
}

int writeSphVol(const char* name, vlSpherical* sph, int bw, int rmax, float width, float cx, float cy, float cz)
{
    std::FILE* f = std::fopen(name, "w");
    if (!f)
        return EOF;
    const int shells = (sph->bw == bw && vlSphBandwidthOk(bw)) ? std::min(rmax, sph->gr) : 0;
    sphrays::ComputedSteps steps(bw, width);
    int serial = 0;
    for (int i = 0; i < 2 * bw && shells > 0; i++) {
        steps.row(i);
        for (int j = 0; j < 2 * bw; j++) {
            const sphrays::Step st = steps.column(j);
            float x = cx, y = cy, z = cz;
            for (int k = 0; k < shells; k++, x += st.x, y += st.y, z += st.z) {
                const float v = sph->getP(k, i, j);
                if (v < 0.0f)
                    std::fprintf(f, "ATOM%7d  N   GLY A 735    %8.2f%8.2f%8.2f  1.00 %6.3f           N\n", serial++,
                                 x, y, z, v * 1000.0f);
            }
        }
    }
    return std::fclose(f);
}

vlLegendre::vlLegendre() : dd0(nullptr), bw(0), bx(0), tlb(0) {}

// A bandwidth out of range, bx < 1 or a table too large to count in int
// leaves dd0 null.
vlLegendre::vlLegendre(int bwp, int bxp) : dd0(nullptr), bw(bwp), bx(bxp), tlb(0)
{
    if (!vlSphBandwidthOk(bwp) || bxp < 1)
        return;
    tlb = 2 * int(std::log(float(bw)) / 0.6931472f);
    const long long block = static_cast<long long>(bw) * bw;
    const long long total = block * (2LL * bx + 1);
    if (total > 0x7fffffffLL)
        return;
    dd0 = new (std::nothrow) float[size_t(total)]();
    if (!dd0)
        return;
    const float root2 = std::sqrt(2.0f);
    for (int j = 0; j <= 2 * bx; j++) {
        const double beta = std::acos(double(float(j) / float(bx) - 1.0f));
        const float p = float(std::sin(beta / 2.0)), q = float(std::cos(beta / 2.0));
        float* d = dd0 + block * j;
        d[0] = 1.0f;
        if (bw > 1) {
            d[1] = root2 * p * q;
            d[2] = q * q - p * p;
            d[3] = -root2 * p * q;
        }
        // Column l of degree l's matrix holds d^l_{0,m}, m = row - l.
        const bool ok = vlRisbo(bw, p, q, [d](int l, const float* m, int stride) {
            if (l < 2)
                return;
            for (int r = 0; r <= 2 * l; r++)
                d[l * l + r] = m[r * stride + l];
        });
        if (!ok) {
            std::perror("Error in allocating memory");
            std::exit(1);
        }
    }
}

vlLegendre::~vlLegendre()
{
    delete[] dd0;
}
