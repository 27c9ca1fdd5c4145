#ifndef OBJ_VLSPHH_H
#define OBJ_VLSPHH_H

#include <functional>
#include <string>

#include <fftw3.h>

#include "vlvolume.h"

// Largest bandwidth whose arrays still count in int: the (2bw)^2 (2bw+2) floats
// of the rotation grid (the tightest of the sizes that grow with bw).
constexpr int vlSphMaxBandwidth = 644;
inline bool vlSphBandwidthOk(int bw) { return bw >= 1 && bw <= vlSphMaxBandwidth; }

// Floats of the (2l+1)x(2l+1) matrices of degrees l below bw, sum of (2l+1)^2;
// also where degree bw's matrix starts.
inline long long vlDCoefCount(int bw)
{
    const long long b = bw;
    return b * (4 * b * b - 1) / 3;
}

// Wigner small-d matrices of degrees 0 .. bw-1 at one angle, one after another:
// degree l at vlDCoefCount(l), (2l+1)x(2l+1) row-major, element (m, n) = d^l_{n,m}.
// Only rows m >= 0 are computed; the others are 0.
class vlDCoef {
public:
    vlDCoef();
    vlDCoef(int bw2, float theta);
    ~vlDCoef();
    vlDCoef(const vlDCoef&) = delete;
    vlDCoef& operator=(const vlDCoef&) = delete;

    // False when construction or readf failed: no coefficients are held.
    bool isValid() const { return ddd != nullptr; }
    float get(int l, int m, int n) const;
    float get(unsigned long index) const { return ddd[index]; }
    bool writef(const char* out) const;
    // Reads a file written by writef; false (object unchanged) for a file that
    // cannot be read, is not exactly one bandwidth's array, or holds a
    // coefficient that is not finite in a computed row, with the reason in
    // *why when why is given ("it holds 1000 bytes, not the 21828 of bandwidth 16").
    bool readf(const char* in, std::string* why = nullptr);
    // Compares the rows m >= 0 of the degrees below bw2 (at most bw) with the
    // matrices the recursion gives at theta: degree is the first whose
    // values differ by more than tolerance, -1 when none does. False when
    // the recursion's work matrices cannot be allocated.
    bool firstDegreeOff(int bw2, float theta, float tolerance, int& degree) const;

    float* ddd;
    int bw;
};

// Risbo's half-integer recursion for the Wigner matrices at the angle with
// sin(beta/2) = p, cos(beta/2) = q, in single precision: hands the matrix of
// each degree j = 1 .. bw-1 to visit(j, d, stride), where d[row * stride + col]
// is d^j_{col-j, row-j}. False when its work matrices cannot be allocated.
bool vlRisbo(int bw, float p, float q, const std::function<void(int, const float*, int)>& visit);

// One object sampled on concentric shells: plane r holds shell r on the
// (2bw)x(2bw) grid, row i at polar angle (i+1/2)pi/(2bw), column j at azimuth
// j pi/bw. It also carries the tables, work area and plans of its
// spherical-harmonics transform once preComputation has run; the destructor
// releases both.
class vlSpherical {
public:
    vlSpherical(int bw2, int r);
    ~vlSpherical();
    vlSpherical(const vlSpherical&) = delete;
    vlSpherical& operator=(const vlSpherical&) = delete;

    void reset_vlSpherical(int bw2, int r);
    void clear();
    float getP(int r, int lat, int lon) const { return m[r][lat * size + lon]; }
    void setP(int r, int lat, int lon, float value) { m[r][lat * size + lon] = value; }
    float getPI(int r, int lat, int lon) const { return idata[r][lat * size + lon]; }
    void setPI(int r, int lat, int lon, float value) { idata[r][lat * size + lon] = value; }

    // True when the object has this bandwidth and at least `shells` planes.
    bool fits(int bw2, int shells) const { return vlSphBandwidthOk(bw2) && bw == bw2 && gr >= shells; }

    void sphCoef(int r, float* coefr, float* coefi);
    void preComputation(bool isComplex);
    void free_preComputation();

    // Bytes of r planes of bandwidth bw2 with their pointers, and bytes
    // preComputation(false) allocates at bw2: tables, work areas, the shared
    // imaginary plane (FFTW's own memory for the plans aside).
    static unsigned long long planeBytes(int bw2, int r);
    static unsigned long long transformBytes(int bw2);

    float** m;
    int size;
    int bw;
    int gr;
    bool is_complex;
    float** idata;
    float* workspace;
    float* tablespace;
    float** table;
    float* weights;
    fftwf_iodim dims[1];
    fftwf_iodim howmany_dims[1];
    fftwf_plan dctPlan;
    fftwf_plan fftPlan;

private:
    // All cosine transforms of one shell as one batch: its inputs, then its
    // outputs, n x n floats each (n = 2bw). Null when FFTW would plan the
    // batch other than the single transform, so that its results could differ.
    float* dctBatch = nullptr;
    fftwf_plan dctBatchPlan = nullptr;
    void planDctBatch();
    void allocPlanes(int bw2, int r);
    void freePlanes();
    bool prepared() const { return idata != nullptr; }
    // fftwf_malloc'ed (aligned as the plans expect); these end the process
    // when memory runs out.
    static float* allocFloats(size_t n);
    static float** allocPlaneArray(int n);
    float* newZeroPlane() const;
};

