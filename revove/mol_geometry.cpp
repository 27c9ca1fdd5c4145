// Residue geometry: angles, rigid transforms, chi angles, superposition onto
// backbone atoms and placement of atoms from the templates' ideal coordinates.
#include "mol_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ResIni.h"
#include "container.h"

namespace {

// The value of pi used throughout, also in degree conversions.
const double PI = 3.1415927;
// Degrees to radians (pi/180); rotamerize2 uses it to turn a chi difference in degrees into the
// radians that getrotS_bk takes.
const double DEG2RAD = 0.01745329277777778;

// out = a - b, element by element; out may be a or b, because each element reads only its own
// index, and OriginCA and OriginCA2 pass the same array twice.
template <class T>
void sub(const T* a, const T* b, T* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] - b[k];
}

template <class T>
T dot(const T* a, const T* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out = a × b (out must not be a or b).
template <class T>
void cross(const T* a, const T* b, T* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

template <class T>
T norm(const T* a)
{
    return std::sqrt(dot(a, a));
}

// a2 - a1 of float points, in double.
void differenceD(const float* a1, const float* a2, double* out)
{
    // The subtraction happens in float and only the result is widened, so the difference carries
    // float rounding, not double.
    float d[3];
    sub(a2, a1, d);
    for (int k = 0; k < 3; ++k)
        out[k] = d[k];
}

// A transform in place, with the row pointers the matrix interfaces take.
struct Transform {
    float m[3][3];
    float v[3];
    float* rows[3] = {m[0], m[1], m[2]};

    Transform() = default;
    // Copying is deleted because rows points into this object's own m; a memberwise copy would
    // leave the copy's rows aimed at the source's matrix.
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

// out = M·p + v, accumulated in double; out may be p.
void apply(float* const* M, const float* v, const float* p, float* out)
{
    // The result is built in r and copied out only at the end, so out may alias p; transformAtoms
    // and the Residue methods rely on that.
    float r[3];
    for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
            s += static_cast<double>(M[i][k]) * p[k];
        r[i] = static_cast<float>(s + v[i]);
    }
    for (int i = 0; i < 3; ++i)
        out[i] = r[i];
}

void apply(const Transform& t, const float* p, float* out)
{
    apply(t.rows, t.v, p, out);
}

// Stores R into mat and sets vec = to - R·from, the translation that keeps
// from on to.
void store(const double R[3][3], const float* from, const float* to, float** mat, float* vec)
{
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            mat[i][k] = static_cast<float>(R[i][k]);
    // Example: R the identity, from (1,0,0) and to (2,0,0) give vec (1,0,0), so apply maps from
    // exactly onto to.
    for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
            s += R[i][k] * from[k];
        vec[i] = static_cast<float>(to[i] - s);
    }
}

void identity(double R[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            R[i][k] = i == k ? 1.0 : 0.0;
}

// Right-handed turn by angle about the unit axis u.
void axisRotation(const double* u, double angle, double R[3][3])
{
    // Rodrigues' form c·I + (1-c)·u·uᵀ + s·[u]×, which is a rotation only when u has length 1.
    // Example: u (0,0,1) and angle pi/2 give R[1][0] = 1 and R[0][0] = 0, so (1,0,0) goes to
    // (0,1,0).
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    R[0][0] = c + t * u[0] * u[0];
    R[0][1] = t * u[0] * u[1] - s * u[2];
    R[0][2] = t * u[0] * u[2] + s * u[1];
    R[1][0] = t * u[1] * u[0] + s * u[2];
    R[1][1] = c + t * u[1] * u[1];
    R[1][2] = t * u[1] * u[2] - s * u[0];
    R[2][0] = t * u[2] * u[0] - s * u[1];
    R[2][1] = t * u[2] * u[1] + s * u[0];
    R[2][2] = c + t * u[2] * u[2];
}

// Half turn about a unit axis perpendicular to the non-zero vector a.
void halfTurnPerpendicular(const double* a, double R[3][3])
{
    // Crossing a with the coordinate axis it leans on least gives a long perpendicular.
    int least = 0;
    // Example: a = (3, 0.5, 2) picks index 1, so e is (0,1,0) and a × e is far from zero even
    // though a is nearly in the x-z plane.
    for (int k = 1; k < 3; ++k)
        if (std::fabs(a[k]) < std::fabs(a[least]))
            least = k;
    double e[3] = {0.0, 0.0, 0.0}, u[3];
    e[least] = 1.0;
    cross(a, e, u);
    const double l = norm(u);
    for (double& x : u)
        x /= l;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            R[i][k] = 2.0 * u[i] * u[k] - (i == k ? 1.0 : 0.0);
}

// The unit axis u rebuilt from its polar angle and azimuth, each taken as 0
// below 1e-4 in magnitude.
void axisThroughAngles(const double* u, double* out)
{
    // sin_cos_range ends the process if u[2] lies beyond ±1.001. For a unit u with no snapping,
    // the three outputs give back u. Example: u (0,1,0) gives polar pi/2 and azimuth atan2(-0, 1),
    // which is zero, so out is (0,1,0).
    double polar = std::acos(sin_cos_range(u[2]));
    if (std::fabs(polar) < 1e-4)
        polar = 0.0;
    // With u on the z axis the azimuth is undefined; it is taken as 0, and the polar angle alone
    // fixes the result.
    double azimuth = u[0] != 0.0 || u[1] != 0.0 ? std::atan2(-u[0], u[1]) : 0.0;
    if (std::fabs(azimuth) < 1e-4)
        azimuth = 0.0;
    out[0] = -std::sin(polar) * std::sin(azimuth);
    out[1] = std::sin(polar) * std::cos(azimuth);
    out[2] = std::cos(polar);
}

template <class T>
float dihedralOf(const T* a1, const T* a2, const T* a3, const T* a4)
{
    const T pi = static_cast<T>(PI);
    T u[3], v[3], w[3], D[3], G[3], DG[3];
    sub(a1, a2, u);
    sub(a3, a2, v);
    sub(a3, a4, w);
    cross(u, v, D);
    cross(v, w, G);
    // D and G are the normals of the planes (a1,a2,a3) and (a2,a3,a4). Traced with a2 at the
    // origin, a3 at (1,0,0) and a1 at (0,1,0): a4 at (1,1,0) gives c = 1, theta 0 and a result of
    // -180; a4 at (1,-1,0) gives c = -1, theta pi and a result of 0.
    const T lengths = norm(D) * norm(G);
    // Coincident points leave the angle undefined: take the planar (cis) case.
    T c = lengths > 0 ? dot(D, G) / lengths : T(1);
    // Rounding can push c just past ±1, and acos would then give NaN.
    c = std::min(T(1), std::max(T(-1), c));
    T theta = std::acos(c);
    cross(D, G, DG);
    if (dot(DG, v) > 0)
        theta = -theta;
    // theta in [-pi, pi] is mapped into the range from -180 to 180 degrees, with pi - theta for
    // positive theta and -(theta + pi) otherwise.
    return static_cast<float>((theta > 0 ? pi - theta : -(theta + pi)) * 180 / pi);
}

template <class T>
T angleOf(const T* a1, const T* a2, const T* b1, const T* b2)
{
    T A[3], B[3];
    sub(a2, a1, A);
    sub(b2, b1, B);
    // The angle in radians between the directions a1→a2 and b1→b2. The test for near-parallel
    // directions also returns 0 when either direction has zero length, because ab and lengths are
    // then both 0.
    const T ab = dot(A, B), lengths = norm(A) * norm(B);
    if (std::fabs(ab - lengths) < T(1e-6))
        return 0;
    return std::acos(static_cast<T>(sin_cos_range(ab / lengths)));
}

// Columns x, y, z of a frame into mat.
void setColumns(const float* x, const float* y, const float* z, float** mat)
{
    for (int r = 0; r < 3; ++r) {
        mat[r][0] = x[r];
        mat[r][1] = y[r];
        mat[r][2] = z[r];
    }
}

void scaleToUnit(float* v)
{
    const float l = norm(v);
    // A zero vector is scaled by 10000 and so stays zero, with no division by zero;
    // angles_coord_sys then yields a degenerate frame.
    const float scale = l > 0.0f ? 1.0f / l : 10000.0f;
    for (int k = 0; k < 3; ++k)
        v[k] *= scale;
}

// c_out[i][j] = Σk b[i][k]·a'[k][j], a' = a or aᵀ, accumulated in double.
void multiply(float** a, float** b, float** c_out, bool transposeA)
{
    float c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += static_cast<double>(b[i][k]) * (transposeA ? a[j][k] : a[k][j]);
            c[i][j] = static_cast<float>(s);
        }
    // The product is built in c before it is written out, so c_out may be a or b.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c_out[i][j] = c[i][j];
}

// ---- residue helpers ----

Atom* atomAt(PDB_Container* r, int i)
{
    return static_cast<Atom*>(r->getE(i));
}

void positionOf(PDB_Container* r, int i, float* p)
{
    atomAt(r, i)->getPosition(p);
}

// Whether r holds at least count atoms; a message naming method otherwise.
bool holds(PDB_Container* r, int count, const char* method)
{
    // Atoms are addressed by index, so a residue shorter than the highest index it needs is
    // refused before any position is read or changed.
    if (r->getLimit() >= count)
        return true;
    std::fprintf(stderr, "%s> residue %s %d holds %d atoms, %d needed; left unchanged\n", method, r->getName(),
                 r->getIdNumber(), r->getLimit(), count);
    return false;
}

void refuse(PDB_Container* r, const char* method, const char* why)
{
    std::fprintf(stderr, "%s> residue %s %d: %s; left unchanged\n", method, r->getName(), r->getIdNumber(), why);
}

void transformAtoms(PDB_Container* r, float* const* M, const float* v)
{
    for (int i = 0; i < r->getLimit(); ++i) {
        float p[3];
        positionOf(r, i, p);
        apply(M, v, p, p);
        atomAt(r, i)->setPosition(p);
    }
}

// Moves r so that its atom i, read once, is at the origin.
bool moveToOrigin(Residue* r, int i, const char* method)
{
    // Atom i needs i + 1 atoms. Whatever moveAlln reports is returned as is.
    if (!holds(r, i + 1, method))
        return false;
    float origin[3];
    positionOf(r, i, origin);
    return r->moveAlln(origin);
}

// Whether the four atoms of chi k of template t lie below count.
bool chiAtomsWithin(const t_aa& t, int k, int count)
{
    // Guards each chiOf call: an index that is negative or beyond the residue's atoms marks that
    // chi as unmeasurable, not as an out-of-range read.
    for (int j = 0; j < 4; ++j)
        if (t.chi_atoms[k][j] < 0 || t.chi_atoms[k][j] >= count)
            return false;
    return true;
}

float chiOf(PDB_Container* r, const t_aa& t, int k)
{
    float p[4][3];
    for (int j = 0; j < 4; ++j)
        positionOf(r, t.chi_atoms[k][j], p[j]);
    return dihedral(p[0], p[1], p[2], p[3]);
}

// Atom indices of one anchor of Align_backbone: the anchor atom a and its
// partner b define the line-up, the third atom c the turn about that line.
struct Anchor {
    const char* text;
    int a, b, c;
};
// The indices are residue atom positions 0, 1 and 2, in the same order as the given NH, CA and C.
// Matching uses exact strcmp, so "C" without its leading space matches no anchor.
const Anchor ANCHORS[] = {{"NH", 0, 1, 2}, {"CA", 1, 0, 2}, {" C", 2, 1, 0}};

// The two transforms of Align_backbone, applied to r in turn.
bool alignBackbone(Residue* r, const float* NH, const float* CA, const float* C, const char* atom, Transform& first,
                   Transform& second)
{
    const Anchor* anchor = nullptr;
    // The three texts are distinct, so at most one anchor matches; a null atom matches none and is
    // refused.
    for (const Anchor& a : ANCHORS)
        if (atom != nullptr && std::strcmp(atom, a.text) == 0)
            anchor = &a;
    if (anchor == nullptr) {
        refuse(r, "Align_backbone", "the anchor is none of \"NH\", \"CA\", \" C\"");
        return false;
    }
    if (!holds(r, 3, "Align_backbone"))
        return false;
    const float* given[3] = {NH, CA, C};
    float own[3][3];
    for (int i = 0; i < 3; ++i)
        positionOf(r, i, own[i]);
    // The first step turns the anchor→partner direction onto the given one and puts the anchor
    // atom on its given point.
    lineup_bk(own[anchor->a], own[anchor->b], given[anchor->a], given[anchor->b], first.rows, first.v);
    transformAtoms(r, first.rows, first.v);
    // The positions are read again because the first transform has moved the atoms; the second
    // step must start from where they now are.
    for (int i = 0; i < 3; ++i)
        positionOf(r, i, own[i]);
    // The second step turns about the now-matched anchor–partner line, carrying the third atom
    // toward the half-plane of its given point.
    align_bk(own[anchor->a], own[anchor->b], own[anchor->c], given[anchor->c], second.rows, second.v);
    transformAtoms(r, second.rows, second.v);
    return true;
}

void copyTransform(const Transform& t, float** matrix, float* vector)
{
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            matrix[i][k] = t.m[i][k];
        vector[i] = t.v[i];
    }
}

} // namespace

