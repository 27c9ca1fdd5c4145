#ifndef FROTATE_H
#define FROTATE_H

#include "vlmrot.h"
#include "vlvolume.h"

// Rotation of Float volumes in voxel-index coordinates: by trilinear
// interpolation about floor(n/2), or in place by four one-axis shears about
// (n-1)/2. Euler conventions 0 (ZXZ), 1 (XYZ), 2 (ZYZ) as in mrot.
namespace FOPS {

// Every voxel of vol2 is overwritten with vol turned by the Euler matrix.
// An unknown convention prints an error and ends the process with status 1.
void rotate_interp(vlVolume* vol, vlVolume* vol2, float psi, float theta, float phi, int conv);
// As rotate_interp, into a new volume shaped like vol; the caller deletes it.
vlVolume* rotate_simple(vlVolume* vol, float psi, float theta, float phi, int conv);
// b = inverse of a; no test for a singular a.
void new_invert(float a[3][3], float b[3][3]);
// c = transpose of b*a; c may share storage with a or b.
void mult(float a[3][3], float b[3][3], float c[3][3]);

// Turns vol in place by the mrot Euler matrix about its centre, then moves it
// by (sh1, sh2, sh3) voxels. An unknown convention leaves vol unchanged.
void rotate(vlVolume* vol, float psi, float theta, float phi, float sh1, float sh2, float sh3, int opcion);
// Shift every row along one axis by a linear function of the other two
// coordinates (relative to the centre) plus s; false when negligible.
bool xshear(vlVolume* vol, float a, float b, float s);
bool yshear(vlVolume* vol, float a, float b, float s);
bool zshear(vlVolume* vol, float a, float b, float s);
// Half turns about z, x and y.
bool flipxy(vlVolume* vol);
bool flipyz(vlVolume* vol);
bool flipxz(vlVolume* vol);
// Shifts the n samples of f by af (and of g by ag when g is not null) through
// transforms of length nup, which must be even and at least n. False when
// nothing was done (both shifts beyond n, a bad nup, or FFTW failure).
bool shifter(int n, int nup, float af, float* f, float ag, float* g);

} // namespace FOPS

// Transform lengths 2^a*3^p*5^q with p, q <= 3: the smallest one >= idim
// (1 below 2), the smallest even one with p, q <= 1, the smallest even one.
// Valid for idim up to 2^30.
int nextup(int idim);
int nextup_one35(int idim);
int nextup_even(int idim);

// Axis-order search of the shear decomposition; an order (ox1, ox2, ox3)
// gives shears along ox1, ox2, ox3, ox1. A failed decomposition has ax[0] == -10.
mrot* permutarMatriz(mrot p, float* shift, int ox1, int ox2, int ox3);
Tshear permutarShear(Tshear shin, int ox1, int ox2, int ox3);
Tshear apply_shear(mrot m, float* shift, int ox1, int ox2, int ox3);
float normShear(Tshear sh);
Tshear bestShear(mrot rot, float* shift);

#endif
