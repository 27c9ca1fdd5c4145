// Semi-naive spherical-harmonics transform of one shell: an azimuthal DFT of
// every polar row, then per order a weighted cosine transform along the polar
// angle and dot products with the stored cosine series of the normalised
// associated Legendre functions. Single precision throughout.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "obj_vlsphh.h"

namespace {

// The sampling nodes use this rounded value of pi, the weights the full one.
const double kPiNodes = 3.14159265358979;
const double kPi = 3.14159265358979323846;
const float kSqrtHalf = 0.70710677f;

// FFTW executes a plan on new arrays only at the planning alignment; scratch
// areas start on 16-float boundaries so that this holds for every bandwidth.
int align16(int n)
{
    return (n + 15) & ~15;
}

// Work area: DFT output (real, imaginary) in the first 8bw^2 floats, then the
// cosine-transform scratch (2bw weighted samples, 2bw cosine coefficients),
// each part aligned.
size_t workspaceFloats(int bw)
{
    return size_t(8) * size_t(bw) * size_t(bw + 2) + 32;
}

// The cosine-series tables of every order (all semi-naive).
size_t tableFloats(int bw)
{
    return size_t(Reduced_Naive_TableSize(bw, bw)) + size_t(Reduced_SpharmonicTableSize(bw, bw));
}

size_t weightFloats(int bw)
{
    return size_t(4) * size_t(bw);
}

// The batched cosine transforms' inputs and outputs: 2bw x 2bw floats each.
size_t batchFloats(int bw)
{
    return size_t(2) * size_t(2 * bw) * size_t(2 * bw);
}

float* dctScratch(float* workspace, int bw)
{
    return workspace + align16(8 * bw * bw);
}

float* dctOutput(float* scratch, int bw)
{
    return scratch + align16(2 * bw);
}

// Regions of the Legendre recurrence inside a work area, n floats each.
struct Recurrence {
    float *prevprev, *prev, *temp1, *temp2, *temp3, *temp4, *x, *args;
    int n;

    Recurrence(float* ws, int n_)
        : prevprev(ws), prev(ws + n_), temp1(ws + 2 * n_), temp2(ws + 3 * n_), temp3(ws + 4 * n_),
          temp4(ws + 5 * n_), x(ws + 6 * n_), args(ws + 7 * n_), n(n_)
    {
    }

    // P(m-1, m) = 0 and P(m, m) at the angles `at`.
    void start(int m, float* at)
    {
        for (int i = 0; i < n; i++)
            prevprev[i] = 0.0f;
        if (m == 0) {
            for (int i = 0; i < n; i++)
                prev[i] = kSqrtHalf;
        } else {
            Pmm_L2(m, at, n, prev);
        }
    }

    // temp4 = P(l+1, m) from prev = P(l, m) and prevprev = P(l-1, m).
    void next(int m, int l)
    {
        vec_mul(L2_cn(m, l), prevprev, temp1, n);
        vec_pt_mul(prev, x, temp2, n);
        vec_mul(L2_an(m, l), temp2, temp3, n);
        vec_add(temp3, temp1, temp4, n);
    }

    void shift()
    {
        std::memcpy(prevprev, prev, sizeof(float) * size_t(n));
        std::memcpy(prev, temp4, sizeof(float) * size_t(n));
    }
};

// Cosine series of temp4 into cosres, normalised; stores the coefficients
// first, first+2, ... up to k (coefficient j to slot j/2) and returns the
// start of the next degree's table.
float* storeCosineSeries(fftwf_plan plan, float* cosres, int bw, float* out, int first, int k)
{
    fftwf_execute(plan);
    cosres[0] = float(cosres[0] * 0.707106781186547);
    const float norm = 1.0f / std::sqrt(float(bw));
    for (int i = 0; i < bw; i++)
        cosres[i] *= norm;
    for (int j = first; j <= k; j += 2)
        out[j / 2] = cosres[j];
    return out + k / 2 + 1;
}

// Coefficients in order m's table for degree l: c(m, l).
int seriesLength(int m, int l)
{
    return (m % 2 == 1 && (l - m) % 2 == 1) ? l / 2 : l / 2 + 1;
}

} // namespace