float periodic_range(float a, float x)
{
    // The result lies in [-x/2, x/2). Example: 190 with x 360 gives fmod 190, then (190 + 540) mod
    // 360 = 10, and 10 - 180 = -170; -200 gives 160.
    if (-x / 2 <= a && a < x / 2)
        return a;
    return std::fmod(std::fmod(a, x) + x + x / 2, x) - x / 2;
}

float periodic_range2(float a, float x)
{
    return periodic_range(a, x);
}

float set_chi_to_periodic_range(float chi, int aa, int chino)
{
    // chino is 1-based. For PHE and TYR chi2 the period is 180 and the range is [-30, 150).
    // Example: 170 becomes periodic_range(110, 180) = -70, plus 60, which is -10.
    if (chino == 2 && (aa == PHE || aa == TYR))
        return periodic_range(chi - 60.0f, 180.0f) + 60.0f;
    // ASP chi2 and GLU chi3 fold into [-90, 90); every other chi uses [-180, 180).
    if ((chino == 2 && aa == ASP) || (chino == 3 && aa == GLU))
        return periodic_range(chi, 180.0f);
    return periodic_range(chi, 360.0f);
}

double sin_cos_range(double x)
{
    // Values up to 0.001 outside [-1, 1] are clamped to the bound. Anything farther out, and NaN,
    // which fails every comparison, ends the process with status 1.
    if (x >= -1.0 && x <= 1.0)
        return x;
    if (x >= -1.001 && x < -1.0)
        return -1.0;
    if (x > 1.0 && x <= 1.001)
        return 1.0;
    std::printf("sin_cos_range ERROR: %f is outside of [-1,+1] range\n", x);
    std::exit(1);
}

