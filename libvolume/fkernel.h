#ifndef FKERNEL_H
#define FKERNEL_H

#include "fmat.h"
#include "vlvolume.h"

// Kernel convolutions, kernel makers and real-space correlation measures.
//
// A kernel is a flat array of n^3 floats of odd side n; element (a*n + b)*n + c
// weighs offset (a - h, b - h, c - h) along (x, y, z), h = (n - 1) / 2. An even
// n is read as a cube of side n - 1.
namespace FOPS {

// Scatter convolution into a new Float volume grown by h on every side (the
// content keeps its world place). Null (with a message) for a kernel of side
// below 1, a volume that is not Float, or a grown size beyond 65535. vlm is
// deleted when self, whatever the result.
vlVolume* convoluteK(vlVolume* vlm, float* kernel, int size, bool self);
// Scatter convolution into n (cleared first), which must be a Float volume of
// vlm's dimensions; input voxels within h of a border do not contribute.
// Returns n, or null (with a message, n untouched) when the volumes or the
// kernel do not fit. vlm is deleted when self, whatever the result.
vlVolume* convoluteK_nopad(vlVolume* vlm, vlVolume* n, float* kernel, int size, bool self);
// convoluteK_nopad of a vlm that is 0 outside box (NaN is not 0), added into
// n instead of written over a cleared n: where n was 0 it gets the same
// value, term for term. Only the box's own voxels are read and only the
// returned box of n is written: box cut to the voxels h or more from every
// border, grown by h (empty when none is left). An empty box, with a
// message, when the volumes or the kernel do not fit.
VoxelBox convoluteK_box(vlVolume* vlm, vlVolume* n, const float* kernel, int size, const VoxelBox& box);
// Normalised 3D Gaussian truncated at sigma_factor standard deviations, of side
// 2 * exth - 1. A width below one voxel gives the identity kernel {1}. The
// kernel is the caller's; release it with delete[]. A kernel that cannot be
// allocated ends the run (check_pointer).
void compute_kernel_Gaussian(float** kernel, int* dim_vox, float unit_vox, float resolution, float sigma_factor);
// The side compute_kernel_Gaussian would give, without allocating it.
long long gaussianKernelSide(float unit_vox, float resolution, float sigma_factor);
// The same Gaussian convolved with the 7-point Laplacian stencil divided by 12
// (centre -0.5, faces 1/12), side 2 * exth + 1. Its elements sum to zero; it is
// not rescaled. Release with delete[].
void compute_kernel_Lap_Gaussian(float** kernel, int* dim_vox, float unit_vox, float resolution, float sigma_factor);

// Pearson coefficient of vol against vol2 read at the same voxel indices (0
// outside vol2). NaN when either volume is not Float.
float correlation(vlVolume* vol, vlVolume* vol2);
// Mean product of the two volumes walked in memory order; a shorter vol2
// repeats its last voxel. NaN when either volume is not Float.
float correlation_simple(vlVolume* vol, vlVolume* vol2);

// The box measures take the model vol2 first and the map vol second; both (and
// volw) must be Float volumes of the same dimensions, else the result is NaN
// after the message. An empty box gives NaN.

// Pearson coefficient over the box [h, dim - h), h = (size - 1) / 2 (at least
// 0); with nozero only where vol is not 0 (NaN counts).
float correlation_frame(vlVolume* vol2, vlVolume* vol, int size, bool nozero);
// Pearson coefficient over the box [size, dim - size) per axis; with nozero
// only where vol > 0. The map's mean and deviation are computed when volcalc,
// else volavg and volsig are used. Single precision sums.
float correlation_frame(vlVolume* vol2, vlVolume* vol, vlDim size, bool nozero, bool volcalc, float volavg,
                        float volsig);
// The same with double precision sums.
float correlation_frame(vlVolume* vol2, vlVolume* vol, vlDim size, bool nozero, bool volcalc, double volavg,
                        double volsig);
// correlation_frame (int form) that also leaves the voxel products in
// *p_corrmap (zero where not counted), made as a copy of vol when null.
// Volumes of other sizes end the run with status 1.
float localcorr(vlVolume** p_corrmap, vlVolume* vol2, vlVolume* vol, int size, bool nozero);
// correlation_frame (int form) of vol * volw against vol2; with nozero only
// where vol * volw is not 0.
float correlation_weight(vlVolume* vol2, vlVolume* vol, vlVolume* volw, int size, bool nozero);
// 1e6 minus the sum of vol * vol2 over the box with margins size; 1e6 for an
// empty box.
float dotprod_frame(vlVolume* vol2, vlVolume* vol, vlDim size);

// Average over the ball of radius voxels (strictly inside) around every voxel
// of the box [h, dim - h), h = (size - 1) / 2, into vol_out (cleared first).
// Maps of other sizes or a radius above h end the run with status 1.
void spherical_avg(vlVolume* vol_in, vlVolume* vol_out, int size, int radius);
// Weight map in place: v becomes 1 - p_norm * v / max.
void norm_wcorr(vlVolume* vol, float p_norm);

} // namespace FOPS

#endif