void vlSpherical::preComputation(bool isComplex)
{
    free_preComputation();
    is_complex = isComplex;
    if (!vlSphBandwidthOk(bw))
        return;
    const int planes = isComplex ? gr : 1;
    idata = allocPlaneArray(planes);
    for (int i = 0; i < planes; i++)
        idata[i] = newZeroPlane();
    tablespace = allocFloats(tableFloats(bw));
    workspace = allocFloats(workspaceFloats(bw));
    weights = allocFloats(weightFloats(bw));
    const int n = 2 * bw;
    dims[0] = fftwf_iodim{n, 1, n};
    howmany_dims[0] = fftwf_iodim{n, n, 1};
    makeweights(bw, weights);
    table = SemiNaive_Naive_Pml_Table(bw, bw, tablespace, workspace);
    // The estimate planner touches neither array.
    float* scratch = dctScratch(workspace, bw);
    dctPlan = fftwf_plan_r2r_1d(n, scratch, dctOutput(scratch, bw), FFTW_REDFT10, FFTW_ESTIMATE);
    fftPlan = fftwf_plan_guru_split_dft(1, dims, 1, howmany_dims, nullptr, nullptr, workspace, workspace + n * n,
                                        FFTW_ESTIMATE);
    planDctBatch();
}

// The batch area is counted whether or not its plan is kept: it is made
// before FFTW's plans are compared.
unsigned long long vlSpherical::transformBytes(int bw2)
{
    if (!vlSphBandwidthOk(bw2))
        return 0;
    const size_t plane = size_t(2 * bw2) * size_t(2 * bw2);
    const size_t floats = plane + tableFloats(bw2) + workspaceFloats(bw2) + weightFloats(bw2) + batchFloats(bw2);
    return sizeof(float) * floats + sizeof(float*) * (1 + size_t(bw2) + 1);
}

namespace {

// True when FFTW computes each transform of the batch as the single plan
// does: the same solvers and codelets, the batch only adding its loop
// ("-x<count>" in the printed plan).
bool sameTransform(fftwf_plan single, fftwf_plan batch, int count)
{
    char* one = fftwf_sprint_plan(single);
    char* many = fftwf_sprint_plan(batch);
    bool same = false;
    if (one && many) {
        std::string b(many);
        const std::string loop = "-x" + std::to_string(count);
        const size_t at = b.find(loop);
        if (at != std::string::npos)
            b.erase(at, loop.size());
        same = b == one;
    }
    std::free(one);
    std::free(many);
    return same;
}

} // namespace

void vlSpherical::planDctBatch()
{
    const int n = 2 * bw;
    dctBatch = allocFloats(batchFloats(bw));
    const fftwf_r2r_kind kind = FFTW_REDFT10;
    dctBatchPlan = fftwf_plan_many_r2r(1, &n, n, dctBatch, nullptr, 1, n, dctBatch + size_t(n) * size_t(n), nullptr, 1,
                                       n, &kind, FFTW_ESTIMATE);
    if (dctBatchPlan && sameTransform(dctPlan, dctBatchPlan, n))
        return;
    if (dctBatchPlan)
        fftwf_destroy_plan(dctBatchPlan);
    dctBatchPlan = nullptr;
    fftwf_free(dctBatch);
    dctBatch = nullptr;
}

void vlSpherical::free_preComputation()
{
    if (idata) {
        const int planes = is_complex ? gr : 1;
        for (int i = 0; i < planes; i++)
            fftwf_free(idata[i]);
        delete[] idata;
        idata = nullptr;
    }
    fftwf_free(workspace);
    fftwf_free(tablespace);
    fftwf_free(weights);
    delete[] table;
    workspace = tablespace = weights = nullptr;
    table = nullptr;
    if (dctPlan)
        fftwf_destroy_plan(dctPlan);
    if (fftPlan)
        fftwf_destroy_plan(fftPlan);
    dctPlan = fftPlan = nullptr;
    if (dctBatchPlan)
        fftwf_destroy_plan(dctBatchPlan);
    fftwf_free(dctBatch);
    dctBatchPlan = nullptr;
    dctBatch = nullptr;
}

