// Projection of atoms into density volumes: sizing a volume around a
// structure, model maps with one weighted trilinear splat per atom, and
// projections into a caller's volume at its own origin and voxel size.
#include "mol_project.h"

#include <climits>
#include <cmath>

#include "fmat.h"
#include "mol_grid.h"

namespace {

const double MAX_DIM = 65535.0;   // dimensions are 16-bit counts

bool usableUnit(float unit)
{
    return std::isfinite(unit) && unit > 0.0f;
}

// Refreshes the box of m and gives the centroid c a volume is sized around
// (of all atoms, or of the heavy ones); false for an unusable voxel size or
// a structure without such atoms.
bool measureForSizing(Macromolecule* m, float unit, bool withHyd, float* c)
{
    if (!usableUnit(unit) || m->num_atoms() == 0)
        return false;
    m->geoBox();
    return atomCentroid(m, c, withHyd);
}

// Odd voxel count of one axis: the box lo-hi rounded up to whole voxels plus
// margin, and on each side room, in voxels, for the shift between the box
// midpoint gc and the centroid c, plus one voxel so that float rounding never
// brings an atom into the outermost layer, which the splat leaves empty.
// 0 when the count does not fit 16 bits.
int axisCount(float lo, float hi, float gc, float c, float unit, double margin)
{
    const float width = std::ceil((hi - lo) / unit) * unit;
    const double side = std::ceil(std::fabs(gc - c) / unit) + 1.0;
    const double num = std::trunc(width / unit) + margin + 2.0 * side;
    if (!(num >= 1.0 && num <= MAX_DIM))
        return 0;
    int n = static_cast<int>(num);
    if (n % 2 == 0)
        ++n;
    return n <= MAX_DIM ? n : 0;
}

// A zeroed Float volume with cubic voxels, at position (0, 0, 0); null when
// it cannot be allocated.
vlVolume* newFloatVolume(int nx, int ny, int nz, float unit)
{
    vlVolume* vol = new vlVolume(vlDim(nx, ny, nz), Float, vlUnit(unit, unit, unit));
    if (!vol->isValid()) {
        delete vol;
        return nullptr;
    }
    vol->clear(0);
    return vol;
}

// New empty volume around the atoms of m (box measured) for centroid c.
vlVolume* volumeAround(Macromolecule* m, const float* c, float unit, double margin)
{
    const Dimensions* d = m->getDimension();
    const float lo[3] = {d->Xmin, d->Ymin, d->Zmin};
    const float hi[3] = {d->Xmax, d->Ymax, d->Zmax};
    int n[3];
    for (int a = 0; a < 3; ++a) {
        n[a] = axisCount(lo[a], hi[a], d->geometricCenter[a], c[a], unit, margin);
        if (n[a] == 0)
            return nullptr;
    }
    return newFloatVolume(n[0], n[1], n[2], unit);
}

// New empty volume around m with margin voxels, sized for the centroid it
// measures into c; null for an unusable size or no atom to centre on.
vlVolume* sizedVolume(Macromolecule* m, float unit, bool withHyd, double margin, float* c)
{
    if (!measureForSizing(m, unit, withHyd, c))
        return nullptr;
    return volumeAround(m, c, unit, margin);
}

float atomicNumber(Atom* a, int)
{
    return a->getElement()->number;
}

float atomicMass(Atom* a, int)
{
    return a->getElement()->weight;
}

float temperatureFactor(Atom* a, int)
{
    return a->getPdbfact();
}

float unitWeight(Atom*, int)
{
    return 1.0f;
}

// Moves vol so that centre lies on its centre voxel, then splats every atom.
template <class Weight>
void splatAround(Macromolecule* m, vlVolume* vol, const float* centre, Weight weight)
{
    float shift[3];
    molgrid::centreOn(vol, centre, shift);
    const vlUnit u = vol->units();
    molgrid::splatAtoms(m, vol, [&](const float* p) {
        return vlPoint3f(p[0] / u.x() + shift[0], p[1] / u.y() + shift[1], p[2] / u.z() + shift[2]);
    }, weight);
}

// A model map from createVolume with the centroid (or the box midpoint) on
// its centre voxel; null when createVolume gives none.
template <class Weight>
vlVolume* fillAround(Macromolecule* m, float unit, bool onCentroid, Weight weight)
{
    float c[3];
    vlVolume* vol = sizedVolume(m, unit, true, 3.0, c);
    if (vol == nullptr)
        return nullptr;
    splatAround(m, vol, onCentroid ? c : m->getDimension()->geometricCenter, weight);
    return vol;
}

} // namespace

molgrid::FloatGrid::FloatGrid(vlVolume* vol)
{
    if (vol == nullptr || vol->dataType() != Float)
        return;
    data = static_cast<float*>(vol->getVoxelVoidPtr(vlPoint3ui(0, 0, 0)));
    const vlDim d = vol->dim();
    const vlStep s = vol->stepping();
    dim[0] = d.x(), dim[1] = d.y(), dim[2] = d.z();
    step[0] = long(s.x()), step[1] = long(s.y()), step[2] = long(s.z());
}

