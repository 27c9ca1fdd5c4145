#ifndef FFOURIER_H
#define FFOURIER_H

#include "vlvolume.h"

// Filters in Fourier space: every coefficient of the half spectrum is scaled
// by a real transfer value of its signed frequency indices (kx, ky, kz).
// Resolutions are in Å; along an axis of N voxels of size u the frequency
// 1/res is the index N*u/res, with N = 2 * (nx/2 + 1) for x.
// The in-place filters leave vlm unchanged (after a message) when FFTW cannot
// plan or the temporary spectrum cannot be allocated.
namespace FOPS {

// Gaussian low-pass with the 1/N of the inverse transform folded in.
void GaussFilter(vlVolume* vlm, float res);
// The same Gaussian on a caller's spectrum between the caller's plans
// (pointers to fftwf_plan); fttw_cte is subtracted from every exponent.
void GaussFilter(void* ppv, void* ppv2, vlVolume* fourier, float res, float fttw_cte);
// Gaussian of one common width on a half spectrum; option 0 low-pass, else
// its complement c - c*G.
void GaussFilter(vlVolume* fourier, float res, int option);
// Multiplies by -(kx^2 + ky^2 + kz^2), in index units.
void laplacianFilter(vlVolume* vlm);
// Butterworth of order n (1/sqrt(2) at the cut-off); option as above. A
// resolution below the voxel size or beyond half the diagonal is refused.
void ButterFilter(vlVolume* vlm, float res, int n, int option);
// Keeps the band between the frequencies 1/res2 and 1/res1; bad resolutions
// are reported and filtered all the same.
void GaussBandFilter(vlVolume* vlm, float res1, float res2);
// Butterworth band between 1/res2 and 1/res1; bad resolutions are refused.
void ButterBandFilter(vlVolume* vlm, float res1, float res2, int n);

} // namespace FOPS

#endif