namespace {

// Normalisation of the cosine transform of one polar column of 2bw samples.
float dctNorm(int bw)
{
    const int n = 2 * bw;
    return float(1.0 / std::sqrt(double(float(n)) * 2.0));
}

// The quadrature-weighted polar column of order m.
void weighColumn(const float* data, int bw, int m, const float* weights, float* weighted)
{
    const int n = 2 * bw;
    const float* w = (m % 2 == 0) ? weights : weights + n;
    for (int i = 0; i < n; i++)
        weighted[i] = data[i] * w[i];
}

// Coefficients l = m .. bw-1 of order m from the cosine transform cs of its
// weighted column (normalised here by norm = dctNorm(bw)).
void orderCoefficients(float* cs, int bw, int m, float* result, const float* cos_pml_table, float norm)
{
    const int n = 2 * bw;
    cs[0] = float(cs[0] * 0.707106781186547);
    for (int i = 0; i < n; i++)
        cs[i] *= norm;
    int toggle = 0;
    for (int l = m; l < bw; l++) {
        const float* p = cos_pml_table + NewTableOffset(m, l);
        const int terms = l / 2;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        int j = 0;
        for (; j < terms % 4; j++)
            s0 += cs[2 * j + toggle] * p[j];
        for (; j < terms; j += 4) {
            s0 += cs[2 * j + toggle] * p[j];
            s1 += cs[2 * (j + 1) + toggle] * p[j + 1];
            s2 += cs[2 * (j + 2) + toggle] * p[j + 2];
            s3 += cs[2 * (j + 3) + toggle] * p[j + 3];
        }
        if (seriesLength(m, l) > terms)
            s0 += cs[2 * terms + toggle] * p[terms];
        result[l - m] = ((s0 + s1) + s2) + s3;
        toggle = 1 - toggle;
    }
}

// Coefficients l = m .. bw-1 of order m from one DFT column; norm is dctNorm(bw).
void semiNaiveReduced(float* data, int bw, int m, float* result, float* workspace, float* cos_pml_table,
                      float* weights, fftwf_plan* fplan, float norm)
{
    float* weighted = workspace;
    float* cs = dctOutput(workspace, bw);
    weighColumn(data, bw, m, weights, weighted);
    fftwf_execute_r2r(*fplan, weighted, cs);
    orderCoefficients(cs, bw, m, result, cos_pml_table, norm);
}

// The azimuthal DFT of a shell into workspace (real rows, then imaginary
// rows), scaled.
void azimuthalDft(float* rdata, float* idata, int bw, float* workspace, fftwf_plan* fftPlan)
{
    const int n = 2 * bw;
    fftwf_execute_split_dft(*fftPlan, rdata, idata, workspace, workspace + n * n);
    const float scale = (1.0f / float(n)) * 2.5066283f;
    for (int i = 0; i < 2 * n * n; i++)
        workspace[i] *= scale;
}

// FST_semi_memo with the cosine transforms of all orders, real and
// imaginary, in one execution of batchPlan (planned on batch).
void fstBatched(float* rdata, float* idata, float* rcoeffs, float* icoeffs, int bw, float** table, float* workspace,
                fftwf_plan fftPlan, float* weights, float* batch, fftwf_plan batchPlan)
{
    const int n = 2 * bw;
    azimuthalDft(rdata, idata, bw, workspace, &fftPlan);
    const float* re = workspace;
    const float* im = workspace + n * n;
    float* in = batch;
    float* out = batch + size_t(n) * size_t(n);
    for (int m = 0; m < bw; m++) {
        weighColumn(re + m * n, bw, m, weights, in + (2 * m) * n);
        weighColumn(im + m * n, bw, m, weights, in + (2 * m + 1) * n);
    }
    fftwf_execute(batchPlan);
    const float norm = dctNorm(bw);
    int at = 0;
    for (int m = 0; m < bw; m++) {
        orderCoefficients(out + (2 * m) * n, bw, m, rcoeffs + at, table[m], norm);
        orderCoefficients(out + (2 * m + 1) * n, bw, m, icoeffs + at, table[m], norm);
        at += bw - m;
    }
}

} // namespace

void FST_semi_memo(float* rdata, float* idata, float* rcoeffs, float* icoeffs, int bw, float** seminaive_naive_table,
                   float* workspace, int /*dataformat*/, int /*cutoff*/, fftwf_plan* dctPlan, fftwf_plan* fftPlan,
                   float* weights)
{
    const int n = 2 * bw;
    float* re = workspace;
    float* im = workspace + n * n;
    azimuthalDft(rdata, idata, bw, workspace, fftPlan);
    float* scratch = dctScratch(workspace, bw);
    const float norm = dctNorm(bw);
    int at = 0;
    for (int m = 0; m < bw; m++) {
        semiNaiveReduced(re + m * n, bw, m, rcoeffs + at, scratch, seminaive_naive_table[m], weights, dctPlan, norm);
        semiNaiveReduced(im + m * n, bw, m, icoeffs + at, scratch, seminaive_naive_table[m], weights, dctPlan, norm);
        at += bw - m;
    }
}