namespace FOPS {

// Shell samplers: one ray per grid direction from the centre (voxel
// coordinates), trilinear reads every rho voxels (or unit steps from the
// trigonometric tables). sph2 null: a new object is returned.
vlSpherical* volumetric_sampling_fast(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                      float rho, vlSpherical* sph2 = nullptr);
vlSpherical* volumetric_sampling_fastL(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                       float rho, vlSpherical* sph2 = nullptr);
vlSpherical* volumetric_sampling_fast(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                      const float* buf_lambda, const float* buf_theta, vlSpherical* sph2 = nullptr);
vlSpherical* volumetric_sampling_fastL(vlVolume* vol, int* rmax, int bw, int maxext, float cx, float cy, float cz,
                                       const float* buf_lambda, const float* buf_theta,
                                       vlSpherical* sph2 = nullptr);
vlSpherical* volumetric_sampling_slow(vlVolume* vol, int* in, int* out, int* zero, int bw, int maxext, float cx,
                                      float cy, float cz, float rho, vlSpherical* sph2 = nullptr);
vlSpherical* volumetric_sampling_slow(vlVolume* vol, int* in, int* out, int* zero, int bw, int maxext, float cx,
                                      float cy, float cz, const float* buf_lambda, const float* buf_theta,
                                      vlSpherical* sph2 = nullptr);
void volumetric_sampling_slow_Dim(vlVolume* vol, int* in, int* out, int* zero, int bw, int maxext, float cx,
                                  float cy, float cz, float rho);

// Ray directions of bandwidth bw whose unit step, as the table samplers read
// it from buf_lambda and buf_theta, is off the computed one by more than
// tolerance on an axis: 0 when the tables hold bandwidth bw. The tables must
// be long enough for bw (the sizes the table file check asks for).
long long trig_tables_mismatches(int bw, const float* buf_lambda, const float* buf_theta, float tolerance);

} // namespace FOPS

class Macromolecule;

// A point in polar coordinates: polar angle from +z, azimuth, radius.
struct Tpolar {
    float alpha;
    float betha;
    float rho;
};

// A grid point found by entorno: polar and azimuth index, shell, distance.
struct Tipolar {
    int alpha;
    int betha;
    int rho;
    float dist;
};

// Entries of the neighbour list entorno fills.
constexpr int vlEntornoSize = 500000;

// Structure samplers: every atom near the centre (Å) adds a Gaussian to the
// shell grid points around it (shell s at radius s * width).
vlSpherical* pdb_atom_sampling(Macromolecule* pdb, int bw, int maxext, float cx, float cy, float cz, float width,
                               vlSpherical* sph2 = nullptr);
vlSpherical* pdb_gauss_sampling(Macromolecule* pdb, int bw, int maxext, float cx, float cy, float cz, float width,
                                vlSpherical* sph2 = nullptr);
// Grid points (polar index K at angle K initlambda/2, azimuth index L at
// L initlambda) within `limit` of punto, on shells 1 .. maxRho-1; adds 1/dist
// of each to normdist. The list holds vlEntornoSize entries: -1 when the
// neighbourhood does not fit.
int entorno(float limit, Tpolar punto, float width, float initlambda, int bw, int maxRho, Tipolar* entorno,
            double* normdist);
float dist(Tpolar a, Tpolar b);
float polar_normal(float x);
int polar_normal(int x, int max);
// Negative samples of shells below rmax as PDB atom lines (value * 1000 in the
// B-factor column); the result of closing the file, EOF when it cannot be made.
int writeSphVol(const char* name, vlSpherical* sph, int bw, int rmax, float width, float cx, float cy, float cz);

// Wigner d^l_{0,m} at 2bx+1 angles beta_j, cos beta_j = j/bx - 1: block j of
// bw^2 floats, degree l at l^2, order m at l^2 + l + m.
class vlLegendre {
public:
    vlLegendre();
    vlLegendre(int bwp, int bxp);
    ~vlLegendre();
    vlLegendre(const vlLegendre&) = delete;
    vlLegendre& operator=(const vlLegendre&) = delete;

    float* dd0;
    int bw;
    int bx;
    int tlb;
};

// Semi-naive spherical-harmonics transform (equiangular sampling, all orders
// semi-naive). Coefficient (l, m), m >= 0, is packed at seanindex(m, l, bw).
void FST_semi_memo(float* rdata, float* idata, float* rcoeffs, float* icoeffs, int bw, float** seminaive_naive_table,
                   float* workspace, int dataformat, int cutoff, fftwf_plan* dctPlan, fftwf_plan* fftPlan,
                   float* weights);
void SemiNaiveReduced(float* data, int bw, int m, float* result, float* workspace, float* cos_pml_table,
                      float* weights, fftwf_plan* fplan);
int seanindex(int m, int l, int bw);
int NewTableOffset(int m, int l);
int TableSize(int m, int bw);
int Reduced_SpharmonicTableSize(int bw, int m);
int Reduced_Naive_TableSize(int bw, int m);
float** SemiNaive_Naive_Pml_Table(int bw, int m, float* resultspace, float* workspace);
void CosPmlTableGen(int bw, int m, float* tablespace, float* workspace);
void PmlTableGen(int bw, int m, float* storeplm, float* workspace);
void makeweights(int bw, float* weights);
void EvalPts(int n, float* eval_pts);
void ArcCosEvalPts(int n, float* eval_pts);
void Pmm_L2(int m, float* eval_pts, int n, float* result);
void P_eval(int m, float* coeffs, float* eval_args, float* result, float* workspace, int bw);
float L2_an(int m, int l);
float L2_cn(int m, int l);
float L2_cn_inv(int m, int l);
float L2_ancn(int m, int l);
void vec_add(float* data1, float* data2, float* result, int n);
void vec_mul(float scalar, float* data1, float* result, int n);
void vec_pt_mul(float* data1, float* data2, float* result, int n);

#endif