float dihedral(const float* a1, const float* a2, const float* a3, const float* a4)
{
    return dihedralOf(a1, a2, a3, a4);
}

float dihedral(const double* a1, const double* a2, const double* a3, const double* a4)
{
    return dihedralOf(a1, a2, a3, a4);
}

void angle_bk(const float* a1, const float* a2, const float* b1, const float* b2, float* ang)
{
    *ang = angleOf(a1, a2, b1, b2);
}

void angle_bk(const double* a1, const double* a2, const double* b1, const double* b2, double* ang)
{
    *ang = angleOf(a1, a2, b1, b2);
}

void Stranspose(float** mat)
{
    // Swaps each element above the diagonal with its mirror, transposing the matrix in place.
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k)
            std::swap(mat[i][k], mat[k][i]);
}

void Smat_multiply(float** a, float** b, float** c_out)
{
    multiply(a, b, c_out, false);
}

void Smat_multiply_transpose(float** a, float** b, float** c_out)
{
    multiply(a, b, c_out, true);
}

void angles_coord_sys(const float* p1, const float* p2, const float* p3, float** mat)
{
    // The columns form a right-handed orthonormal frame: x points from p2 to p1, z is normal to
    // the plane of the three points and y = z × x. If p3 lies on the line through p1 and p2, z and
    // y come out zero.
    float x[3], w[3], y[3], z[3];
    sub(p1, p2, x);
    scaleToUnit(x);
    sub(p3, p2, w);
    cross(x, w, z);
    scaleToUnit(z);
    cross(z, x, y);
    setColumns(x, y, z, mat);
}

