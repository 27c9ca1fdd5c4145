#ifndef CORRELATION_H
#define CORRELATION_H

#include <fftw3.h>

class vlSpherical;
class vlDCoef;

// One complex coefficient as two floats.
struct twoFloat {
    float r; // real part
    float i; // imaginary part
};

// ---------------------------------------------------------------------------
// Rotational correlation at one translation point.
//
// The correlation grid of bandwidth bw holds (2bw)^3 values C(i, j, k) at
// float (i*2bw + j)*(2bw+2) + k: the in-place layout of a (2bw)^3
// complex-to-real FFT. Before the transform the same floats hold the complex
// Fourier coefficients T(m, h, m') at element (m mod 2bw, h mod 2bw, m').
//
// Combined coefficients I(l, m, m'), m = 0..l, m' = -l..l, of degree l start
// at B(l) = (l*(4l^2-1)/3 + l^2)/2 and are stored row by row: I(l, m, m') at
// B(l) + m*(2l+1) + l + m'.

// 1^2 + 3^2 + ... + (2n-1)^2 = n(4n^2-1)/3: the floats of the Wigner matrices
// of degrees below n, and sizeIntegral for bandwidth n.
long long sum_odd_squares(int n);
// B(l), where degree l's combined coefficients start: sum over k < l of (k+1)(2k+1).
int integral_base(int l);
// Floats of the correlation grid, (2bw)^2 (2bw+2).
long long grid_floats(int bw);

// Process-wide work buffers of the correlation: the driver allocates, fills
// and frees them and hands them to compute_corr.
extern float* rcoeffs;       // target shell coefficients, bw(bw+1)/2 floats
extern float* icoeffs;
extern float* rcoeffs2;      // model shell coefficients while preparing integralAux1
extern float* icoeffs2;
extern float* integralr;     // combined coefficients I, sizeIntegral floats
extern float* integrali;
extern int sizeIntegral;     // bw(4bw^2-1)/3
extern float* coef_corr;     // (2bw)^2 (2bw+2) floats
extern fftwf_plan plan;      // in-place (2bw)^3 complex-to-real transform of coef_corr
extern twoFloat* integralAux1; // r^2 times the model coefficient, per entry (r, l, m)
extern int* t_index;         // per entry: position of I(l, m, 0)
extern int* t_ind2;          // per entry: seanindex(m, l), then seanindex(m', l) for m' = 0..l
extern float norm_hi;        // the model's coefficient norm
extern vlDCoef* vld;         // Wigner small-d matrices at pi/2

// The functions that take a bandwidth refuse one that vlSphBandwidthOk rejects.

// Correlates the target sampled in sph_hi (shells 1 .. rmax-1) with the
// model described by integralAux1 / t_index / t_ind2 / norm_lo over the whole
// rotation grid, and extracts its peaks into corr (see best_angles). With ii,
// jj, kk all -1 the whole grid is searched and the number of peaks returned;
// otherwise best_angle runs from that grid point and 0 is returned. A zero
// norm returns 0 with corr untouched; so does a bandwidth that is refused or
// does not match sph_hi, or a sizeIntegral too small for it. Shells beyond
// those sampled in sph_hi are not read.
int compute_corr(int bw, const twoFloat* integralAux1, vlSpherical* sph_hi,
                 float* rcoeffs, float* icoeffs, int rmax, const int* t_ind2,
                 float norm_lo, float* integralr, float* integrali, int sizeIntegral,
                 const int* t_index, const vlDCoef* vld, float* coef_corr, fftwf_plan plan,
                 float** corr, float dist_cut, int TotalPeaks, int ii, int jj, int kk,
                 bool sinInterp);

// Read cursors over the model's per-entry sequences integralAux1, t_index and
// t_ind2, which run on from one shell to the next.
struct ModelCursor {
    const twoFloat* aux;
    const int* base;
    const int* pos;
};

// Adds one target shell f (packed coefficients fr, fi) to the combined
// coefficients Ir, Ii: A conj(F(m')) at m' >= 0 and A conj(F(-m')) at -m',
// A being the model's entry under the cursor; the cursor moves on by one
// shell. Returns the shell's coefficient norm (0, adding nothing, for a
// refused bandwidth).
float add_shell(int bw, const float* fr, const float* fi, ModelCursor& c, float* Ir, float* Ii);

