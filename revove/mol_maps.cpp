// Maps of atom properties: occupancy (surface) and charge maps, binary
// sphere maps and simulated density maps at a given resolution.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fmat.h"
#include "fwr.h"
#include "mol_grid.h"
#include "mol_project.h"

namespace {

// Whether a resolution of rho voxels leaves each Gaussian wide enough for the
// grid: rho of at least 2·√3/√(2 ln 2), about 2.94 voxels.
bool samplingFineEnough(float rho)
{
    return 0.5 * rho * 1.1774100225154747 / 1.7320507764816284 >= 1.0;
}

// A new map from createVolume_pad(unit, pad) with the box midpoint on its
// centre voxel; shift as in centreOn. Null after a message for no map.
vlVolume* boxCentredMap(Macromolecule* m, float unit, int pad, float* shift, const char* who)
{
    vlVolume* vol = molgrid::sized(m->createVolume_pad(unit, pad), who);
    if (vol != nullptr)
        molgrid::centreOn(vol, m->getDimension()->geometricCenter, shift);
    return vol;
}

// Sets to 1 every voxel whose offset (ii, jj, kk) from the atom, stepped in
// floats of unit from -L to L, lies within r of it; the voxel index is the
// rounded voxel coordinate of atom plus offset.
void fillSphere(const molgrid::FloatGrid& g, const float* p, const float* shift, float unit, float r)
{
    if (!std::isfinite(r))
        return;
    const float L = static_cast<float>(roundFloat(r / unit)) * unit;
    for (float ii = -L; ii <= L; ii += unit)
        for (float jj = -L; jj <= L; jj += unit)
            for (float kk = -L; kk <= L; kk += unit) {
                if (!(r * r >= ii * ii + jj * jj + kk * kk))
                    continue;
                const int i = roundFloat(ii / unit + p[0] / unit + shift[0]);
                const int j = roundFloat(jj / unit + p[1] / unit + shift[1]);
                const int k = roundFloat(kk / unit + p[2] / unit + shift[2]);
                if (g.inside(i, j, k))
                    g.at(i, j, k) = 1.0f;
            }
}

// The sphere map of radius(atom) per atom; hydrogens only with withH.
template <class Radius>
vlVolume* sphereMap(Macromolecule* m, float unit, int withH, Radius radius, const char* who)
{
    float shift[3];
    vlVolume* vol = boxCentredMap(m, unit, 3, shift, who);
    if (vol == nullptr)
        return nullptr;
    const molgrid::FloatGrid g(vol);
    forEachAtom(m, [&](Atom* a) {
        if ((withH == 0 && molgrid::isPlainHydrogen(a)) || a->getElement() == nullptr)
            return;
        float p[3];
        a->getPosition(p);
        fillSphere(g, p, shift, unit, radius(a));
    });
    return vol;
}

// Adds g_cte·w·exp(-kg·d²) (d in voxels) to the voxels of the window
// [round(v - width), round(v + width)) around the voxel coordinate v.
void addGaussian(const molgrid::FloatGrid& g, const float* v, int width, float kg, float g_cte, float w)
{
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max(roundFloat(v[a] - width), 0);
        hi[a] = std::min(roundFloat(v[a] + width), g.dim[a]);
    }
    for (int k = lo[2]; k < hi[2]; ++k)
        for (int j = lo[1]; j < hi[1]; ++j)
            for (int i = lo[0]; i < hi[0]; ++i) {
                const float dx = i - v[0], dy = j - v[1], dz = k - v[2];
                const float d2 = dx * dx + dy * dy + dz * dz;
                float& cell = g.at(i, j, k);
                cell = static_cast<float>(cell + g_cte * w * std::exp(static_cast<double>(-kg * d2)));
            }
}