void angles_align_transform(const float* p1, const float* p2, const float* p3, const float* q1, const float* q2,
                            const float* q3, float** Mat, float* vector)
{
    Transform P, Q;
    angles_coord_sys(p1, p2, p3, P.rows);
    angles_coord_sys(q1, q2, q3, Q.rows);
    // Mat = Q·Pᵀ maps each axis of the p frame onto the matching axis of the q frame. The vector
    // q2 - Mat·p2 then puts p2 exactly on q2.
    Smat_multiply_transpose(P.rows, Q.rows, Mat);
    float moved[3];
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    apply(Mat, zero, p2, moved);
    sub(q2, moved, vector);
}

void lineup_bk(const float* a1, const float* a2, const float* b1, const float* b2, float** mat, float* vec)
{
    double A[3], B[3], R[3][3];
    differenceD(a1, a2, A);
    differenceD(b1, b2, B);
    identity(R);
    // A = a2 - a1 and B = b2 - b1. R turns A onto B about the axis A × B, and store then puts a1
    // on b1. Example: A (1,0,0) and B (0,1,0) give angle pi/2, axis (0,0,1), and R takes x to y.
    const double ab = dot(A, B), lengths = norm(A) * norm(B);
    // Parallel or zero-length directions keep the identity.
    if (!(std::fabs(ab - lengths) < 1e-6)) {
        const double angle = std::acos(sin_cos_range(ab / lengths));
        double axis[3];
        cross(A, B, axis);
        const double l = norm(axis);
        // The remaining cases: turns below 1e-4 rad keep the identity, a clear cross product gives
        // the usual axis, and a vanishing cross product with ab < 0 means the directions point
        // opposite ways.
        if (angle < 1e-4) {
            // identity
        } else if (l > 1e-12 * lengths) {
            for (double& x : axis)
                x /= l;
            double u[3];
            axisThroughAngles(axis, u);
            axisRotation(u, angle, R);
        } else if (ab < 0.0) {
            // Antiparallel: the axis A × B vanishes.
            halfTurnPerpendicular(A, R);
        }
    }
    store(R, a1, b1, mat, vec);
}