void molgrid::centreOn(vlVolume* vol, const float* centre, float* shift)
{
    float cv[3];
    FOPS::center_vol(vol, cv);
    const vlUnit units = vol->units();
    const float u[3] = {units.x(), units.y(), units.z()};
    for (int a = 0; a < 3; ++a)
        shift[a] = cv[a] - centre[a] / u[a];
    vol->setPosition(vlPoint3f(centre[0] - cv[0] * u[0], centre[1] - cv[1] * u[1], centre[2] - cv[2] * u[2]));
}

vlVolume* Macromolecule::createVolume(float unit)
{
    return createVolume_pad(unit, 2);
}

vlVolume* Macromolecule::createVolume_pad(float unit, int pad)
{
    float c[3];
    return sizedVolume(this, unit, true, pad + 1.0, c);
}

vlVolume* Macromolecule::createVolumeCentered(float unit, bool Hyd)
{
    float c[3];
    vlVolume* vol = sizedVolume(this, unit, Hyd, 3.0, c);
    if (vol == nullptr)
        return nullptr;
    float cv[3];
    FOPS::center_vol(vol, cv);
    vol->setPosition(vlPoint3f(c[0] - cv[0] * unit, c[1] - cv[1] * unit, c[2] - cv[2] * unit));
    return vol;
}

vlVolume* Macromolecule::fillVolumeNE(float unit)
{
    return fillAround(this, unit, true, atomicNumber);
}

vlVolume* Macromolecule::fillVolumeBFS(float unit, float* bfs)
{
    if (bfs == nullptr)
        return nullptr;
    return fillAround(this, unit, true, [bfs](Atom*, int i) { return bfs[i]; });
}

vlVolume* Macromolecule::fillVolumeNE_3BB2R(float unit)
{
    return fillAround(this, unit, false, temperatureFactor);
}

vlVolume* Macromolecule::fillVolumeBeta(float unit)
{
    return fillVolumeNE_3BB2R(unit);
}

vlVolume* Macromolecule::fillVolumeMW(float unit)
{
    return fillAround(this, unit, false, atomicMass);
}

vlVolume* Macromolecule::fillVolume(float maxLenght, float unit)
{
    if (!usableUnit(unit) || num_atoms() == 0)
        return nullptr;
    const double n = std::trunc(std::ceil(maxLenght / unit));
    if (!(n >= 1.0 && n <= MAX_DIM))
        return nullptr;
    vlVolume* vol = newFloatVolume(int(n), int(n), int(n), unit);
    if (vol != nullptr)
        splatAround(this, vol, macromoleculeDimension.geometricCenter, atomicNumber);
    return vol;
}

void Macromolecule::project(vlVolume* vlm)
{
    if (vlm != nullptr)
        splatAround(this, vlm, macromoleculeDimension.geometricCenter, atomicNumber);
}

void Macromolecule::project_Real(vlVolume* vlm)
{
    molgrid::projectAtOrigin(this, vlm, atomicNumber);
}

void Macromolecule::project_unit(vlVolume* vlm)
{
    molgrid::projectAtOrigin(this, vlm, unitWeight);
}

void Macromolecule::project_RealNE_3BB2R(vlVolume* vlm, bool fast)
{
    if (vlm == nullptr)
        return;
    const molgrid::FloatGrid g(vlm);
    if (g.data == nullptr)
        return;
    const vlUnit u = vlm->units();
    const vlPoint3f o = vlm->position;
    forEachAtom(this, [&](Atom* a) {
        float p[3];
        a->getPosition(p);
        const float v[3] = {(p[0] - o.x()) / u.x(), (p[1] - o.y()) / u.y(), (p[2] - o.z()) / u.z()};
        if (!(v[0] >= 0.0f && v[0] < g.dim[0] && v[1] >= 0.0f && v[1] < g.dim[1] && v[2] >= 0.0f &&
              v[2] < g.dim[2]))
            return;
        const int lo[3] = {int(std::floor(v[0])), int(std::floor(v[1])), int(std::floor(v[2]))};
        const float w = a->getPdbfact();
        if (fast) {
            g.at(lo[0], lo[1], lo[2]) += w;
            return;
        }
        // Own border rule: the lower corner always, an upper one while inside.
        for (int cz = 0; cz < 2; ++cz)
            for (int cy = 0; cy < 2; ++cy)
                for (int cx = 0; cx < 2; ++cx) {
                    const int c[3] = {lo[0] + cx, lo[1] + cy, lo[2] + cz};
                    if (!g.inside(c[0], c[1], c[2]))
                        continue;
                    const float share = (1.0f - std::fabs(v[0] - c[0])) * (1.0f - std::fabs(v[1] - c[1])) *
                                        (1.0f - std::fabs(v[2] - c[2]));
                    g.at(c[0], c[1], c[2]) += w * share;
                }
    });
}

int roundFloat(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= float(INT_MAX))
        return INT_MAX;
    if (x <= float(INT_MIN))
        return INT_MIN;
    const float hi = std::ceil(x), lo = std::floor(x);
    return std::fabs(x - hi) <= std::fabs(x - lo) ? int(hi) : int(lo);
}