// The simulated density map with weight(atom) per atom.
template <class Weight>
vlVolume* densityMap(Macromolecule* m, float res, float unit, Weight weight, const char* who)
{
    const float rho = res / unit;
    if (!samplingFineEnough(rho)) {
        std::fputs("Increase the sampling and try again\n", stdout);
        return nullptr;
    }
    const int width = roundFloat(static_cast<float>(3.0 * rho));
    const double step = 3.1415927 / rho;
    const float kg = static_cast<float>(step * step);
    const float g_cte = static_cast<float>(std::pow(kg / 3.1415927, 1.5));
    float shift[3];
    vlVolume* vol = boxCentredMap(m, unit, width, shift, who);
    if (vol == nullptr)
        return nullptr;
    const molgrid::FloatGrid g(vol);
    forEachAtom(m, [&](Atom* a) {
        float p[3];
        a->getPosition(p);
        const float v[3] = {p[0] / unit + shift[0], p[1] / unit + shift[1], p[2] / unit + shift[2]};
        addGaussian(g, v, width, kg, g_cte, weight(a));
    });
    return vol;
}

float atomicNumberOrZero(Atom* a)
{
    return a->getElement() != nullptr ? a->getElement()->number : 0.0f;
}

} // namespace

vlVolume* molgrid::sized(vlVolume* vol, const char* who)
{
    if (vol == nullptr)
        std::fprintf(stderr, "%s> ERROR: no map: the structure has no atoms or the voxel size gives no grid\n", who);
    return vol;
}

bool molgrid::writeAndRelease(vlVolume* vol, const char* filename, const char* who)
{
    if (vol == nullptr)
        return false;
    const bool written = filename != nullptr && FOPS::writeFile(vol, filename, false);
    delete vol;
    if (!written)
        std::fprintf(stderr, "%s> ERROR: the map could not be written to %s\n", who,
                     filename != nullptr ? filename : "(no name)");
    return written;
}

void Macromolecule::projectASA(vlVolume* vol, int)
{
    if (vol == nullptr)
        return;
    vol->clear(0);
    molgrid::projectAtOrigin(this, vol, [](Atom* a, int) {
        const float w = a->getPdbocc() / 100.0f;
        return w > 0.0f ? w : 0.0f;
    });
}

void Macromolecule::projectCharge(vlVolume* vol, int withH)
{
    if (vol == nullptr)
        return;
    vol->clear(0);
    molgrid::projectAtOrigin(this, vol, [withH](Atom* a, int) {
        return withH == 0 && molgrid::isPlainHydrogen(a) ? 0.0f : a->getPdbfact();
    });
}

bool Macromolecule::writeASA_c(const char* filename, float voxel_size, int withH)
{
    vlVolume* vol = molgrid::sized(createVolumeCentered(voxel_size, true), "writeASA_c");
    if (vol == nullptr)
        return false;
    projectASA(vol, withH);
    FOPS::mul(vol, -1.0f);
    const float total = FOPS::calc_total_posneg(vol);
    if (!molgrid::writeAndRelease(vol, filename, "writeASA_c"))
        return false;
    std::printf("total mass=%f\n", total);
    return true;
}

bool Macromolecule::writeCharge(const char* filename, float voxel_size, int withH)
{
    vlVolume* vol = molgrid::sized(createVolumeCentered(voxel_size, true), "writeCharge");
    if (vol == nullptr)
        return false;
    projectCharge(vol, withH);
    return molgrid::writeAndRelease(vol, filename, "writeCharge");
}

vlVolume* Macromolecule::project_radiusVDW(float unit, int withH, bool, float factor_radius)
{
    return sphereMap(this, unit, withH, [=](Atom* a) { return factor_radius * a->getElement()->vdw; },
                     "project_radiusVDW");
}

vlVolume* Macromolecule::project_radiusVDW_loop(float unit, int withH, bool, float factor_radius)
{
    const float r = static_cast<float>(factor_radius * 3.0);
    return sphereMap(this, unit, withH, [=](Atom*) { return r; }, "project_radiusVDW_loop");
}

vlVolume* Macromolecule::pdb2map_real(float res, float unit)
{
    return densityMap(this, res, unit, atomicNumberOrZero, "pdb2map_real");
}

vlVolume* Macromolecule::pdb2map_real_3BB2R(float res, float unit)
{
    return densityMap(this, res, unit, [](Atom* a) { return a->getPdbfact(); }, "pdb2map_real_3BB2R");
}
