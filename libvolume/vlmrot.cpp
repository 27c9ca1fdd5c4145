/*
 * Builds and works with 3x3 float rotation matrices held row-major in m. They can be made from
 * nine entries or from three Euler angles, read and written with range checks, multiplied,
 * transposed, and measured by determinant and trace. distance gives the angle between two
 * rotations, and decomposition splits a matrix plus a shift into four single-axis shears. Products
 * are summed in double and rounded to float once. distance reuses mul, trans and trace, and
 * decomposition repeats the determinant expansion of det in double.
 */
#include "vlmrot.h"

#include <cmath>
#include <cstdio>

namespace {
const double kPi = 3.14159265358979323846;

// Both indices must lie in 0..2; getP and putP share this check.
bool validIndex(int x, int y)
{
    return x >= 0 && x < 3 && y >= 0 && y < 3;
}
} // namespace

mrot::mrot()
{
    // The default is the identity matrix.
    fill(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

mrot::mrot(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32, float a33)
{
    fill(a11, a12, a13, a21, a22, a23, a31, a32, a33);
}

mrot::mrot(float psi, float theta, float phi, int opcion)
{
    // Each sine and cosine is taken once in float; psi, theta and phi are in radians and feed all
    // three conventions below.
    const float s1 = std::sin(psi), c1 = std::cos(psi);
    const float s2 = std::sin(theta), c2 = std::cos(theta);
    const float s3 = std::sin(phi), c3 = std::cos(phi);
    switch (opcion) {
    case 0: // ZXZ
        fill(c1 * c3 - c2 * s1 * s3, c1 * s3 + c2 * c3 * s1, s1 * s2,
             -s1 * c3 - c2 * s3 * c1, -s1 * s3 + c2 * c3 * c1, c1 * s2,
             s3 * s2, -c3 * s2, c2);
        break;
    case 1: // XYZ
        fill(c2 * c3, c2 * s3, -s2,
             s1 * s2 * c3 - c1 * s3, s1 * s2 * s3 + c1 * c3, s1 * c2,
             c1 * s2 * c3 + s1 * s3, c1 * s2 * s3 - s1 * c3, c1 * c2);
        break;
    case 2: // ZYZ
        fill(c1 * c2 * c3 - s1 * s3, s1 * c3 + c1 * c2 * s3, -c1 * s2,
             -c1 * s3 - c2 * c3 * s1, c1 * c3 - c2 * s3 * s1, s1 * s2,
             c3 * s2, s3 * s2, c2);
        break;
    default:
        // An unknown convention gives the identity rather than garbage.
        std::printf("mrot> Error: Bad option creating matrix\n");
        fill(1, 0, 0, 0, 1, 0, 0, 0, 1);
        break;
    }
}

// Writes row by row, a11..a13 into row 0; it cannot fail, so the result is always true.
bool mrot::fill(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32, float a33)
{
    m[0][0] = a11; m[0][1] = a12; m[0][2] = a13;
    m[1][0] = a21; m[1][1] = a22; m[1][2] = a23;
    m[2][0] = a31; m[2][1] = a32; m[2][2] = a33;
    return true;
}

float mrot::getP(int x, int y) const
{
    // An index outside 0..2 reads as -10000 instead of touching memory, so callers must test for
    // that value.
    return validIndex(x, y) ? m[x][y] : -10000.0f;
}

bool mrot::putP(int x, int y, float value)
{
    // An out-of-range write changes nothing and reports false.
    if (!validIndex(x, y))
        return false;
    m[x][y] = value;
    return true;
}

mrot mrot::mul(const mrot& m2) const
{
    mrot r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row i of this times column j of m2 is summed in double and rounded to float once.
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += double(m[i][k]) * double(m2.m[k][j]);
            r.m[i][j] = float(sum);
        }
    return r;
}

mrot mrot::trans() const
{
    // Rows become columns; for a rotation the transpose is also its inverse.
    return mrot(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}

float mrot::det() const
{
    return m[0][0] * m[1][1] * m[2][2] - m[0][0] * m[1][2] * m[2][1] - m[1][0] * m[0][1] * m[2][2] +
           m[1][0] * m[0][2] * m[2][1] + m[0][1] * m[2][0] * m[1][2] - m[0][2] * m[2][0] * m[1][1];
}

float mrot::trace() const
{
    return m[0][0] + m[1][1] + m[2][2];
}

float mrot::distance(const mrot& m2) const
{
    // The trace of this times m2 transposed is 1 + 2cos(angle) of the relative rotation. Equal
    // matrices give 3, so x is 1 and the angle is 0 degrees; a trace of -1 gives 180.
    const float t = mul(m2.trans()).trace();
    float x = float((double(t) - 1.0) * 0.5);
    // Rounding can push x slightly past plus or minus 1, where acos would give NaN.
    if (x > 1)
        x = 1;
    if (x < -1)
        x = -1;
    return float(std::acos(x) * 180.0 / kPi);
}

// shift must point to three floats and out to a writable Tshear; when false is returned, out is
// left as it was.
bool mrot::decomposition(const float* shift, Tshear* out) const
{
    const double r00 = m[0][0], r01 = m[0][1], r02 = m[0][2];
    const double r10 = m[1][0], r11 = m[1][1], r12 = m[1][2];
    const double r20 = m[2][0], r21 = m[2][1], r22 = m[2][2];
    const double t0 = shift[0], t1 = shift[1], t2 = shift[2];

    const double D = r00 * r11 * r22 - r00 * r12 * r21 - r10 * r01 * r22 + r10 * r02 * r21 + r01 * r20 * r12 -
                     r02 * r20 * r11;
    // M is the minor built from r10, r11, r20 and r21, and M2 is M squared. c is the signed cube
    // root of M cubed times D squared, so M*D/c below is the cube root of D.
    const double M = r11 * r20 - r10 * r21;
    const double M2 = r11 * r11 * r20 * r20 + r10 * r10 * r21 * r21 - 2 * r11 * r20 * r10 * r21;
    const double p = M * M * M * D * D;
    const double c = p == 0 ? 0.0 : std::copysign(std::pow(std::fabs(p), 0.333333333333333), p);
    // Any of these being zero would divide by zero in the steps below, so the split is refused.
    if (D == 0 || M2 == 0 || c * c == 0 || c == 0 || r10 == 0)
        return false;

    const double v = M * D / c; // cube root of D: 1 for a proper rotation
    const double a01 = (r11 - v) / r10;
    const double a21 = (r21 - r20 * a01) / v;
    const double a20 = r20 - a21 * r10;
    const double a02 = (r22 - v - a21 * r12) / a20;
    const double a12 = r12 - r10 * a02;
    // a31*r10 + a32*r20 = r00 - v and a31*r11 + a32*r21 = r01 - v*a01, by Cramer's rule
    // (the system's determinant is -M, not zero here).
    const double b0 = r00 - v, b1 = r01 - v * a01;
    const double a31 = (b0 * r21 - b1 * r20) / -M;
    const double a32 = (r10 * b1 - r11 * b0) / -M;

    // The shears act on x, y, z and then x again; row k of scl and sft[k] belong to shear k.
    const int axes[4] = {0, 1, 2, 0};
    const double scl[4][3] = {{1, a01, a02}, {r10, v, a12}, {a20, a21, v}, {v, a31, a32}};
    const double sft[4] = {0, t1, t2 - a21 * t1, t0 - a31 * t1 - a32 * t2};
    for (int k = 0; k < 4; ++k) {
        out->ax[k] = axes[k];
        out->sft[k] = sft[k];
        for (int j = 0; j < 3; ++j)
            out->scl[k][j] = scl[k][j];
    }
    return true;
}