// Fills coef_corr with T(m, h, m') = sum over l of I(l, m, m') d(l, m, h)
// d(l, h, m'), all other elements 0.
void fourier_corr(int bw, const float* coeffr, const float* coeffi, const vlDCoef* ddd,
                  float* coef_corr);

// Moves the upper half of every grid row (floats bw .. bw + 2*(bw/2) + 1 of
// rows of 2bw+2 floats) to the front of rows of bw+2 floats. Nothing happens
// when size is smaller than the grid.
void split_corr(float* coef_corr, int size, int bw);

// ---------------------------------------------------------------------------
// Peak extraction over the rotation grid.
//
// Peak rows corr: 7 arrays of MaxPeaks floats, slot p = column p:
// row 0 correlation (descending), 1 psi, 2 theta, 3 phi (radians),
// 4, 5, 6 grid indices i, j, k.

// Euler angles of grid position (i + di, j + dj, k + dk). theta is clamped
// to the poles when (j + dj)*pi/bw leaves [0, pi]; *dj is then set to 0.
void grid_euler(int i, int j, int k, float di, float* dj, float dk, int bw,
                float* psi, float* theta, float* phi);

// Local maxima of the grid (j = 0..bw), refined by parabolas, as a sorted
// list without two peaks closer than dist_cut degrees. size must be 2bw and
// MaxPeaks at least 1, else nothing is found. Returns the number of peaks.
int best_angles(const float* buff, int bw, int size, float dist_cut, float** corr,
                float norm, int MaxPeaks);
// As best_angles, but an axis whose lower neighbour is below a quarter of
// the higher one gives no sub-grid correction.
int best_angles_wI(const float* buff, int bw, int size, float dist_cut, float** corr,
                   float norm, int MaxPeaks);
// As best_angles_wI on a 4-row list (value, psi, theta, phi) that keeps a
// rotation matrix per slot: matrix[p][row][column].
int best_angles_lI(const float* buff, float*** matrix, int bw, int size, float dist_cut,
                   float** corr, float norm, int MaxPeaks);
// Slot 0 of corr from the grid point (ii, jj, kk): its value with
// sinInterp, else the refined value after at most two hill-climbing steps.
void best_angle(int ii, int jj, int kk, const float* buff, int bw, int size, float** corr,
                float norm, bool sinInterp);

// ZXZ rotation matrix, row-major.
void get_rot_matrix(float dump[3][3], float psi, float theta, float phi);
// Angle (radians) of the rotation between two orientations.
float distance_eulers(float psi, float th, float phi, int j, float** corr);
float distance_eulers(int i, int j, float** corr);
float distance_eulers(float m[3][3], int j, float*** matrix);
// Rotation matrix m against the orientation in slot j of corr (rows 1-3).
float distance_eulers(float m[3][3], int j, float** corr);

// ---------------------------------------------------------------------------
// Solution list: 10 arrays of nsolut floats, slot s = column s: row 0
// correlation (descending, 0 = empty), 1-3 psi, theta, phi, 4-6 the
// translation point, 7-9 the rotational grid indices.

// Merges the npeaks peaks of one translation point (ii, jj, kk) into
// corr_max; a peak close to a stored solution in translation and rotation
// replaces it when at least as good, else is dropped. Returns the number of
// leading non-empty slots. unit is not used.
int best_solutions(float** corr, int npeaks, float** corr_max, int nsolut, float ii, float jj,
                   float kk, float unit, float dist_cut_rot, float dist_cut_trans);
// Slot a of buf1 placed at (x, y, z) is closer than limit_trans to slot b of
// buf2 (rows 4-6) and closer than limit_angle degrees in rotation.
bool distance_motions_tr(float** buf1, float** buf2, int a, int b, float x, float y, float z,
                         float limit_angle, float limit_trans);
// The same for a new orientation given by its rotation matrix m.
bool distance_motions_tr(float m[3][3], float** buf2, int b, float x, float y, float z, float limit_angle,
                         float limit_trans);
// The same with slot a's own translation (rows 4-6 of buf1).
bool distance_motions_trc(float** buf1, float** buf2, int a, int b, float limit_angle,
                          float limit_trans);

// Polar (radius, polar angle, azimuth) around (cx, cy, cz) to Cartesian.
void shp2cart(float rad, float alpha, float betha, float* posx, float* posy, float* posz,
              float cx, float cy, float cz);

#endif
