#ifndef ZLM_MOL_RMSD_H
#define ZLM_MOL_RMSD_H

// Optimal rigid superposition of two paired point lists (Kabsch: the rotation
// comes from the eigenvectors of R·Rᵀ, R the correlation matrix), in double
// precision. The structure-level comparisons are members of Macromolecule.

// Centres both lists in place (weighted when weights is not null) and gives the
// moving centre, the shift from the moving to the reference centre, the
// correlation matrix R[i][j] = Σ w·mov[i]·ref[j] and E0 = ½·Σ w·(|mov|² + |ref|²).
// An empty list (or zero total weight) gives zero centres, R and E0.
void setup_rotation(double** ref_xlist, double** mov_xlist, int n_list, double* mov_com, double* mov_to_ref,
                    double R[3][3], double* E0, const double* weights);

// Cyclic Jacobi eigen-decomposition of the symmetric matrix a (upper triangle
// read and destroyed): eigenvalues in d, eigenvectors in the columns of v.
// 0 when 50 sweeps do not clear the off-diagonal.
int jacobi3(double a[3][3], double* d, double v[3][3], int* n_rot);

// Eigenvalues in decreasing order and their eigenvectors as rows; 0 when the
// decomposition fails. matrix is destroyed.
int diagonalize_symmetric(double matrix[3][3], double eigen_vec[3][3], double* eigenval);

// The rotation U that best maps the centred moving list onto the reference and
// the residual ½·Σ w·|U·mov − ref|². 0, with U and residual untouched, when the
// eigen-decomposition fails.
int calculate_rotation_matrix(double R[3][3], double U[3][3], double E0, double* residual);

void normalize(double* a);
double dot(const double* a, const double* b);
// a = b × c
void cross(double* a, const double* b, const double* c);

#endif