// chi is in radians. The axis points from a1 to a2, and store keeps a1 fixed, so the turn is about
// the line through both points.
void getrotS_bk(const float* a1, const float* a2, float chi, float** mat, float* vec)
{
    double axis[3], R[3][3];
    differenceD(a1, a2, axis);
    identity(R);
    const double l = norm(axis);
    // A turn below 1e-4 rad, or coincident a1 and a2, leaves the identity with a zero translation.
    if (std::fabs(chi) >= 1e-4f && l > 0.0) {
        for (double& x : axis)
            x /= l;
        axisRotation(axis, chi, R);
    }
    store(R, a1, a1, mat, vec);
}

void align_bk(const float* a1, const float* a2, const float* a3, const float* b1, float** mat, float* vec)
{
    // u = a1 - a2 is the turn axis. s and t are normals of the planes that hold the axis and a3,
    // and the axis and b1. atan2 gives the signed angle from s to t, measured in the plane
    // perpendicular to u.
    double u[3], d3[3], db[3], s[3], t[3], m[3];
    differenceD(a2, a1, u);
    differenceD(a2, a3, d3);
    differenceD(a2, b1, db);
    cross(d3, u, s);
    cross(db, u, t);
    cross(s, u, m);
    const double ls = norm(s), lm = norm(m);
    // a1 on a2, or a3 on their line: no half-plane to turn from.
    const double angle = ls > 0.0 && lm > 0.0 ? std::atan2(dot(m, t) / lm, dot(s, t) / ls) : 0.0;
    if (std::fabs(angle) < 1e-4) {
        double R[3][3];
        identity(R);
        store(R, a1, a1, mat, vec);
        return;
    }
    getrotS_bk(a1, a2, static_cast<float>(angle), mat, vec);
}