void vlSpherical::sphCoef(int r, float* coefr, float* coefi)
{
    if (dctBatchPlan)
        fstBatched(m[r], idata[is_complex ? r : 0], coefr, coefi, bw, table, workspace, fftPlan, weights, dctBatch,
                   dctBatchPlan);
    else
        FST_semi_memo(m[r], idata[is_complex ? r : 0], coefr, coefi, bw, table, workspace, 1, bw, &dctPlan, &fftPlan,
                      weights);
}

void SemiNaiveReduced(float* data, int bw, int m, float* result, float* workspace, float* cos_pml_table,
                      float* weights, fftwf_plan* fplan)
{
    semiNaiveReduced(data, bw, m, result, workspace, cos_pml_table, weights, fplan, dctNorm(bw));
}

int seanindex(int m, int l, int bw)
{
    if (m >= 0)
        return m * bw - m * (m - 1) / 2 + (l - m);
    return int(double(m) * (m - 1) / 2.0 + double(bw) * (bw + m) + l + m);
}

int NewTableOffset(int m, int l)
{
    const int tm = m - m % 2;
    const int tl = l - m % 2;
    int offset = (tl / 2) * (tl / 2 + 1) - (tm / 2) * (tm / 2 + 1);
    if (tl % 2 == 1)
        offset += tl / 2 + 1;
    return offset;
}

int TableSize(int m, int bw)
{
    const int k = bw / 2;
    const int f = m / 2;
    const int odd = m % 2;
    if (bw % 2 == 1)
        return k * (k + 1) + (1 - odd) * (k + 1) - f * (f + 1);
    return (k - odd) * (k - odd + 1) + odd * k - f * (f + 1);
}

int Reduced_SpharmonicTableSize(int bw, int m)
{
    int sum = 0;
    for (int i = 0; i < m; i++)
        sum += TableSize(i, bw);
    return sum;
}

int Reduced_Naive_TableSize(int bw, int m)
{
    int sum = 0;
    for (int i = m; i < bw; i++)
        sum += 2 * bw * (bw - i);
    return sum;
}

// Orders below m get cosine series, the others sampled tables; entry bw
// points past the last semi-naive order.
float** SemiNaive_Naive_Pml_Table(int bw, int m, float* resultspace, float* workspace)
{
    float** table = new float*[size_t(bw) + 1];
    table[0] = resultspace;
    for (int i = 1; i <= m; i++)
        table[i] = table[i - 1] + TableSize(i - 1, bw);
    for (int i = m + 1; i < bw; i++)
        table[i] = table[i - 1] + 2 * bw * (bw - (i - 1));
    for (int i = 0; i < m; i++)
        CosPmlTableGen(bw, i, table[i], workspace);
    for (int i = m; i < bw; i++)
        PmlTableGen(bw, i, table[i], workspace);
    return table;
}

void CosPmlTableGen(int bw, int m, float* tablespace, float* workspace)
{
    Recurrence rec(workspace, bw);
    float* cosres = workspace + 8 * bw;
    fftwf_plan plan = fftwf_plan_r2r_1d(bw, rec.temp4, cosres, FFTW_REDFT10, FFTW_ESTIMATE);
    EvalPts(bw, rec.x);
    ArcCosEvalPts(bw, rec.args);
    rec.start(m, rec.args);
    // Odd orders carry a factor sin(theta) that has no finite cosine series.
    if (m % 2 == 1)
        for (int i = 0; i < bw; i++)
            rec.prev[i] /= std::sin(rec.args[i]);
    int k = (m % 2 == 0) ? m : m - 1;
    std::memcpy(rec.temp4, rec.prev, sizeof(float) * size_t(bw));
    float* out = storeCosineSeries(plan, cosres, bw, tablespace, 0, k);
    for (int i = 0; i < bw - m - 1; i++) {
        rec.next(m, m + i);
        k++;
        out = storeCosineSeries(plan, cosres, bw, out, i % 2 == 1 ? 0 : 1, k);
        rec.shift();
    }
    fftwf_destroy_plan(plan);
}

