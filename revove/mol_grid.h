#ifndef ZLM_MOL_GRID_H
#define ZLM_MOL_GRID_H

// Internal helpers shared by the projections of atoms into volumes and by the
// property and energy maps built on them.
#include "Macromolecule.h"
#include "vlvolume.h"

namespace molgrid {

// Hydrogen by its element symbol H; deuterium is not, here.
inline bool isPlainHydrogen(const Atom* a)
{
    return a->getElement() != nullptr && a->getElement()->symbol == H;
}

// The voxels of a Float volume addressed by signed index triples; data is
// null for a volume of another type or without voxels.
struct FloatGrid {
    float* data = nullptr;
    int dim[3] = {0, 0, 0};
    long step[3] = {0, 0, 0};

    explicit FloatGrid(vlVolume* vol);
    bool inside(int i, int j, int k) const
    {
        return data != nullptr && i >= 0 && i < dim[0] && j >= 0 && j < dim[1] && k >= 0 && k < dim[2];
    }
    float& at(int i, int j, int k) const { return data[i * step[0] + j * step[1] + k * step[2]]; }
};

// Moves vol so that centre (Å) lies on its centre voxel; shift[a] = cv_a -
// centre_a / u_a then turns a position p into the voxel coordinate p/u + shift.
void centreOn(vlVolume* vol, const float* centre, float* shift);

// Adds weight(atom, i) at voxel coordinate toVoxel(position) for atom i of
// the walk of m, with the volume's trilinear splat.
template <class ToVoxel, class Weight>
void splatAtoms(Macromolecule* m, vlVolume* vol, ToVoxel toVoxel, Weight weight)
{
    int i = 0;
    forEachAtom(m, [&](Atom* a) {
        float p[3];
        a->getPosition(p);
        vol->interpolateVoxel(toVoxel(p), weight(a, i++));
    });
}

// Adds every atom at vol's own origin and voxel size.
template <class Weight>
void projectAtOrigin(Macromolecule* m, vlVolume* vol, Weight weight)
{
    if (vol == nullptr)
        return;
    const vlPoint3f o = vol->position;
    const vlUnit u = vol->units();
    splatAtoms(m, vol, [&](const float* p) {
        return vlPoint3f((p[0] - o.x()) / u.x(), (p[1] - o.y()) / u.y(), (p[2] - o.z()) / u.z());
    }, weight);
}

// Null after a message naming who when a map could not be sized around the
// structure (no atoms, or a voxel size that gives no grid); vol otherwise.
vlVolume* sized(vlVolume* vol, const char* who);

// Writes vol to filename in the format its extension names, then releases
// vol; false, after a message naming who, when vol is null or the file could
// not be written (the map writers leave no partial file behind).
bool writeAndRelease(vlVolume* vol, const char* filename, const char* who);

} // namespace molgrid

#endif