// Only templates ALA to TRP are searched. A null or unmatched name ends the process with status
// -1, not a return value.
char reschar_from_resname(const char* resname)
{
    for (int t = ALA; t <= TRP; ++t)
        if (resname != nullptr && std::strcmp(AA[t].aa_name3, resname) == 0)
            return AA[t].aa_name1;
    std::fprintf(stderr, "reschar_from_resname> no one-letter code for residue \"%s\"\n",
                 resname != nullptr ? resname : "");
    std::exit(-1);
}

// ---- Residue ----

void Residue::get_achis(int aan, float* chis)
{
    // chis must hold four floats. Slots past the template's nchi stay 0, and an unknown aan leaves
    // all four at 0.
    for (int k = 0; k < 4; ++k)
        chis[k] = 0.0f;
    if (aan < 0 || aan >= NUM_TEMPLATES || AA[aan].chi_atoms == nullptr)
        return;
    const t_aa& t = AA[aan];
    // A chi whose four atoms are not all in the residue reads 9999; a measured chi is folded with
    // set_chi_to_periodic_range.
    for (int k = 0; k < t.nchi && k < 4; ++k)
        chis[k] = chiAtomsWithin(t, k, getLimit()) ? set_chi_to_periodic_range(chiOf(this, t, k), aan, k + 1)
                                                    : 9999.0f;
}

void Residue::Rotate(float** matrix)
{
    // The zero translation makes this a pure turn about the coordinate origin, not about any atom.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    transformAtoms(this, matrix, zero);
}

void Residue::Rotrans(float** matrix, const float* vector)
{
    transformAtoms(this, matrix, vector);
}

bool Residue::OriginCA()
{
    return moveToOrigin(this, 1, "OriginCA");
}

bool Residue::OriginC()
{
    return moveToOrigin(this, 2, "OriginC");
}

bool Residue::OriginCA(float positions[][3])
{
    // The atoms themselves stay put: positions receives each atom minus CA, and it must have a row
    // for every atom.
    if (!holds(this, 2, "OriginCA"))
        return false;
    float ca[3];
    positionOf(this, 1, ca);
    for (int i = 0; i < getLimit(); ++i) {
        positionOf(this, i, positions[i]);
        sub(positions[i], ca, positions[i]);
    }
    return true;
}

bool Residue::OriginCA2(float positions[][3])
{
    if (!holds(this, 2, "OriginCA2"))
        return false;
    // positions[1] is copied first because the loop zeroes it before the atoms after it are
    // shifted.
    const float origin[3] = {positions[1][0], positions[1][1], positions[1][2]};
    for (int i = 0; i < getLimit(); ++i)
        sub(positions[i], origin, positions[i]);
    return true;
}

bool Residue::rotamerize2(const float* newchi)
{
    const int aan = resnum_from_resname(getName());
    const t_aa& t = AA[aan];
    // A template with no chi angles succeeds without touching the residue; every chi's atoms are
    // checked before any atom moves, so a refusal leaves the residue whole.
    if (t.nchi == 0)
        return true;
    if (t.chi_atoms == nullptr || t.chi_required == nullptr) {
        refuse(this, "rotamerize2", "its template gives no chi angles to set");
        return false;
    }
    for (int k = 0; k < t.nchi; ++k)
        if (!chiAtomsWithin(t, k, getLimit())) {
            refuse(this, "rotamerize2", "it lacks atoms of its chi angles");
            return false;
        }
    // Only atoms present in both the template and the residue are tested against chi_required.
    const int moving = std::min(t.natoms, getLimit());
    for (int k = 0; k < t.nchi; ++k) {
        float p2[3], p3[3];
        positionOf(this, t.chi_atoms[k][1], p2);
        positionOf(this, t.chi_atoms[k][2], p3);
        // Each chi is measured after the earlier chis have turned, and turned by the difference
        // about the line through its second and third atoms. Example: a current 60 and a new 180
        // give 120 degrees, about 2.094 rad. newchi needs nchi entries, in degrees.
        const double turn = (newchi[k] - chiOf(this, t, k)) * DEG2RAD;
        Transform turnChi;
        getrotS_bk(p2, p3, static_cast<float>(turn), turnChi.rows, turnChi.v);
        for (int i = 0; i < moving; ++i)
            if (t.chi_required[k][i]) {
                float p[3];
                positionOf(this, i, p);
                apply(turnChi, p, p);
                atomAt(this, i)->setPosition(p);
            }
    }
    return true;
}

