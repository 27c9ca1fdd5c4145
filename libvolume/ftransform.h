#ifndef FTRANSFORM_H
#define FTRANSFORM_H

#include "vlvolume.h"

// FFT helpers, quadrant shifts and bounding-box crops.
//
// A complex half spectrum is a Complexf volume of (nx/2 + 1, ny, nz): the
// unnormalised real-to-complex transform in FFTW's layout, carrying the real
// volume's voxel size and position. The real x size comes back from the odd
// flag the caller keeps: nx = 2 * (cx - 1) + odd, odd being 0 or 1.
namespace FOPS {

// New half spectrum of a Float volume; null (with a message) for a volume that
// is not Float or has no voxels, or when FFTW cannot plan.
vlVolume* Fourier(vlVolume* vol);
// Transform into an existing Complexf volume of (nx/2 + 1, ny, nz); false (with a
// message) and nothing written when the volumes do not fit.
bool Fourier(vlVolume* vol, vlVolume* fourier);
// New normalised Float volume of (2 * (cx - 1) + odd, ny, nz); the spectrum is
// used as scratch space. Null (with a message) on a bad input or odd flag.
vlVolume* iFourier(vlVolume* vol, int odd);
// Normalised inverse into an existing Float volume of the real size; false
// (with a message) and nothing written when the volumes or the flag do not fit.
bool iFourier(vlVolume* vol, int odd, vlVolume* real);

// Centres a correlation map: per axis new[i] = old[(h - i) mod d], h = (d - 1) / 2,
// so shift 0 lands on h. Replaces *volume (deleting the old one) by the
// rearranged Float volume; a volume of another type is left as it is.
void moveCuadrants(vlVolume** volume);

// New Float volume cut to the box of the voxels above threshold, with odd
// dimensions (an even span loses its last plane). Null (with a message) when no
// voxel is above the threshold. vol is deleted when self, whatever the result.
vlVolume* crop(vlVolume* vol, float threshold, bool self);
// As crop, the box grown by pad voxels on every side (zeros beyond vol).
vlVolume* cropad(vlVolume* vol, float threshold, int pad, bool self);
// Trims the same amount from both ends of each axis so that every voxel beyond
// +-threshold stays; sizes keep their parity and the box keeps vol's centre.
vlVolume* crop_square(vlVolume* vol, float threshold, bool self);

} // namespace FOPS

namespace IOPS {

// SignedInt32 counterpart of FOPS::moveCuadrants: per axis a circular shift
// p -> (p + h) mod d with h = (d - 1) / 2, no reversal.
void moveCuadrants(vlVolume** volume);

} // namespace IOPS

// Per axis, 16-bit: pos > center gives pos - center - 1 for an odd axis
// (flag exactly 1) and pos - center otherwise; pos <= center gives pos + center.
vlPoint3ui realPosition(vlPoint3ui center, vlPoint3ui pos, vlPoint3ui odd);
// Per axis with h = (d - 1) / 2: p <= h gives p + h, else p - h - 1 (a circular
// shift for odd d only).
vlPoint3ui realPosition2(vlPoint3ui dim, vlPoint3ui posold);

// Helpers shared by the volume operations.

// dst(i) = src(i + offset) wherever i + offset lies inside src; the other
// voxels of dst keep their values. Both must be Float.
void copyShifted(vlVolume* dst, vlVolume* src, const vlTriple<int>& offset);
// New zero Float volume of size holding vol from corner on (new i = vol i +
// corner), placed so that the content keeps its world position; null (with a
// message naming who) for a size beyond 16 bits.
vlVolume* cutBox(vlVolume* vol, const vlTriple<int>& corner, const vlTriple<int>& size, const char* who);
// Hands a new volume to the caller: a volume whose allocation failed becomes
// null; input is deleted when self.
vlVolume* handOver(vlVolume* result, vlVolume* input, bool self);

#endif
