// Simulates a density map of a structure placed at a chosen pose, for the
// README's example run:
//   simulate_map in.pdb out.mrc resolution voxel [psi theta phi dx dy dz [placed.pdb]]
// Angles in degrees (z-x-z, about the structure's centre), shifts in Å; the
// placed structure can be written too, as the answer a fit should find.
// Hydrogens and waters are left out, atoms weigh their atomic number and are
// blurred by the same Gaussian kernel that the fitting program uses.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AtomOperator.h"
#include "Macromolecule.h"
#include "ResIni.h"
#include "fkernel.h"
#include "fpad.h"
#include "fwr.h"

namespace {

bool parseFloat(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0';
}

// Rotates about the centre and then shifts.
void place(Macromolecule& mol, const float angles[3], const float shift[3])
{
    float centre[3];
    mol.geoCenter(centre);
    float toOrigin[3] = {-centre[0], -centre[1], -centre[2]};
    mol.moveAll(toOrigin);
    const float rad = 3.14159265f / 180.0f;
    EulerRot rot(angles[0] * rad, angles[1] * rad, angles[2] * rad, 0);
    mol.applyAtoms(&rot);
    float back[3] = {centre[0] + shift[0], centre[1] + shift[1], centre[2] + shift[2]};
    mol.moveAll(back);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 11 && argc != 12) {
        std::fprintf(stderr, "usage: simulate_map in.pdb out.mrc resolution voxel [psi theta phi dx dy dz [placed.pdb]]\n");
        return 1;
    }
    float resolution = 0, voxel = 0, pose[6] = {0, 0, 0, 0, 0, 0};
    bool ok = parseFloat(argv[3], resolution) && parseFloat(argv[4], voxel) && resolution > 0 && voxel > 0;
    for (int i = 0; ok && argc >= 11 && i < 6; ++i)
        ok = parseFloat(argv[5 + i], pose[i]);
    if (!ok) {
        std::fprintf(stderr, "simulate_map: resolution and voxel must be positive numbers, the pose six numbers\n");
        return 1;
    }

    // The residue templates, as the fitting program builds them: without
    // them no residue is known, and the placed structure would be written
    // as hetero atoms without chains.
    init_aminoacids(Rosseta, pdb);
    Macromolecule mol;
    if (!mol.readPDB(argv[1]) || (mol.deleteHYDS(), mol.delete_waters(), mol.num_atoms() == 0)) {
        std::fprintf(stderr, "simulate_map: no atoms read from %s\n", argv[1]);
        return 1;
    }
    place(mol, pose, pose + 3);
    if (argc == 12 && !mol.writePDB(argv[11], true, false))
        return 1;

    std::unique_ptr<vlVolume> map(mol.fillVolumeNE(voxel));
    if (!map) {
        std::fprintf(stderr, "simulate_map: the map cannot be made at %g A voxels\n", voxel);
        return 1;
    }
    float* kernel = nullptr;
    int side = 0;
    FOPS::compute_kernel_Gaussian(&kernel, &side, voxel, resolution, 3.0f);
    vlPoint3f origin;
    map->getPosition(&origin);
    vlVolume* blurred = FOPS::convoluteK(map.release(), kernel, side, true);
    delete[] kernel;
    if (!blurred)
        return 1;
    const float back = 0.5f * (side - 1) * voxel;
    // Some empty room around the density, as in a real map.
    const int margin = 6;
    std::unique_ptr<vlVolume> out(FOPS::padVolume(blurred, vlDim(margin, margin, margin), true));
    out->setPosition(vlPoint3f(origin.x() - back - margin * voxel, origin.y() - back - margin * voxel,
                               origin.z() - back - margin * voxel));
    if (!FOPS::writeFile(out.get(), argv[2], false))
        return 1;
    vlDim d = out->dim();
    std::printf("simulate_map: %s, %dx%dx%d voxels of %g A\n", argv[2], d.x(), d.y(), d.z(), voxel);
    return 0;
}