bool Residue::Align(Residue* resi, float positions[][3])
{
    // The residue is not moved; the aligned coordinates go to positions, which needs a row for
    // every atom of this residue.
    if (!holds(this, 3, "Align") || !holds(resi, 3, "Align"))
        return false;
    float n[3], ca[3], refN[3], refCA[3], refC[3];
    positionOf(this, 0, n);
    positionOf(this, 1, ca);
    positionOf(resi, 0, refN);
    positionOf(resi, 1, refCA);
    positionOf(resi, 2, refC);
    Transform lineup, turn;
    // a1 = CA and a2 = N, so the CA→N direction is laid onto resi's, with CA on resi's CA.
    lineup_bk(ca, n, refCA, refN, lineup.rows, lineup.v);
    for (int i = 0; i < getLimit(); ++i) {
        positionOf(this, i, positions[i]);
        apply(lineup, positions[i], positions[i]);
    }
    // N and CA lie on the axis of the turn.
    align_bk(positions[0], positions[1], positions[2], refC, turn.rows, turn.v);
    for (int i = 2; i < getLimit(); ++i)
        apply(turn, positions[i], positions[i]);
    return true;
}

bool Residue::Align_backbone(const float* NH, const float* CA, const float* C, const char* atom)
{
    Transform first, second;
    return alignBackbone(this, NH, CA, C, atom, first, second);
}

bool Residue::Align_backbone(const float* NH, const float* CA, const float* C, const char* atom, float** matrix_out,
                             float* vector_out, float** matrix_out2, float* vector_out2)
{
    Transform first, second;
    if (!alignBackbone(this, NH, CA, C, atom, first, second))
        return false;
    // Both translations are printed to standard output before the transforms are copied out.
    std::printf("Vector1: %f %f %f\n", first.v[0], first.v[1], first.v[2]);
    std::printf("Vector2: %f %f %f\n", second.v[0], second.v[1], second.v[2]);
    copyTransform(first, matrix_out, vector_out);
    copyTransform(second, matrix_out2, vector_out2);
    return true;
}

bool Residue::place_atom(int atom)
{
    const t_aa& t = AA[resnum_from_resname(getName())];
    if (t.atom == nullptr || atom < 0 || atom >= t.natoms) {
        refuse(this, "place_atom", "the atom index is outside its template");
        return false;
    }
    const t_aa_atom_p& rec = t.atom[atom];
    // ta names three reference atoms of the template; a negative index, or a record without a
    // template, leaves nothing to place from.
    if (!rec.hastemplate || *std::min_element(rec.ta, rec.ta + 3) < 0) {
        refuse(this, "place_atom", "its template gives no placement for the atom");
        return false;
    }
    // Enough atoms are needed for the highest of the atom and its three references. Example: atom
    // 5 with references 0, 1 and 2 needs 6 atoms.
    if (!holds(this, std::max(atom, *std::max_element(rec.ta, rec.ta + 3)) + 1, "place_atom"))
        return false;
    // Ideal points of the three references and of the atom, carried onto the residue.
    float ideal[4][3], actual[3][3];
    for (int j = 0; j < 3; ++j) {
        std::copy(t.atom[rec.ta[j]].icoor, t.atom[rec.ta[j]].icoor + 3, ideal[j]);
        positionOf(this, rec.ta[j], actual[j]);
    }
    std::copy(rec.icoor, rec.icoor + 3, ideal[3]);
    Transform lineup, turn;
    // The ideal frame is carried onto the residue: first the line from the first reference to the
    // second, then the turn that brings the third reference's half-plane onto the actual one. Only
    // the placed atom's ideal point receives the second transform.
    lineup_bk(ideal[0], ideal[1], actual[0], actual[1], lineup.rows, lineup.v);
    for (float* p : ideal)
        apply(lineup, p, p);
    align_bk(ideal[0], ideal[1], ideal[2], actual[2], turn.rows, turn.v);
    apply(turn, ideal[3], ideal[3]);
    atomAt(this, atom)->setPosition(ideal[3]);
    return true;
}
