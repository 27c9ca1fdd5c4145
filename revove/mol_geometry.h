#ifndef ZLM_MOL_GEOMETRY_H
#define ZLM_MOL_GEOMETRY_H

// Side-chain and backbone geometry: periodic angle ranges, dihedral and bond
// angles, small float matrices and the rigid transforms that line up vectors,
// frames and dihedral half-planes. The Residue methods built on them are
// members of Residue (container.h).
//
// Angles are radians inside; dihedral, chi and rotamer values are degrees. A
// 3×3 matrix is three row pointers; a transform (M, v) maps p to M·p + v.
// Coincident points never give a not-a-number rotation: a zero-length
// direction gives the identity.

// a brought into [-x/2, x/2).
float periodic_range(float a, float x);
float periodic_range2(float a, float x);
// Chi number chino (1-based) of template aa in its own range: PHE and TYR
// chi 2 in [-30, 150), ASP chi 2 and GLU chi 3 in [-90, 90), any other chi in
// [-180, 180).
float set_chi_to_periodic_range(float chi, int aa, int chino);
// A cosine within 0.001 of [-1, 1] clamped into it; further out the program
// ends with status 1.
double sin_cos_range(double x);

// Dihedral a1-a2-a3-a4 in degrees, shifted by 180 from the usual convention:
// trans 0, cis -180, results in [-180, 180). Computed in the arguments'
// precision. Coincident points give -180.
float dihedral(const float* a1, const float* a2, const float* a3, const float* a4);
float dihedral(const double* a1, const double* a2, const double* a3, const double* a4);
// Angle (radians) between a2 - a1 and b2 - b1; 0 for parallel or zero-length vectors.
void angle_bk(const float* a1, const float* a2, const float* b1, const float* b2, float* ang);
void angle_bk(const double* a1, const double* a2, const double* b1, const double* b2, double* ang);

// mat = matᵀ.
void Stranspose(float** mat);
// c_out = b·a and c_out = b·aᵀ (c_out may be a or b).
void Smat_multiply(float** a, float** b, float** c_out);
void Smat_multiply_transpose(float** a, float** b, float** c_out);
// Columns x = (p1 - p2)/|p1 - p2|, z = x × (p3 - p2) normalised, y = z × x;
// a zero-length vector is scaled by 10000 instead.
void angles_coord_sys(const float* p1, const float* p2, const float* p3, float** mat);
// The transform carrying the frame of the p points onto that of the q points, p2 onto q2.
void angles_align_transform(const float* p1, const float* p2, const float* p3, const float* q1, const float* q2,
                            const float* q3, float** Mat, float* vector);

// Turns a2 - a1 onto the direction of b2 - b1 and a1 onto b1. Antiparallel
// directions give a half turn about an axis perpendicular to a2 - a1.
void lineup_bk(const float* a1, const float* a2, const float* b1, const float* b2, float** mat, float* vec);
// Right-handed turn by chi radians about the axis a1 -> a2, points on the axis fixed.
void getrotS_bk(const float* a1, const float* a2, float chi, float** mat, float* vec);
// Turns a3 about the line a1-a2 into the half-plane of that line holding b1.
void align_bk(const float* a1, const float* a2, const float* a3, const float* b1, float** mat, float* vec);

// One-letter code of ALA to TRP; any other name ends the program (status -1).
char reschar_from_resname(const char* resname);

#endif