void PmlTableGen(int bw, int m, float* storeplm, float* workspace)
{
    const int n = 2 * bw;
    Recurrence rec(workspace, n);
    EvalPts(n, rec.x);
    ArcCosEvalPts(n, rec.args);
    rec.start(m, rec.args);
    std::memcpy(storeplm, rec.prev, sizeof(float) * size_t(n));
    for (int l = m; l < bw - 1; l++) {
        rec.next(m, l);
        storeplm += n;
        std::memcpy(storeplm, rec.temp4, sizeof(float) * size_t(n));
        rec.shift();
    }
}

void makeweights(int bw, float* weights)
{
    const int n = 2 * bw;
    const float f = float(kPi / float(4 * bw));
    for (int j = 0; j < n; j++) {
        float s = 0.0f;
        for (int k = 0; k < bw; k++)
            s = float(double(s) + double(std::sin(float((2 * j + 1) * (2 * k + 1)) * f)) / double(2 * k + 1));
        const float c = std::sin(float(2 * j + 1) * f);
        weights[j] = float(double(s * c) * (2.0 / bw));
        weights[n + j] = c * weights[j];
    }
}

void EvalPts(int n, float* eval_pts)
{
    for (int i = 0; i < n; i++)
        eval_pts[i] = float(std::cos((2.0 * i + 1.0) * kPiNodes / (2.0 * n)));
}

void ArcCosEvalPts(int n, float* eval_pts)
{
    for (int i = 0; i < n; i++)
        eval_pts[i] = float((2.0 * i + 1.0) * kPiNodes / (2.0 * n));
}

void Pmm_L2(int m, float* eval_pts, int n, float* result)
{
    float c = float(std::sqrt(m + 0.5));
    for (int i = 0; i < m; i++)
        c = float(c * std::sqrt((m - i / 2.0) / (m - i)));
    if (m != 0) {
        c = float(c * std::pow(2.0, -m / 2.0));
        if (m % 2 == 1)
            c = -c;
    }
    for (int j = 0; j < n; j++)
        result[j] = c * std::pow(std::sin(eval_pts[j]), float(m));
}

void P_eval(int m, float* coeffs, float* eval_args, float* result, float* workspace, int bw)
{
    const int n = 2 * bw;
    Recurrence rec(workspace, n);
    EvalPts(n, rec.x);
    rec.start(m, eval_args);
    vec_mul(coeffs[0], rec.prev, result, n);
    for (int l = m; l < bw - 1; l++) {
        rec.next(m, l);
        vec_mul(coeffs[l - m + 1], rec.temp4, rec.temp1, n);
        vec_add(result, rec.temp1, result, n);
        rec.shift();
    }
}

float L2_an(int m, int l)
{
    return (float(2 * l + 1) / float(l - m + 1))
           * std::sqrt((float(2 * l + 3) / float(2 * l + 1)) * (float(l - m + 1) / float(l + m + 1)));
}

float L2_cn(int m, int l)
{
    if (l == 0)
        return 0.0f;
    const float root = std::sqrt((float(2 * l + 3) / float(2 * l - 1)) * (float(l - m + 1) / float(l + m + 1))
                                 * (float(l - m) / float(l + m)));
    return float(-1.0 * double(root) * double(float(l + m) / float(l - m + 1)));
}

float L2_cn_inv(int m, int l)
{
    const double dl = l, dm = m;
    return float(-(1.0 + (1.0 - 2.0 * dm) / (dl + dm))
                 * std::sqrt(((dl + dm) * (dl + dm + 1.0)) / ((dl - dm) * (dl - dm + 1.0))
                             * ((2.0 * dl - 1.0) / (2.0 * dl + 3.0))));
}

float L2_ancn(int m, int l)
{
    const double dl = l, dm = m;
    return float(std::sqrt(4.0 + (4.0 * dm * dm - 1.0) / (dl * dl - dm * dm)));
}

void vec_add(float* data1, float* data2, float* result, int n)
{
    for (int i = 0; i < n; i++)
        result[i] = data1[i] + data2[i];
}

void vec_mul(float scalar, float* data1, float* result, int n)
{
    for (int i = 0; i < n; i++)
        result[i] = scalar * data1[i];
}

void vec_pt_mul(float* data1, float* data2, float* result, int n)
{
    for (int i = 0; i < n; i++)
        result[i] = data1[i] * data2[i];
}
