#ifndef FPAD_H
#define FPAD_H

#include "vlvolume.h"

// Padding, resizing and resampling. Every result keeps the content at its
// world place; results are new volumes owned by the caller, and a trailing
// self deletes the input.
namespace FOPS {

// Grows every axis by margin on both sides. Sums are 16-bit, so a margin of
// 65536 - k strips k voxels per side (65535 strips one; the position is still
// moved by the unsigned margin, so a trimming caller sets it itself). A margin
// that leaves an axis below 0 or beyond 65535 voxels gives null and a message.
vlVolume* padVolume(vlVolume* old, vlDim margin, bool self);
// Grows every axis by margin at the high end only; the int only selects this form.
vlVolume* padVolume(vlVolume* old, vlDim margin, int dummy, bool self);
// Float volume of the given size centred on the old box: new i holds old i + (dim - size) / 2.
vlVolume* resize(vlVolume* old, vlDim size, bool self);
// Float volume covering the world box pmin..pmax, old splatted into it; null
// (with a message) when the box is not 0..65535 voxels per axis.
vlVolume* resize(vlVolume* old, vlPoint3f pmin, vlPoint3f pmax, bool self);
// Clears dest and splats every voxel of orig at its world place in dest.
void projectVolume(vlVolume* orig, vlVolume* dest);
// Trilinear resampling to the voxel size newUnit; the new box never reaches
// beyond the old one. Null (with a message) for a voxel size that is not
// positive and finite or that leaves an axis with 1 voxel or less or more than
// 65535; old is then kept whatever self says.
vlVolume* interpolate_map(vlVolume* old, vlUnit newUnit, bool self);
// Voxels interpolate_map gives an axis of n voxels of size u at size newU:
// floor((n - 1) u / newU) + 1 in single precision, as a float so that an
// oversized result can still be recognised.
float resampledSize(int n, float u, float newU);
// Largest distance, in voxels, between two positive voxels; 0 with fewer than two.
float maxWidth(vlVolume* vol);

} // namespace FOPS

// destiny = source + margin per component, 16-bit.
void translate(vlPoint3ui source, vlDim margin, vlPoint3ui* destiny);
// Index on voxel size unit2 of the world offset pos * unit.
float conversion(int pos, float unit, float unit2);

#endif
